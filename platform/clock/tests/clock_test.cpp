// The virtual and real clocks: sleeping, tick counts that wrap, local time, concurrent sleepers and
// time observers.

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::DateTime;
using platform::VirtualClock;

TEST(VirtualClock, SleepAdvancesTimeAndRunsHook)
{
    VirtualClock clock(1000);
    platform::ScopedClock use(clock);
    std::vector<std::uint64_t> seen;
    clock.SetSleepHook([&](std::uint64_t now) { seen.push_back(now); });
    platform::Sleep(250);
    // A sleep of zero leaves the time alone but still runs the hook, hence the second 1250.
    platform::Sleep(0);
    EXPECT_EQ(clock.NowMs(), 1250u);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1250, 1250}));
    clock.AdvanceTo(1200);  // the past: ignored
    EXPECT_EQ(clock.NowMs(), 1250u);
}

TEST(VirtualClock, TickCountWrapsAndStopwatchSurvivesTheWrap)
{
    VirtualClock clock(0xFFFFFF00ull);
    platform::ScopedClock use(clock);
    platform::Stopwatch watch;
    EXPECT_EQ(platform::GetTickCount(), 0xFFFFFF00u);
    // The full time becomes 0x100000100, whose low 32 bits are 0x100. The stopwatch subtracts
    // unsigned values, and 0x100 - 0xFFFFFF00 wraps to the true 0x200.
    clock.Advance(0x200);
    EXPECT_EQ(platform::GetTickCount(), 0x100u);
    EXPECT_EQ(watch.ElapsedMs(), 0x200u);
    watch.Restart();
    EXPECT_EQ(watch.ElapsedMs(), 0u);
}

TEST(VirtualClock, LocalTimeAndTimerFollowVirtualTime)
{
    VirtualClock clock(0, DateTime{2024, 2, 28, 23, 59, 59, 500});
    platform::ScopedClock use(clock);
    // 23:59:59.5 is 86399.5 seconds after midnight, a value a float holds exactly.
    EXPECT_FLOAT_EQ(platform::Timer(), 86399.5f);
    clock.Advance(600);  // over midnight into a leap day
    const DateTime t = platform::Now();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 100);
    EXPECT_FLOAT_EQ(platform::Timer(), 0.1f);
    // One full day after 29 February the date must pass into March.
    clock.Advance(86400000ull);
    EXPECT_EQ(platform::Now().month, 3);
    EXPECT_EQ(platform::Now().day, 1);
}

TEST(VirtualClock, ConcurrentSleepersAddUp)
{
    VirtualClock clock;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // The threads use the clock directly, without installing it. Each addition is atomic,
            // so 4 * 1000 sleeps of 1 ms must give exactly 4000 with none lost.
            for (int n = 0; n < 1000; ++n)
                clock.Sleep(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(clock.NowMs(), 4000u);
}

TEST(Calendar, DaysRoundTrip)
{
    struct Case { int y, m, d; std::int64_t days; };
    // The negative count tests rounding down before 1970, and 1 March 2000 is the first day of a
    // 400-year era in the conversion.
    for (const Case c : {Case{1970, 1, 1, 0}, Case{2000, 3, 1, 11017}, Case{1899, 12, 30, -25569},
                         Case{2038, 1, 19, 24855}}) {
        EXPECT_EQ(platform::DaysFromCivil(c.y, c.m, c.d), c.days);
        const DateTime t = platform::CivilFromDays(c.days);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.m);
        EXPECT_EQ(t.day, c.d);
    }
}

TEST(RealClock, IsTheDefaultAndMonotonic)
{
    // Passing nullptr selects the real clock whatever was installed before.
    platform::SetClock(nullptr);
    const std::uint64_t a = platform::CurrentClock().NowMs();
    platform::Sleep(2);
    // Both readings are rounded down from the same starting point, so a sleep of at least 2 ms
    // moves the whole-millisecond count by at least 2.
    EXPECT_GE(platform::CurrentClock().NowMs(), a + 2);
}

TEST(VirtualClock, EveryForwardMoveTellsTheTimeObserversUntilRemoved)
{
    VirtualClock clock(100);
    platform::ScopedClock use(clock);
    std::vector<std::uint64_t> first, second;
    const std::uint64_t a = platform::AddTimeObserver([&](std::uint64_t now) { first.push_back(now); });
    const std::uint64_t b = platform::AddTimeObserver([&](std::uint64_t now) { second.push_back(now); });
    clock.Advance(50);    // 150
    clock.AdvanceTo(400);
    clock.AdvanceTo(300);  // the past: nobody told
    platform::Sleep(10);   // 410
    // From here only the second observer hears of moves, which is why 415 appears in its list
    // alone; the last Advance reaches neither.
    platform::RemoveTimeObserver(a);
    clock.Advance(5);
    platform::RemoveTimeObserver(b);
    platform::RemoveTimeObserver(b);  // unknown ids are ignored
    clock.Advance(5);
    EXPECT_EQ(first, (std::vector<std::uint64_t>{150, 400, 410}));
    EXPECT_EQ(second, (std::vector<std::uint64_t>{150, 400, 410, 415}));
}

TEST(VirtualClock, RemovingAnObserverWaitsForItsRunningCall)
{
    VirtualClock clock(0);
    std::atomic<bool> entered{false}, release{false}, finished{false};
    // The observer stays inside its call until released, and sets finished as its last act.
    const std::uint64_t id = platform::AddTimeObserver([&](std::uint64_t) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    std::thread mover([&] { clock.Advance(1); });
    // Waiting for entered makes sure the call has begun before the removal starts.
    while (!entered)
        std::this_thread::yield();
    std::thread remover([&] {
        platform::RemoveTimeObserver(id);
        // Removal may return only once the call is over, so finished must already be true here.
        EXPECT_TRUE(finished.load());
    });
    // The remover may or may not be waiting by now. Either way the check holds: it waits for the
    // call to end, or finds it already ended.
    release = true;
    remover.join();
    mover.join();
}
