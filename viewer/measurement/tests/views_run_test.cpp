// A recorded run with the views: simulated ContAv, Scope and Timeslot sensors on a virtual
// clock, recorded every second until the time-slot table shows its statistics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"
#include "conversions/numeric.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"

namespace {

using namespace sentavo;

class ViewsRunTest : public measurementtest::RunTest {
protected:
    std::string Attached() const override { return "QPX-W83:101:Avg,QPX-W83:102:Pulse,QPX-W83:103:Slots"; }
};

TEST_F(ViewsRunTest, RecordsEverySecondUntilTheTableShowsStatistics)
{
    SensorSettings& scope = Entry(1).Settings;
    scope.Modes.Mode = kModeScope;
    scope.Modes.ScopePoints = 64;
    scope.Modes.ScopeTime = 0.004;
    scope.Modes.TSlotCount = 4;
    scope.Modes.TSlotWidth = 0.001;
    SensorSettings& slots = Entry(2).Settings;
    slots.Modes.Mode = kModeTimeslot;
    slots.Modes.TSlotCount = 4;
    slots.Modes.TSlotWidth = 0.001;
    ResizeSensorArrays(2);

    TimeForm.Get();
    MDIMain->RecordFileName = dir_.File("rec.csv");
    MDIMain->FileSaveData.SetCaption("Stop Recording");
    RecordIntervalSeconds = 1;
    RunFor(32500);

    EXPECT_GE(TimeForm->SavedLines, 30);
    EXPECT_EQ(ScopeDisp->Scope_Sensorselect.Text(), "Pulse");
    EXPECT_EQ(TimeSlotDisp->Timeslot_Sensorselect.Text(), "Slots");
    EXPECT_EQ(ScopeDisp->Display.Plot(1).Points().size(), Entry(1).Trace.size());
    EXPECT_NEAR(TimeSlotDisp->Display.AxisMaximum(1), 4.7, 1e-12);
    // After 30 readings every slot row shows its statistics.
    const ui::Grid& table = TimeSlotTabForm->TimeSlots;
    ASSERT_EQ(table.Rows(), 5);
    for (int row = 1; row <= 4; ++row)
        for (int col = 1; col <= 5; ++col)
            EXPECT_FALSE(table.TextMatrix(row, col).empty()) << row << "," << col;

    // The last line holds each present sensor's W and dBm as the run left them.
    const std::string text = qpx_test::ReadBytes(dir_.File("rec.csv"));
    const std::size_t end = text.rfind("\r\n", text.size() - 3);
    ASSERT_NE(end, std::string::npos);
    const std::string last = text.substr(end + 2);
    for (std::size_t i = 0; i + 1 < Readings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(last.find(Numeric::FormatEngValue(Readings[i].Values[0], "", "", false) + " ;"), std::string::npos)
            << last;
    }
}

}  // namespace
