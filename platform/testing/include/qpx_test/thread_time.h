#pragma once
// Time measures for tests on the real clock that check a wait blocks instead of spinning: a
// waiting thread that spins spends CPU time, one that sleeps does not.

#include <time.h>

#include <chrono>
#include <functional>

namespace qpx_test {

// CPU time of the calling thread, in ms.
inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall time since start, in ms.
inline double SinceMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The wall time a call took and the CPU time the calling thread spent in it, in ms.
struct CallTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

inline CallTimes TimeCall(const std::function<void()>& call)
{
    const double cpuBefore = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    call();
    return {SinceMs(start), ThreadCpuMs() - cpuBefore};
}

}  // namespace qpx_test
