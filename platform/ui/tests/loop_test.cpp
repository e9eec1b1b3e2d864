// The headless event loop: posted and cross-thread messages, timers, DoEvents, scripted input,
// nested loops and quitting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qpx_test/thread_time.h"
#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace {

using qpx_test::EventLog;
using qpx_test::UiTest;

// Runs the event loop without a display, on a virtual clock that stands at 1000 ms when a test
// begins. Messages, timers and scripted actions all reach their handlers through DoEvents,
// RunUntil or Run, and the handlers write to a log whose order is then compared. When nothing is
// due, DoEvents jumps the clock to the next timer or action, unless the test turns the idle jump
// off to move time by hand. Several tests call the loop again from inside a handler, since
// programs do that during long work.
constexpr std::uint32_t kWmData = ui::kWmUser + 1;

// Supplies a shown window that logs data messages and window timers. It has to be loaded, because
// posting to an unloaded window is refused.
class LoopTest : public UiTest {
protected:
    ui::Window win{"Main"};
    EventLog log;
    void SetUp() override
    {
        win.OnMessage = [this](std::uint32_t msg, std::uintptr_t w, std::intptr_t l, std::intptr_t& result) {
            if (msg == kWmData) {
                log("msg" + std::to_string(w));
                // The doubled value lets a test tell a real reply from the 0 that a dead handle
                // gives.
                result = l * 2;
                return true;
            }
            if (msg == ui::kWmTimer) {
                log("timer" + std::to_string(w));
                return true;
            }
            // False marks the message as not handled here.
            return false;
        };
        win.Show();
    }
};

// ---- posted and sent messages ----

TEST_F(LoopTest, MessagesPostedFromAnotherThreadArriveInOrder)
{
    // The handle is copied into the thread, so the producer never touches the window object
    // itself.
    std::thread producer([h = win.Handle()] {
        for (int i = 0; i < 200; ++i)
            ui::PostMessage(h, kWmData, static_cast<std::uintptr_t>(i), 0);
    });
    // Joining first puts all 200 messages in the queue, and a single DoEvents must then deliver
    // every one of them.
    producer.join();
    ui::DoEvents();
    ASSERT_EQ(log.events.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(log.events[static_cast<std::size_t>(i)], "msg" + std::to_string(i));
}

TEST_F(LoopTest, ANestedLoopWaitsForAnotherThreadsMessage)
{
    std::atomic<bool> go{false};
    std::thread producer([&, h = win.Handle()] {
        while (!go)
            std::this_thread::yield();
        ui::PostMessage(h, kWmData, 9, 0);
    });
    // The producer is released just before the wait starts, so its message may arrive before or
    // during it. Both must end the loop.
    go = true;
    ui::Loop().RunUntil([&] { return !log.events.empty(); });
    producer.join();
    EXPECT_EQ(log.Joined(), "msg9");
}

TEST_F(LoopTest, SendMessageFromAnotherThreadWaitsForTheUiThread)
{
    std::atomic<std::intptr_t> result{-1};
    // The sender blocks until the UI thread has handled the message, so the loop has to run before
    // the join; joining first would hang both threads. The reply is 21 * 2 = 42.
    std::thread sender([&, h = win.Handle()] { result = ui::SendMessage(h, kWmData, 1, 21); });
    ui::Loop().RunUntil([&] { return !log.events.empty(); });  // the message was handled
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ui::SendMessage(win.Handle(), kWmData, 2, 5), 10) << "synchronous on the UI thread";
    EXPECT_EQ(log.Joined(), "msg1,msg2");
}

TEST_F(LoopTest, MessagesForUnloadedWindowsAreDropped)
{
    ui::Window other("Other");
    other.OnMessage = [&](std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        log("other");
        return true;
    };
    other.Load();
    ui::WindowHandle gone = other.Handle();
    EXPECT_TRUE(ui::PostMessage(gone, kWmData));
    EXPECT_TRUE(ui::PostMessage(win.Handle(), kWmData, 5));
    // The first message is already queued when its window goes, so it has to be dropped at
    // delivery. The message for the other window, posted after it, must still arrive.
    other.Unload();
    EXPECT_FALSE(ui::PostMessage(gone, kWmData)) << "refused once unloaded";
    other.Load();  // loaded again under a new handle: the old message stays lost
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "msg5");
    // Sending to a handle that is gone returns 0 at once instead of waiting.
    EXPECT_EQ(ui::SendMessage(gone, kWmData), 0);
    EXPECT_FALSE(ui::PostMessage(0, kWmData));
}

