// The power viewer's measurement: the state machine on timer 3, the set-up it sends, the records
// the sensor answers with, the supervision of a silent sensor and the simulated readings.
#include "power_viewer/power_viewer_dlg.h"

#include <algorithm>
#include <cmath>

#include "mfc/dialogs.h"
#include "mfc/format.h"

namespace updater {

namespace {

using fenwold::SensorRecord;

// The record fields the viewer reads.
constexpr std::size_t kValueOffset = 4;  // F4 / W4
// HandleRecord compares the record's state byte with this value before it triggers the next
// measurement.
constexpr std::uint8_t kStateIdle = 0;

// Command groups and indices of the answers the viewer acts on.
struct CommandId {
    std::uint8_t group;
    std::uint8_t index;
    // Both parts must match, since an index is unique only within its group: 2 means one command
    // in group 1 and another in group 3.
    bool Is(const SensorRecord& r) const { return r.Group() == group && r.Index() == index; }
};
constexpr CommandId kZeroing{1, 2};
constexpr CommandId kReset{11, 1};
constexpr CommandId kOffset{3, 6};
constexpr CommandId kFrequency{3, 9};
constexpr CommandId kAveragingAuto{3, 2};
constexpr CommandId kAveragingCount{3, 1};

// HandleResult takes this code as a finished zeroing, so no error message appears for it.
constexpr std::uint8_t kErrorZeroWarning = 7;
constexpr std::uint8_t kErrorOverLimit = 129;
constexpr std::uint8_t kErrorUnderLimit = 130;
constexpr std::uint8_t kErrorBusy = 136;

const char* CommandText(const SensorRecord& r)
{
    // The fallback matters because the result goes straight into a %s conversion, which must not
    // be given a null pointer.
    const char* name = fenwold::CommandName(r.Group(), r.Index());
    return name != nullptr ? name : "?";
}

}  // namespace

// Builds the whole configuration as one text, each command ended by CR LF, the separator at which
// SendNow cuts it up again. The three send flags leave out averaging commands that have not
// changed; everything else is sent each time.
std::string CPowerViewerDlg::SetupText(double frequency, double offset, bool offsetOn, bool averagingAuto,
                                       std::uint32_t averagingCount, std::uint32_t resolution, bool sendCount,
                                       bool sendAuto, bool sendResolution)
{
    std::string text = "sens:func \"POW:AVG\"\r\n";
    text += "sens:pow:avg:buff:stat off\r\n";
    text += "sens:aver:tcon mov\r\n";
    text += "sens:aver:stat on\r\n";
    text += "sens:rang:auto on\r\n";
    text += mfc::FormatString("sens:freq %e\r\n", frequency);
    text += mfc::FormatString("sens:corr:offs %e\r\n", offset);
    text += mfc::FormatString("sens:corr:offs:stat %s\r\n", offsetOn ? "on" : "off");
    text += mfc::FormatString("sens:pow:avg:aper %e\r\n", 0.02);
    text += "sens:aver:coun:auto:type res\r\n";
    // A fixed count goes out only while automatic averaging is off. With averagingAuto set, the
    // count is left out even if sendCount is true.
    if (!averagingAuto && sendCount)
        text += mfc::FormatString("sens:aver:coun %d\r\n", static_cast<int>(averagingCount));
    if (sendAuto)
        text += mfc::FormatString("sens:aver:coun:auto %s\r\n", averagingAuto ? "on" : "off");
    if (sendResolution)
        text += mfc::FormatString("sens:aver:coun:auto:res %d\r\n", static_cast<int>(resolution));
    text += "trig:slop pos\r\n";
    text += "trig:sour imm\r\n";
    return text;
}

void CPowerViewerDlg::QueueSensorCommand(const std::string& command)
{
    // Without a device, or while simulating, the command is dropped without notice, so callers
    // need not test for either.
    if (device != nullptr && !simulationActive)
        device->ExecuteScriptLine(command);
}

void CPowerViewerDlg::WaitForWriter()
{
    // Uses the device without a null test; the caller has to make sure there is one, as
    // FlushSensorCommands does.
    device->WaitWhileWriting(kWriterWaitMs);
}

void CPowerViewerDlg::FlushSensorCommands()
{
    if (device == nullptr || simulationActive)
        return;
    // Lets a write in progress finish, for at most kWriterWaitMs, before the pending commands are
    // handed over.
    WaitForWriter();
    device->SendPending();
}

void CPowerViewerDlg::SendNow(const std::string& command)
{
    // Queues the text line by line, then flushes once. For "sens:freq?\r\nsens:pow:avg:aper?" the
    // first end is 10, so characters 0 to 9 are queued and the next line starts at 12.
    std::size_t start = 0;
    while (start < command.size()) {
        std::size_t end = command.find("\r\n", start);
        // The last line may lack its CR LF. It then runs to the end of the text, and start lands
        // beyond the size, which ends the loop.
        if (end == std::string::npos)
            end = command.size();
        // Empty lines are skipped, so doubled line ends do no harm.
        if (end > start)
            QueueSensorCommand(command.substr(start, end - start));
        start = end + 2;
    }
    FlushSensorCommands();
}

void CPowerViewerDlg::SendSetup()
{
    SendNow(SetupText(value.frequency, value.offset, offsetOn, averagingAuto, averagingCount, value.resolution,
                      sendAveragingCount, sendAveragingAuto, sendResolution));
    // The flags count for one set-up only. A later SendSetup leaves these commands out until
    // somebody raises the flags again.
    sendAveragingCount = false;
    sendAveragingAuto = false;
    sendResolution = false;
}

void CPowerViewerDlg::SetMeasureState(std::uint32_t state)
{
    // Entering kAbort restarts the supervision time, so the sensor gets a full period to answer
    // the new sequence. Code that assigns measureState directly leaves that time running.
    measureState = state;
    if (state == kAbort)
        measureWatch.Start();
}

void CPowerViewerDlg::EnterWaitReading()
{
    measureState = kWaitReading;
    // If no record moves the state on before this timer fires, OnTimer goes back to kTrigger and
    // the measurement is started anew.
    SetTimer(kReadingTimer, kReadingTimeoutMs);
}

void CPowerViewerDlg::SimulationChanged(mfc::CDialog*, void* context)
{
    auto* viewer = static_cast<CPowerViewerDlg*>(context);
    if (viewer->HasWindow())
        viewer->Start(viewer->simulation.IsActive());
}

void CPowerViewerDlg::Start(bool simulated)
{
    simulationActive = simulated;
    if (simulated) {
        if (device != nullptr && connected)
            device->Disconnect(true);
        connected = false;
        // A reading timeout still pending from the real sensor must not fire into the simulation.
        KillTimer(kReadingTimer);
        // A 0 ms timer would keep the window busy for nothing.
        SetTimer(kSimulationTimer, std::max(kMinimumSimulationMs, simulation.Interval()));
        return;
    }
    if (device != nullptr) {
        // Start also runs on a restart or when the simulation is switched off, so connected keeps
        // it from connecting twice.
        if (!connected) {
            device->Connect(GetSafeHwnd(), true);
            connected = true;
        }
        device->SetTransferCallback(this);
    }
    // Nothing is sent here; the next tick of the state timer finds kTrigger and starts the
    // measurement.
    measureState = kTrigger;
    KillTimer(kSimulationTimer);
}

void CPowerViewerDlg::OnTimer(mfc::UINT id)
{
    switch (id) {
    case kReadingTimer:
        // Window timers repeat until killed, and this one is meant to fire once per wait.
        KillTimer(kReadingTimer);
        // A zeroing that got no answer ends here too, otherwise Supervise would keep back the
        // serial number from then on.
        zeroing = false;
        if (measureState == kWaitReading)
            measureState = kTrigger;
        break;
    case kSimulationTimer:
        NextSimulatedReading();
        break;
    case kStartTimer:
        KillTimer(kStartTimer);
        Start(simulationActive);
        // Has to follow Start, which leaves kTrigger behind when not simulating; the sensor needs
        // the full set-up first.
        measureState = kInitialize;
        measureWatch.Start();
        break;
    case kStateTimer:
        RunStateMachine();
        if (layoutWatch.Elapsed() > kLayoutDelayMs) {
            layoutWatch.Stop();
            Invalidate();
        }
        // Runs after the state machine, so a sensor silent for too long ends in kNoSensor whatever
        // state this pass reached.
        Supervise();
        break;
    case kRefreshTimer:
        Refresh();
        break;
    case kRestartTimer:
        KillTimer(kRestartTimer);
        blocked = false;
        if (device != nullptr)
            device->Restart(false);
        SetMeasureState(kInitialize);
        break;
    default:
        CDialog::OnTimer(id);
        break;
    }
}

void CPowerViewerDlg::RunStateMachine()
{
    // One pass runs through the states that only lead to others, up to a waiting state.
    for (int step = 0; step < 8; ++step) {
        // From kInitialize a pass goes through kAbort, kAction and kTrigger to kWaitReading, four
        // of the eight steps. An unchanged state also ends it, as with kTrigger during simulation.
        const std::uint32_t before = measureState;
        StepState();
        if (measureState == before || measureState == kWaitReading || measureState == kNoSensor)
            break;
    }
}

void CPowerViewerDlg::StepState()
{
    switch (measureState) {
    case kInitialize:
        ShowStatus("Initialize");
        // kAction knows what to do only from pendingAction, so it is set before the detour through
        // kAbort.
        pendingAction = kInitialize;
        SetMeasureState(kAbort);
        break;
    case kTrigger:
        if (simulationActive)
            break;
        SendNow("init:imm");
        EnterWaitReading();
        break;
    case kAbort:
        if (simulationActive)
            break;
        // A running measurement is stopped before any action sends its own commands.
        SendNow("abort");
        measureState = kAction;
        break;
    case kAction:
        CarryOut(pendingAction);
        break;
    case kSetup:
    case kSendPrepared:
    case kReadStatus:
    case kReadSettings:
    case kZero:
        // These requests share one path: remember the request, abort, then let CarryOut do the
        // work from kAction.
        pendingAction = measureState;
        if (measureState == kZero)
            ShowStatus("Zeroing");
        SetMeasureState(kAbort);
        break;
    case kFlush:
        FlushSensorCommands();
        EnterWaitReading();
        break;
    default:  // waiting for a reading, or no sensor
        break;
    }
}

void CPowerViewerDlg::CarryOut(std::uint32_t action)
{
    switch (action) {
    case kInitialize:
        // Only queued, so it goes out ahead of the set-up in the same flush. After the reset all
        // averaging settings have to be sent again, hence the three flags.
        QueueSensorCommand("*rst");
        sendAveragingAuto = true;
        sendAveragingCount = true;
        sendResolution = true;
        SendSetup();
        break;
    case kSetup:
        SendSetup();
        break;
    case kSendPrepared:
        SendNow(preparedCommand);
        break;
    case kReadStatus:
        if (statusWindow.HasWindow())
            statusWindow.DestroyWindow();
        if (statusWindow.Create(CSensorStatusDlg::IDD, this)) {
            statusWindow.SetWindowText("Sensor status");
            statusWindow.ShowWindow(mfc::SW_SHOW);
        }
        // Opening the window sent its queries and set the state.
        return;
    case kReadSettings:
        // The answers arrive later as records, and HandleRecord copies offset, frequency and
        // averaging count into the fields.
        SendNow("sens:freq?\r\nsens:pow:avg:aper?\r\nsens:corr:offs?\r\nsens:aver:coun?");
        break;
    case kZero:
        ShowStatus("Zeroing");
        zeroing = true;
        SendNow("cal:zero:auto once");
        // Waits for the zeroing result and returns past the kTrigger below, which would start a
        // measurement in the middle of the zeroing.
        EnterWaitReading();
        return;
    default:
        break;
    }
    measureState = kTrigger;
}

void CPowerViewerDlg::Supervise()
{
    if (simulationActive)
        return;
    if (measureWatch.Elapsed() <= kSupervisionMs) {
        // The serial number stays hidden during zeroing so that it does not overwrite that status
        // text.
        if (measureState != kNoSensor && !zeroing && device != nullptr)
            ShowStatus(device->GetSerialNumber());
        return;
    }
    if (device != nullptr && !device->IsReading())
        device->StartRecThread();
    ShowStatus("No sensor");
    measureState = kNoSensor;
    // Starting the time again spaces the attempts: while the sensor stays silent, the receive
    // thread is checked once per supervision period, not on every tick.
    measureWatch.Start();
}

// ---------------------------------------------------------------- records

void CPowerViewerDlg::OnDataReceived(const std::uint8_t*, std::uint32_t bytes)
{
    // The handle is read once, so the test and the post use the same value. Posting leaves the
    // records to the window's own message handling.
    const mfc::HWND window = handle.load();
    if (window != 0)
        mfc::PostMessage(window, kMsgRecords, 0, static_cast<mfc::LPARAM>(bytes / SensorRecord::kSize));
}

void CPowerViewerDlg::TakeRecords(std::uint32_t delivered)
{
    if (device == nullptr || simulationActive)
        return;
    if (delivered == 0) {
        KillTimer(kReadingTimer);
        return;
    }
    device->MoveRecordsToStatus();
    SensorRecord record;
    // The window is tested before each record, because handling one can show a message and the
    // window may be gone afterwards.
    while (HasWindow() && device->PopRecord(record))
        HandleRecord(record);
}

void CPowerViewerDlg::HandleRecord(const SensorRecord& record)
{
    // Every record shows the sensor is there, keep-alives too.
    measureWatch.Start();
    const std::uint8_t kind = record.Kind();
    if (kind == SensorRecord::kKeepAliveKind) {
        SensorAliveCount.fetch_add(1);
        return;
    }
    switch (kind) {
    case 'E':
        value.lastValue = record.Float(kValueOffset);
        readingArrived = true;
        break;
    case 'L': {
        const double v = record.Float(kValueOffset);
        statusWindow.Printf("%-30s : %e\r\n", CommandText(record), v);
        if (kOffset.Is(record)) {
            value.offset = v;
            ShowEditText(IDC_OFFSET, mfc::FormatString("%.2f", v));
        } else if (kFrequency.Is(record)) {
            value.frequency = v;
            ShowEditText(IDC_FREQUENCY, mfc::FormatString("%.0f", v));
        }
        ShowSettings();
        break;
    }
    case 'M':
        statusWindow.Printf("%-30s : %d\r\n", CommandText(record), static_cast<int>(record.SignedWord(kValueOffset)));
        if (kAveragingAuto.Is(record)) {
            // Word value 2 stands for automatic averaging switched on; any other value counts as
            // off.
            averagingAuto = record.Word(kValueOffset) == 2;
            ShowSettings();
        }
        break;
    case 'N':
        statusWindow.Printf("%-30s : %d\r\n", CommandText(record), static_cast<int>(record.SignedWord(kValueOffset)));
        if (kAveragingCount.Is(record)) {
            averagingCount = record.Word(kValueOffset);
            ShowEditText(IDC_AVERAGING, std::to_string(averagingCount));
            ShowSettings();
        }
        break;
    case 'R':
        HandleResult(record);
        break;
    default:
        break;
    }
    // Only these kinds carry the sensor's state; elsewhere that byte is a group or 0.
    const bool carriesState = kind == 'E' || kind == 'e' || kind == 'Z';
    // An idle sensor is triggered at once instead of after the timeout. The test for kWaitReading
    // keeps a request set meanwhile, such as kSetup, from being overwritten.
    if (carriesState && record.State() == kStateIdle && measureState == kWaitReading && !simulationActive) {
        SendNow("init:imm");
        EnterWaitReading();
    }
}

void CPowerViewerDlg::HandleResult(const SensorRecord& record)
{
    const std::uint8_t error = record.ErrorCode();
    if (kZeroing.Is(record)) {
        zeroing = false;
        if (error != 0 && error != kErrorZeroWarning) {
            ErrorMessage("Error during calibration.\nPlease disconnect any signal source from the sensor input and try again.");
            measureState = kTrigger;
        }
        // After a successful zeroing the state stays as it is; the next idle record or the reading
        // timeout starts measuring again.
        return;
    }
    if (kReset.Is(record)) {
        measureState = kNoSensor;
        return;
    }
    if (error == kErrorOverLimit || error == kErrorUnderLimit) {
        ErrorMessage(error == kErrorOverLimit ? "Value exeeds limit !" : "Value is smaller than limit !");
        // The sensor refused a value, so its real settings are read back and replace what the
        // fields show.
        measureState = kReadSettings;
        return;
    }
    // A busy answer is dropped; other errors not dealt with above go to the error list.
    if (error != 0 && error != kErrorBusy)
        errorQueueWindow.AddError(error);
}

}  // namespace updater
