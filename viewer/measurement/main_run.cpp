// The main window's measurement run: Start prepares the table and the windows, opens the
// selected sensors into the one driver session and then measures cycle after cycle on the
// user-interface thread, letting window events through at fixed points, until Stop.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "runtime/basic.h"
#include "measurement/config_push.h"
#include "measurement/poll_pacing.h"
#include "trace/debug_if.h"
#include "driver/driver_session.h"
#include "controls/flex_grid_macros.h"
#include "conversions/power_calc.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/message_panel.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/grid.h"
#include "ui/loop.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

using FlexGridMacros::GridSetCell;

constexpr Integer kActivityColumn = 3;
constexpr Integer kActivityBarLength = 8;
constexpr std::int16_t kComplete = 1;
// The trigger notice appears after this long without completion, and is refreshed as often.
constexpr std::uint64_t kTriggerNoticeMs = 1000;
constexpr int kFormulaCount = 2;
constexpr const char* kStopRecording = "Stop Recording";
constexpr const char* kNoResult = "---";

SensorEntry& Entry(Integer i) { return Sensors.at(static_cast<std::size_t>(i)); }

// The program clock: a cycle that crosses midnight must not wait for a day.
std::uint64_t NowMs() { return platform::CurrentClock().NowMs(); }

std::string Handle() { return runtime::StrTrim(InstrumentHandle); }

std::string ActivityBar(Integer count) { return std::string(static_cast<std::size_t>(std::max<Integer>(count, 0)), '|'); }

void WriteActivity(Integer i, const std::string& text)
{
    GridSetCell(StatusForm->ResultGrid, i + 1, kActivityColumn, text, ui::kAlignLeftCenter, true, false);
}

// ---- start of the run ----

// Selected present sensors move to the front in their list order; absent entries stay put.
void OrderSensorTable()
{
    for (Integer i = 0; i < SensorCount; ++i) {
        if (!Entry(i).Present || Entry(i).Selected)
            continue;
        for (Integer j = i + 1; j < SensorCount; ++j) {
            if (Entry(j).Present && Entry(j).Selected) {
                std::swap(Entry(i), Entry(j));
                break;
            }
        }
    }
}

void ColourResultGrid()
{
    ui::Grid& grid = StatusForm->ResultGrid;
    for (Integer i = 0; i < SensorCount; ++i) {
        const SensorEntry& entry = Entry(i);
        GridSetCell(grid, i + 1, 0, entry.LogicalName, ui::kAlignCenterCenter, true, false,
                    entry.Selected ? palette::kSelectedName : palette::kUnselectedName);
        if (!entry.Present)
            for (Integer col = 1; col <= 5; ++col)
                GridSetCell(grid, i + 1, col, "", ui::kAlignCenterCenter, false, false, palette::kEmptiedValue);
    }
}

void FillViewSelectors()
{
    TimeSlotInUse = false;
    ScopeInUse = false;
    ui::ComboBox& scopeSelect = ScopeDisp->Scope_Sensorselect;
    ui::ComboBox& slotSelect = TimeSlotDisp->Timeslot_Sensorselect;
    scopeSelect.Clear();
    slotSelect.Clear();
    for (Integer i = 0; i < SensorCount; ++i) {
        const SensorEntry& entry = Entry(i);
        if (!entry.Present || !entry.Selected)
            continue;
        if (entry.Settings.Modes.Mode == kModeTimeslot) {
            TimeSlotInUse = true;
            slotSelect.AddItem(entry.LogicalName);
            slotSelect.SetListIndex(0);
        } else if (entry.Settings.Modes.Mode == kModeScope) {
            ScopeInUse = true;
            scopeSelect.AddItem(entry.LogicalName);
            scopeSelect.SetListIndex(0);
        }
    }
}

// Sends a sensor its settings once it is open; in simulation mode there is nothing to send.
void ConfigureOpened(Integer i)
{
    if (SimulationMode) {
        Entry(i).SettingsModified = false;
        return;
    }
    SettingsDirty = true;
    ApplySensorSettings(i);
}

// Opens and configures every selected sensor. False when one could not be opened (the start
// is abandoned); operational tells whether any sensor is ready to measure.
bool OpenSelectedSensors(bool& operational)
{
    operational = false;
    for (Integer i = 0; i < SensorCount; ++i) {
        if (!Entry(i).Selected) {
            Entry(i).Opened = false;
            continue;
        }
        if (!Entry(i).Opened) {
            OpenSensorSession(i);
            if (!Entry(i).Opened)
                return false;
        }
        ResizeSensorArrays(i);
        if (Entry(i).Opened) {
            ConfigureOpened(i);
            operational = true;
        }
    }
    return true;
}

// ---- end of the run ----