// A window that handles messages in its own WindowProc (as extending layers do) and closes
// itself from there, letting the loop run on before it returns.
struct SelfClosingWindow : ui::Window {
    // Counts live objects, so the test can see the window being freed without touching it.
    static int alive;
    std::string seen;
    SelfClosingWindow() : Window("SelfClosing") { ++alive; }
    ~SelfClosingWindow() override { --alive; }
    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // All other messages go to the base class, which the window still needs for its normal
        // work.
        if (msg != kWmData && msg != ui::kWmTimer)
            return Window::WindowProc(msg, wParam, lParam);
        Unload();
        // This gives the loop a chance to free the window while its handler is still on the stack.
        // If it did, the append below would write to a destroyed member.
        ui::DoEvents();
        seen += "closed";  // still this window's own object
        return 1;
    }
};
int SelfClosingWindow::alive = 0;

TEST_F(LoopTest, AWindowClosingItselfFromItsOwnMessageHandlerLivesUntilTheHandlerReturns)
{
    // A posted message, a sent one and a window timer reach WindowProc by different routes, and
    // each must keep the window alive until the handler returns.
    enum class Via { Posted, Sent, WindowTimer };
    for (Via via : {Via::Posted, Via::Sent, Via::WindowTimer}) {
        SCOPED_TRACE(static_cast<int>(via));
        // The test never deletes the form: closing it leads to its release. After that w dangles,
        // so only the static counter is read.
        auto& w = ui::NewForm<SelfClosingWindow>();
        ASSERT_EQ(SelfClosingWindow::alive, 1);
        if (via == Via::Posted)
            ASSERT_TRUE(ui::PostMessage(w.Handle(), kWmData));
        else if (via == Via::Sent)
            EXPECT_EQ(ui::SendMessage(w.Handle(), kWmData), 1);
        else
            ASSERT_TRUE(w.SetTimer(1, 10));
        // The timer is not due yet; an idle jump of 10 ms brings it on.
        ui::DoEvents();
        ui::DoEvents();
        EXPECT_EQ(SelfClosingWindow::alive, 0) << "freed once its handler has returned";
    }
}

TEST_F(LoopTest, AHandlerThatPostsAgainDoesNotKeepDoEventsBusy)
{
    win.OnMessage = [&](std::uint32_t msg, std::uintptr_t w, std::intptr_t, std::intptr_t&) {
        if (msg != kWmData)
            return false;
        log("msg" + std::to_string(w));
        ui::PostMessage(win.Handle(), kWmData, w + 1);
        return true;
    };
    ui::PostMessage(win.Handle(), kWmData, 0);
    // One call handles what was queued when it began. Message 1 is posted while message 0 runs and
    // waits for the second call; message 2 is still queued at the end.
    ui::DoEvents();
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "msg0,msg1");
}

// ---- timers ----

TEST_F(LoopTest, DueTimersFireEarliestFirstAndLateTimersCoalesce)
{
    // Started at t = 1000.
    ui::IntervalTimer a, b, c;
    a.OnTick = log.Rec("a");
    b.OnTick = log.Rec("b");
    c.OnTick = log.Rec("c");
    a.SetInterval(300);
    b.SetInterval(200);
    c.SetInterval(200);
    a.SetEnabled(true);
    b.SetEnabled(true);
    c.SetEnabled(true);
    // After firing, a timer counts its interval from the moment it ran. At 2350 all three are
    // late, so b and c are next due at 2550 and a at 2650, and the ticks missed in between are not
    // made up.
    struct Step {
        std::uint64_t at;
        std::string fired;
    } steps[] = {
        {1199, ""},
        {1200, "b,c"},      // equal due times fire in start order
        {1300, "a"},
        {1400, "b,c"},
        {2350, "a,b,c"},    // all three due at 1600: start order; each fires once although late
        {2399, ""},         // b and c now count from 2350, a too
        {2550, "b,c"},
        {2650, "a"},
    };
    for (const auto& s : steps) {
        clock_.AdvanceTo(s.at);
        log.Clear();
        // With the idle jump on, the call at 1199 would move the clock to 1200 and fire b and c
        // too early.
        loop_->SetIdleJump(false);
        ui::DoEvents();
        EXPECT_EQ(log.Joined(), s.fired) << "at " << s.at;
    }
}

