// The time-slot table (rings, statistics, grid, reset, records that do not fit) and the
// status grid's click and double click.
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

using sentavo::Sensors;
using sentavo::TimeSlotTabForm;

// W of a level in dBm, computed here rather than by the code under test.
double Watts(double dBm) { return std::pow(10.0, dBm / 10 - 3); }

// The members are built in the order they are declared, so the clock must stand before the scoped
// clock that refers to it, and they are torn down in reverse.
class TimeSlotTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sentavo::ResetSentavoGlobal();
        sentavo::MDIMain.Get();  // the frame of the child windows
    }

    // Entry index measures slots time slots; its records as the settings leave them.
    static sentavo::SensorEntry& Slots(std::size_t index, int slots)
    {
        // The table only grows here. The returned reference holds until a later call with a higher
        // index resizes Sensors and moves its entries, so tests take the highest index first.
        if (Sensors.size() <= index)
            Sensors.resize(index + 1);
        sentavo::SensorEntry& e = Sensors[index];
        e.Settings.Modes.Mode = sentavo::kModeTimeslot;
        e.Settings.Modes.TSlotCount = static_cast<std::int16_t>(slots);
        // Must follow the slot count, because the slot records are sized from it. Fresh records
        // come out with Count -1.
        sentavo::ResizeSensorArrays(static_cast<runtime::Integer>(index));
        return e;
    }

    // Takes the readings by value so that a test can pass a braced list.
    static void Update(runtime::Integer sensor, std::vector<double> readings)
    {
        TimeSlotTabForm->UpdateValues(sensor, readings);
    }

    static ui::Grid& Grid() { return TimeSlotTabForm->TimeSlots; }

    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
};

TEST_F(TimeSlotTableTest, TheFirstUpdateSetsTheRingsUpAndThe30thReadingGivesStatistics)
{
    sentavo::SensorEntry& e = Slots(0, 3);
    // Count -1 marks a record that is not set up yet. The first update only turns it into 0 and
    // fills the ring with zeros; its readings are not stored.
    ASSERT_EQ(e.SlotStats[0].Count, -1);
    Update(0, {1, 1, 1});  // sets up only
    for (const sentavo::SlotStatistics& s : e.SlotStats) {
        EXPECT_EQ(s.Count, 0);
        EXPECT_EQ(s.Samples, std::vector<double>(30, 0.0));
        EXPECT_EQ(s.Power, 0);
    }
    EXPECT_FALSE(e.SlotTableState);

    // Slot 0 gets 1, 2 ... 30 dBm, slot 1 nothing (0 W), slot 2 -1 mW (its magnitude counts).
    for (int n = 1; n <= 29; ++n) {
        // Power in dBm is 10 * log10(W) + 30, so Watts(n) reads back as n, and 1 mW of either sign
        // as 0.
        Update(0, {Watts(n), 0, -1e-3});
        SCOPED_TRACE(n);
        EXPECT_EQ(e.SlotStats[0].Count, n);
        EXPECT_NEAR(e.SlotStats[0].Power, n, 1e-9);
        // Power follows every reading from the first, but the statistics stay at 0 until the ring
        // of 30 is full.
        EXPECT_EQ(e.SlotStats[0].Max, 0);
        EXPECT_EQ(e.SlotStats[0].Mean, 0);
        EXPECT_FALSE(e.SlotTableState);
    }
    Update(0, {Watts(30), 0, -1e-3});
    // The 30th reading fills the ring: Count wraps from 29 to 0 and SlotTableState turns true,
    // which tells a full ring from one just set up, as Count is 0 in both.
    EXPECT_TRUE(e.SlotTableState);
    // Slot 0 holds 1 to 30, so its mean is 31 / 2 = 15.5 and its deviation sqrt(899 / 12), about
    // 8.655. Slot 1 got 0 W, which has no logarithm and is shown as -970.
    struct Expected {
        double power, max, min, mean, sigma;
    } expected[] = {
        {30, 30, 1, 15.5, std::sqrt((30.0 * 30.0 - 1) / 12)},  // population deviation of 1..30
        {-970, -970, -970, -970, 0},
        {0, 0, 0, 0, 0},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const sentavo::SlotStatistics& s = e.SlotStats[k];
        EXPECT_EQ(s.Count, 0);
        EXPECT_NEAR(s.Power, expected[k].power, 1e-9);
        EXPECT_NEAR(s.Max, expected[k].max, 1e-9);
        EXPECT_NEAR(s.Min, expected[k].min, 1e-9);
        EXPECT_NEAR(s.Mean, expected[k].mean, 1e-9);
        EXPECT_NEAR(s.Sigma, expected[k].sigma, 1e-9);
    }
    // From now on every reading moves the statistics: 31 dBm replaces the 1 dBm.
    Update(0, {Watts(31), 0, -1e-3});
    // The 31st reading goes into the first place of the ring and overwrites the 1, so the lowest
    // value left is 2.
    EXPECT_EQ(e.SlotStats[0].Count, 1);
    EXPECT_NEAR(e.SlotStats[0].Min, 2, 1e-9);
    EXPECT_NEAR(e.SlotStats[0].Max, 31, 1e-9);
}

