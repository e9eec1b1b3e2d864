#pragma once
// Shared fixture: a virtual clock and a fresh headless loop per test, and a recorder of events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/control.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace uitest {

class UiTest : public ::testing::Test {
protected:
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
};

// Collects event names in order.
struct Log {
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

}  // namespace uitest
