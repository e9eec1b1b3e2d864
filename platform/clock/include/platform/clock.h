#pragma once
// The one clock every wait and every time reading goes through. Programs run on a monotonic
// real clock; tests install a virtual clock on which Sleep(n) advances time by n, so no test
// ever waits on wall time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

// A calendar date and time of day, local time.
struct DateTime {
    int year = 2000;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic time line (never goes back).
    virtual std::uint64_t NowMs() const = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    // Local date and time of day.
    virtual DateTime LocalNow() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    std::uint64_t NowMs() const override;
    void Sleep(std::uint32_t ms) override;
    DateTime LocalNow() const override;

private:
    std::int64_t startNs_;
};

// Time moves only when someone sleeps or the test advances it. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::uint64_t startMs = 0, DateTime startDate = {});
    std::uint64_t NowMs() const override;
    void Sleep(std::uint32_t ms) override;
    DateTime LocalNow() const override;

    // Both tell the time observers, as Sleep does (not the sleep hook).
    void Advance(std::uint64_t ms);
    void AdvanceTo(std::uint64_t ms);  // no-op when ms lies in the past
    void SetLocalNow(const DateTime& now);
    // Called (outside any lock) after each Sleep with the new time; lets an event loop or a
    // simulated device see time pass while code sleeps.
    void SetSleepHook(std::function<void(std::uint64_t)> hook);

private:
    std::atomic<std::uint64_t> now_;
    mutable std::mutex mutex_;
    DateTime base_;
    std::uint64_t baseMs_;
    std::function<void(std::uint64_t)> hook_;
};

// Observers of virtual time: called (outside any lock, on the thread that moved the clock) with
// the new time whenever a VirtualClock moves by Sleep, Advance or AdvanceTo, so simulated
// devices answer on time whoever moves the clock. The real clock tells nobody: a device that
// must act on time there keeps a thread of its own. Returns an id for RemoveTimeObserver, which
// waits for calls of that observer still running on other threads (so never call it from inside
// the observer itself).
std::uint64_t AddTimeObserver(std::function<void(std::uint64_t)> observer);
void RemoveTimeObserver(std::uint64_t id);

// The program-wide clock: a RealClock unless a test installs another one.
Clock& CurrentClock();
// Installs clock (nullptr restores the real clock). The caller keeps ownership.
void SetClock(Clock* clock);

// RAII installation of a clock for a test's scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(&CurrentClock()) { SetClock(&clock); }
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// The classic services, all on CurrentClock().
void Sleep(std::uint32_t ms);
std::uint32_t GetTickCount();  // milliseconds, wraps after 2^32
float Timer();                 // seconds since local midnight, single precision
DateTime Now();

// Milliseconds since the last Restart (or construction), wrap-safe on the tick count.
class Stopwatch {
public:
    Stopwatch() { Restart(); }
    void Restart() { start_ = GetTickCount(); }
    std::uint32_t ElapsedMs() const { return GetTickCount() - start_; }

private:
    std::uint32_t start_ = 0;
};

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
DateTime CivilFromDays(std::int64_t days);

}  // namespace platform
