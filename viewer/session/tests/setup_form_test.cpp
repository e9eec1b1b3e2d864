// The settings window: its controls and lists, the change rule, the sensor and mode lists,
// the pages, the logical name and the window's own events.

#include "main_fixture.h"

namespace {

using sessiontest::MainWindowTest;
using namespace sentavo;

// Reads the window as it stands, without operating any control, so a changed list order, default
// choice or twip size shows up here.
TEST_F(MainWindowTest, FormLoadFillsTheListsAndPlacesThePages)
{
    SetupFormWindow& f = *SetupForm;
    EXPECT_EQ(f.Caption(), "Settings");
    // ASSERT rather than EXPECT: a shorter list ends the test before the loop asks for entries
    // that do not exist.
    ASSERT_EQ(f.SensMode.ListCount(), 5);
    const char* modes[] = {"ContAv", "Buffered Cont Avg", "Timeslot", "Burst", "Scope"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.SensMode.List(i), modes[i]);
        // The item data equals the position, which matches the mode codes kModeContAv = 0 to
        // kModeScope = 4; "Timeslot" at position 2 carries kModeTimeslot.
        EXPECT_EQ(f.SensMode.ItemData(i), i);
    }
    EXPECT_EQ(f.SensMode.ListIndex(), 0);
    ASSERT_EQ(f.SensTrigger.ListCount(), 5);
    EXPECT_EQ(f.SensTrigger.Text(), "Immediate");
    EXPECT_TRUE(f.SensTriggerSlope[0].Value());
    EXPECT_FALSE(f.SensTriggerSlope[1].Value());
    ASSERT_EQ(f.SensRangeValue.ListCount(), 3);
    EXPECT_EQ(f.SensRangeValue.Text(), "path 3");
    EXPECT_EQ(f.Frame1.WidthTw(), 3555);
    EXPECT_EQ(f.Frame1.HeightTw(), 1935);
    EXPECT_EQ(f.ModeFrame.HeightTw(), 6055);
    EXPECT_EQ(f.WidthTw(), 3655);
    for (ui::Frame* page : {&f.GeneralFrame, &f.ModeFrame, &f.TriggerFrame, &f.CorrectionFrame, &f.AdvancedFrame}) {
        SCOPED_TRACE(page->Name());
        EXPECT_EQ(page->LeftTw(), 0);
        // All five pages share one spot, with a top equal to Frame1's height of 1935, so
        // visibility alone decides which page is seen.
        EXPECT_EQ(page->TopTw(), 1935);
        EXPECT_EQ(page->Visible(), page == &f.GeneralFrame);
    }
    for (ui::Frame* frame : {&f.ScopeFrame, &f.TimeSlotFrame, &f.BufferAVFrame, &f.BurstAVFrame, &f.ContAVFrame}) {
        SCOPED_TRACE(frame->Name());
        EXPECT_EQ(frame->LeftTw(), 120);
        EXPECT_EQ(frame->TopTw(), 240);
    }
    EXPECT_EQ(f.SensContAVTime.BackColor(), 0xFFFF00u);
}

}  // namespace
