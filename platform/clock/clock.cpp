/*
 * Supplies program time from either a steady real clock or a virtual one moved by its callers, and
 * converts between dates and day numbers. The free functions ask CurrentClock on each call, so a
 * clock installed through SetClock takes effect at once. Moving a VirtualClock first updates its
 * atomic time and then tells the registered observers, on the moving thread. The observer list is
 * shared by all virtual clocks and has its own mutex, separate from the one guarding a clock's
 * date base and sleep hook.
 */
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

namespace {

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint64_t MsOfDay(const DateTime& t)
{
    return ((static_cast<std::uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

RealClock& TheRealClock()
{
    // Built on first use, so its zero point is the moment somebody first needs the real clock.
    static RealClock clock;
    return clock;
}

std::atomic<Clock*> g_clock{nullptr};

// The count is read and written under the mutex of Observers. Shared ownership keeps the object
// alive for a round in progress after its entry has left the map.
struct Observer {
    std::function<void(std::uint64_t)> call;
    int running = 0;  // calls under way
};

struct Observers {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::uint64_t, std::shared_ptr<Observer>> byId;
    std::uint64_t nextId = 1;
};

Observers& TheObservers()
{
    static Observers observers;
    return observers;
}

void TellObservers(std::uint64_t now)
{
    Observers& o = TheObservers();
    std::vector<std::shared_ptr<Observer>> list;
    {
        // Counting every listed observer before the first call lets RemoveTimeObserver also wait
        // for one that is listed but not yet reached. Calls follow id order, which is the order of
        // registration.
        std::lock_guard lock(o.mutex);
        for (auto& [id, observer] : o.byId) {
            ++observer->running;
            list.push_back(observer);
        }
    }
    for (const auto& observer : list) {
        // The lock is not held here, so an observer may itself register another one; that one is
        // first told in the next round.
        observer->call(now);
        std::lock_guard lock(o.mutex);
        --observer->running;
        o.idle.notify_all();
    }
}

}  // namespace

std::uint64_t AddTimeObserver(std::function<void(std::uint64_t)> observer)
{
    Observers& o = TheObservers();
    std::lock_guard lock(o.mutex);
    const std::uint64_t id = o.nextId++;
    o.byId[id] = std::make_shared<Observer>(Observer{std::move(observer), 0});
    return id;
}

void RemoveTimeObserver(std::uint64_t id)
{
    Observers& o = TheObservers();
    std::unique_lock lock(o.mutex);
    auto it = o.byId.find(id);
    if (it == o.byId.end())
        return;
    const std::shared_ptr<Observer> observer = it->second;
    // Erasing before the wait keeps new rounds from picking the observer up, so the count can only
    // fall. The local pointer keeps it alive until then.
    o.byId.erase(it);
    o.idle.wait(lock, [&] { return observer->running == 0; });
}

std::int64_t DaysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the very end of a year. January and
    // February therefore belong to the year before.
    const int y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted first to round down: y = -1
    // gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = static_cast<unsigned>(month + (month > 2 ? -3 : 9));
    // The fraction yields the days before a month counted from March: 0 for March, 31 for April,
    // 61 for May.
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 2000-03-01 the era is 5 and doe is 0, so 730485 -
    // 719468 = 11017.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

DateTime CivilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    // Leap days are taken out before dividing by 365. Day 1460 is the leap day closing year 3:
    // 1459 / 365 gives 3, where 1460 / 365 would already give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    DateTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2 ? 1 : 0));
    return t;
}

RealClock::RealClock() : startNs_(SteadyNs()) {}

std::uint64_t RealClock::NowMs() const
{
    return static_cast<std::uint64_t>((SteadyNs() - startNs_) / 1000000);
}

void RealClock::Sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DateTime RealClock::LocalNow() const
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    DateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

VirtualClock::VirtualClock(std::uint64_t startMs, DateTime startDate)
    : now_(startMs), base_(startDate), baseMs_(startMs)
{
}

std::uint64_t VirtualClock::NowMs() const
{
    return now_.load();
}

void VirtualClock::Sleep(std::uint32_t ms)
{
    // fetch_add returns the old time, so ms is added again to get the moment this call reached,
    // even when other threads sleep at once.
    const std::uint64_t now = now_.fetch_add(ms) + ms;
    std::function<void(std::uint64_t)> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied under the lock and called without it, so it may read the local time
        // or replace itself.
        hook = hook_;
    }
    if (hook)
        hook(now);
    TellObservers(now);
}

void VirtualClock::Advance(std::uint64_t ms)
{
    TellObservers(now_.fetch_add(ms) + ms);
}

void VirtualClock::AdvanceTo(std::uint64_t ms)
{
    std::uint64_t current = now_.load();
    // A failed exchange reloads current, so the loop ends either when this call has moved the
    // clock or when another thread has already reached ms.
    while (current < ms && !now_.compare_exchange_weak(current, ms)) {
    }
    // After a successful exchange current still holds the older time; only then did this call move
    // the clock and have something to tell.
    if (current < ms)
        TellObservers(ms);
}

DateTime VirtualClock::LocalNow() const
{
    std::lock_guard lock(mutex_);
    // From 23:59:59.500, 600 ms later gives 86400100: one whole day to add to the date and 100 ms
    // into the next.
    const std::uint64_t total = MsOfDay(base_) + (now_.load() - baseMs_);
    const std::uint64_t msPerDay = 86400000ull;
    DateTime t = CivilFromDays(DaysFromCivil(base_.year, base_.month, base_.day) +
                               static_cast<std::int64_t>(total / msPerDay));
    const std::uint64_t ms = total % msPerDay;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

void VirtualClock::SetLocalNow(const DateTime& now)
{
    std::lock_guard lock(mutex_);
    // Both values change under one lock, so LocalNow never combines a new date with an old
    // reference time.
    base_ = now;
    baseMs_ = now_.load();
}

void VirtualClock::SetSleepHook(std::function<void(std::uint64_t)> hook)
{
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

Clock& CurrentClock()
{
    Clock* clock = g_clock.load();
    return clock ? *clock : TheRealClock();
}

void SetClock(Clock* clock)
{
    g_clock.store(clock);
}

void Sleep(std::uint32_t ms)
{
    CurrentClock().Sleep(ms);
}

std::uint32_t GetTickCount()
{
    // The cast keeps the low 32 bits, which is what makes the count wrap.
    return static_cast<std::uint32_t>(CurrentClock().NowMs());
}

float Timer()
{
    const DateTime t = Now();
    // Late in the day a float resolves only 1 / 128 of a second.
    return static_cast<float>(static_cast<double>(MsOfDay(t)) / 1000.0);
}

DateTime Now()
{
    return CurrentClock().LocalNow();
}

}  // namespace platform