void CloseRunSession()
{
    if (SimulationMode)
        return;
    for (Integer i = SensorCount - 1; i >= 0; --i)
        Entry(i).Opened = false;
    // Closed once, whoever opened it; a session a report already closed is not closed again.
    CloseDriverSession();
}

void EndRun()
{
    MDIMainWindow& main = *MDIMain;
    main.StopIt.SetEnabled(false);
    main.StartIt.SetEnabled(true);
    SetActionButtons(true);
    CloseRunSession();
}

// ---- one cycle ----

// Returns whether a sensor was opened or got new settings: the measurement may then take
// another time than the last one.
bool PrepareCycle()
{
    bool changed = false;
    for (Integer i = 0; i < SensorCount; ++i) {
        if (!Entry(i).Selected)
            continue;
        if (!Entry(i).Opened) {
            // A failed opening leaves the sensor out of this cycle, not the run.
            OpenSensorSession(i);
            ResizeSensorArrays(i);
            changed = true;
            if (Entry(i).Opened) {
                if (SimulationMode)
                    Entry(i).SettingsModified = false;
                else
                    ApplySensorSettings(i);
            }
        }
        if (Entry(i).SettingsModified) {
            changed = true;
            if (SimulationMode)
                Entry(i).SettingsModified = false;
            else
                ApplySensorSettings(i);
            // The change may be a new mode (a loaded settings file): its readings need their arrays.
            ResizeSensorArrays(i);
        }
        SensorEntry& entry = Entry(i);
        entry.MeasPending = 1;
        entry.ActivityCount = static_cast<Integer>(entry.ActivityCount + 1);
        WriteActivity(i, ActivityBar(entry.ActivityCount) + ".");
    }
    // Only a request made while this cycle polls reaches the driver.
    for (Integer i = 0; i < SensorCount; ++i)
        Entry(i).TriggerNow = false;
    return changed;
}

void InitiateMeasurement()
{
    if (SimulationMode)
        return;
    DebugIf& trace = DebugTrace();
    if (trace.Enabled())
        trace.OutputDebug("tvqpxz_chans_initiate( " + Handle() + " ) STARTING");
    Tvqpxz().tvqpxz_chans_initiate(InstrumentHandle);
    trace.OutputDebug("tvqpxz_chans_initiate -> QPXSession FINISHED");
}

void ShowTriggerNotice(Integer channel)
{
    MDIMainWindow& main = *MDIMain;
    main.ConnectedFrame.SetVisible(true);
    main.lblMeasAwait.SetCaption("Waiting for a trigger signal at sensor " + runtime::Str(channel));
    main.lblMeasAwait.SetVisible(true);
}

// Asks the driver whether sensor i has finished; sends a pending software trigger first.
void PollSensor(Integer i, std::int16_t& complete, std::uint64_t& pollStart)
{
    DebugIf& trace = DebugTrace();
    const auto& driver = Tvqpxz();
    const std::int32_t channel = i + 1;
    const bool tracing = trace.Enabled();
    const std::string args = tracing ? Handle() + ", " + runtime::StrTrim(channel) : std::string();
    if (Entry(i).TriggerNow) {
        if (tracing)
            trace.OutputDebug("tvqpxz_meass_sendSoftwareTrigger( " + args + " ) STARTING");
        driver.tvqpxz_meass_sendSoftwareTrigger(InstrumentHandle, channel);
        trace.OutputDebug("tvqpxz_meass_sendSoftwareTrigger -> FINISHED");
        Entry(i).TriggerNow = false;
    }
    if (tracing)
        trace.OutputDebug("tvqpxz_chan_isMeasurementComplete( " + args + ", " + runtime::Str(complete) + " ) STARTING");
    driver.tvqpxz_chan_isMeasurementComplete(InstrumentHandle, channel, &complete);
    if (NowMs() - pollStart > kTriggerNoticeMs && !StatusMessageShown) {
        ShowTriggerNotice(static_cast<Integer>(channel));
        pollStart = NowMs();
    }
    trace.OutputDebug("tvqpxz_chan_isMeasurementComplete -> FINISHED");
}

// Polls every pending sensor until all are complete or Stop is pressed. complete keeps the
// last answer from one call to the next, as the trace shows it.
void PollUntilComplete(std::int16_t& complete, PollPacer& pacer)
{
    std::uint64_t pollStart = NowMs();
    pacer.Start(pollStart);
    MDIMain->FileSaveData.SetEnabled(true);
    bool allComplete = true;
    do {
        allComplete = true;
        for (Integer i = 0; i < SensorCount; ++i) {
            if (!Entry(i).Opened || Entry(i).MeasPending != 1 || Entry(i).SettingsModified)
                continue;
            if (SimulationMode)
                complete = kComplete;
            else
                PollSensor(i, complete, pollStart);
            SensorEntry& entry = Entry(i);
            if (complete == kComplete) {
                entry.MeasPending = 0;
                WriteActivity(i, ActivityBar(entry.ActivityCount));
                if (entry.ActivityCount >= kActivityBarLength)
                    entry.ActivityCount = 0;
            } else {
                allComplete = false;
            }
        }
        // A pending sensor cannot wake the loop: give the time away between passes, most of
        // the expected measuring time at first and briefly near its end.
        if (allComplete) {
            ui::DoEvents();
        } else {
            pacer.StillMeasuring(NowMs());
            ui::DoEventsOrWait(pacer.NextWaitUs(NowMs()));
        }
    } while (!allComplete && !StopRequested);
}