TEST_F(LoopTest, WindowTimersRestartWhenSetAgainAndStopWhenKilledOrUnloaded)
{
    loop_->SetIdleJump(false);
    ASSERT_TRUE(win.SetTimer(7, 100));
    clock_.Advance(60);
    // Setting it again at 1060 moves the due time from 1100 to 1160. At 1120 the old time has
    // passed and nothing may fire; 40 ms later it does.
    ASSERT_TRUE(win.SetTimer(7, 100));  // restarts: next tick 100 ms from now
    clock_.Advance(60);
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "");
    clock_.Advance(40);
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "timer7");
    EXPECT_TRUE(win.KillTimer(7));
    // KillTimer tells whether there was a timer to stop, so the second call returns false.
    EXPECT_FALSE(win.KillTimer(7));
    clock_.Advance(1000);
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "timer7");
    win.SetTimer(8, 10);
    win.Unload();
    EXPECT_FALSE(ui::Loop().NextTimerDue().has_value()) << "window timers end with the window";
    // An unloaded window takes no new timers either.
    EXPECT_FALSE(win.SetTimer(9, 10));
}

TEST_F(LoopTest, IdleDoEventsJumpsToTheNextTimerOrScriptedAction)
{
    ui::IntervalTimer t;
    t.OnTick = [&] { log("tick@" + std::to_string(clock_.NowMs())); };
    t.SetInterval(500);
    t.SetEnabled(true);
    loop_->At(1700, [&] { log("input@" + std::to_string(clock_.NowMs())); });
    // Each call makes one jump: to the tick at 1500, to the action at 1700, then to the tick at
    // 2000.
    for (int i = 0; i < 3; ++i)
        ui::DoEvents();
    EXPECT_EQ(log.Joined(), "tick@1500,input@1700,tick@2000");
    t.SetEnabled(false);
    log.Clear();
    ui::DoEvents();
    EXPECT_EQ(clock_.NowMs(), 2000u) << "nothing left to jump to";
}

TEST_F(LoopTest, ABoundedWaitOnTheVirtualClockActsLikeDoEvents)
{
    ui::IntervalTimer t;
    t.OnTick = [&] { log("tick@" + std::to_string(clock_.NowMs())); };
    t.SetInterval(500);
    t.SetEnabled(true);
    ui::PostMessage(win.Handle(), kWmData, 7);
    // The limit is in microseconds, so 1000 is one millisecond. The waiting message is handled and
    // the call returns with the clock unmoved.
    ui::DoEventsOrWait(1000);
    EXPECT_EQ(log.Joined(), "msg7") << "what is due runs first, without a jump";
    EXPECT_EQ(clock_.NowMs(), 1000u);
    ui::DoEventsOrWait(1000);
    ui::DoEventsOrWait(1000);
    EXPECT_EQ(log.Joined(), "msg7,tick@1500,tick@2000") << "idle, it jumps like DoEvents";
    t.SetEnabled(false);
    ui::DoEventsOrWait(1000);
    EXPECT_EQ(clock_.NowMs(), 2001u) << "nothing due: the wait passes its own time, as Sleep does";
    // 250 microseconds count as a full millisecond. Rounded down to 0, a program polling with
    // short waits would never see the virtual clock advance.
    ui::DoEventsOrWait(250);
    EXPECT_EQ(clock_.NowMs(), 2002u) << "in whole milliseconds, so a short wait still moves the clock";
    loop_->SetIdleJump(false);
    loop_->At(2050, log.Rec("input"));
    // One second would end at 3002, but the action at 2050 cuts the wait short.
    ui::DoEventsOrWait(1000000);
    EXPECT_EQ(clock_.NowMs(), 2050u) << "the next due item ends a long wait";
    ui::DoEventsOrWait(1000000);
    EXPECT_EQ(log.Joined(), "msg7,tick@1500,tick@2000,input");
    EXPECT_EQ(clock_.NowMs(), 2050u) << "what is due runs without a wait";
}

