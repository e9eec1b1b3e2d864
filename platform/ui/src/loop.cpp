/*
 * Drives the user interface: ProcessDue delivers posted messages, then input, then due timers, and
 * RunUntil repeats this and sleeps in WaitForWork when nothing is ready. Quit sets a lasting flag,
 * which ThrowIfQuit turns into a QuitLoop exception that unwinds nested loops up to Run. Other
 * threads come in through the message queue, guarded by mutex_; timers_ is used without a lock and
 * so must stay on the UI thread. HeadlessLoop adds scripted input and waits on either a virtual or
 * a real clock. IntervalTimer builds an on/off timer on StartTimer, using whichever loop Loop()
 * returns.
 */
#include "ui/loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>

#include "platform/clock.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace ui {

namespace {
// Both outlive every static object: timers held by globals ask about their loop at exit.
std::mutex& LiveMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::set<const EventLoop*>& LiveLoops()
{
    static auto* live = new std::set<const EventLoop*>;  // outlives every static object
    return *live;
}
// Ids start at 1, which lets IntervalTimer use 0 for "no timer". The counter is shared by the
// loops, so an id from one is not handed out again by another.
std::atomic<TimerId> g_nextTimerId{1};

constexpr std::uint64_t kUsPerMs = 1000;

std::uint64_t NowMs() { return platform::CurrentClock().NowMs(); }
// Gives null when the current clock is a real one; callers use that to choose between moving the
// time and really waiting.
platform::VirtualClock* CurrentVirtualClock() { return dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock()); }
}  // namespace

// Only the first call counts; a later one leaves the result alone. The flag is set under the mutex
// that the waiting thread holds while testing it, so the wakeup cannot be missed.
void EventLoop::SendSlot::Complete(std::intptr_t r)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (done)
        return;
    done = true;
    result = r;
    cv.notify_all();
}

EventLoop::EventLoop() : uiThread_(std::this_thread::get_id())
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    LiveLoops().insert(this);
}

// Looks the pointer up without dereferencing it, so it may be asked about a loop that has already
// been destroyed.
bool EventLoop::Alive(const EventLoop* loop)
{
    std::lock_guard<std::mutex> lock(LiveMutex());
    return LiveLoops().count(loop) != 0;
}

EventLoop::~EventLoop()
{
    self_.reset();
    {
        std::lock_guard<std::mutex> lock(LiveMutex());
        LiveLoops().erase(this);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases threads still blocked in SendMessage with 0. Each shares ownership of its slot, so
    // the slot outlives the queue entry until the sender has read the result.
    for (auto& p : posted_)
        if (p.reply)
            p.reply->Complete(0);
    posted_.clear();
}

// ---------------------------------------------------------------- quit

void EventLoop::Quit(int exitCode)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first exit code wins: after Quit(3), a Quit(5) changes nothing until ResetQuit is
        // called.
        if (!quit_) {
            quit_ = true;
            exitCode_ = exitCode;
        }
        // Nothing is delivered after a quit; a thread waiting in SendMessage gets 0.
        for (auto& p : posted_)
            if (p.reply)
                p.reply->Complete(0);
        posted_.clear();
    }
    Wake();
}

bool EventLoop::QuitRequested() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return quit_;
}

int EventLoop::ExitCode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return exitCode_;
}

void EventLoop::ResetQuit()
{
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    exitCode_ = 0;
}

void EventLoop::ThrowIfQuit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (quit_)
        throw QuitLoop{exitCode_};
}

// ---------------------------------------------------------------- driving

void EventLoop::DoEvents()
{
    DoEventsPass();
    ThrowIfQuit();
}

void EventLoop::DoEventsOrWait(std::uint32_t maxWaitUs)
{
    // Waits only if the pass did nothing, no message has arrived since, and no quit is pending;
    // otherwise the caller gets control back at once.
    if (!DoEventsPass() && !HasPostedMessages() && !QuitRequested())
        WaitBriefly(NextDue(), maxWaitUs);
    ThrowIfQuit();
}

bool EventLoop::DoEventsPass()
{
    ThrowIfQuit();
    Step();
    ReapUnloadedForms();
    bool any = ProcessDue();
    // On a virtual clock idle time need not be waited out: the clock jumps to the next due time
    // and a second round handles what falls due there. With now at 100 and a timer due at 250, one
    // call moves to 250 and fires it.
    if (!any && JumpsWhenIdle()) {
        std::optional<std::uint64_t> due = NextDue();
        if (due) {
            if (*due > NowMs())
                JumpTo(*due);
            any = ProcessDue() || any;
        }
    }
    return any;
}

