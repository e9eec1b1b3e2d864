/*
 * Runs the program's timers and posted messages on Qt's event dispatcher. A hidden QObject
 * receives a timer's time-out or a posted wake event and calls Dispatch, which processes what is
 * due; Rearm sets that timer from the next due time. Nested waits enter the dispatcher directly,
 * so input still arrives while they last. Under a virtual clock real waiting is replaced by moving
 * the clock or by failing when nothing can come. Wake shares a mutex with the destructor, while
 * the rest expects a thread with a Qt dispatcher.
 */
#include "qtshell/loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "platform/clock.h"
#include "qtshell/shell.h"
#include "ui/forms.h"

namespace qtshell {

namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr std::uint64_t kUsPerMs = 1000;

platform::VirtualClock* VirtualClockInUse()
{
    return dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock());
}

QAbstractEventDispatcher* Dispatcher()
{
    QAbstractEventDispatcher* d = QThread::currentThread()->eventDispatcher();
    if (!d)
        throw std::logic_error("the Qt shell's loop runs on a thread without a Qt event dispatcher");
    return d;
}
}  // namespace

class QtLoop::Driver : public QObject {
public:
    explicit Driver(QtLoop& loop) : loop_(loop)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { loop_.Dispatch(); });
        // Its time-out only has to end a wait in Qt's dispatcher; it runs nothing.
        briefTimer_.setSingleShot(true);
        briefTimer_.setTimerType(Qt::PreciseTimer);
    }
    bool event(QEvent* e) override
    {
        if (e->type() == kWakeEvent) {
            // Cleared before dispatching, so a Wake that comes during the pass posts a new event
            // and isn't lost.
            loop_.wakePending_ = false;
            loop_.Dispatch();
            return true;
        }
        return QObject::event(e);
    }
    QTimer timer_;
    QTimer briefTimer_;

private:
    QtLoop& loop_;
};

QtLoop::QtLoop()
{
    if (!QCoreApplication::instance())
        throw std::logic_error("the Qt shell's loop needs a QApplication");
    driver_ = new Driver(*this);
    BindToCurrentThread();
}

QtLoop::~QtLoop()
{
    // Keeps a Wake on another thread from posting to the driver while it is being deleted; later
    // calls find it null.
    std::lock_guard<std::mutex> lock(wakeMutex_);
    delete driver_;  // drops its pending wake events with it
    driver_ = nullptr;
}

void QtLoop::Dispatch()
{
    Guard([this] {
        ui::ReapUnloadedForms();
        // Passes can nest, so the former value is kept and restored even if ProcessDue throws.
        const bool outer = directPass_;
        directPass_ = true;
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{directPass_, outer};
        ProcessDue();
    });
}

void QtLoop::Step() { directPass_ = false; }

void QtLoop::Rearm()
{
    if (!driver_)
        return;
    std::optional<std::uint64_t> due = NextDue();
    if (!due) {
        driver_->timer_.stop();
        return;
    }
    const std::uint64_t now = platform::CurrentClock().NowMs();
    if (*due > now && VirtualClockInUse()) {
        driver_->timer_.stop();  // a virtual clock moves only when the test moves it
        return;
    }
    const std::uint64_t wait = *due > now ? *due - now : 0;
    driver_->timer_.start(static_cast<int>(std::min<std::uint64_t>(wait, INT_MAX)));
}

bool QtLoop::PumpInput()
{
    // In a pass started by a Qt event, input is left to the Qt loop that is already running.
    if (directPass_)
        return false;
    return Dispatcher()->processEvents(QEventLoop::AllEvents);
}

void QtLoop::WaitForWork(std::optional<std::uint64_t> due)
{
    if (platform::VirtualClock* vc = VirtualClockInUse()) {
        if (due) {
            vc->AdvanceTo(*due);
            return;
        }
        // With no due time, no event handled, no message and no quit request, virtual time would
        // stand still for good, so the wait fails instead of hanging.
        if (!Dispatcher()->processEvents(QEventLoop::AllEvents) && !HasPostedMessages() && !QuitRequested())
            throw ui::LoopStalled("a nested loop waits, but no timer, input or message can come");
        return;
    }
    // The wait ends only on an event, so the timer for the next due time must be running first.
    Rearm();
    Dispatcher()->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

// Waits up to maxWaitUs, but not beyond due: 1500 becomes (1500 + 999) / 1000 = 2 ms, and with due
// 1 ms away the wait is 1 ms.
void QtLoop::WaitBriefly(std::optional<std::uint64_t> due, std::uint32_t maxWaitUs)
{
    if (VirtualClockInUse() || !driver_)
        return;
    // Qt's timers count whole milliseconds; a shorter wait is rounded up, not skipped.
    std::uint64_t waitMs = (std::uint64_t{maxWaitUs} + kUsPerMs - 1) / kUsPerMs;
    if (due) {
        const std::uint64_t now = platform::CurrentClock().NowMs();
        if (*due <= now)
            return;
        waitMs = std::min(waitMs, *due - now);
    }
    if (waitMs == 0)
        return;
    // Sleeping in Qt's dispatcher, not beside it: the user's input, a Wake (a posted Qt event)
    // or the time-out ends the wait, whichever comes first.
    driver_->briefTimer_.start(static_cast<int>(std::min<std::uint64_t>(waitMs, INT_MAX)));
    Dispatcher()->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    driver_->briefTimer_.stop();
}

void QtLoop::Wake()
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // exchange returns the old value, so several calls before the event is handled post just one.
    if (driver_ && !wakePending_.exchange(true))
        QCoreApplication::postEvent(driver_, new QEvent(kWakeEvent));
}

}  // namespace qtshell