TEST_F(TimeSlotTableTest, RecordsThatDoNotFitAreSetUpAgain)
{
    // Each spoil step breaks one condition, and readings is the length of the next update. With
    // six records and six readings the two agree with each other, so only the comparison with the
    // slot count can find the misfit.
    struct Case {
        const char* name;
        std::function<void(sentavo::SensorEntry&)> spoil;
        std::size_t readings;
    } cases[] = {
        {"fewer records than slots", [](sentavo::SensorEntry& e) { e.SlotStats.resize(2); }, 4},
        {"more records than slots", [](sentavo::SensorEntry& e) { e.SlotStats.resize(6); }, 6},
        {"a ring without its 30 values", [](sentavo::SensorEntry& e) { e.SlotStats[3].Samples.resize(5); }, 4},
        {"no records", [](sentavo::SensorEntry& e) { e.SlotStats.clear(); }, 4},
        {"fewer readings than slots", [](sentavo::SensorEntry&) {}, 3},
        {"no readings", [](sentavo::SensorEntry&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentavo::SensorEntry& e = Slots(0, 4);
        Update(0, {1, 1, 1, 1});
        Update(0, {1, 1, 1, 1});
        // Set by hand, so that finding it false afterwards shows that the set-up really ran again.
        e.SlotTableState = true;
        c.spoil(e);
        Update(0, std::vector<double>(c.readings, 1e-3));
        ASSERT_EQ(e.SlotStats.size(), 4u);
        for (const sentavo::SlotStatistics& s : e.SlotStats) {
            // Count is 0 and not 1: the update that finds the misfit is spent on the set-up, and
            // its readings are dropped.
            EXPECT_EQ(s.Count, 0);
            EXPECT_EQ(s.Samples, std::vector<double>(30, 0.0));
        }
        EXPECT_FALSE(e.SlotTableState);
    }
    // A sensor index outside the table changes nothing.
    runtime::Integer outside = 7;
    std::vector<double> readings{1};
    TimeSlotTabForm->UpdateValues(outside, readings);
    TimeSlotTabForm->RefreshValues(outside);
    // The table keeps its single entry, so an index of 7 neither grows it nor is used to reach
    // into it.
    EXPECT_EQ(Sensors.size(), 1u);
}

TEST_F(TimeSlotTableTest, RefreshShowsOneRowPerSlotAndSizesTheWindow)
{
    sentavo::SensorEntry& e = Slots(1, 8);
    // Spent on the set-up; the 30 updates that follow fill the ring exactly once, so the
    // statistics are ready to show.
    Update(1, std::vector<double>(8, 0));
    for (int n = 1; n <= 30; ++n)
        Update(1, {Watts(n), Watts(-10.25), 0, 0, 0, 0, 0, 1e-3});
    // Taken before the refresh, to show later that the window grew with its rows.
    const double emptyHeight = TimeSlotTabForm->HeightTw();
    TimeSlotTabForm->RefreshValues(1);
    ui::Grid& g = Grid();
    // One header row and eight slots. The rows and columns are asserted before any cell is read.
    ASSERT_EQ(g.Rows(), 9);
    ASSERT_EQ(g.Cols(), 6);
    const char* header[] = {"SLOT", "Power", "Max", "Min", "Mean", "Sigma"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(g.TextMatrix(0, col), header[col]);
    EXPECT_EQ(g.ColWidthTw(0), 660);
    EXPECT_EQ(g.ColWidthTw(3), 900);
    EXPECT_EQ(TimeSlotTabForm->NumberOfSamples.Caption(), "30");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(g.TextMatrix(k + 1, 0), std::to_string(k + 1));
    // Values are shown with three decimals; 8.655 is the deviation of 1 to 30.
    const std::vector<std::string> slot1 = {"30.000", "30.000", "1.000", "15.500", "8.655"};
    const std::vector<std::string> slot2 = {"-10.250", "-10.250", "-10.250", "-10.250", "0.000"};
    const std::vector<std::string> slot3 = {"-970.000", "-970.000", "-970.000", "-970.000", "0.000"};
    for (int col = 1; col <= 5; ++col) {
        EXPECT_EQ(g.TextMatrix(1, col), slot1[col - 1]) << col;
        EXPECT_EQ(g.TextMatrix(2, col), slot2[col - 1]) << col;
        EXPECT_EQ(g.TextMatrix(3, col), slot3[col - 1]) << col;
    }
    // CellAlignment reads the current cell, so the row and column have to be chosen first.
    g.SetRow(1);
    g.SetCol(0);
    EXPECT_EQ(g.CellAlignment(), ui::kAlignCenterCenter);
    g.SetCol(4);
    EXPECT_EQ(g.CellAlignment(), ui::kAlignRightCenter);
    EXPECT_TRUE(g.Visible());
    EXPECT_GT(TimeSlotTabForm->HeightTw(), emptyHeight);
    // The window must be at least as wide as all its columns: 660 + 5 * 900 = 5160.
    EXPECT_GE(TimeSlotTabForm->WidthTw(), 660 + 5 * 900);
    EXPECT_EQ(e.SlotStats.size(), 8u);

    // 1024 slots: the window stays within the main window and the grid scrolls.
    Slots(1, 1024);
    Update(1, std::vector<double>(1024, 1e-3));
    TimeSlotTabForm->RefreshValues(1);
    EXPECT_EQ(g.Rows(), 1025);
    EXPECT_EQ(g.TextMatrix(1024, 0), "1024");
    EXPECT_LE(TimeSlotTabForm->HeightTw(), sentavo::MDIMain->ScaleHeightTw());
}

TEST_F(TimeSlotTableTest, RefreshShowsMissingRecordsEmptyAndNoSlotsAsTheHeaderAlone)
{
    sentavo::SensorEntry& e = Slots(0, 3);
    e.SlotStats.resize(1);  // the settings changed to 3 slots after the last set-up
    e.SlotStats[0].Power = -1.5;
    TimeSlotTabForm->RefreshValues(0);
    // The row count comes from the slot count in the settings, 3 + 1, and not from the single
    // record. Rows without a record keep their number and leave the values blank.
    ASSERT_EQ(Grid().Rows(), 4);
    EXPECT_EQ(Grid().TextMatrix(1, 1), "-1.500");
    EXPECT_EQ(Grid().TextMatrix(3, 0), "3");
    for (int col = 1; col <= 5; ++col)
        EXPECT_EQ(Grid().TextMatrix(3, col), "") << col;

    e.Settings.Modes.TSlotCount = 0;
    e.SlotStats.clear();
    TimeSlotTabForm->RefreshValues(0);
    EXPECT_EQ(Grid().Rows(), 1);
    EXPECT_EQ(Grid().TextMatrix(0, 5), "Sigma");
    // With no slots there is no record to take a sample count from, so the caption falls back to
    // 0.
    EXPECT_EQ(TimeSlotTabForm->NumberOfSamples.Caption(), "0");
}

TEST_F(TimeSlotTableTest, ResetStartsTheShownSensorAnewNotTheSettingsWindowsOne)
{
    // The second entry first: growing the table afterwards would move the first.
    sentavo::SensorEntry& shown = Slots(1, 2);
    sentavo::SensorEntry& settingsSensor = Slots(0, 2);
    settingsSensor.LogicalName = "Alpha";
    shown.LogicalName = "Beta";
    sentavo::SensorCount = 2;
    // The settings window's sensor is Alpha while the view shows Beta. A reset that went by
    // CurrentSensor would clear the wrong entry, and the checks on settingsSensor would catch it.
    sentavo::CurrentSensor = 0;
    for (runtime::Integer i : {0, 1})
        for (int n = 0; n < 31; ++n)
            Update(i, {1e-3, 1e-3});
    shown.SlotTableDataNew = true;
    settingsSensor.SlotTableDataNew = true;
    TimeSlotTabForm->RefreshValues(1);
    ui::ComboBox& selector = sentavo::TimeSlotDisp->Timeslot_Sensorselect;
    selector.AddItem("Alpha");
    selector.AddItem("Beta");
    selector.SetListIndex(1);
    ASSERT_EQ(selector.Text(), "Beta");

    TimeSlotTabForm->Show();
    TimeSlotTabForm->ResetStat.UserClick();
    // The reset goes back to -1, not 0, so the next update sets the rings up again and old samples
    // cannot enter the new statistics.
    EXPECT_EQ(shown.SlotStats[0].Count, -1);
    EXPECT_FALSE(shown.SlotTableState);
    EXPECT_FALSE(shown.SlotTableDataNew);
    EXPECT_EQ(settingsSensor.SlotStats[0].Count, 0);  // set up, then 30 readings: wrapped
    EXPECT_TRUE(settingsSensor.SlotTableState);
    EXPECT_TRUE(settingsSensor.SlotTableDataNew);
    EXPECT_EQ(TimeSlotTabForm->NumberOfSamples.Caption(), "0");
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(Grid().TextMatrix(row, 0), std::to_string(row));
        for (int col = 1; col <= 5; ++col)
            EXPECT_EQ(Grid().TextMatrix(row, col), "") << row << "," << col;
    }
}

// ---- the status grid ----

class StatusGridTest : public TimeSlotTableTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because it resets the sensor table that is filled below.
        TimeSlotTableTest::SetUp();
        // Sensors 0 and 2 present, 1 absent: the selector lists 0 and 2 at positions 0 and 1.
        Sensors.resize(3);
        const char* names[] = {"Alpha", "Gone", "Gamma"};
        for (std::size_t i = 0; i < 3; ++i) {
            Sensors[i].LogicalName = names[i];
            Sensors[i].Present = i != 1;
        }
        sentavo::SensorCount = 3;
        ui::ComboBox& select = sentavo::SetupForm->SensSelect;
        select.AddItem("Alpha");
        // The item data carries the sensor number. After the gap, position 1 holds sensor 2, so
        // the position and the number must not be mixed up.
        select.SetItemData(0, 0);
        select.AddItem("Gamma");
        select.SetItemData(1, 2);
        ui::Grid& grid = sentavo::StatusForm->ResultGrid;
        // Row 0 is the header and sensor i stands in row i + 1, so three sensors need four rows.
        grid.SetRows(4);
        for (int row = 1; row <= 3; ++row) {
            grid.SetRow(row);
            grid.SetCol(0);
            grid.SetCellBackColor(kSilver);
        }
        sentavo::StatusForm->Show();
        sentavo::CurrentSensor = 0;
    }

    // The colour can be read only from the current cell, so this helper moves the grid's current
    // cell to column 0 of row.
    static ui::Color Colour(int row)
    {
        ui::Grid& grid = sentavo::StatusForm->ResultGrid;
        grid.SetRow(row);
        grid.SetCol(0);
        return grid.CellBackColor();
    }

    // Silver marks a sensor that is not selected, green a selected one.
    static constexpr ui::Color kSilver = 0xC0C0C0;
    static constexpr ui::Color kGreen = 0x00FF00;
};