// Runs an input callback without letting an exception escape into its caller. The first error is
// stored, later ones are dropped until ProcessDue has rethrown it from the loop.
void EventLoop::RunInput(const std::function<void()>& input)
{
    try {
        input();
    } catch (const QuitLoop&) {
        // The request is sticky; the loop rethrows it.
    } catch (...) {
        if (!inputError_)
            inputError_ = std::current_exception();
    }
}

void EventLoop::RethrowInputError()
{
    if (inputError_) {
        std::exception_ptr e = inputError_;
        // Cleared before the throw, so the same error is not raised again on the next pass.
        inputError_ = nullptr;
        std::rethrow_exception(e);
    }
}

// Runs one round in fixed order: messages, input, timers. The quit check after each stage keeps a
// quit made in one from letting the next run. Stored input errors are rethrown before the round
// and again right after input is pumped.
bool EventLoop::ProcessDue()
{
    RethrowInputError();
    bool any = DeliverPosted();
    ThrowIfQuit();
    any = PumpInput() || any;
    RethrowInputError();
    ThrowIfQuit();
    any = FireDueTimers() || any;
    ThrowIfQuit();
    return any;
}

void EventLoop::RunUntil(const std::function<bool()>& done)
{
    for (;;) {
        ThrowIfQuit();
        if (done())
            return;
        Step();
        ReapUnloadedForms();
        bool any = ProcessDue();
        // Any work done may have changed the condition or queued more, so it goes round again. The
        // queue is checked as well because a handler's post or another thread's message may have
        // come in after DeliverPosted.
        if (any || done() || HasPostedMessages())
            continue;
        WaitForWork(NextDue());
    }
}

int EventLoop::Run()
{
    try {
        // Ends with 0 once no window is loaded; a quit ends it earlier with the code given to
        // Quit.
        RunUntil([] { return LoadedWindows().empty(); });
        return 0;
    } catch (const QuitLoop& q) {
        return q.exitCode;
    }
}

void EventLoop::RunModal(Window& window, const std::function<bool()>& done)
{
    if (modalHook_ && !done()) {
        // The hook is copied before the call, so it may replace or clear modalHook_ while it is
        // running.
        auto hook = modalHook_;
        hook(window);
    }
    RunUntil(done);
}

std::optional<std::uint64_t> EventLoop::NextDue() const
{
    std::optional<std::uint64_t> t = NextTimerDue();
    std::optional<std::uint64_t> i = NextInputDue();
    if (!t)
        return i;
    if (!i)
        return t;
    return std::min(*t, *i);
}

// ---------------------------------------------------------------- messages

bool EventLoop::PostMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The quit flag is tested under the same lock that Quit holds while emptying the queue, so
        // no message can slip in behind it and stay undelivered.
        if (quit_ || !Window::IsWindow(window))
            return false;
        posted_.push_back(Posted{window, msg, wParam, lParam, nullptr});
    }
    Wake();
    return true;
}

// On the UI thread this calls the window procedure directly, ahead of anything posted. From
// another thread it queues the message with a reply slot and blocks until the loop delivers it, so
// the UI thread must be running its loop and not waiting for the sender. The answer is 0 if the
// window is gone, the handler throws or the loop quits.
std::intptr_t EventLoop::SendMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (OnUiThread()) {
        Window* w = Window::FromHandle(window);
        if (!w)
            return 0;
        Window::EventScope busy(*w);
        return w->WindowProc(msg, wParam, lParam);
    }
    auto slot = std::make_shared<SendSlot>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_ || !Window::IsWindow(window))
            return 0;
        posted_.push_back(Posted{window, msg, wParam, lParam, slot});
    }
    Wake();
    // Only the slot's mutex is held here. Holding mutex_ during the wait would keep the loop from
    // taking the message out of the queue.
    std::unique_lock<std::mutex> lock(slot->mutex);
    slot->cv.wait(lock, [&] { return slot->done; });
    return slot->result;
}

std::size_t EventLoop::PendingMessages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size();
}

bool EventLoop::HasPostedMessages() const { return PendingMessages() != 0; }