using qpx_test::SinceMs;

// On the real clock the bounded wait sleeps, and another thread's message ends it. Bounds are
// generous: this checks that the thread blocks, not how fast anything is.
TEST_F(LoopTest, ABoundedWaitOnTheRealClockSleepsUntilAMessageComes)
{
    platform::RealClock real;
    // Replaces the virtual clock until the end of this test.
    platform::ScopedClock onRealTime(real);
    constexpr std::uint32_t kWaitUs = 400000;
    const qpx_test::CallTimes wait = qpx_test::TimeCall([] { ui::DoEventsOrWait(kWaitUs); });
    EXPECT_GE(wait.wallMs, 300.0) << "nothing due: the wait must not return at once";
    // A sleeping thread uses almost no processor time, so using half the elapsed time or more
    // means the wait was polling.
    EXPECT_LT(wait.cpuMs, wait.wallMs / 2) << "the wait spins instead of sleeping";

    std::thread poster([h = win.Handle()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ui::PostMessage(h, kWmData, 9, 0);
    });
    // The message comes after about 50 ms and the wait could last 6 s. Returning within 3 s
    // therefore shows that the message ended it, even on a slow machine.
    constexpr std::uint32_t kLongWaitUs = 6000000;
    constexpr double kEarlyMs = 3000.0;
    const auto posted = std::chrono::steady_clock::now();
    ui::DoEventsOrWait(kLongWaitUs);
    const double early = SinceMs(posted);
    poster.join();
    EXPECT_LT(early, kEarlyMs) << "a posted message must end the wait";
    // Makes sure the message is handled even if the wait only woke up for it.
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "msg9");
}

TEST_F(LoopTest, TimerControlRunsOnlyWithHandlerWhileEnabledAndLoaded)
{
    ui::Window form("TimeForm");
    ui::Timer bag(form, "RescaleT");
    bag.SetInterval(1000);
    form.Load();
    EXPECT_FALSE(bag.Running()) << "without a handler a timer is only a property bag";
    EXPECT_FALSE(ui::Loop().NextTimerDue().has_value());

    ui::Timer record(form, "RecordTimer");
    record.OnTimer = log.Rec("tick");
    record.SetInterval(250);
    EXPECT_TRUE(record.Running()) << "created on a loaded window, enabled by default";
    // Advancing by exactly the interval makes the timer due without an idle jump.
    clock_.Advance(250);
    ui::DoEvents();
    record.SetEnabled(false);
    // Four intervals pass while it is disabled. None of them may tick later, which the single
    // entry in the log confirms.
    clock_.Advance(1000);
    ui::DoEvents();
    record.SetEnabled(true);
    // An interval of 0 stops the timer although it stays enabled. The 100 set next starts it
    // again, so that Unload has a running timer to stop.
    record.SetInterval(0);
    EXPECT_FALSE(record.Running());
    record.SetInterval(100);
    form.Unload();
    EXPECT_FALSE(record.Running());
    EXPECT_EQ(log.Joined(), "tick");
}

TEST_F(LoopTest, ATimerObjectMayOutliveTheLoopItRanOn)
{
    ui::IntervalTimer t;
    t.OnTick = log.Rec("tick");
    {
        // The inner loop is destroyed while t is still enabled. The timer must not go on using it,
        // and its due time does not pass to the outer loop.
        ui::ScopedHeadlessLoop inner;
        t.SetInterval(100);
        t.SetEnabled(true);
        EXPECT_TRUE(inner->NextTimerDue().has_value());
    }
    EXPECT_FALSE(ui::Loop().NextTimerDue().has_value());
    t.SetInterval(50);  // starts again, now on the installed loop
    clock_.Advance(50);
    ui::DoEvents();
    EXPECT_EQ(log.Joined(), "tick");
}

