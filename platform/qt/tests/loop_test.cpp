// The layer's event loop inside Qt's: posted and cross-thread messages, timers, DoEvents, modal
// runs and quitting.

#include <QtTest/QTest>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "qt_fixture.h"
#include "qpx_test/thread_time.h"
#include "ui/control.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

class Receiver : public ui::Window {
public:
    Receiver() : ui::Window("Receiver")
    {
        Move(0, 0, 200, 120);
        button.Move(10, 10, 80, 24);
        OnMessage = [this](std::uint32_t msg, std::uintptr_t w, std::intptr_t, std::intptr_t& result) {
            if (msg < ui::kWmUser)
                return false;
            got.push_back(static_cast<int>(w));
            result = static_cast<std::intptr_t>(w) * 2;
            if (onUser)
                onUser();
            return true;
        };
    }
    std::vector<int> got;
    std::function<void()> onUser;
    ui::CommandButton button{*this, "cmdGo"};
};

TEST_F(ShellTest, PostedMessagesArriveThroughQtsOwnEventProcessing)
{
    Receiver r;
    r.Show();
    ASSERT_TRUE(ui::PostMessage(r.Handle(), ui::kWmUser, 1));
    ASSERT_TRUE(ui::PostMessage(r.Handle(), ui::kWmUser, 2));
    EXPECT_TRUE(r.got.empty()) << "posting delivers nothing by itself";
    QCoreApplication::processEvents();
    EXPECT_EQ(r.got, (std::vector<int>{1, 2}));
}

TEST_F(ShellTest, LayerTimersFireFromAQtTimerWhenDue)
{
    Receiver r;
    r.Show();
    int ticks = 0;
    r.OnMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        ticks += msg == ui::kWmTimer;
        return msg == ui::kWmTimer;
    };
    ASSERT_TRUE(r.SetTimer(7, 100));
    auto spin = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    clock.Advance(99);
    shell.EventLoop().Rearm();
    spin();
    EXPECT_EQ(ticks, 0);
    clock.Advance(1);
    shell.EventLoop().Rearm();
    spin();
    EXPECT_EQ(ticks, 1);
    // Behind by several intervals, it fires once.
    clock.Advance(450);
    shell.EventLoop().Rearm();
    spin();
    EXPECT_EQ(ticks, 2);
}

