// The scope and time-slot windows: level axis scaling, the cursor layout, every marker drag
// with its clamps and refusals, the trace and slot plots, zoom and the slot means.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace {

using namespace sentavo;

// Trigger modes as stored in the settings. The views draw the green trigger cursor for the
// internal mode and leave it out for the external one.
constexpr Integer kInternal = 4;
constexpr Integer kExternal = 1;

// 1 mW in W and dBm.
constexpr double kMilliwatt = 1e-3;

// A test fills the records with TwoSensors before it calls Scope, because Scope draws at once from
// what the records hold at that moment.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSentavoGlobal();
        MDIMain->Show();  // the views are its children
    }

    // Sensor 0 "Idle" (ContAv), sensor 2 "Pulse" in mode, internal trigger at -20 dBm;
    // position 1 free, so list positions and sensor indices differ.
    static SensorEntry& TwoSensors(Long mode)
    {
        Sensors.resize(3);
        SensorCount = 3;
        Sensors[0].Present = Sensors[0].Selected = true;
        Sensors[0].LogicalName = "Idle";
        SensorEntry& e = Sensors[2];
        e.Present = e.Selected = true;
        e.LogicalName = "Pulse";
        e.Settings.Modes.Mode = mode;
        e.Settings.Trigger.Mode = kInternal;
        e.Settings.Trigger.level = -20;
        // Four slots of 1 ms fill the 4 ms of scope time exactly. The exclusions are drawn in slot
        // 1, so their markers stand at 1.1 and 1.8 ms.
        SensorModes& m = e.Settings.Modes;
        m.ScopePoints = 4;
        m.ScopeTime = 0.004;  // 4 ms
        m.ScopeOffset = 0;
        m.TSlotCount = 4;
        m.TSlotWidth = 0.001;  // 1 ms
        m.TSlotExclStart = 0.0001;
        m.TSlotExclStop = 0.0002;
        m.TSlotExclDispInSlot = 1;
        return e;
    }

    // The settings window's sensor list with "Idle" (index 0) and "Pulse" (index 2); shows pos.
    static void SettingsList(int pos)
    {
        SetupFormWindow& setup = *SetupForm;
        // Clearing first lets a test call this again to switch sensors without doubling the list;
        // the position is set last, once its item exists.
        setup.SensSelect.Clear();
        setup.SensSelect.AddItem("Idle");
        setup.SensSelect.SetItemData(0, 0);
        setup.SensSelect.AddItem("Pulse");
        setup.SensSelect.SetItemData(1, 2);
        setup.SensSelect.SetListIndex(pos);
    }

    static ScopeDispWindow& Scope(bool markers)
    {
        ScopeDispWindow& s = *ScopeDisp;
        s.Show();
        s.Scope_Sensorselect.Clear();
        // The only item sits at position 0 but belongs to sensor 2, so a lookup by position would
        // find the wrong sensor.
        s.Scope_Sensorselect.AddItem("Pulse");
        s.Scope_Sensorselect.SetListIndex(0);
        // Set before the handler runs, so that its drawing already includes or leaves out the slot
        // markers.
        s.ShowTSlotMarkers.SetValue(markers ? 1 : 0);
        s.Scope_Sensorselect_Click();
        return s;
    }

    // Cursors count from 1 and the vector from 0, so x[2] is cursor 3.
    static std::vector<double> CursorX()
    {
        std::vector<double> x;
        const ui::Graph& g = ScopeDisp->Display;
        for (int i = 1; i <= g.Cursors().Count(); ++i)
            x.push_back(g.Cursors().Item(i).XPosition());
        return x;
    }

    platform::VirtualClock clock_{50000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
};

// ---------------------------------------------------------------- level axis