TEST_F(StatusGridTest, AClickSelectsTheSensorByItsNumberAcrossAGapInTheList)
{
    ui::Grid& grid = sentavo::StatusForm->ResultGrid;
    // Row 3 is sensor 2, found at list position 1. Taking the row or the sensor number as the
    // position would run past the end of the list.
    ASSERT_TRUE(grid.UserClickCell(3, 0));
    EXPECT_EQ(sentavo::SetupForm->SensSelect.ListIndex(), 1);
    EXPECT_EQ(sentavo::CurrentSensor, 2);
    EXPECT_EQ(sentavo::SetupForm->SensLogicalName.Text(), "Gamma");
    EXPECT_FALSE(Sensors[2].Selected);  // a click switches nothing
    EXPECT_EQ(Colour(3), kSilver);
}

TEST_F(StatusGridTest, ClicksOutsideAPresentSensorsCellDoNothing)
{
    ui::Grid& grid = sentavo::StatusForm->ResultGrid;
    struct Cell {
        // The header, the row of the absent sensor, and a column other than 0 in the row of a
        // present sensor.
        int row, col;
    } cells[] = {{0, 0}, {2, 0}, {3, 1}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        grid.UserClickCell(c.row, c.col);
        grid.UserDblClickCell(c.row, c.col);
        EXPECT_EQ(sentavo::CurrentSensor, 0);
        // The set-up fills the list without selecting from it, so -1 means that no click reached
        // the selector.
        EXPECT_EQ(sentavo::SetupForm->SensSelect.ListIndex(), -1);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_FALSE(Sensors[i].Selected);
        EXPECT_EQ(Colour(2), kSilver);
    }
}