bool SelectorShows(const ui::ComboBox& selector, const SensorEntry& entry) { return selector.Text() == entry.LogicalName; }

// A sensor whose values go to a view: grey value cells, then its whole trace.
void FetchTrace(MDIMainWindow& main, Integer i)
{
    main.SetTableMark(i, false);
    main.GetMultiReading(i);
}

void ShowTimeSlots(Integer i)
{
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    if (SelectorShows(slots.Timeslot_Sensorselect, Entry(i)))
        slots.UpdateValues(i);
    Entry(i).SlotTableDataNew = true;
    Integer position = i;
    TimeSlotTabForm->UpdateValues(position, Entry(i).Trace);
    if (SelectorShows(slots.Timeslot_Sensorselect, Entry(i)))
        TimeSlotTabForm->RefreshValues(i);
    slots.RescaleTTimeSlot();
}

void ShowScope(Integer i)
{
    ScopeDispWindow& scope = *ScopeDisp;
    if (SelectorShows(scope.Scope_Sensorselect, Entry(i)))
        scope.UpdateValues(i);
    scope.RescaleTScope();
}

void FetchAndShow()
{
    MDIMainWindow& main = *MDIMain;
    for (Integer i = 0; i < SensorCount; ++i) {
        if (!Entry(i).Opened || Entry(i).SettingsModified)
            continue;
        switch (Entry(i).Settings.Modes.Mode) {
        case kModeContAv:
        case kModeBurst:
            main.SetTableMark(i, true);
            main.GetSingleReading(i);
            break;
        case kModeTimeslot:
            FetchTrace(main, i);
            Entry(i).TimeSlotDataNew = true;
            ShowTimeSlots(i);
            break;
        case kModeScope:
            FetchTrace(main, i);
            Entry(i).ScopeDataNew = true;
            ShowScope(i);
            break;
        default:  // Buffered Cont Avg: measured, but nothing is fetched or shown
            break;
        }
    }
}

// The value of a formula variable "X<n>W" (W) or "X<n>dB" (dBm); false when the name is of
// neither form or names a sensor without a single reading this run.
bool VariableValue(const std::string& name, double& value)
{
    const bool watts = name.size() == 3 && name[0] == 'X' && name[2] == 'W';
    const bool dB = name.size() == 4 && name[0] == 'X' && name.compare(2, 2, "dB") == 0;
    if (!watts && !dB)
        return false;
    const char digit = name[1];
    if (digit < '1' || digit > '9')
        return false;
    const Integer p = static_cast<Integer>(digit - '1');
    if (p >= SensorCount || static_cast<std::size_t>(p) >= Sensors.size())
        return false;
    const SensorEntry& entry = Entry(p);
    if (!entry.Selected || (entry.Settings.Modes.Mode != kModeContAv && entry.Settings.Modes.Mode != kModeBurst))
        return false;
    value = watts ? entry.LastReading : SpecialCalc::PowerWTodBm(std::fabs(entry.LastReading));
    return true;
}

void EvaluateFormulas()
{
    ui::Grid& grid = MDIMain->CalcGrid;
    if (Formulas.size() < kFormulaCount)
        Formulas.resize(kFormulaCount);
    for (int f = 0; f < kFormulaCount; ++f) {
        const int row = f + 1;
        if (grid.Rows() <= row || grid.TextMatrix(row, 0).empty())
            continue;
        MathParser& parser = Formulas[static_cast<std::size_t>(f)];
        // Parsed anew every cycle, so an edited formula counts from the next cycle on.
        bool valid = parser.StoreExpression(grid.TextMatrix(row, 1));
        for (Long k = 1; valid && k <= parser.VarTop(); ++k) {
            double value = 0;
            valid = VariableValue(parser.VarName(k), value);
            if (valid)
                parser.VarValue(k, value);
        }
        if (valid) {
            const double result = parser.Eval();
            valid = parser.EvalOk();
            if (valid)
                grid.SetTextMatrix(row, 2, runtime::Format(result, "0.000"));
        }
        // A failure must not read as a result.
        if (!valid)
            grid.SetTextMatrix(row, 2, kNoResult);
    }
}

bool Recording() { return MDIMain->FileSaveData.Caption() == kStopRecording; }

