// The time-slot table: a ring of the last 30 readings per slot, the statistics over it, and
// the grid that shows them for the sensor the time-slot window shows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/app.h"
#include "runtime/basic.h"
#include "controls/dsp_form.h"
#include "controls/flex_grid_macros.h"
#include "conversions/power_calc.h"
#include "controls/sentavo_api_access.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"

namespace sentavo {

namespace {

// Keeps a ring of recent power readings in watts for the slots of a sensor and shows figures
// derived from it in dBm. UpdateValues takes in a trace, stores one reading per slot and
// recomputes the statistics once the ring is full; RefreshValues only reads the records and fills
// the grid. Both work on the SlotStats of the shared sensor table, which are set up again whenever
// they no longer fit the slot count. The reset button acts on the sensor chosen in the time-slot
// window and empties the grid.
constexpr const char* kHeaders[] = {"SLOT", "Power", "Max", "Min", "Mean", "Sigma"};
constexpr double kSlotColumnTw = 660;
constexpr double kValueColumnTw = 900;
constexpr double kTopStripTw = 420;  // sample count and reset button above the grid
constexpr double kMarginTw = 60;
// Room for the grid's border and scroll bars beyond its cells.
constexpr double kGridFrameTw = 360;
// Highest index in a ring; with 30 samples it is 29.
constexpr runtime::Integer kRingLast = static_cast<runtime::Integer>(kSlotSamples) - 1;

// The records are set up afresh when not set up yet, not one per slot, missing their ring, or
// when fewer readings than slots came.
bool NeedsSetUp(const SensorEntry& entry, std::size_t readings)
{
    const int slots = entry.Settings.Modes.TSlotCount;
    const std::vector<SlotStatistics>& stats = entry.SlotStats;
    // A Count of -1 in the first record marks the whole set as not set up.
    if (stats.empty() || stats.front().Count == -1)
        return true;
    // The negative test comes first, since a negative count cast to size_t would turn into a huge
    // number. More readings than slots are accepted; the surplus is ignored.
    if (slots < 0 || stats.size() != static_cast<std::size_t>(slots) || readings < stats.size())
        return true;
    // Guarantees that Count is a valid index into a full-length ring, which UpdateValues relies on
    // when it writes without a check of its own.
    for (const SlotStatistics& slot : stats)
        if (slot.Samples.size() != kSlotSamples || slot.Count < 0 || slot.Count > kRingLast)
            return true;
    return false;
}

// Gives the sensor one zeroed ring per slot and marks the table as not yet filled. A slot count of
// zero or less leaves no records, so NeedsSetUp stays true and no readings are stored.
void SetUpRecords(SensorEntry& entry)
{
    const int slots = entry.Settings.Modes.TSlotCount;
    entry.SlotStats.assign(slots > 0 ? static_cast<std::size_t>(slots) : 0, SlotStatistics{});
    entry.SlotTableState = false;
    for (SlotStatistics& slot : entry.SlotStats) {
        slot.Samples.assign(kSlotSamples, 0.0);
        slot.Count = 0;
    }
}

// Works on a dBm copy so the ring stays in watts. Mean and Sigma are therefore taken over the dBm
// levels, not the powers: 1 mW and 10 mW average to 5 dBm, while their mean power of 5.5 mW would
// be about 7.4 dBm. The order of samples in the ring does not matter here.
void UpdateStatistics(SlotStatistics& slot)
{
    std::vector<double> levels = slot.Samples;
    SpecialCalc::ArrayWTodBm(levels);
    DSPWindow& dsp = *DSP;
    dsp.Array.MaxMin(levels, slot.Max, slot.Min);
    dsp.STAT.MeanStdDev(levels, slot.Mean, slot.Sigma);
}

bool ValidSensor(runtime::Integer sensor)
{
    return sensor >= 0 && static_cast<std::size_t>(sensor) < Sensors.size();
}

}  // namespace

TimeSlotTabFormWindow::TimeSlotTabFormWindow() : ui::Window("TimeSlotTabForm", ui::WindowKind::MdiChild)
{
    SetCaption("Time Slot Table");
    Label3.MoveTw(kMarginTw, 90, 1500, 255);
    Label3.SetCaption("Samples:");
    NumberOfSamples.MoveTw(1620, 90, 600, 255);
    NumberOfSamples.SetCaption("0");
    ResetStat.SetToolTipText("Reset statistics");
    const std::string folder = runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
    ResetStat.SetPicture(ui::Picture{folder + "ResetStat.png"});

    TimeSlots.SetCols(6);
    TimeSlots.SetRows(1);
    TimeSlots.SetFixedCols(0);
    TimeSlots.SetColWidthTw(0, kSlotColumnTw);
    for (int col = 0; col < 6; ++col) {
        if (col > 0)
            TimeSlots.SetColWidthTw(col, kValueColumnTw);
        TimeSlots.SetTextMatrix(0, col, kHeaders[col]);
    }
    // Measured only after the columns have their widths and the heading row exists, because the
    // window size is derived from it.
    const auto [gridW, gridH] = FlexGridMacros::GridTotalSize(TimeSlots);
    MoveTw(0, 0, gridW + 2 * kMarginTw + kGridFrameTw,
           kTopStripTw + gridH + 2 * kMarginTw + kGridFrameTw + SentavoAPIAccess::GetTitleBarHeight());

    OnResize = [this] { Form_Resize(); };
    ResetStat.OnClick = [this] { ResetStat_Click(); };
}

void TimeSlotTabFormWindow::Form_Resize()
{
    // The lower limits leave the grid a positive size however small the window gets: at the
    // minimum width of 121 the grid is 1 wide.
    const double width = std::max(ScaleWidthTw(), 2 * kMarginTw + 1);
    const double height = std::max(ScaleHeightTw(), kTopStripTw + 2 * kMarginTw + 1);
    MainFrame.MoveTw(0, 0, width, height);
    ResetStat.MoveTw(width - kMarginTw - 360, 30, 360, 360);
    TimeSlots.MoveTw(kMarginTw, kTopStripTw, width - 2 * kMarginTw, height - kTopStripTw - kMarginTw);
}

// Stores one reading per slot. A trace that arrives when the records need setting up only triggers
// the set-up and is itself dropped; storing starts with the next one.
void TimeSlotTabFormWindow::UpdateValues(runtime::Integer& sensor, std::vector<double>& trace)
{
    if (!ValidSensor(sensor))
        return;
    SensorEntry& entry = Sensors[static_cast<std::size_t>(sensor)];
    if (NeedsSetUp(entry, trace.size())) {
        SetUpRecords(entry);
        return;
    }
    for (std::size_t k = 0; k < entry.SlotStats.size(); ++k) {
        SlotStatistics& slot = entry.SlotStats[k];
        // Count is the index last written and is advanced before the write. After set-up it is 0,
        // so 29 readings fill places 1 to 29 and the 30th wraps to 0. At that point the zeros from
        // the set-up are all overwritten and the table counts as filled.
        if (++slot.Count > kRingLast) {
            slot.Count = 0;
            entry.SlotTableState = true;
        }
        slot.Samples[static_cast<std::size_t>(slot.Count)] = trace[k];
        // Power follows the latest reading from the first one on, without waiting for a full ring.
        // It uses the magnitude, as a logarithm needs a positive argument; the ring keeps the
        // sign.
        slot.Power = SpecialCalc::PowerWTodBm(std::fabs(trace[k]));
    }
    // Held back until the ring is full, or the zeros from the set-up would distort Min, Mean and
    // Sigma.
    if (entry.SlotTableState)
        for (SlotStatistics& slot : entry.SlotStats)
            UpdateStatistics(slot);
}

void TimeSlotTabFormWindow::RefreshValues(runtime::Integer sensor)
{
    if (!ValidSensor(sensor))
        return;
    const SensorEntry& entry = Sensors[static_cast<std::size_t>(sensor)];
    const int slots = std::max<int>(entry.Settings.Modes.TSlotCount, 0);
    // Hidden while the cells are rewritten, and shown again once the grid is complete.
    TimeSlots.SetVisible(false);
    TimeSlots.SetRows(slots + 1);
    NumberOfSamples.SetCaption(runtime::Format(entry.SlotStats.empty() ? 0.0 : static_cast<double>(entry.SlotStats[0].Samples.size()), "0"));
    for (int k = 0; k < slots; ++k) {
        const auto row = static_cast<runtime::Integer>(k + 1);
        FlexGridMacros::GridSetCell(TimeSlots, row, 0, runtime::Format(k + 1, "0"), ui::kAlignCenterCenter, false, false);
        // A slot without its record (the table was not set up for this count yet) stays empty.
        const SlotStatistics* slot =
            static_cast<std::size_t>(k) < entry.SlotStats.size() ? &entry.SlotStats[static_cast<std::size_t>(k)] : nullptr;
        // The zeros only keep the array valid when there is no record; the cells then get empty
        // text instead.
        const double values[] = {slot ? slot->Power : 0, slot ? slot->Max : 0, slot ? slot->Min : 0,
                                 slot ? slot->Mean : 0, slot ? slot->Sigma : 0};
        for (int col = 1; col <= 5; ++col)
            FlexGridMacros::GridSetCell(TimeSlots, row, static_cast<runtime::Integer>(col),
                                        slot ? runtime::Format(values[col - 1], "0.000") : std::string(),
                                        ui::kAlignRightCenter, false, false);
    }
    // Back to the first slot, so the grid shows its top left.
    if (slots > 0) {
        TimeSlots.SetRow(1);
        TimeSlots.SetCol(0);
    }
    TimeSlots.SetVisible(true);
    const auto [gridW, gridH] = FlexGridMacros::GridTotalSize(TimeSlots);
    SetWidthTw(gridW + 2 * kMarginTw + kGridFrameTw);
    // The same sum as in the constructor, now with the slot rows included. If the main window is
    // 6000 high and the sum is 9000, the window becomes 6000 high; without a loaded main window
    // the sum stands.
    double height = kTopStripTw + gridH + 2 * kMarginTw + kGridFrameTw + SentavoAPIAccess::GetTitleBarHeight();
    // Many slots would make the window taller than the main window; the grid scrolls instead.
    if (const MDIMainWindow* main = MDIMain.IfLoaded(); main != nullptr && main->ScaleHeightTw() > 0)
        height = std::min(height, main->ScaleHeightTw());
    SetHeightTw(height);
}

void TimeSlotTabFormWindow::ResetStat_Click()
{
    const std::string shown = TimeSlotDisp->Timeslot_Sensorselect.Text();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (entry.LogicalName != shown)
            continue;
        // The shown sensor's statistics, not those of the sensor the settings window holds.
        ResizeSensorArrays(i);
        // With the flag cleared, the time-slot window blanks the table at its next update instead
        // of refreshing it.
        entry.SlotTableDataNew = false;
        // Empties the value columns at once rather than at the next update; headings and slot
        // numbers stay.
        for (int row = 1; row < TimeSlots.Rows(); ++row)
            for (int col = 1; col <= 5; ++col)
                TimeSlots.SetTextMatrix(row, col, {});
        NumberOfSamples.SetCaption("0");
    }
}

ui::DefaultForm<TimeSlotTabFormWindow> TimeSlotTabForm;

}  // namespace sentavo