TEST_F(StatusGridTest, ADoubleClickTogglesThePresentSensorThenSelectsIt)
{
    ui::Grid& grid = sentavo::StatusForm->ResultGrid;
    // As the screen delivers it: Click, then DblClick.
    grid.UserClickCell(3, 0);
    // The toggle belongs to the double click alone; the click before it has already selected the
    // sensor without switching it.
    grid.UserDblClickCell(3, 0);
    EXPECT_TRUE(Sensors[2].Selected);
    EXPECT_EQ(Colour(3), kGreen);
    EXPECT_EQ(sentavo::CurrentSensor, 2);
    EXPECT_EQ(sentavo::SetupForm->SensSelect.ListIndex(), 1);

    // Without a click before it, a double click must both switch the sensor on and make it the
    // current one.
    grid.UserDblClickCell(1, 0);
    EXPECT_TRUE(Sensors[0].Selected);
    EXPECT_EQ(sentavo::CurrentSensor, 0);
    // The second double click on this row switches the sensor off and restores silver, while the
    // row of sensor 0 stays green.
    grid.UserDblClickCell(3, 0);
    EXPECT_FALSE(Sensors[2].Selected);
    EXPECT_EQ(Colour(3), kSilver);
    EXPECT_EQ(Colour(1), kGreen);
}

}  // namespace
