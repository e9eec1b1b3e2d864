/*
 * Reads calibration data or a target descriptor from the sensor into a file, and writes a
 * calibration file back to it. A read sends a command, collects 'B' records through the receiver
 * and saves the finished block; an 'R' record then decides how the transfer is reported. A write
 * hands the file to the uploader, which a timer drives chunk by chunk until the sensor answers.
 * One transfer runs at a time, and EndTransfer is the common way out for answers, time-outs,
 * removal and closing.
 */
#include "console/calibration_dlg.h"

#include "console/archive_values.h"
#include "mfc/dialogs.h"
#include "usb/sensor_device.h"

namespace updater {

namespace {

// The timer just polls the stopwatch at this interval, so a time-out is noticed up to about half a
// second after kTimeoutMs has passed.
constexpr std::uint32_t kTimeoutCheckMs = 500;
constexpr const char* kCalibrationFilter =
    "Binary Files (*.bin)|*.bin|Calibration Files (*.cal)|*.cal|TXT Files (*.txt)|*.txt|DAT Files (*.dat)|*.dat";

}  // namespace

CCalibrationDlg::CCalibrationDlg() : CCalBlockDialog(IDD, "canceled")
{
    const std::uint32_t visible = mfc::WS_VISIBLE;
    Template() = {.caption = "Calibration", .clientWidth = 440, .clientHeight = 262, .items = {
        {mfc::DialogItem::GroupBox, -1, "Calibration Data File", {8, 6, 432, 118}},
        {mfc::DialogItem::Static, -1, "Read sensor data into:", {18, 24, 300, 40}},
        {mfc::DialogItem::Combo, IDC_READ_FILE, "", {18, 42, 262, 66}, visible | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE_READ, "Browse...", {268, 42, 344, 66}},
        {mfc::DialogItem::Button, IDC_READ, "&Read", {350, 42, 422, 66}},
        {mfc::DialogItem::Static, -1, "Write to sensor from:", {18, 70, 300, 86}},
        {mfc::DialogItem::Combo, IDC_WRITE_FILE, "", {18, 88, 262, 112}, visible | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE_WRITE, "Browse...", {268, 88, 344, 112}},
        {mfc::DialogItem::Button, IDC_WRITE, "&Write", {350, 88, 422, 112}},
        {mfc::DialogItem::GroupBox, -1, "Target Descriptor", {8, 124, 432, 180}},
        {mfc::DialogItem::Combo, IDC_TDES_FILE, "", {18, 146, 262, 170}, visible | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE_TDES, "Browse...", {268, 146, 344, 170}},
        {mfc::DialogItem::Button, IDC_READ_TDES, "R&ead", {350, 146, 422, 170}},
        {mfc::DialogItem::Progress, IDC_PROGRESS, "", {8, 192, 432, 208}},
        {mfc::DialogItem::Button, mfc::IDOK, "OK", {270, 224, 346, 250}},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {356, 224, 432, 250}},
    }};

    // UpdateData(true) first brings the typed text into the bound strings, so that browsing starts
    // from what the field shows. The two read targets pass true and ask where to save; the write
    // source passes false and asks what to open.
    OnCommandId(IDC_BROWSE_READ, [this] {
        UpdateData(true);
        readCombo.BrowseFile(kCalibrationFilter, "", true, "Save calibration data to");
    });
    OnCommandId(IDC_BROWSE_TDES, [this] {
        UpdateData(true);
        descriptorCombo.BrowseFile("Binary Files (*.bin)|*.bin", "", true, "Save target descriptor to");
    });
    OnCommandId(IDC_BROWSE_WRITE, [this] {
        UpdateData(true);
        writeCombo.BrowseFile(kCalibrationFilter, "", false, "Open calibration file");
    });
    OnCommandId(IDC_READ, [this] { OnReadCalibration(); });
    OnCommandId(IDC_READ_TDES, [this] { OnReadDescriptor(); });
    OnCommandId(IDC_WRITE, [this] { OnWrite(); });
    OnNotify(IDC_READ_FILE, mfc::CBN_SELCHANGE, [this] { readCombo.OnSelectionChange(); });
    OnNotify(IDC_WRITE_FILE, mfc::CBN_SELCHANGE, [this] { writeCombo.OnSelectionChange(); });
    OnNotify(IDC_TDES_FILE, mfc::CBN_SELCHANGE, [this] { descriptorCombo.OnSelectionChange(); });
}

// Destroying the window here lets OnDestroy run while this class's members still exist. Left to a
// base destructor, the virtual call would no longer reach this class.
CCalibrationDlg::~CCalibrationDlg()
{
    if (HasWindow())
        DestroyWindow();
}

void CCalibrationDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    CCalBlockDialog::DoDataExchange(dx);
    mfc::DDX_Control(dx, IDC_READ_FILE, readCombo);
    mfc::DDX_Control(dx, IDC_WRITE_FILE, writeCombo);
    mfc::DDX_Control(dx, IDC_TDES_FILE, descriptorCombo);
    mfc::DDX_CBString(dx, IDC_READ_FILE, readFile);
    mfc::DDX_CBString(dx, IDC_WRITE_FILE, writeFile);
    mfc::DDX_CBString(dx, IDC_TDES_FILE, descriptorFile);
}

bool CCalibrationDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // The file fields widen with the window; their buttons keep to its right edge.
    layout.SetPanes({
        {PaneRule::StretchX, {IDC_READ_FILE, IDC_WRITE_FILE, IDC_TDES_FILE, IDC_PROGRESS}},
        {PaneRule::MoveX, {IDC_BROWSE_READ, IDC_READ, IDC_BROWSE_WRITE, IDC_WRITE, IDC_BROWSE_TDES, IDC_READ_TDES, mfc::IDOK,
                           mfc::IDCANCEL}},
    });
    layout.BeginLayout();
    // Each combo is tied to its path string before UpdateData(false) puts those strings into the
    // fields.
    readCombo.SetFile(&readFile, this);
    writeCombo.SetFile(&writeFile, this);
    descriptorCombo.SetFile(&descriptorFile, this);
    StartTransfers(kTimeoutCheckMs);
    UpdateData(false);
    EnableControls();
    layout.EndLayout();
    return true;
}

void CCalibrationDlg::EnableControls()
{
    if (!HasWindow())
        return;
    // A second transfer would corrupt the one running.
    for (std::int32_t id : {IDC_READ, IDC_READ_TDES, IDC_WRITE})
        GetDlgItem(id)->EnableWindow(!Busy());
}

// Starts either kind of read. It does nothing while a transfer runs, without a device or when the
// field exchange fails. The target combo is kept in destination, because the block arrives later
// through OnRecords, which has to know whose file to write.
void CCalibrationDlg::StartRead(CFileCombo& target, const std::string& command, bool descriptor)
{
    if (Busy() || device == nullptr || !UpdateData(true))
        return;
    target.ParamFile().SetPath(target.History().BoundText());
    destination = &target;
    receiver.Request();
    descriptorMode = descriptor;
    responseCount = 0;
    blockWritten = false;
    // Set before the command goes out, because OnRecords drops blocks and OnResponse ignores
    // answers while this is false.
    reading = true;
    EnableControls();
    // A command that could not be sent will get no answer, so the transfer is ended here instead
    // of waiting for the time-out.
    if (!device->SendCommand(command)) {
        EndTransfer();
        ShowError("Operation failed!");
    }
}

void CCalibrationDlg::OnReadCalibration() { StartRead(readCombo, "cal:data?", false); }

void CCalibrationDlg::OnReadDescriptor() { StartRead(descriptorCombo, kDescriptorCommand, true); }

// Starts an upload of the chosen file; an empty file name is ignored without a message. The
// receiver is finished first, so nothing of an earlier read is left in it when the sensor's answer
// comes.
void CCalibrationDlg::OnWrite()
{
    if (Busy() || !UpdateData(true) || writeFile.empty())
        return;
    writeCombo.ParamFile().SetPath(writeFile);
    receiver.Finish();
    EnableControls();
    if (!uploader.Start(writeCombo.ParamFile()))
        progress.SetPos(0);
    // Repeated after Start, because whether an upload is now running decides if the buttons may be
    // used.
    EnableControls();
}

void CCalibrationDlg::EndTransfer()
{
    reading = false;
    receiver.Finish();
    uploader.Stop();
    EnableControls();
}

// Drains the device's queue in order, so blocks are handled before the answer that follows them.
void CCalibrationDlg::OnRecords()
{
    if (device == nullptr)
        return;
    device->MoveRecordsToStatus();
    fenwold::SensorRecord record;
    // The window is checked again for each record: a message box shown for the previous one runs
    // its own message loop, in which the user may have closed the dialog.
    while (HasWindow() && device->PopRecord(record)) {
        if (record.Kind() == 'B') {
            if (!reading)
                continue;
            const CalBlockReceiver::Step step = receiver.OnBlockRecord(record);
            // A negative progress means the record gives no new position, so the bar stays where
            // it is.
            if (step.progress >= 0)
                progress.SetPos(step.progress);
            if (!step.error.empty())
                ShowError(step.error);
            if (step.completed && destination != nullptr) {
                WriteBlockFile(destination->ParamFile().GetPath(), receiver.Block());
                // Remembered separately because the receiver is finished right after the file is
                // written, while OnResponse still has to know that the block arrived complete.
                blockWritten = true;
                receiver.Finish();
                progress.SetPos(100);
            }
        } else if (record.Kind() == 'R') {
            OnResponse(record);
        }
    }
}