// ---- re-entrancy, scripted input, step cap, quit ----

TEST_F(LoopTest, ReentrantDoEventsDoesNotReenterARunningTimer)
{
    ui::IntervalTimer slow, fast;
    // depth counts how many calls of slow's handler are on the stack; maxDepth keeps the highest
    // value, which would reach 2 if the loop started it again.
    int depth = 0, maxDepth = 0;
    slow.OnTick = [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        log("slow");
        // Nothing is due when these calls begin, so each jumps to a later tick of the fast timer.
        // The slow one must be left out of that search while its handler runs, although its
        // interval is shorter.
        for (int i = 0; i < 5; ++i)
            ui::DoEvents();  // lets the fast timer (not this one) through
        --depth;
    };
    fast.OnTick = log.Rec("fast");
    slow.SetInterval(100);
    fast.SetInterval(150);
    slow.SetEnabled(true);
    fast.SetEnabled(true);
    clock_.Advance(100);
    ui::DoEvents();
    EXPECT_EQ(maxDepth, 1);
    // Inside slow's handler the idle DoEvents calls jumped to fast's ticks at 1150, 1250, ...
    EXPECT_EQ(log.Joined(), "slow,fast,fast,fast,fast,fast");
}

// Models a program that measures in a loop inside a click handler. StartIt's handler returns only
// after stopRequested is set, and StopIt's click can get in only through the DoEvents call in that
// loop.
struct MainWindow : ui::Window {
    ui::CommandButton StartIt{*this, "StartIt"};
    ui::CommandButton StopIt{*this, "StopIt"};
    bool stopRequested = false;
    int cycles = 0;
    MainWindow() : Window("MDIMain")
    {
        StartIt.OnClick = [this] {
            stopRequested = false;
            while (!stopRequested) {
                ++cycles;
                // Sleep moves the virtual clock, so a cycle takes 100 ms of test time and no real
                // time.
                platform::Sleep(100);  // one measurement cycle
                ui::DoEvents();
            }
        };
        StopIt.OnClick = [this] { stopRequested = true; };
    }
};

TEST_F(LoopTest, ScheduledInputArrivesInsideALoopingHandler)
{
    struct Case {
        bool idleJump;
        int cycles;
        std::uint64_t end;
    } cases[] = {
        {true, 1, 2050},    // the first idle DoEvents jumps straight to the click
        {false, 21, 2100},  // cycles end at +100, +200, ..., +2100; the click is seen at +2100
    };
    for (const auto& c : cases) {
        // The clock runs on from one case to the next, so times are measured from the start of
        // each.
        const std::uint64_t start = clock_.NowMs();
        MainWindow main;
        main.Show();
        loop_->SetIdleJump(c.idleJump);
        loop_->At(start + 2050, [&] { EXPECT_TRUE(main.StopIt.UserClick()); }, "click Stop");
        // This call returns only when the loop has ended. With the jump, the first DoEvents goes
        // from +100 to the click at +2050 after one cycle. Without it the click waits for the end
        // of cycle 21, at 21 * 100 = 2100.
        EXPECT_TRUE(main.StartIt.UserClick());
        EXPECT_TRUE(main.stopRequested);
        EXPECT_EQ(main.cycles, c.cycles) << c.idleJump;
        EXPECT_EQ(clock_.NowMs() - start, c.end) << c.idleJump;
    }
}

TEST_F(LoopTest, StepCapTurnsAHangIntoAFailure)
{
    MainWindow main;
    main.Show();
    // No Stop click is scripted, so the loop would run forever. The cycle count goes up before
    // DoEvents is called, which is why it reads 1001 when that call throws.
    loop_->SetStepCap(1000);
    EXPECT_THROW(main.StartIt.UserClick(), ui::LoopStepCapExceeded);
    EXPECT_EQ(main.cycles, 1001) << "the 1001st DoEvents fails";
}