TEST(AutoScale, TopIsTheNextMultipleOfFiveStrictlyAboveTheFloorOfTheMaximum)
{
    // The top is 5 * (floor(max / 5) + 1). For 12.3 that is 5 * 3 = 15, and for -12.7 it is 5 *
    // (-3 + 1) = -10. A maximum right on a multiple moves up a full step, 15 to 20, so the trace
    // never touches the upper edge.
    struct Case {
        double max, top;
    } cases[] = {{12.3, 15}, {15.0, 20}, {-12.7, -10}, {-15.5, -15}, {-15.0, -10}, {0.0, 5}, {-0.2, 0}, {-70.0, -65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(AutoScaleTop(c.max), c.top);
    }
}

TEST_F(ViewsTest, RescaleStoresTheSettingsSensorsLimitsAndScalesOnlyWhenItIsShown)
{
    TwoSensors(kModeScope);
    // Scaling needs this flag as well as the matching sensor; the last part of the test turns it
    // off to show that.
    ScopeInUse = true;
    ScopeDispWindow& scope = Scope(false);
    SetupFormWindow& setup = *SetupForm;
    SettingsList(1);
    setup.txtMinScope.SetText("-60");
    setup.txtMaxScope.SetText("10");
    setup.chkAutoScaleScope.SetValue(0);
    scope.RescaleTScope();
    // Checked before index 2 is read; the limits are kept per sensor and may have to grow first.
    ASSERT_GE(ScopeMin.size(), 3u);
    EXPECT_EQ(ScopeMin[2], -60) << "by the sensor index, not the list position";
    EXPECT_EQ(ScopeMax[2], 10);
    EXPECT_EQ(scope.Display.AxisMinimum(2), -60);
    EXPECT_EQ(scope.Display.AxisMaximum(2), 10);

    setup.chkAutoScaleScope.SetValue(1);
    // Set by hand, as no trace has been fetched. The automatic top for 12.3 is 15, and the bottom
    // lies 70 below it at -55, so the typed limits no longer count.
    scope.TraceMax = 12.3;
    scope.RescaleTScope();
    EXPECT_EQ(scope.Display.AxisMaximum(2), 15);
    EXPECT_EQ(scope.Display.AxisMinimum(2), -55);

    // Another sensor in the settings window: its limits are stored, the axis stays.
    SettingsList(0);
    setup.txtMinScope.SetText("-90");
    scope.RescaleTScope();
    // The limit of sensor 0 is stored although the scope shows sensor 2, whose axis must not
    // follow it.
    EXPECT_EQ(ScopeMin[0], -90);
    EXPECT_EQ(scope.Display.AxisMinimum(2), -55);
    // No scope sensor in use: no scaling either.
    SettingsList(1);
    ScopeInUse = false;
    // This maximum would give a top of -15, so an axis still at 15 proves that no scaling took
    // place.
    scope.TraceMax = -15.5;
    scope.RescaleTScope();
    EXPECT_EQ(scope.Display.AxisMaximum(2), 15);
}

// ---------------------------------------------------------------- scope cursor layout

TEST_F(ViewsTest, ScopeLayoutGivesEachCursorOneRole)
{
    TwoSensors(kModeScope);
    ScopeDispWindow& scope = Scope(true);
    ui::Graph& g = scope.Display;
    // 1 plain, 2 trigger, 3 and 4 exclusion, 5..9 the five slot boundaries.
    ASSERT_EQ(g.Cursors().Count(), 9);
    // The role indices are set while the cursors are drawn, and the drag handling relies on them,
    // so they must agree with the real positions in the list.
    EXPECT_EQ(ScopeMarkerCount, 9);
    EXPECT_EQ(TrigCursorIndex, 2);
    EXPECT_EQ(ExclStartCursorIndex, 3);
    EXPECT_EQ(ExclStopCursorIndex, 4);
    EXPECT_EQ(FirstSlotCursorIndex, 5);
    const ui::GraphCursor& trig = g.Cursors().Item(2);
    EXPECT_EQ(trig.CursorColor(), 0x00FF00u);
    EXPECT_EQ(trig.FirstStyle(), 6);
    // The trigger cursor is placed by its height, the trigger level in dBm, whereas the slot and
    // exclusion markers are placed by time.
    EXPECT_EQ(trig.YPosition(), -20);
    EXPECT_EQ(g.Cursors().Item(3).CursorColor(), 0x00FFFFu);
    EXPECT_EQ(g.Cursors().Item(3).FirstStyle(), 2);
    EXPECT_EQ(g.Cursors().Item(5).CursorColor(), 0x0000FFu);
    const std::vector<double> x = CursorX();
    EXPECT_NEAR(x[2], 1.1, 1e-9);  // (1 * 1 ms + 0.1 ms)
    EXPECT_NEAR(x[3], 1.8, 1e-9);  // (2 * 1 ms - 0.2 ms)
    // Four slots have five boundaries, at 0, 1, 2, 3 and 4 ms, held by cursors 5 to 9.
    for (int k = 0; k <= 4; ++k)
        EXPECT_NEAR(x[static_cast<std::size_t>(4 + k)], k * 1.0, 1e-9);
    ASSERT_EQ(g.Annotations().Count(), 4);
    // Each label stands in the middle of its slot, so the first is at 0.5 ms.
    EXPECT_NEAR(g.Annotations().Item(1).X(), 0.5, 1e-9);

    // Redrawn: the same layout, never a second trigger cursor.
    scope.Scope_Sensorselect_Click();
    EXPECT_EQ(g.Cursors().Count(), 9);

    // Markers off, then another trigger source: no green marker, roles gone.
    scope.ShowTSlotMarkers.SetValue(0);
    scope.ShowTSlotMarkers_Click();
    EXPECT_EQ(g.Cursors().Count(), 2);
    // An absent role is -1, which no cursor can have since they count from 1. A stale index would
    // give a later drag the wrong meaning.
    EXPECT_EQ(FirstSlotCursorIndex, -1);
    EXPECT_EQ(ExclStartCursorIndex, -1);
    EXPECT_EQ(g.Annotations().Count(), 0);
    Sensors[2].Settings.Trigger.Mode = kExternal;
    scope.Scope_Sensorselect_Click();
    EXPECT_EQ(g.Cursors().Count(), 1);
    EXPECT_EQ(TrigCursorIndex, -1);
    EXPECT_EQ(Sensors[2].ScopeViewState, 0);
    // With markers the exclusion cursors take index 2 now, and the trigger role stays absent.
    scope.ShowTSlotMarkers.SetValue(1);
    scope.Scope_Sensorselect_Click();
    EXPECT_EQ(ExclStartCursorIndex, 2);
    EXPECT_EQ(TrigCursorIndex, -1);
    for (int i = 1; i <= g.Cursors().Count(); ++i)
        EXPECT_NE(g.Cursors().Item(i).CursorColor(), 0x00FF00u) << i;
}

// ---------------------------------------------------------------- scope drags

struct DragCase {
    const char* what;
    int cursor;      // 0: the trigger cursor, 1 cursor 1, else a role offset below
    double x, y;     // the drag's end (ms, dBm)
    // The settings expected after the drag, with times in seconds while x is in milliseconds. In
    // slot 1 a start marker at x = 1.3 means 1.3 - 1 = 0.3 ms, stored as 0.0003.
    double level, exclStart, exclStop, width, delay, offset;
};

// Start and stop must leave at least 0.01 ms of the slot between them: a start dragged to 1.95 ms
// is held at 1 - 0.2 - 0.01 = 0.79 ms. Boundary 2 at 3.0 ms gives a width of 3.0 / 2 = 1.5 ms.
// Moving the first boundary by 0.25 ms adds that to the delay and takes it from the offset.
TEST_F(ViewsTest, ScopeMarkerDragsEditTheirSettingWithClampsAndRefusals)
{
    // Roles: -1 trigger, -2 excl start, -3 excl stop, -4 first slot, -6 slot boundary 2.
    const DragCase cases[] = {
        {"trigger level rounds to 0.1", -1, 0, -12.46, -12.5, 0.0001, 0.0002, 0.001, 0, 0},
        {"cursor 1 has no role", 1, 2.5, -5, -20, 0.0001, 0.0002, 0.001, 0, 0},
        {"exclusion start inside", -2, 1.3, -90, -20, 0.0003, 0.0002, 0.001, 0, 0},
        {"exclusion start left of its slot", -2, 0.5, -90, -20, 0, 0.0002, 0.001, 0, 0},
        {"exclusion start past the stop", -2, 1.95, -90, -20, 0.001 - 0.0002 - 1e-5, 0.0002, 0.001, 0, 0},
        {"exclusion stop inside", -3, 1.5, -90, -20, 0.0001, 0.0005, 0.001, 0, 0},
        {"exclusion stop right of its slot", -3, 2.4, -90, -20, 0.0001, 0, 0.001, 0, 0},
        {"exclusion stop past the start", -3, 1.0, -90, -20, 0.0001, 0.001 - 0.0001 - 1e-5, 0.001, 0, 0},
        {"first boundary shifts delay and offset", -4, 0.25, -90, -20, 0.0001, 0.0002, 0.001, 0.00025, -0.00025},
        {"boundary 2 sets the width", -6, 3.0, -90, -20, 0.0001, 0.0002, 0.0015, 0, 0},
        {"width onto the first boundary refused", -6, 0, -90, -20, 0.0001, 0.0002, 0.001, 0, 0},
        {"width before the first boundary refused", -6, -1, -90, -20, 0.0001, 0.0002, 0.001, 0, 0},
        // 0.2 ms wide: excess 0.1 + 0.2 + 0.01 - 0.2 = 0.11 ms, halved off each.
        {"narrow width halves the excess", -6, 0.4, -90, -20, 0.000045, 0.000145, 0.0002, 0, 0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh record, so the clamps of one drag do not shift the
        // expected values of the next.
        ResetSentavoGlobal();
        SensorEntry& e = TwoSensors(kModeScope);
        ScopeDispWindow& scope = Scope(true);
        int index = c.cursor;
        // The roles can be turned into cursor numbers only now, after Scope has drawn the layout
        // and set the indices.
        switch (c.cursor) {
        case -1: index = TrigCursorIndex; break;
        case -2: index = ExclStartCursorIndex; break;
        case -3: index = ExclStopCursorIndex; break;
        case -4: index = FirstSlotCursorIndex; break;
        // Boundary 2 is two cursors after the first one, and its distance from the first is
        // divided by two to get the width.
        case -6: index = FirstSlotCursorIndex + 2; break;
        default: break;
        }
        ASSERT_TRUE(scope.Display.UserDragCursor(index, {{c.x, c.y}}));
        const SensorSettings& s = e.Settings;
        // All six settings are compared in every case, so a drag that also disturbs a setting it
        // has no business with is caught.
        EXPECT_NEAR(s.Trigger.level, c.level, 1e-9);
        EXPECT_NEAR(s.Modes.TSlotExclStart, c.exclStart, 1e-9);
        EXPECT_NEAR(s.Modes.TSlotExclStop, c.exclStop, 1e-9);
        EXPECT_NEAR(s.Modes.TSlotWidth, c.width, 1e-12);
        EXPECT_NEAR(s.Trigger.Delay, c.delay, 1e-12);
        EXPECT_NEAR(s.Modes.ScopeOffset, c.offset, 1e-12);
        EXPECT_GE(s.Modes.TSlotExclStart, 0);
        EXPECT_GE(s.Modes.TSlotExclStop, 0);
        // The markers are redrawn from the record; the drag's end marks the settings changed.
        EXPECT_EQ(scope.Display.Cursors().Count(), 9);
        EXPECT_TRUE(e.SettingsModified);
        // The change must be marked on the sensor shown in the scope and not on the other one.
        EXPECT_FALSE(Sensors[0].SettingsModified);
    }
}

TEST_F(ViewsTest, AWidthDragClampsBothExclusionsToZeroWhenHalvingIsNotEnough)
{
    SensorEntry& e = TwoSensors(kModeScope);
    e.Settings.Modes.TSlotExclStart = 0.0008;
    e.Settings.Modes.TSlotExclStop = 0.0001;
    ScopeDispWindow& scope = Scope(true);
    // 0.1 ms wide: the excess of 0.81 ms halved leaves start 0.395 ms and stop -0.305 ms; the
    // stop goes to 0 and the start to width - 0.01 ms.
    ASSERT_TRUE(scope.Display.UserDragCursor(FirstSlotCursorIndex + 1, {{0.1, -90}}));
    const SensorModes& m = e.Settings.Modes;
    EXPECT_NEAR(m.TSlotWidth, 0.0001, 1e-12);
    // The signs are checked without a tolerance, because the comparison below would let a tiny
    // negative value pass.
    EXPECT_GE(m.TSlotExclStart, 0);
    EXPECT_GE(m.TSlotExclStop, 0);
    EXPECT_NEAR(m.TSlotExclStop, 0, 1e-15);
    EXPECT_NEAR(m.TSlotExclStart, 0.00009, 1e-12);
}

// ---------------------------------------------------------------- scope trace

TEST_F(ViewsTest, TheTraceStepFollowsTheFetchedLengthAndZoomKeepsTheTimeAxis)
{
    SensorEntry& e = TwoSensors(kModeScope);
    e.Settings.Modes.ScopePoints = 0;  // whatever it says, the trace's own length counts
    // The time axis starts at the offset, -1 ms, and spans the 4 ms of scope time, so it ends at
    // 3. Eight samples give a step of 4 / 8 = 0.5 ms.
    e.Settings.Modes.ScopeOffset = -0.001;
    // In dBm the trace reads 0, 10, 0, -10 and then 0, so its highest and lowest values are 10 and
    // -10.
    e.Trace = {kMilliwatt, 10 * kMilliwatt, kMilliwatt, 0.1 * kMilliwatt, kMilliwatt, kMilliwatt, kMilliwatt,
               kMilliwatt};
    e.ScopeDataNew = true;
    // The trace has to be stored before this call, which plots what it finds in the record.
    ScopeDispWindow& scope = Scope(false);
    ui::Graph& g = scope.Display;
    ASSERT_EQ(g.Plot(1).Points().size(), 8u);
    EXPECT_NEAR(g.Plot(1).Points()[0].x, -1, 1e-9);
    EXPECT_NEAR(g.Plot(1).Points()[1].x, -0.5, 1e-9);
    EXPECT_NEAR(g.Plot(1).Points()[1].y, 10, 1e-9);
    EXPECT_NEAR(scope.TraceMax, 10, 1e-9);
    EXPECT_NEAR(scope.TraceMin, -10, 1e-9);
    EXPECT_EQ(g.AxisMinimum(1), -1);
    EXPECT_EQ(g.AxisMaximum(1), 3);

    scope.Scope_Zoom_Button_Click();
    EXPECT_TRUE(ScopeZoomed);
    EXPECT_EQ(scope.Scope_Zoom_Button.Tag(), "zoomed");
    EXPECT_EQ(g.Mode(), ui::TrackMode::ZoomRect);
    // Narrows the axes to a rectangle from 0 to 1 ms; the update that follows must not put the
    // full range back.
    ASSERT_TRUE(scope.Display.UserZoom({0, -5}, {1, 5}));
    scope.UpdateValues(2);
    EXPECT_EQ(g.AxisMinimum(1), 0) << "zoomed: new traces keep the time axis";
    EXPECT_EQ(g.AxisMaximum(1), 1);
    scope.Scope_Zoom_Button_Click();
    EXPECT_FALSE(ScopeZoomed);
    EXPECT_TRUE(scope.Scope_Zoom_Button.Tag().empty());
    EXPECT_EQ(g.Mode(), ui::TrackMode::DragCursors);
    // The button only ends the zoom mode. The time axis is set again with the next trace, so an
    // update is needed before the full range is checked.
    scope.UpdateValues(2);
    EXPECT_EQ(g.AxisMinimum(1), -1) << "zoom off: the next trace restores it";
    EXPECT_EQ(g.AxisMaximum(1), 3);

    // An empty trace ends the update quietly and leaves the plot.
    e.Trace.clear();
    scope.UpdateValues(2);
    EXPECT_EQ(g.Plot(1).Points().size(), 8u);
}

TEST_F(ViewsTest, SlotMeansLeaveOutTheExclusionsAndShowMinus970ForAnEmptySlot)
{
    SensorEntry& e = TwoSensors(kModeScope);
    SensorModes& m = e.Settings.Modes;
    // 10 points over 5 ms from 0.25 ms: t = 0.25, 0.75, ... 4.75 ms, two per 1 ms slot; the
    // last two lie beyond the 4 slots.
    m.ScopeTime = 0.005;
    m.ScopeOffset = 0.00025;
    m.TSlotExclStart = 0;
    m.TSlotExclStop = 0;
    // The powers in each slot are averaged in W and only then turned into dBm: slot 0 has (1 + 3)
    // / 2 = 2 mW, or 3.01 dBm. In slot 2 the values 2 and -2 mW count as 2 each. The two 9 W
    // samples beyond the last slot would swamp a mean if they were let in.
    e.Trace = {1e-3, 3e-3, 1e-3, 1e-3, 2e-3, -2e-3, 5e-3, 5e-3, 9, 9};
    e.SlotStats.clear();  // short records are sized to the slot count first
    ComputeSlotMeans(e);
    ASSERT_EQ(e.SlotStats.size(), 4u);
    const double expected[] = {10 * std::log10(2.0), 0, 10 * std::log10(2.0), 10 * std::log10(5.0)};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(e.SlotStats[k].Count, 2);
        EXPECT_NEAR(e.SlotStats[k].Mean, expected[k], 1e-9) << "absolute W values are averaged";
    }
    // Start 0.8 ms leaves slot k only (k + 0.8, k + 1] ms: no sample there.
    m.TSlotExclStart = 0.0008;
    ComputeSlotMeans(e);
    for (const SlotStatistics& s : e.SlotStats) {
        EXPECT_EQ(s.Count, 0);
        EXPECT_NEAR(s.Mean, -970, 1e-9);
    }
    // Stop 0.3 ms leaves (k, k + 0.7] ms: the first sample of each slot.
    m.TSlotExclStart = 0;
    // The slot now ends at k + 0.7 ms, so the sample at k + 0.75 drops out. Slot 0 keeps its 1 mW,
    // which is 0 dBm.
    m.TSlotExclStop = 0.0003;
    ComputeSlotMeans(e);
    EXPECT_EQ(e.SlotStats[0].Count, 1);
    EXPECT_NEAR(e.SlotStats[0].Mean, 0, 1e-9);
    EXPECT_NEAR(e.SlotStats[3].Mean, 10 * std::log10(5.0), 1e-9);
    // No width, no slot count: nothing divides by zero.
    m.TSlotWidth = 0;
    ComputeSlotMeans(e);
    for (const SlotStatistics& s : e.SlotStats)
        EXPECT_NEAR(s.Mean, -970, 1e-9);
    // The records follow the slot count down as well; at zero none are left.
    m.TSlotCount = 0;
    ComputeSlotMeans(e);
    EXPECT_TRUE(e.SlotStats.empty());
}

TEST_F(ViewsTest, TheScopeShowsOneSlotMeanLabelPerSlot)
{
    SensorEntry& e = TwoSensors(kModeScope);
    // Eight samples over 4 ms put two of 1 mW into each slot, so each mean is 0 dBm, and its label
    // shows two decimals.
    e.Trace = {1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3};
    e.ScopeDataNew = true;
    ScopeDispWindow& scope = Scope(true);
    ui::Graph& g = scope.Display;
    ASSERT_EQ(g.Annotations().Count(), 4);
    EXPECT_EQ(g.Annotations().Item(1).Caption(), "0.00");
    // The last slot runs from 3 to 4 ms, which puts its label at 3.5.
    EXPECT_NEAR(g.Annotations().Item(4).X(), 3.5, 1e-9);
}

// ---------------------------------------------------------------- time-slot window

TEST_F(ViewsTest, TimeSlotWindowPlotsTheStaircaseAndEmptiesTheTableWithoutStatistics)
{
    SensorEntry& e = TwoSensors(kModeTimeslot);
    e.Settings.Modes.TSlotCount = 8;
    e.Trace = {1e-3, 1e-2, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-4};
    e.TimeSlotDataNew = true;
    // Called after the slot count is raised to 8, so that the records match it before the table is
    // refreshed.
    ResizeSensorArrays(2);
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    slots.Timeslot_Sensorselect.AddItem("Pulse");
    slots.Timeslot_Sensorselect.SetListIndex(0);
    ui::Grid& table = TimeSlotTabForm->TimeSlots;
    // Builds the header and eight rows, which must exist before the marks below can be put into
    // them.
    TimeSlotTabForm->RefreshValues(2);
    ASSERT_EQ(table.Rows(), 9);
    // Marks in the first and the last value column, to show later that the whole row was blanked.
    table.SetTextMatrix(3, 1, "x");
    table.SetTextMatrix(3, 5, "y");
    // With this flag false there are no new statistics to show, so the update must blank the old
    // values and not leave them beside a new trace.
    e.SlotTableDataNew = false;
    slots.UpdateValues(2);
    ui::Graph& g = slots.Display;
    EXPECT_EQ(g.Plot(1).Style(), ui::LineStyle::Step);
    // The axis reaches 0.7 beyond the slot numbers on each side: 1 - 0.7 = 0.3 and 8 + 0.7 = 8.7.
    EXPECT_EQ(g.AxisMinimum(1), 0.3);
    EXPECT_NEAR(g.AxisMaximum(1), 8.7, 1e-12);
    // The extremes come from the trace in dBm: 10 mW is 10 and 0.1 mW is -10.
    EXPECT_NEAR(slots.SlotMax, 10, 1e-9);
    EXPECT_NEAR(slots.SlotMin, -10, 1e-9);
    ASSERT_FALSE(g.Plot(1).Points().empty());
    EXPECT_EQ(table.Rows(), 9);
    EXPECT_EQ(table.TextMatrix(3, 1), "");
    EXPECT_EQ(table.TextMatrix(3, 5), "");
    EXPECT_EQ(table.TextMatrix(3, 0), "3") << "slot numbers stay";
}

TEST_F(ViewsTest, TimeSlotTriggerCursorOnlyForTheSettingsSensorAndOnlyItEditsTheLevel)
{
    SensorEntry& e = TwoSensors(kModeTimeslot);
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    slots.Show();
    slots.Timeslot_Sensorselect.AddItem("Pulse");
    slots.Timeslot_Sensorselect.SetListIndex(0);
    // The settings window shows Idle while this view shows Pulse. The trigger cursor edits the
    // settings, so it is drawn only when both show the same sensor.
    SettingsList(0);
    slots.Timeslot_Sensorselect_Click();
    EXPECT_EQ(slots.Display.Cursors().Count(), 1) << "the settings window shows another sensor";
    EXPECT_EQ(TimeSlotTrigCursorIndex, -1);

    SettingsList(1);
    slots.Timeslot_Sensorselect_Click();
    ASSERT_EQ(slots.Display.Cursors().Count(), 2);
    EXPECT_EQ(TimeSlotTrigCursorIndex, 2);
    EXPECT_EQ(TimeSlotMarkerCount, 2);
    EXPECT_EQ(slots.Display.Cursors().Item(2).CursorColor(), 0x00FF00u);
    EXPECT_EQ(slots.Display.Cursors().Item(2).YPosition(), -20);

    // Cleared first, so that only the drags below can set it.
    e.SettingsModified = false;
    ASSERT_TRUE(slots.Display.UserDragCursor(1, {{2, -3}}));
    EXPECT_EQ(e.Settings.Trigger.level, -20) << "cursor 1 has no role";
    EXPECT_FALSE(e.SettingsModified);
    ASSERT_TRUE(slots.Display.UserDragCursor(2, {{2, -7.04}}));
    // The dragged level is rounded to 0.1 dB, so -7.04 is stored as -7.0.
    EXPECT_NEAR(e.Settings.Trigger.level, -7.0, 1e-12);
    EXPECT_TRUE(e.SettingsModified);
    EXPECT_EQ(slots.Display.Cursors().Count(), 2);

    e.Settings.Trigger.Mode = kExternal;
    // The change of trigger mode shows only after a redraw, which removes the cursor and sets the
    // view state to 0.
    slots.Timeslot_Sensorselect_Click();
    EXPECT_EQ(slots.Display.Cursors().Count(), 1);
    EXPECT_EQ(e.TimeSlotViewState, 0);
}

}  // namespace
