#pragma once
// The window tests' fixture: a virtual clock and a fresh headless loop per test (scripted
// dialogs too where the windows ask questions), a recorder of events, and typed access to a
// dialog's controls. Tests that use it link qpx_ui.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace qpx_test {

// Timers run on the virtual clock and posted work on a loop of the test's own, so nothing
// leaks from one test into the next.
class UiTest : public ::testing::Test {
protected:
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
};

// Message boxes and file choices are answered from a script instead of waiting for a user.
class WindowTest : public UiTest {
protected:
    ui::ScopedDialogs dialogs_;
};

// Collects event names in order.
struct EventLog {
    std::vector<std::string> events;
    void operator()(std::string e) { events.push_back(std::move(e)); }
    std::function<void()> Rec(std::string e)
    {
        return [this, e] { events.push_back(e); };
    }
    std::string Joined() const
    {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : ",") + e;
        return s;
    }
    void Clear() { events.clear(); }
};

// The control of a dialog with the given id as the type the test expects; a missing control
// or one of another type fails the test with the id instead of crashing it.
template <class T = ui::Control, class Dialog>
T& Item(Dialog& dialog, std::int32_t id)
{
    auto* c = dynamic_cast<T*>(dialog.ItemControl(id));
    if (c == nullptr)
        throw std::logic_error("no such control " + std::to_string(id));
    return *c;
}

}  // namespace qpx_test