TEST_F(ShellTest, DoEventsInALongHandlerLetsTheUsersClicksThrough)
{
    Receiver r;
    r.Show();
    Settle();
    bool clicked = false;
    r.button.OnClick = [&] { clicked = true; };
    int rounds = 0;
    r.onUser = [&] {
        // A long job that polls for a Stop button.
        QTimer::singleShot(0, [&] { QTest::mouseClick(qobject_cast<QPushButton*>(qtshell::ControlWidget(r.button)), Qt::LeftButton); });
        while (!clicked && rounds < 1000) {
            ++rounds;
            ui::DoEvents();
        }
    };
    ui::PostMessage(r.Handle(), ui::kWmUser, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(clicked);
    EXPECT_LT(rounds, 1000);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShellTest, AHandlerThatPostsToItselfRunsAsAChainNotARecursion)
{
    Receiver r;
    r.Show();
    // How far apart on the stack the handler's runs lie: a chain keeps them together, a
    // recursion through Qt's event processing moves each run deeper.
    std::uintptr_t lowest = UINTPTR_MAX, highest = 0;
    int count = 0;
    r.onUser = [&] {
        volatile char marker = 0;
        auto at = reinterpret_cast<std::uintptr_t>(&marker);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
        if (++count < 2000)
            ui::PostMessage(r.Handle(), ui::kWmUser, 0);
    };
    ui::PostMessage(r.Handle(), ui::kWmUser, 0);
    for (int i = 0; i < 100000 && count < 2000; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(count, 2000);
    EXPECT_LT(highest - lowest, 64u * 1024u);
}

TEST_F(ShellTest, MessagesFromOtherThreadsAreDeliveredInOrderAndSendMessageGetsItsResult)
{
    Receiver r;
    r.Show();
    const ui::WindowHandle h = r.Handle();
    std::thread poster([h] {
        for (int i = 0; i < 50; ++i)
            ui::PostMessage(h, ui::kWmUser, static_cast<std::uintptr_t>(i));
    });
    poster.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(r.got[static_cast<std::size_t>(i)], i);

    std::atomic<std::intptr_t> result{-1};
    std::thread sender([&] { result = ui::SendMessage(h, ui::kWmUser, 21); });
    for (int spins = 0; result == -1 && spins < 1000000; ++spins) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    if (result == -1)
        shell.EventLoop().Quit();  // never handled: release the sender so the test can fail
    sender.join();
    EXPECT_EQ(result, 42);
}

using qpx_test::SinceMs;

// A caller that polls a device waits in Qt's dispatcher on the real clock: with nothing due it
// sleeps for the wait asked, and a message or a Qt event from another thread (as the user's
// input would) ends the wait early. Bounds are generous: this checks that the thread blocks
// and wakes, not how fast.
TEST_F(ShellTest, ABoundedWaitOnTheRealClockSleepsUntilAMessageOrQtInputComes)
{
    Receiver r;
    r.Show();
    Settle();
    platform::RealClock real;
    platform::ScopedClock onRealTime(real);

    constexpr std::uint32_t kWaitUs = 400000;
    const qpx_test::CallTimes wait = qpx_test::TimeCall([] { ui::DoEventsOrWait(kWaitUs); });
    EXPECT_GE(wait.wallMs, 300.0) << "nothing due: the wait must not return at once";
    EXPECT_LT(wait.cpuMs, wait.wallMs / 2) << "the wait spins instead of sleeping";

    constexpr std::uint32_t kLongWaitUs = 6000000;
    constexpr double kEarlyMs = 3000.0;
    const ui::WindowHandle h = r.Handle();
    std::thread poster([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ui::PostMessage(h, ui::kWmUser, 5);
    });
    auto since = std::chrono::steady_clock::now();
    ui::DoEventsOrWait(kLongWaitUs);
    EXPECT_LT(SinceMs(since), kEarlyMs) << "a posted message must end the wait";
    poster.join();
    EXPECT_EQ(r.got, (std::vector<int>{5})) << "and is delivered inside it";

    bool ran = false;
    QObject target;
    std::thread input([&target, &ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(&target, [&ran] { ran = true; }, Qt::QueuedConnection);
    });
    since = std::chrono::steady_clock::now();
    ui::DoEventsOrWait(kLongWaitUs);
    EXPECT_LT(SinceMs(since), kEarlyMs) << "Qt's own events must end the wait";
    input.join();
    EXPECT_TRUE(ran);
}

TEST_F(ShellTest, AModalWindowRunsItsNestedLoopOnTheVirtualClock)
{
    Receiver owner;
    owner.Show();
    Receiver dialog;
    dialog.SetCaption("Modal");
    bool modalInQt = false;
    shell.EventLoop().SetModalHook([&](ui::Window& w) {
        modalInQt = qtshell::WindowWidget(w)->windowModality() == Qt::ApplicationModal;
        w.SetTimer(1, 500);
    });
    dialog.OnMessage = [&](std::uint32_t msg, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        if (msg == ui::kWmTimer)
            dialog.EndDialog(7);
        return true;
    };
    const std::uint64_t before = clock.NowMs();
    EXPECT_EQ(dialog.ShowModal(), 7);
    EXPECT_EQ(clock.NowMs() - before, 500u);
    EXPECT_TRUE(modalInQt);
    EXPECT_FALSE(qtshell::WindowWidget(dialog)->isVisible());
    shell.EventLoop().SetModalHook(nullptr);
}

// Under the framework's rule the shell disables the owners only, without Qt's modality, so a
// window the owner opened stays usable.
TEST_F(ShellTest, AModalDialogUnderTheOwnerRuleDisablesOnlyItsOwners)
{
    Receiver owner, other, dialog;
    for (ui::Window* w : {static_cast<ui::Window*>(&owner), static_cast<ui::Window*>(&other),
                          static_cast<ui::Window*>(&dialog)})
        w->SetModalRule(ui::ModalRule::BlocksOwners);
    owner.Show();
    other.Show();
    other.SetOwner(&owner);
    dialog.SetOwner(&owner);
    struct Seen {
        Qt::WindowModality modality;
        bool ownerEnabled, otherEnabled;
    } seen{};
    shell.EventLoop().SetModalHook([&](ui::Window& w) {
        seen = {qtshell::WindowWidget(w)->windowModality(), qtshell::WindowWidget(owner)->isEnabled(),
                qtshell::WindowWidget(other)->isEnabled()};
        dialog.EndDialog(1);
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_EQ(seen.modality, Qt::NonModal);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(seen.otherEnabled);
    EXPECT_TRUE(qtshell::WindowWidget(owner)->isEnabled());
    shell.EventLoop().SetModalHook(nullptr);
}

TEST_F(ShellTest, QuitUnwindsANestedLoopAndANestedLoopWithNothingToWaitForFails)
{
    Receiver dialog;
    shell.EventLoop().SetModalHook([](ui::Window&) { ui::Quit(2); });
    try {
        dialog.ShowModal();
        ADD_FAILURE() << "ShowModal returned after Quit";
    } catch (const ui::QuitLoop& q) {
        EXPECT_EQ(q.exitCode, 2);
    }
    shell.EventLoop().ResetQuit();
    shell.EventLoop().SetModalHook(nullptr);
    dialog.Unload();

    // With nothing that could ever end it, a nested loop on the virtual clock fails at once.
    Receiver stuck;
    EXPECT_THROW(stuck.ShowModal(), ui::LoopStalled);
}

}  // namespace
