#pragma once
// How long the run may sleep between two completion polls. A sensor cannot wake the loop when
// it finishes, and polling it every millisecond costs a wake-up each time. The last pass that
// found a sensor still measuring is a lower bound of how long the cycle's measurement takes:
// the next cycle sleeps until a little before that time and polls finely only from there, so a
// completion is seen as soon as with polling throughout. A measurement that has become shorter
// leaves a smaller bound behind, so one cycle relearns it; one that goes on long past the
// expected time is waiting for a trigger and is polled every 10 ms.

#include <cstdint>

namespace sentavo {

class PollPacer {
public:
    // Finest wait between two passes, near the expected end of the measurement.
    static constexpr std::uint32_t kFineWaitUs = 1000;
    // Longest single sleep: a waiting sensor is still polled a few times a second, so the
    // trigger notice and an early completion are not held back long.
    static constexpr std::uint64_t kLongestSleepMs = 100;
    // A measurement that runs this much longer than expected waits for something (a trigger)
    // and is polled less often from then on.
    static constexpr std::uint64_t kPatienceMs = 250;
    static constexpr std::uint32_t kWaitingWaitUs = 10000;

    // A measurement was started at nowMs.
    void Start(std::uint64_t nowMs);
    // A pass at nowMs found a sensor still measuring.
    void StillMeasuring(std::uint64_t nowMs);
    // The longest wait before the next pass at nowMs, in microseconds.
    std::uint32_t NextWaitUs(std::uint64_t nowMs) const;
    // The next measurement may take another time (settings sent, a sensor opened): poll
    // finely throughout until it has been seen.
    void Forget();

private:
    std::uint64_t startMs_ = 0;
    std::uint64_t expectedMs_ = 0;  // lower bound learnt from the previous cycle (0 = none)
    std::uint64_t boundMs_ = 0;     // this cycle's bound so far
};

}  // namespace sentavo