TEST_F(LoopTest, QuitUnwindsNestedLoopsAndModalDialogs)
{
    MainWindow main;
    ui::Window dialog("Dialog");
    ui::CommandButton exit(dialog, "Exit");
    exit.OnClick = [] { ui::Quit(3); };
    // This replaces the handler that sets stopRequested, so only the quit can end the measuring
    // loop.
    main.StopIt.OnClick = [&] { dialog.ShowModal(); };  // a modal dialog from inside the loop
    // ShowModal does not return while the dialog is open, so the click that ends it must be
    // scheduled from the hook.
    loop_->SetModalHook([&](ui::Window&) { loop_->After(50, [&] { exit.UserClick(); }); });
    main.Show();
    loop_->After(500, [&] { main.StopIt.UserClick(); });
    // Stays false only if the exception passes through StartIt's handler and the click call.
    bool afterLoop = false;
    try {
        main.StartIt.UserClick();
        afterLoop = true;
    } catch (const ui::QuitLoop& q) {
        EXPECT_EQ(q.exitCode, 3);
    }
    EXPECT_FALSE(afterLoop);
    // The modal state has to be undone while the exception unwinds, although ShowModal never
    // returned normally.
    EXPECT_EQ(ui::ModalWindow(), nullptr);
    EXPECT_THROW(ui::DoEvents(), ui::QuitLoop) << "every later DoEvents unwinds too";
    EXPECT_FALSE(ui::PostMessage(win.Handle(), kWmData));
    // Run is the outermost level: it turns the quit into its return value instead of throwing.
    EXPECT_EQ(ui::Loop().Run(), 3);
}

TEST_F(LoopTest, ShellInputKeepsExceptionsAtItsBoundaryAndHandsThemToTheLoop)
{
    ui::CommandButton fails(win, "Fails");
    ui::CommandButton quits(win, "Quits");
    fails.OnClick = [] { throw std::runtime_error("handler failed"); };
    quits.OnClick = [] { ui::Quit(4); };
    // As a shell's peer would: the toolkit's dispatch never sees the exception.
    loop_->After(10, [&] { EXPECT_NO_THROW(ui::Loop().RunInput([&] { fails.UserClick(); })); });
    // RunInput held the exception back at the shell's boundary, and the loop throws it again from
    // the DoEvents call that was running.
    EXPECT_THROW(ui::DoEvents(), std::runtime_error);
    ui::DoEvents();  // reported once
    loop_->After(10, [&] {
        EXPECT_NO_THROW(ui::Loop().RunInput([&] { quits.UserClick(); }));
        // A quit is held back in the same way, so the rest of this action still runs before the
        // loop unwinds.
        log("after quit, still in the shell");
    });
    try {
        // The condition is never true, so the quit is the only way out.
        ui::Loop().RunUntil([] { return false; });
        ADD_FAILURE() << "the loop should have unwound";
    } catch (const ui::QuitLoop& q) {
        EXPECT_EQ(q.exitCode, 4);
    }
    EXPECT_EQ(log.Joined(), "after quit, still in the shell");
}

TEST_F(LoopTest, QuitFromAnotherThreadStopsTheMainLoop)
{
    std::thread quitter([] { ui::Quit(5); });
    // The quit is requested before Run starts. It must be remembered, and Run then returns 5 at
    // once.
    quitter.join();
    EXPECT_EQ(ui::Loop().Run(), 5);
    // Without the reset the next Run would report the old quit again instead of ending for lack of
    // windows.
    ui::Loop().ResetQuit();
    win.Unload();
    EXPECT_EQ(ui::Loop().Run(), 0) << "with no window left the main loop ends";
}

TEST_F(LoopTest, RunProcessesTimersUntilTheProgramUnloadsItsLastWindow)
{
    ui::Timer t(win, "Countdown");
    int left = 3;
    t.OnTimer = [&] {
        // The window is unloaded from inside its own timer's handler, and Run must notice that
        // once the handler has returned.
        if (--left == 0)
            win.Unload();
    };
    t.SetInterval(1000);
    EXPECT_EQ(ui::Loop().Run(), 0);
    // Three ticks 1000 ms apart, counted from 1000, end at 4000. Run jumps over idle time just as
    // DoEvents does.
    EXPECT_EQ(clock_.NowMs(), 4000u);
}

}  // namespace
