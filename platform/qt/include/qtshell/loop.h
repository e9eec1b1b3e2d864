#pragma once
// The layer's event loop inside Qt's: posted messages wake it through a Qt event, the layer's
// timers through one Qt timer armed for the earliest due time, and DoEvents processes Qt's
// pending events, so a long handler that calls DoEvents keeps the windows alive.
//
// On a virtual clock (tests) time passes only when the test advances it: the Qt timer is
// armed only for what is already due, and a nested loop waiting for a later time jumps the
// clock there instead of waiting.

#include <atomic>
#include <memory>
#include <mutex>

#include "ui/loop.h"

namespace qtshell {

class QtLoop final : public ui::EventLoop {
public:
    // Needs a QCoreApplication; the calling thread becomes the UI thread.
    QtLoop();
    ~QtLoop() override;

    // Delivers the due messages and timers now (what the Qt events trigger).
    void Dispatch();
    // Arms the Qt timer for the earliest due layer timer.
    void Rearm();

protected:
    bool PumpInput() override;
    void WaitForWork(std::optional<std::uint64_t> due) override;
    // Sleeps in Qt's dispatcher until Qt input, Wake(), the due time or the time-out (whole
    // milliseconds, rounded up). On a virtual clock it returns at once.
    void WaitBriefly(std::optional<std::uint64_t> due, std::uint32_t maxWaitUs) override;
    void Wake() override;
    void Step() override;

private:
    // Set while a Qt event runs the layer's due work directly: that pass leaves Qt's events to
    // the Qt loop that is already turning, so a handler posting to itself makes a chain, not a
    // recursion. A DoEvents of a handler clears it and processes Qt's events as usual.
    bool directPass_ = false;
    class Driver;
    Driver* driver_ = nullptr;
    std::mutex wakeMutex_;  // guards driver_ against a Wake from another thread at destruction
    std::atomic<bool> wakePending_{false};
};

}  // namespace qtshell
