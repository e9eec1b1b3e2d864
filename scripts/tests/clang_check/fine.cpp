// Compiles with g++ 12 and clang 14 alike; QPX_TEXT comes quoted from the compile command.
#include <map>

int Sum(const std::map<int, int>& m)
{
    int total = 0;
    for (const auto& [key, value] : m)
        total += [k = key, v = value] { return k + v; }();
    return total + static_cast<int>(sizeof(QPX_TEXT));
}