// Waits until the recording interval has passed since the cycle began, writing at most one
// recording line; a cycle slower than the interval writes its line at its end.
void RecordAndPace(std::uint64_t cycleStart, std::string& cycleTimeText)
{
    bool lineAllowed = true;
    RecordPending = true;
    const auto deadline = [cycleStart] { return cycleStart + static_cast<std::uint64_t>(std::max<Long>(RecordIntervalSeconds, 0)) * 1000; };
    bool waited = false;
    while (deadline() > NowMs()) {
        waited = true;
        if (Recording() && RecordPending && lineAllowed) {
            TimeForm->saveMeasuredData(cycleTimeText);
            lineAllowed = false;
        }
        ui::DoEvents();
        const double remaining = static_cast<double>(deadline()) - static_cast<double>(NowMs());
        const Long seconds = static_cast<Long>(runtime::RoundHalfEven(std::max(remaining, 0.0) / 1000));
        std::string text = "Delaying ... " + runtime::Str(seconds) + "    ";
        ShowStatusMessage(true, 0, text, true);
        platform::Sleep(1);
    }
    if (!waited && lineAllowed && Recording() && RecordIntervalSeconds > 0)
        TimeForm->saveMeasuredData(cycleTimeText);
    RecordPending = false;
}

void RunCycle(std::int16_t& complete, PollPacer& pacer)
{
    const std::uint64_t cycleStart = NowMs();
    std::string cycleTimeText = runtime::TimeText();
    if (PrepareCycle())
        pacer.Forget();
    RateStopwatch.Restart();
    InitiateMeasurement();
    PollUntilComplete(complete, pacer);
    if (StopRequested) {
        ui::DoEvents();
    } else {
        MDIMain->UpdateRateDisplay();
        FetchAndShow();
        EvaluateFormulas();
    }
    MDIMainWindow& main = *MDIMain;
    if (!StatusMessageShown) {
        main.lblMeasAwait.SetVisible(false);
        main.ConnectedFrame.SetVisible(false);
    }
    RecordAndPace(cycleStart, cycleTimeText);
    main.lblMeasAwait.SetCaption(" ");
}

}  // namespace

void MDIMainWindow::StartIt_Click()
{
    MeasurementRunning = true;
    StartIt.SetEnabled(false);
    StopIt.SetEnabled(true);

    OrderSensorTable();
    UpdateSensSelect();
    ColourResultGrid();
    FillViewSelectors();
    MDIForm_Resize();
    RateElapsedMs = 0;
    RateCycleCount = 0;
    Show();
    ui::DoEvents();

    StopRequested = false;
    bool operational = false;
    if (!OpenSelectedSensors(operational)) {
        if (InitFailed)
            ui::MsgBox("There was an error while initializing the sensors.\r\nPlease reconnect the sensors and press ok.",
                       ui::kMbOk, "Initialization Error");
        // The buttons stay as they are until the user presses Stop.
        CloseRunSession();
        return;
    }
    if (!operational) {
        ui::MsgBox("No operational sensor selected", ui::kMbOk | ui::kMbIconExclamation);
        return;
    }
    SetActionButtons(false);

    std::int16_t complete = 0;
    PollPacer pacer;
    try {
        do {
            RunCycle(complete, pacer);
        } while (!StopRequested);
    } catch (const std::exception& error) {
        // A fault inside a cycle ends the run as Stop would, instead of leaving it marked running.
        StopIt_Click();
        EndRun();
        ui::MsgBox(std::string("The measurement was stopped after an error: ") + error.what(),
                   ui::kMbOk | ui::kMbIconExclamation);
        return;
    }
    EndRun();
}

void MDIMainWindow::StopIt_Click()
{
    MeasurementRunning = false;
    StopIt.SetEnabled(false);
    StartIt.SetEnabled(true);
    StopRequested = true;
    // A recording window never opened is not made now. One left open goes with the run: a
    // recording started between runs would head its columns with a sensor table that the scan
    // and the next start may reorder, putting values under another sensor's name.
    if (TimeFormWindow* recording = RecordFormLoaded ? TimeForm.IfLoaded() : nullptr) {
        recording->RecordTimer.SetEnabled(false);
        recording->Hide();
    }
    FileSaveData.SetEnabled(false);
    FileSaveData.SetCaption("Record Data...");
    // Ends a running pacing wait at its next pass.
    RecordIntervalSeconds = 0;
    SetActionButtons(true);
}

void MDIMainWindow::SetTableMark(Integer index, bool mark)
{
    const ui::Color colour = mark ? palette::kWhite : palette::kGrey;
    for (Integer col : {1, 2, 4, 5})
        GridSetCell(StatusForm->ResultGrid, static_cast<Integer>(index + 1), col, "", ui::kAlignLeftCenter, false,
                    false, colour);
}

}  // namespace sentavo