bool EventLoop::DeliverPosted()
{
    std::size_t n;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        n = posted_.size();
    }
    bool any = false;
    // Only what was queued when we started: a handler that posts again does not keep us here.
    for (std::size_t i = 0; i < n; ++i) {
        Posted p;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A handler may run a nested loop that empties the queue. If three messages were
            // counted and the first handler's loop takes the other two, this ends the round.
            if (posted_.empty())
                break;
            p = std::move(posted_.front());
            posted_.pop_front();
        }
        any = true;
        Window* w = Window::FromHandle(p.window);
        if (!w) {
            if (p.reply)
                p.reply->Complete(0);
            continue;
        }
        try {
            // The handler may unload its window; a layer-owned one must outlive the call.
            Window::EventScope busy(*w);
            std::intptr_t r = w->WindowProc(p.msg, p.wParam, p.lParam);
            if (p.reply)
                p.reply->Complete(r);
        } catch (...) {
            // The sender is released before the exception travels on; otherwise its thread would
            // wait for an answer that never comes.
            if (p.reply)
                p.reply->Complete(0);
            throw;
        }
        ThrowIfQuit();
    }
    return any;
}

// ---------------------------------------------------------------- timers

TimerId EventLoop::StartTimer(std::uint32_t intervalMs, std::function<void()> callback)
{
    // An interval of 0 becomes 1 ms, so a timer's next due time lies after now and it cannot fire
    // twice in the same millisecond.
    std::uint32_t interval = std::max<std::uint32_t>(intervalMs, 1);
    TimerId id = g_nextTimerId++;
    timers_[id] = TimerEntry{interval, NowMs() + interval, ++timerSeq_,
                             std::make_shared<std::function<void()>>(std::move(callback)), false};
    return id;
}

// Starts a full new interval from now and keeps the callback. The new sequence number puts the
// timer behind others due at the same millisecond. Returns false for a timer that was stopped.
bool EventLoop::RestartTimer(TimerId id, std::uint32_t intervalMs)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return false;
    it->second.interval = std::max<std::uint32_t>(intervalMs, 1);
    it->second.due = NowMs() + it->second.interval;
    it->second.seq = ++timerSeq_;
    return true;
}

void EventLoop::StopTimer(TimerId id) { timers_.erase(id); }

bool EventLoop::TimerActive(TimerId id) const { return timers_.count(id) != 0; }

bool EventLoop::SetWindowTimer(WindowHandle window, std::uint32_t id, std::uint32_t intervalMs)
{
    if (!Window::IsWindow(window))
        return false;
    auto key = std::make_pair(window, id);
    auto it = windowTimers_.find(key);
    // Setting an existing id again only restarts its timer. If the stored timer no longer exists,
    // RestartTimer fails and a new one replaces the entry below.
    if (it != windowTimers_.end() && RestartTimer(it->second, intervalMs))
        return true;
    // Captures the handle, not the window, and looks it up at each tick, so a tick after the
    // window has gone does nothing.
    windowTimers_[key] = StartTimer(intervalMs, [window, id] {
        if (Window* w = Window::FromHandle(window)) {
            Window::EventScope busy(*w);
            w->WindowProc(kWmTimer, id, 0);
        }
    });
    return true;
}

bool EventLoop::KillWindowTimer(WindowHandle window, std::uint32_t id)
{
    auto it = windowTimers_.find(std::make_pair(window, id));
    if (it == windowTimers_.end())
        return false;
    StopTimer(it->second);
    windowTimers_.erase(it);
    return true;
}