// Sorts an answer by what is running: an upload ends with it, an answer outside any transfer is
// ignored, and a failed result ends either kind of read. A good result ends a calibration read at
// once, but a descriptor read only at its second answer.
void CCalibrationDlg::OnResponse(const fenwold::SensorRecord& record)
{
    ++responseCount;
    stopwatch.Stop();
    std::string text;
    if (uploader.Active()) {
        const bool ok = uploader.OnResponse(record, text);
        EndTransfer();
        progress.SetPos(0);
        if (ok)
            mfc::MessageBox(text, "", mfc::MB_OK);
        else
            ShowError(text);
        return;
    }
    if (!reading)
        return;
    if (!fenwold::CStatusQueue::ResultText(record, text)) {
        EndTransfer();
        progress.SetPos(0);
        ShowError(text);
        return;
    }
    if (!descriptorMode) {
        // These three are read before EndTransfer, because it finishes the receiver and the reason
        // for the outcome would be lost.
        const bool requested = receiver.ReadRequested();
        const bool cancelled = receiver.Cancelled();
        const bool missing = receiver.Receiving() || !blockWritten;
        EndTransfer();
        progress.SetPos(0);
        // The order matters: a read still marked as requested has also written no block, so
        // testing for missing blocks first would hide that the command was not accepted.
        if (requested)
            ShowError("Command not accepted");
        else if (cancelled)
            return;  // its message was shown when it was cancelled
        else if (missing)
            ShowError("Block(s) missing");
        else
            mfc::MessageBox(text, "", mfc::MB_OK);
        return;
    }
    // Unlock, query, lock: the query's answer ends the descriptor.
    if (responseCount != 2)
        return;
    progress.SetPos(0);
    if (!blockWritten) {
        if (!receiver.HasBuffer() || destination == nullptr) {
            EndTransfer();
            if (!receiver.Cancelled())
                ShowError("Block(s) missing");
            return;
        }
        // The sensor may announce more than it sends: what came is the descriptor.
        WriteBlockFile(destination->ParamFile().GetPath(), receiver.Block());
    }
    EndTransfer();
    mfc::MessageBox(text, "", mfc::MB_OK);
}

void CCalibrationDlg::OnSensorRemoved()
{
    if (!Busy())
        return;
    // Nothing more comes from a sensor that is gone: the transfer ends now, not on a time-out.
    stopwatch.Stop();
    EndTransfer();
    progress.SetPos(0);
    ShowError(fenwold::CUsbSensorDevice::DeviceRemovedText());
}

void CCalibrationDlg::OnTimer(mfc::UINT id)
{
    // While a transfer is busy the timer is left running, so a later tick does the restart;
    // RestartDevice then kills the timer.
    if (id == kDeviceChangeTimer) {
        // A restart stops the threads: a transfer that still runs is let finish first.
        if (!Busy())
            RestartDevice();
        return;
    }
    if (id == kUploadTimer) {
        // This call may end the upload, for instance when a chunk cannot be sent, so the buttons
        // are brought up to date if it is no longer active.
        uploader.SendNextChunk(100);
        if (!uploader.Active())
            EnableControls();
        return;
    }
    if (id == kTimeoutTimer && stopwatch.Elapsed() > kTimeoutMs) {
        // Stopped before the message box opens: timer messages are still delivered while it is
        // shown, and a running stopwatch would report the same time-out again.
        stopwatch.Stop();
        EndTransfer();
        ShowError("No response during timeout period !");
    }
}

// Destroys the window first and then tells the main dialog. The message is posted, not sent, so
// the console handles it after this method has returned. Without a main dialog the cast gives null
// and nothing is posted.
void CCalibrationDlg::Close()
{
    DestroyWindow();
    // No automatic end: the flag alone says whether the program ends with the window.
    if (auto* target = dynamic_cast<mfc::CDialog*>(mfc::AfxGetMainWnd()))
        target->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose ? 1 : 0, 0);
}

void CCalibrationDlg::OnDestroy()
{
    // The timers go first, so no tick can start a chunk or a restart while the transfer and the
    // device connection are being taken down.
    StopTimers();
    EndTransfer();
    DisconnectDevice(true);
}

// The archive is read back in the order it was written, so this sequence is the file layout.
// Moving or inserting a call makes settings stored earlier unreadable.
void CCalibrationDlg::Serialize(mfc::CArchive& ar)
{
    SerializeValues(ar, masks[0], masks[1], masks[2], masks[3]);
    readCombo.Serialize(ar);
    writeCombo.Serialize(ar);
    layout.Serialize(ar);
    outputSettings.Serialize(ar);
    descriptorCombo.Serialize(ar);
}

}  // namespace updater
