// A lambda that captures a structured binding: g++ 12 takes it, clang 14 does not.
#include <map>

int Sum(const std::map<int, int>& m)
{
    int total = 0;
    for (const auto& [key, value] : m)
        total += [&] { return key + value; }();
    return total;
}
