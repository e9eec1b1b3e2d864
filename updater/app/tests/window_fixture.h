#pragma once
// A virtual clock, a headless loop and scripted dialogs for the window classes' tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace updatertest {

class WindowTest : public ::testing::Test {
protected:
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
};

template <class T>
T& Item(mfc::CDialog& dialog, std::int32_t id)
{
    auto* c = dynamic_cast<T*>(dialog.ItemControl(id));
    if (c == nullptr)
        throw std::logic_error("no such control " + std::to_string(id));
    return *c;
}

}  // namespace updatertest
