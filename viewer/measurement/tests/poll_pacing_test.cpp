// When the run polls: every millisecond without a measured cycle, else asleep until shortly
// before the time the last cycle's measurement was still running; every 10 ms once a
// measurement has run far longer than that.
#include "measurement/poll_pacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sentavo::PollPacer;

constexpr std::uint64_t kT0 = 5000;  // start of the measured cycle
constexpr std::uint64_t kT1 = 9000;  // start of the next one

// A cycle started at kT0 whose passes at the given times (ms after its start) found a sensor
// still measuring, then the next cycle started at kT1.
PollPacer AfterCycle(const std::vector<std::uint64_t>& stillMeasuringAt)
{
    PollPacer pacer;
    pacer.Start(kT0);
    for (std::uint64_t t : stillMeasuringAt)
        pacer.StillMeasuring(kT0 + t);
    pacer.Start(kT1);
    return pacer;
}

struct WaitCase {
    const char* name;
    std::vector<std::uint64_t> stillMeasuringAt;  // in the cycle before
    std::uint64_t at;                             // ms into the new cycle
    std::uint32_t waitUs;
};

TEST(PollPacerTest, SleepsUntilShortlyBeforeTheLastCyclesBoundThenPollsEveryMillisecond)
{
    constexpr std::uint32_t kFine = 1000;
    constexpr std::uint32_t kWaiting = 10000;
    // Fine polling starts a sixteenth of the bound before it, at least 2 ms and at most 8 ms;
    // a single sleep lasts 100 ms at most.
    const WaitCase cases[] = {
        {"no cycle seen", {}, 0, kFine},
        {"only the first pass pending", {0}, 0, kFine},
        {"64 ms: from the start", {0, 1, 63}, 0, 60000},
        {"64 ms: part way", {0, 1, 63}, 50, 10000},
        {"64 ms: one before the fine part", {0, 1, 63}, 58, 2000},
        {"64 ms: in the fine part", {0, 63}, 59, kFine},
        {"64 ms: past the bound", {0, 63}, 80, kFine},
        {"short: 2 ms margin", {0, 10}, 0, 8000},
        {"shorter than the margin", {0, 2}, 0, kFine},
        {"long: 8 ms margin and 100 ms steps", {0, 1000}, 0, 100000},
        {"long: last step", {0, 1000}, 950, 42000},
        {"long: fine part", {0, 1000}, 991, kFine},
        // 250 ms past the bound (or past the start with none) it waits for a trigger.
        {"64 ms: still patient", {0, 63}, 313, kFine},
        {"64 ms: waiting", {0, 63}, 314, kWaiting},
        {"no cycle seen: waiting", {}, 251, kWaiting},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        PollPacer pacer = AfterCycle(c.stillMeasuringAt);
        EXPECT_EQ(pacer.NextWaitUs(kT1 + c.at), c.waitUs);
    }
}

TEST(PollPacerTest, AShorterOrChangedMeasurementIsPolledFinelyInTheNextCycle)
{
    // Expected 64 ms, but it ended before the wake at 60 ms: the bound left is that of the
    // first pass, so the cycle after polls finely from its start.
    PollPacer shorter = AfterCycle({0, 63});
    shorter.StillMeasuring(kT1);
    shorter.Start(kT1 + 100);
    EXPECT_EQ(shorter.NextWaitUs(kT1 + 100), PollPacer::kFineWaitUs);

    // New settings: whatever the last cycle took says nothing about the next one.
    PollPacer changed = AfterCycle({0, 63});
    changed.Forget();
    EXPECT_EQ(changed.NextWaitUs(kT1), PollPacer::kFineWaitUs);
    changed.Start(kT1 + 100);
    EXPECT_EQ(changed.NextWaitUs(kT1 + 100), PollPacer::kFineWaitUs);
}

}  // namespace