void EventLoop::KillWindowTimers(WindowHandle window)
{
    for (auto it = windowTimers_.begin(); it != windowTimers_.end();) {
        if (it->first.first == window) {
            StopTimer(it->second);
            it = windowTimers_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<std::uint64_t> EventLoop::NextTimerDue() const
{
    std::optional<std::uint64_t> best;
    // Running timers are left out. A nested loop inside a timer handler cannot fire that timer, so
    // counting its due time would make the loop spin instead of wait.
    for (const auto& [id, t] : timers_)
        if (!t.running && (!best || t.due < *best))
            best = t.due;
    return best;
}

bool EventLoop::FireDueTimers()
{
    const std::uint64_t now = NowMs();
    // Collects ids first, since handlers may start, stop or restart timers and so change timers_
    // during the calls. Sorting by due time and then sequence makes the order repeatable: timers
    // due at 100 with sequences 4 and 7 fire in that order, before one due at 120.
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, TimerId>> due;
    for (const auto& [id, t] : timers_)
        if (!t.running && t.due <= now)
            due.push_back({{t.due, t.seq}, id});
    std::sort(due.begin(), due.end());
    bool any = false;
    for (const auto& [key, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end() || it->second.running || it->second.due > now)
            continue;  // stopped or restarted by an earlier handler
        TimerEntry& t = it->second;
        // A timer that fell behind fires once and then keeps its rhythm from now.
        std::uint64_t next = t.due + t.interval;
        // With an interval of 100 and due at 1000, firing at 1030 gives 1100, so small delays do
        // not add up. Firing at 1350 gives 1450, and the missed ticks are skipped.
        t.due = next > now ? next : now + t.interval;
        // Keeps a nested loop started by the handler from entering the same handler again.
        t.running = true;
        // Shares ownership of the function, so a handler that stops its own timer does not destroy
        // the code it is running in.
        auto callback = t.callback;
        // Clears the running flag even when the handler throws or the loop quits. It looks the id
        // up again because the handler may have removed the timer.
        struct Done {
            EventLoop* loop;
            TimerId id;
            ~Done()
            {
                auto it = loop->timers_.find(id);
                if (it != loop->timers_.end())
                    it->second.running = false;
            }
        } done{this, id};
        any = true;
        (*callback)();
        ThrowIfQuit();
    }
    return any;
}

// ---------------------------------------------------------------- headless loop

HeadlessLoop::HeadlessLoop() = default;
HeadlessLoop::~HeadlessLoop() = default;

// Schedules at an absolute clock time, while After counts from now. A time already past runs on
// the next pump, and equal times run in the order they were added.
void HeadlessLoop::At(std::uint64_t ms, std::function<void()> action, std::string label)
{
    actions_.push_back(Action{ms, ++actionSeq_, std::move(action), std::move(label)});
}

void HeadlessLoop::After(std::uint64_t ms, std::function<void()> action, std::string label)
{
    At(NowMs() + ms, std::move(action), std::move(label));
}

std::size_t HeadlessLoop::PendingActions() const { return actions_.size(); }

bool HeadlessLoop::PumpInput()
{
    const std::uint64_t now = NowMs();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> due;
    for (const auto& a : actions_)
        if (a.at <= now)
            due.push_back({a.at, a.seq});
    std::sort(due.begin(), due.end());
    for (const auto& entry : due) {
        const std::uint64_t seq = entry.second;
        // Looked up again by sequence number, since an earlier action may have run a nested loop
        // that already took this one.
        auto it = std::find_if(actions_.begin(), actions_.end(), [seq](const Action& a) { return a.seq == seq; });
        if (it == actions_.end())
            continue;
        // Taken out of the list before it runs, so a nested pump cannot run it a second time and
        // the action may itself add others.
        std::function<void()> run = std::move(it->run);
        actions_.erase(it);
        run();
        ThrowIfQuit();
    }
    return !due.empty();
}

std::optional<std::uint64_t> HeadlessLoop::NextInputDue() const
{
    std::optional<std::uint64_t> best;
    for (const auto& a : actions_)
        if (!best || a.at < *best)
            best = a.at;
    return best;
}

void HeadlessLoop::Wake()
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    woken_ = true;
    wakeCv_.notify_all();
}

void HeadlessLoop::WaitForWork(std::optional<std::uint64_t> due)
{
    if (platform::VirtualClock* vc = CurrentVirtualClock()) {
        // On the virtual clock waiting costs no real time: the clock is moved straight to the due
        // time.
        if (due) {
            vc->AdvanceTo(*due);
            return;
        }
        // Nothing will ever become due on its own; only another thread can still post.
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // This wait is in real time, because another thread does not follow the virtual clock. A
        // wakeup that came before the wait is kept in woken_ and ends it at once.
        bool woke = wakeCv_.wait_for(lock, std::chrono::milliseconds(stallGraceMs_), [&] { return woken_; });
        woken_ = false;
        lock.unlock();
        if (!woke && !HasPostedMessages() && !QuitRequested())
            throw LoopStalled("a nested loop waits, but no timer, scripted input or message can come");
        return;
    }
    std::unique_lock<std::mutex> lock(wakeMutex_);
    if (due) {
        std::uint64_t now = NowMs();
        if (*due > now)
            wakeCv_.wait_for(lock, std::chrono::milliseconds(*due - now), [&] { return woken_; });
    } else {
        // Without a due time only Wake can end this, and the predicate sends stray wakeups back to
        // sleep.
        wakeCv_.wait(lock, [&] { return woken_; });
    }
    woken_ = false;
}

void HeadlessLoop::WaitBriefly(std::optional<std::uint64_t> due, std::uint32_t maxWaitUs)
{
    const std::uint64_t now = NowMs();
    if (platform::VirtualClock* vc = CurrentVirtualClock()) {
        // The caller's own sleep: on the virtual clock it passes its time, as Sleep does (in
        // whole milliseconds, so a shorter wait still moves the clock).
        std::uint64_t until = now + (maxWaitUs + kUsPerMs - 1) / kUsPerMs;
        if (due)
            until = std::min(until, std::max(*due, now));
        vc->AdvanceTo(until);
        return;
    }
    std::chrono::microseconds wait{maxWaitUs};
    if (due)
        wait = std::min(wait, std::chrono::microseconds{(*due > now ? *due - now : 0) * kUsPerMs});
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wakeCv_.wait_for(lock, wait, [&] { return woken_; });
    woken_ = false;
}

void HeadlessLoop::Step()
{
    ++steps_;
    // A cap of 0 means no limit. With a cap of 1000 the 1001st step throws, which ends a loop that
    // would otherwise go round forever.
    if (stepCap_ != 0 && steps_ > stepCap_)
        throw LoopStepCapExceeded("event loop step cap of " + std::to_string(stepCap_) +
                                  " exceeded: the code under test seems to hang");
}

bool HeadlessLoop::JumpsWhenIdle() const { return idleJump_ && CurrentVirtualClock() != nullptr; }

void HeadlessLoop::JumpTo(std::uint64_t ms)
{
    if (platform::VirtualClock* vc = CurrentVirtualClock())
        vc->AdvanceTo(ms);
}

// ---------------------------------------------------------------- interval timer

IntervalTimer::~IntervalTimer() { Stop(); }

void IntervalTimer::Stop()
{
    // If the loop is already gone, lock() returns nothing and only the local state is cleared.
    // Stopping twice is harmless because id_ is then 0.
    if (id_ != 0)
        if (auto loop = loop_.lock())
            (*loop)->StopTimer(id_);
    id_ = 0;
    loop_.reset();
}

void IntervalTimer::SetInterval(std::uint32_t ms)
{
    interval_ = ms;
    Update(true);
}

void IntervalTimer::SetEnabled(bool on)
{
    bool was = enabled_;
    enabled_ = on;
    // Only the change from off to on restarts the countdown; enabling a timer that is already on
    // leaves its rhythm alone, whereas SetInterval starts it afresh.
    Update(!was && on);
}

void IntervalTimer::Update(bool restart)
{
    bool run = enabled_ && interval_ > 0 && static_cast<bool>(OnTick);
    if (!run) {
        Stop();
        return;
    }
    if (id_ != 0) {
        auto loop = loop_.lock();
        // The running timer is kept only if it belongs to the loop now in use and is still active
        // there. After a SetLoop it is stopped on the old loop and started on the new one.
        if (loop && *loop == &Loop() && (*loop)->TimerActive(id_)) {
            if (restart)
                (*loop)->RestartTimer(id_, interval_);
            return;
        }
    }
    Stop();
    loop_ = Loop().WeakRef();
    id_ = Loop().StartTimer(interval_, [this] {
        if (OnTick) {
            // Calls a copy, so the handler may replace OnTick or destroy this object; nothing here
            // touches either after the call.
            auto h = OnTick;
            h();
        }
    });
}

// ---------------------------------------------------------------- program-wide loop

namespace {
std::atomic<EventLoop*> g_loop{nullptr};
HeadlessLoop& BuiltIn()
{
    static auto* loop = new HeadlessLoop;  // never destroyed: windows may unload during exit
    return *loop;
}
}  // namespace

EventLoop& Loop()
{
    EventLoop* l = g_loop.load();
    return l ? *l : BuiltIn();
}

// Does not take ownership: the loop must outlive its use here, and null brings back the built-in
// one.
void SetLoop(EventLoop* loop) { g_loop.store(loop); }

ScopedHeadlessLoop::ScopedHeadlessLoop() : previous_(g_loop.load())
{
    SetLoop(&loop_);
    loop_.BindToCurrentThread();
}

ScopedHeadlessLoop::~ScopedHeadlessLoop()
{
    // The forms are reset while this loop is still the current one. Only then does the previous
    // loop return, and loop_ is destroyed after this body.
    ResetForms();
    SetLoop(previous_);
}

void DoEvents() { Loop().DoEvents(); }

void DoEventsOrWait(std::uint32_t maxWaitUs) { Loop().DoEventsOrWait(maxWaitUs); }

bool PostMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return Loop().PostMessage(window, msg, wParam, lParam);
}

std::intptr_t SendMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    return Loop().SendMessage(window, msg, wParam, lParam);
}

void Quit(int exitCode) { Loop().Quit(exitCode); }

}  // namespace ui
