#pragma once
// Elapsed milliseconds on the 32-bit tick count, right across its wrap.

#include <cstdint>

namespace updater {

class CStopwatch {
public:
    CStopwatch() { Start(); }
    virtual ~CStopwatch() = default;

    void Start();
    void Update();
    // 0 while stopped.
    std::uint32_t Elapsed();
    std::uint32_t LastElapsed() const { return stopped ? 0 : elapsed; }
    void Stop() { stopped = 1; }
    bool IsStopped() const { return stopped != 0; }

private:
    std::uint8_t stopped = 0;
    std::uint32_t elapsed = 0;
    std::uint32_t startTicks = 0;
};

}  // namespace updater
