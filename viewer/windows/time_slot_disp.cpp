// The time-slot window: the shown sensor's slot powers as a staircase and its trigger level;
// it passes each new set of slot readings on to the time-slot table.
#include <algorithm>
#include <cmath>

#include "controls/cw_graph_function.h"
#include "controls/dsp_form.h"
#include "conversions/power_calc.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

// Plots the chosen sensor's slot powers in dBm and lets its trigger level be dragged as a cursor.
// New readings enter through UpdateValues, which redraws the staircase and then has the slot table
// refreshed or blanked. Choosing a sensor rebuilds the cursors and records which one is the
// trigger in TimeSlotTrigCursorIndex; UpdateValues and the drag handler both rely on that index.
// The peak that UpdateValues leaves in SlotMax is handed on when the level axis is rescaled.
constexpr int kStyleLevel = 6;
constexpr int kTableValueColumns = 5;

}  // namespace

// Cursor 1 has to be added here, because the rebuild on sensor selection addresses Item(1) without
// checking that it exists.
TimeSlotDispWindow::TimeSlotDispWindow() : GraphViewWindow("TimeSlotDisp")
{
    SetCaption("Time Slots");
    MoveTw(0, 0, 9000, 4500);
    Display.SetAxisCaption(1, "Slot");
    Display.SetAxisCaption(2, "dBm");
    Display.SetAxisRange(2, -100, 30);
    Display.Plot(1).SetStyle(ui::LineStyle::Step);
    Display.Plot(1).SetLineColor(palette::kTrace);
    // Cursor 1 carries no role; it stays through every rebuild.
    Display.Cursors().Add().SetColor(palette::kCursor);
    Display.SetTrackMode(ui::TrackMode::DragCursors);
    RescaleT.SetInterval(1000);
    RescaleT.SetEnabled(true);

    Timeslot_Sensorselect.OnClick = [this] { Timeslot_Sensorselect_Click(); };
    OnResize = [this] { Form_Resize(); };
    Display.OnCursorChange = [this](int c, double& x, double& y) { Display_CursorChange(c, x, y); };
}

void TimeSlotDispWindow::RescaleTTimeSlot()
{
    SetupFormWindow* setup = SetupForm.IfLoaded();
    if (setup == nullptr)
        return;
    RescaleLevelAxis(Display, Timeslot_Sensorselect, TimeSlotInUse, setup->chkAutoScaleTime, setup->txtMinTime,
                     setup->txtMaxTime, TimeMin, TimeMax, SlotMax);
}

// Does nothing for an index outside the sensor table or when the sensor has no new slot data, so
// the plot and the table keep what they show.
void TimeSlotDispWindow::UpdateValues(runtime::Integer sensor)
{
    if (sensor < 0 || static_cast<std::size_t>(sensor) >= Sensors.size())
        return;
    SensorEntry& entry = Sensors[static_cast<std::size_t>(sensor)];
    if (!entry.TimeSlotDataNew)
        return;
    // Converted in a copy, so the sensor's own trace stays in watts.
    std::vector<double> dBm = entry.Trace;
    SpecialCalc::ArrayWTodBm(dBm);
    DSP->Array.MaxMin(dBm, SlotMax, SlotMin);
    CWGraphFunction::GraphPlotSteps(Display, dBm);
    // Slots count from 1, and the range leaves 0.7 free on both sides: 8 slots give an axis from
    // 0.3 to 8.7.
    Display.SetAxisRange(1, 0.3, entry.Settings.Modes.TSlotCount + 0.7);
    if (entry.Settings.Trigger.Mode == kTriggerSourceInternal && Display.Cursors().Exists(TimeSlotTrigCursorIndex))
        Display.Cursors().Item(TimeSlotTrigCursorIndex).SetYPosition(entry.Settings.Trigger.level);
    Display.Refresh();

    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    if (entry.SlotTableDataNew) {
        table.RefreshValues(sensor);
        return;
    }
    // Without new table data the old figures are blanked; starting at row 1 and column 1 keeps the
    // headings and slot numbers.
    ui::Grid& grid = table.TimeSlots;
    for (int row = 1; row < grid.Rows(); ++row)
        for (int col = 1; col <= kTableValueColumns && col < grid.Cols(); ++col)
            grid.SetTextMatrix(row, col, {});
}

// Rebuilds the cursors from scratch: everything above cursor 1 goes, then a trigger cursor is
// added if the shown sensor triggers internally. The index is set to -1 first, so it matches no
// cursor when none is added.
void TimeSlotDispWindow::Timeslot_Sensorselect_Click()
{
    // With no sensor shown no cursor keeps a role.
    while (Display.Cursors().Count() > 1)
        Display.Cursors().Remove(Display.Cursors().Count());
    Display.Cursors().Item(1).SetPosition(Display.AxisMinimum(1), Display.AxisMinimum(2));
    TimeSlotMarkerCount = static_cast<Integer>(Display.Cursors().Count());
    TimeSlotTrigCursorIndex = -1;
    SetupFormWindow* setup = SetupForm.IfLoaded();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!entry.Present || !entry.Selected || entry.LogicalName != Timeslot_Sensorselect.Text())
            continue;
        // The trigger cursor appears only while the settings window is loaded and shows the same
        // sensor.
        if (setup == nullptr || setup->SensSelect.Text() != entry.LogicalName)
            continue;
        if (entry.Settings.Trigger.Mode == kTriggerSourceInternal) {
            ui::GraphCursor& trig = Display.Cursors().Add();
            entry.TimeSlotViewState = 1;
            ++TimeSlotMarkerCount;
            // Cursors are numbered from 1 and a new one comes last, so the count is its index: 2
            // beside cursor 1.
            TimeSlotTrigCursorIndex = static_cast<Integer>(Display.Cursors().Count());
            trig.SetFirstStyle(kStyleLevel);
            trig.SetColor(palette::kTriggerLevel);
            trig.SetPosition(Display.AxisMinimum(1), entry.Settings.Trigger.level);
        } else {
            entry.TimeSlotViewState = 0;
        }
    }
    Display.Refresh();
}

void TimeSlotDispWindow::Form_Resize()
{
    // A height or width of zero or less is ignored, and the display keeps its last size in that
    // direction.
    if (ScaleHeightTw() > 0)
        Display.SetHeightTw(ScaleHeightTw());
    if (ScaleWidthTw() > 0)
        Display.SetWidthTw(ScaleWidthTw());
}

void TimeSlotDispWindow::Display_CursorChange(int c, double&, double& y)
{
    // Cursor 1 has no role: only the trigger cursor edits the level.
    if (c != TimeSlotTrigCursorIndex)
        return;
    SetupFormWindow* setup = SetupForm.IfLoaded();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!entry.Present || !entry.Selected || entry.LogicalName != Timeslot_Sensorselect.Text())
            continue;
        // Rounds the dragged level to a tenth: -23.47 becomes -234.7, then -235, then -23.5. The
        // rebuild that follows puts the cursor on the rounded value, so the plot and the setting
        // agree.
        entry.Settings.Trigger.level = std::nearbyint(y * 10) / 10;
        Timeslot_Sensorselect_Click();
        if (setup != nullptr && !setup->FormLoading) {
            // The settings form is refilled only if it holds this sensor; the sensor is marked as
            // modified either way.
            if (i == CurrentSensor)
                SettingsToForm(entry.Settings);
            entry.SettingsModified = true;
        }
    }
}

ui::DefaultForm<TimeSlotDispWindow> TimeSlotDisp;

}  // namespace sentavo
