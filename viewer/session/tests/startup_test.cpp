// The viewer's start-up with no sensor attached and its edges.

#include <gtest/gtest.h>

#include "session/viewer_forms.h"
#include "session/setup_form.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace {

TEST(MainWindowDesign, HoldsTheRunCommandsAndMenus)
{
    // The headless loop exists before either window is touched and lasts until the test ends.
    ui::ScopedHeadlessLoop loop;
    sentavo::MDIMainWindow& main = *sentavo::MDIMain;
    EXPECT_EQ(main.FileSaveData.Caption(), "Record Data...");
    EXPECT_EQ(main.MFileSep.Caption(), "-");
    EXPECT_EQ(main.MFileExit.Container(), &main.MFile);
    // The interval of 500 is already set while the search is still disabled, so enabling it needs
    // no further setup.
    EXPECT_FALSE(main.SensSearch.Enabled());
    EXPECT_EQ(main.SensSearch.Interval(), 500u);
    EXPECT_EQ(main.BusyImages.Count(), 8);
    EXPECT_EQ(sentavo::SetupForm->TabImages.Count(), 8);
}

}  // namespace
