#pragma once
// Polls a condition that another thread makes true. The bound only keeps a broken build from
// hanging; nothing is timed.

#include <chrono>
#include <thread>

namespace qpx_test {

template <class Predicate>
bool Eventually(Predicate predicate)
{
    for (int i = 0; i < 20000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return predicate();
}

}  // namespace qpx_test
