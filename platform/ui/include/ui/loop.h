#pragma once
// The event loop of the one UI thread.
//
// DoEvents() lets through what is due now, in this order: posted messages (those queued when
// it started, in posting order), the shell's or the test's input, then due timers (earliest
// first; a timer that fell behind fires once, not once per missed interval). It may be called
// from any handler, also from a handler it is running (a timer whose handler is still running
// does not fire again meanwhile). After Quit(code) every DoEvents and every nested loop throws
// QuitLoop{code}, so a program can end from inside a long handler; Run() catches it.
//
// Time comes from platform::CurrentClock(). The loop is abstract over where input comes from
// and how it waits: HeadlessLoop (here) runs on the virtual clock in tests and scripts input;
// the Qt shell provides one that runs inside Qt's event loop (see the protected hooks).
//
// Threads: PostMessage, SendMessage from another thread, Quit and QuitRequested may be called
// from any thread; everything else belongs to the UI thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/types.h"

namespace ui {

class Window;

// Thrown out of DoEvents and nested loops once the program quits.
struct QuitLoop {
    int exitCode = 0;
};

// The headless loop took more steps than its cap: a test that would hang fails instead.
class LoopStepCapExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A nested loop waits for something that can never come (no timer, no scripted input, no
// message from another thread).
class LoopStalled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TimerId = std::uint64_t;  // 0 = none; unique across loops

class EventLoop {
public:
    EventLoop();
    virtual ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // ---- driving ----
    void DoEvents();
    // DoEvents for a caller that polls something the loop cannot see (a device): when nothing
    // was due, the thread sleeps until input, a message or a due timer, but at most maxWaitUs,
    // after which the caller looks at its own event again. The caller chooses the wait: short
    // only when its event is near. On a virtual clock the wait passes its time (see
    // HeadlessLoop).
    void DoEventsOrWait(std::uint32_t maxWaitUs);
    // Nested loop: processes events, waiting when idle, until done() holds (checked before
    // every round). Throws QuitLoop when the program quits.
    void RunUntil(const std::function<bool()>& done);
    // The program's main loop: runs until Quit or until no window is loaded. Returns the exit
    // code (0 when the windows ran out).
    int Run();

    // Any thread. Unwinds every DoEvents and nested loop, now and later.
    void Quit(int exitCode = 0);
    bool QuitRequested() const;
    int ExitCode() const;
    // Forgets a quit request (between tests, or before running again).
    void ResetQuit();

    // ---- messages ----
    // Any thread. Queued in order; delivered to the window's WindowProc by DoEvents. False
    // (and nothing queued) when the handle is not a loaded window or the program has quit;
    // a message whose window unloads before delivery is dropped.
    bool PostMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // On the UI thread the window's WindowProc runs at once. From another thread the call
    // is queued like a posted message and waits for the UI thread to handle it. 0 when the
    // window is not loaded, unloads first, or the program quits.
    std::intptr_t SendMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    // Posted messages not yet delivered.
    std::size_t PendingMessages() const;

    // ---- timers (UI thread) ----
    // A repeating timer calling callback every intervalMs (0 counts as 1).
    TimerId StartTimer(std::uint32_t intervalMs, std::function<void()> callback);
    // A new interval starts counting now. False for an unknown timer.
    bool RestartTimer(TimerId id, std::uint32_t intervalMs);
    void StopTimer(TimerId id);
    bool TimerActive(TimerId id) const;
    // Window timers (Window::SetTimer): kWmTimer with wParam = id. Setting an id again
    // restarts it; they end with the window.
    bool SetWindowTimer(WindowHandle window, std::uint32_t id, std::uint32_t intervalMs);
    bool KillWindowTimer(WindowHandle window, std::uint32_t id);
    void KillWindowTimers(WindowHandle window);
    // The due time (clock ms) of the earliest timer, if any.
    std::optional<std::uint64_t> NextTimerDue() const;

    // ---- modal windows ----
    // Called once each time a window enters its modal loop, inside that loop (tests act on
    // the dialog from here; the shell needs nothing of it).
    void SetModalHook(std::function<void(Window&)> hook) { modalHook_ = std::move(hook); }
    void RunModal(Window& window, const std::function<bool()>& done);

    // For shells: runs one piece of the user's input (a peer calling a User... entry point)
    // at the shell's own boundary, where no exception may pass. QuitLoop is absorbed: the
    // quit stays requested, so the layer's loop unwinds as soon as control is back in it.
    // Any other exception is kept and rethrown by the loop on the UI thread (from the
    // PumpInput that ran the input, or the next DoEvents or nested-loop round).
    void RunInput(const std::function<void()>& input);

    bool OnUiThread() const { return std::this_thread::get_id() == uiThread_; }
    // Whether loop still exists (timer objects may outlive the loop they were started on).
    static bool Alive(const EventLoop* loop);
    // A reference that expires when this loop is destroyed. Unlike a pointer it cannot be
    // mistaken for a later loop made at the same address.
    std::weak_ptr<EventLoop* const> WeakRef() const { return self_; }
    // Makes the calling thread the UI thread (the loop's creator is, by default).
    void BindToCurrentThread() { uiThread_ = std::this_thread::get_id(); }

protected:
    // Delivers input that is due now (the shell: Qt's pending events; the headless loop:
    // scripted actions). Returns whether anything ran.
    virtual bool PumpInput() = 0;
    // The time (clock ms) of the next input the loop knows of in advance, if any.
    virtual std::optional<std::uint64_t> NextInputDue() const { return std::nullopt; }
    // Blocks until Wake() is called, due (clock ms, if given) is reached, or input arrives.
    // May return early. Called only when nothing is pending.
    virtual void WaitForWork(std::optional<std::uint64_t> due) = 0;
    // Like WaitForWork, but returns after maxWaitUs at the latest. The default returns at once.
    virtual void WaitBriefly(std::optional<std::uint64_t> /*due*/, std::uint32_t /*maxWaitUs*/) {}
    // Any thread: a message was posted or quit was requested; WaitForWork should return.
    virtual void Wake() = 0;
    // Called at every DoEvents and every round of a nested loop.
    virtual void Step() {}
    // Whether an idle DoEvents should advance time to the next due item itself.
    virtual bool JumpsWhenIdle() const { return false; }
    virtual void JumpTo(std::uint64_t) {}

    // One pass over what is due now; whether anything ran.
    bool ProcessDue();
    std::optional<std::uint64_t> NextDue() const;
    bool HasPostedMessages() const;
    void ThrowIfQuit() const;
    void RethrowInputError();

private:
    bool DoEventsPass();  // whether anything ran
    struct SendSlot {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::intptr_t result = 0;
        void Complete(std::intptr_t r);
    };
    struct Posted {
        WindowHandle window;
        std::uint32_t msg;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        std::shared_ptr<SendSlot> reply;  // set for SendMessage from another thread
    };
    struct TimerEntry {
        std::uint32_t interval;
        std::uint64_t due;
        std::uint64_t seq;
        std::shared_ptr<std::function<void()>> callback;
        bool running = false;
    };
    bool DeliverPosted();
    bool FireDueTimers();

    mutable std::mutex mutex_;  // posted queue and quit state
    std::deque<Posted> posted_;
    bool quit_ = false;
    int exitCode_ = 0;
    std::thread::id uiThread_;

    std::map<TimerId, TimerEntry> timers_;
    std::map<std::pair<WindowHandle, std::uint32_t>, TimerId> windowTimers_;
    std::uint64_t timerSeq_ = 0;
    std::function<void(Window&)> modalHook_;
    std::exception_ptr inputError_;
    std::shared_ptr<EventLoop* const> self_ = std::make_shared<EventLoop* const>(this);
};

// The loop for tests and headless runs. On a platform::VirtualClock an idle DoEvents and an
// idle nested loop advance the clock to the next due timer or scripted action, so waiting
// costs no wall time; a nested loop with nothing to wait for throws LoopStalled (after a
// short real-time grace for messages from other threads). The bounded wait of DoEventsOrWait
// advances the clock by its wait (to the next due item at most), as Sleep would; on the real
// clock it sleeps until then or until another thread posts. Scripted actions stand for the
// user's input: they run inside whatever DoEvents or nested loop is turning when their
// virtual time comes.
class HeadlessLoop final : public EventLoop {
public:
    HeadlessLoop();
    ~HeadlessLoop() override;

    // Runs action at clock time ms (at once if that lies in the past), in time order; equal
    // times run in scheduling order. label names it in LoopStalled and step-cap messages.
    void At(std::uint64_t ms, std::function<void()> action, std::string label = {});
    // At(now + ms).
    void After(std::uint64_t ms, std::function<void()> action, std::string label = {});
    std::size_t PendingActions() const;

    // DoEvents calls plus nested-loop rounds allowed before LoopStepCapExceeded (default
    // 1,000,000; 0 = no cap). Steps() counts since the last ResetSteps.
    void SetStepCap(std::uint64_t cap) { stepCap_ = cap; }
    std::uint64_t Steps() const { return steps_; }
    void ResetSteps() { steps_ = 0; }
    // Whether an idle DoEvents advances the virtual clock (default true).
    void SetIdleJump(bool on) { idleJump_ = on; }
    // Real time a stalled nested loop waits for another thread's message (default 5000 ms).
    void SetStallGraceMs(std::uint32_t ms) { stallGraceMs_ = ms; }

protected:
    bool PumpInput() override;
    std::optional<std::uint64_t> NextInputDue() const override;
    void WaitForWork(std::optional<std::uint64_t> due) override;
    void WaitBriefly(std::optional<std::uint64_t> due, std::uint32_t maxWaitUs) override;
    void Wake() override;
    void Step() override;
    bool JumpsWhenIdle() const override;
    void JumpTo(std::uint64_t ms) override;

private:
    struct Action {
        std::uint64_t at;
        std::uint64_t seq;
        std::function<void()> run;
        std::string label;
    };
    std::vector<Action> actions_;  // UI thread only
    std::uint64_t actionSeq_ = 0;
    std::uint64_t stepCap_ = 1000000;
    std::uint64_t steps_ = 0;
    bool idleJump_ = true;
    std::uint32_t stallGraceMs_ = 5000;
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool woken_ = false;
};

// A repeating timer object not tied to a window. It runs while Enabled, Interval > 0 and
// OnTick is set, each checked when Enabled or Interval is set: a timer without a handler is
// only a bag of properties and never occupies the loop. Setting Interval restarts the count.
class IntervalTimer {
public:
    IntervalTimer() = default;
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool Running() const { return id_ != 0; }

    std::function<void()> OnTick;

private:
    void Update(bool restart);
    void Stop();
    std::uint32_t interval_ = 0;
    bool enabled_ = false;
    TimerId id_ = 0;
    std::weak_ptr<EventLoop* const> loop_;  // the loop the timer runs on
};

// The program-wide loop: a HeadlessLoop unless another one is installed.
EventLoop& Loop();
// Installs loop (nullptr restores the built-in headless loop). The caller keeps ownership.
void SetLoop(EventLoop* loop);

// Installs a fresh HeadlessLoop for a test's scope, binds it to the calling thread, and
// resets the forms (ResetForms) when the scope ends.
class ScopedHeadlessLoop {
public:
    ScopedHeadlessLoop();
    ~ScopedHeadlessLoop();
    ScopedHeadlessLoop(const ScopedHeadlessLoop&) = delete;
    ScopedHeadlessLoop& operator=(const ScopedHeadlessLoop&) = delete;
    HeadlessLoop& operator*() { return loop_; }
    HeadlessLoop* operator->() { return &loop_; }

private:
    HeadlessLoop loop_;
    EventLoop* previous_;
};

// The classic calls, on Loop().
void DoEvents();
void DoEventsOrWait(std::uint32_t maxWaitUs);
bool PostMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
std::intptr_t SendMessage(WindowHandle window, std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
void Quit(int exitCode = 0);

}  // namespace ui
