/*
 * Drives a firmware download to one attached sensor as a state machine fed by window messages.
 * Start checks the file and switches the sensor to its boot loader; WriteFile then announces the
 * data and starts the device's writer thread, either on the sensor's arrival or at once if the
 * boot loader already runs. When the writer ends, PollTransferStatus waits for the download and
 * checksum answers, and Tick follows the erase, program and manifest phases until Finish returns
 * to kIdle. Writer-end and transfer-error callbacks post messages instead of changing the run's
 * state themselves. A stopwatch, restarted by signs of life, ends a silent run.
 */
#include "console/firmware_update_dlg.h"

#include "formats/command_line.h"
#include "formats/crc32.h"
#include "mfc/dialogs.h"
#include "mfc/file.h"
#include "mfc/format.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usbio/sensor_requests.h"
#include "usbio/usbio.h"
#include "win/registry.h"

#include <algorithm>
#include <cstring>

namespace updater {

namespace br = usbio::boot_request;

namespace {

// Both halves of a 32-bit announcement value, low first.
std::uint16_t Low(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
std::uint16_t High(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }

// The default value of the firmware folder key; empty when the key or value is missing.
std::string FirmwareFolder()
{
    win::HKEY key = 0;
    constexpr auto kSuccess = static_cast<win::LONG>(win::ERROR_SUCCESS);
    if (win::RegOpenKeyEx(win::HKEY_CLASSES_ROOT, CFirmwareUpdateDlg::kFolderKey, 0, win::KEY_READ, &key) != kSuccess)
        return {};
    // A value longer than this buffer makes the query fail, so an overlong folder counts as
    // missing rather than being cut short.
    win::BYTE value[260] = {};
    win::DWORD size = sizeof value;
    win::DWORD type = 0;
    const win::LONG result = win::RegQueryValueEx(key, nullptr, nullptr, &type, value, &size);
    win::RegCloseKey(key);
    if (result != kSuccess || type != win::REG_SZ)
        return {};
    const char* text = reinterpret_cast<const char*>(value);
    // A registry string may be stored without its terminating null, so the length search is
    // bounded by the size the query returned.
    return std::string(text, strnlen(text, std::min<std::size_t>(size, sizeof value)));
}

// The name without its folder.
std::string NameOnly(const std::string& path)
{
    // Both kinds of slash count as separators: "C:\fw\a.qpx" and "C:/fw/a.qpx" both give "a.qpx".
    // A path that ends in a slash gives an empty name.
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CFirmwareUpdateDlg::CFirmwareUpdateDlg() : CChildWindow(IDD)
{
    using mfc::DialogItem;
    Template() = {.caption = "Firmware Update", .clientWidth = 480, .clientHeight = 330, .items = {
        {DialogItem::Combo, IDC_FILE, "", {12, 12, 380, 36}, mfc::WS_VISIBLE},
        {DialogItem::Button, IDC_BROWSE, "&Browse", {388, 12, 468, 36}},
        {DialogItem::Edit, IDC_STATE_MESSAGES, "", {12, 46, 468, 238},
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::ES_READONLY | mfc::WS_VSCROLL},
        {DialogItem::Progress, IDC_PROGRESS, "", {12, 248, 468, 266}},
        {DialogItem::Button, IDC_START, "&Start", {12, 292, 92, 318}},
        {DialogItem::Button, IDC_ABORT, "&Abort", {100, 292, 180, 318}},
        // Bitmap buttons: the panel draws their faces from its pictures.
        {DialogItem::Button, IDC_FONT, "Font", {200, 295, 220, 315}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
        {DialogItem::Button, IDC_COLOR, "Color", {226, 295, 246, 315}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
        {DialogItem::Button, mfc::IDOK, "&Exit", {388, 292, 468, 318}},
    }};
    GetMenu()->AppendItem(ID_HELP_CONTENTS, "&Contents", "&Help");
    GetMenu()->AppendItem(ID_APP_ABOUT, "&About", "&Help");
    // The Help menu has no handler here: its items do nothing.
    OnCommandId(ID_HELP_CONTENTS, [] {});
    OnCommandId(ID_APP_ABOUT, [] {});

    OnCommandId(IDC_BROWSE, [this] { Browse(); });
    OnCommandId(IDC_START, [this] { Start(); });
    OnCommandId(IDC_ABORT, [this] { Abort(); });
    OnCommandId(IDC_FONT, [this] { statePanel->ChooseFont(); });
    OnCommandId(IDC_COLOR, [this] { statePanel->ChooseBackColor(); });
    // A combo box sends CBN_SELCHANGE before its edit field shows the new choice, so the name
    // comes from the history here. UpdateData(true) would still read the old text.
    OnNotify(IDC_FILE, mfc::CBN_SELCHANGE, [this] {
        fileCombo.OnSelectionChange();
        fileName = fileCombo.History().BoundText();
        ShowReadyText();
    });
    OnNotify(IDC_FILE, mfc::CBN_EDITCHANGE, [this] { UpdateData(true); });
    OnMessage(fenwold::WM_DEVICECHANGE, [this](mfc::WPARAM event, mfc::LPARAM data) { return OnDeviceChange(event, data); });
    OnMessage(kMsgWriteEnded, [this](mfc::WPARAM run, mfc::LPARAM) {
        OnWriteEnded(static_cast<std::uint32_t>(run));
        return mfc::LRESULT{0};
    });
    OnMessage(kMsgTransferError, [this](mfc::WPARAM, mfc::LPARAM) {
        std::string text;
        {
            // The text is written by OnTransferError under the same lock. Moving it out keeps the
            // lock short, and it is not held while the message box below is open.
            std::lock_guard lock(errorLock);
            text = std::move(errorText);
            errorText.clear();
        }
        // Errors reported in other states are taken out and dropped. This also covers a second
        // error message that arrives after the first one has ended the run.
        if (state == kErasing || state == kProgramming) {
            Finish(false);
            Log(text);
            mfc::MessageBox(text, "Error", mfc::MB_OK | mfc::MB_ICONERROR);
        }
        return mfc::LRESULT{0};
    });

    statePanel = std::make_unique<CPanelElement>();
    statePanel->InitPanel(&stateMessages, this);
    statePanel->SetFontSize(10);
    output.SetEditControl(&editOutput);
    // The last file of the stored history becomes the file name.
    fileCombo.Content().combo.BindText(&fileName);
}

CFirmwareUpdateDlg::~CFirmwareUpdateDlg()
{
    // The window has to go while this object is still complete: once the base destructor runs,
    // virtual calls no longer reach this class's OnDestroy, which stops the timers and disconnects
    // the device.
    if (HasWindow())
        DestroyWindow();
    if (waitCursor != 0)
        mfc::DestroyCursor(waitCursor);
}

void CFirmwareUpdateDlg::Serialize(mfc::CArchive& ar)
{
    // Loading and storing share these calls, so their order is the layout of the saved settings.
    // Swapping them would misread settings stored earlier.
    fileCombo.Serialize(ar);
    layout.Serialize(ar);
    statePanel->SerializePanel(ar);
}

int CFirmwareUpdateDlg::OnCreate()
{
    // The messages take what the window grows by; the bar and buttons stay below them.
    layout.SetPanes({
        {PaneRule::StretchX, {IDC_FILE, IDC_PROGRESS}},
        {PaneRule::MoveX, {IDC_BROWSE}},
        {PaneRule::StretchXY, {IDC_STATE_MESSAGES}},
        {PaneRule::MoveY, {IDC_PROGRESS, IDC_START, IDC_ABORT, IDC_FONT, IDC_COLOR}},
        {PaneRule::MoveXY, {mfc::IDOK}},
    });
    // The matching EndLayout comes in OnInitDialog, after the controls have been bound and the
    // panel refreshed.
    layout.BeginLayout();
    return 0;
}

// UpdateData(true) replaces fileName with the combo's text and UpdateData(false) shows fileName in
// the combo. Code that sets fileName must therefore show it before anything reads the controls
// again.
void CFirmwareUpdateDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_STATE_MESSAGES, stateMessages);
    mfc::DDX_Control(dx, IDC_PROGRESS, progressBar);
    mfc::DDX_Control(dx, IDC_FILE, fileCombo);
    mfc::DDX_CBString(dx, IDC_FILE, fileName);
}

bool CFirmwareUpdateDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // The device's callbacks post to this handle. While it is 0 they drop their events, so it is
    // set before the callback is registered below.
    handle.store(GetSafeHwnd());
    progressBar.SetRange32(0, 100);
    ConnectDevice(device);
    CheckSingleSensor(true);
    if (device != nullptr)
        device->SetTransferCallback(this);
    statePanel->RefreshPanel(IDC_FONT, IDC_COLOR);
    layout.EndLayout();

    // With a folder of "C:\fw" the field starts as "C:\fw\*.qpx", a pattern to browse with rather
    // than a file. Without a registered folder it is "\*.qpx".
    if (fileName.empty())
        fileName = FirmwareFolder() + "\\*.qpx";
    fileCombo.SetFile(&fileName, this);
    firmwareFile.SetContext(this, &fileCombo.ParamFile(), device);
    state = kIdle;
    SetBusy(false);

    // A file from the command line replaces the stored name. It must be shown before Start,
    // because Start reads the field back and would otherwise pick up the old text. In query mode
    // the name is filled in but nothing is started.
    if (options != nullptr && options->HasUpdateFile()) {
        fileName = options->updateFile;
        UpdateData(false);
        if (!options->IsQuery())
            Start();
    } else {
        ShowReadyText();
    }
    if (device == nullptr || !device->HasDeviceStrings())
        Log("No device attached !\r\n");
    UpdateData(false);
    return true;
}

void CFirmwareUpdateDlg::OnDestroy()
{
    KillTimer(kTickTimer);
    KillTimer(kWaitTimer);
    // Cleared before the device is disconnected, so callbacks that come during the shutdown find
    // no window to post to.
    handle.store(0);
    DisconnectDevice(true);
}

void CFirmwareUpdateDlg::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

mfc::HBRUSH CFirmwareUpdateDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    return statePanel->CtlColor(dc, control, CDialog::OnCtlColor(dc, control, kind));
}

void CFirmwareUpdateDlg::Log(const std::string& text)
{
    output.Append(text);
    output.Flush(true);
}

void CFirmwareUpdateDlg::ShowReadyText()
{
    output.Clear();
    Log("Click 'Start' to write '" + NameOnly(fileName) + "'\r\n");
}

void CFirmwareUpdateDlg::ErrorBox(const std::string& text)
{
    mfc::MessageBox(text, "Error", mfc::MB_OK | mfc::MB_ICONERROR);
}

void CFirmwareUpdateDlg::Browse()
{
    // Takes over what was typed first, so browsing begins from the current text. The result is
    // shown again below even if the user cancels.
    UpdateData(true);
    if (fileCombo.BrowseFile(kFilter, "", false))
        ShowReadyText();
    UpdateData(false);
}

// Passes with no sensor as well as with one; callers that need a sensor test for that themselves.
// With two or more it returns false and lists each selectable one as "product;serial". It also
// refreshes sensorCount.
bool CFirmwareUpdateDlg::CheckSingleSensor(bool showMessage)
{
    sensorCount = device != nullptr ? device->GetDeviceCount() : 0;
    if (sensorCount < 2)
        return true;
    std::string lines;
    for (std::int32_t n = 0; n < sensorCount; ++n)
        if (const fenwold::SensorListEntry* entry = device->SelectDevice(n))
            lines += std::string(entry->product) + ";" + entry->serialNumber + "\n";
    if (showMessage)
        mfc::MessageBox("Following sensors found: \n" + lines + "Burnlift cannot handle more than one attached sensor.\n" +
                            "Please detach all sensors except the one to be updated !",
                        "Too many sensors attached", mfc::MB_OK);
    return false;
}

void CFirmwareUpdateDlg::SetBusy(bool on)
{
    // The flag is kept even without a window; only the controls need one.
    busy = on;
    if (!HasWindow())
        return;
    GetDlgItem(IDC_START)->EnableWindow(!on);
    GetDlgItem(IDC_ABORT)->EnableWindow(on);
    GetDlgItem(mfc::IDOK)->EnableWindow(!on);
    // Writing reads the file name again: it must stay the one checked.
    GetDlgItem(IDC_FILE)->EnableWindow(!on);
    GetDlgItem(IDC_BROWSE)->EnableWindow(!on);
    if (console != nullptr && console->HasWindow())
        console->EnableWindow(!on);
    // Without WS_SYSMENU the title bar has no close box, so together with the disabled Exit button
    // the dialog can't be closed that way in the middle of a run.
    if (on)
        ModifyStyle(mfc::WS_SYSMENU, 0);
    else
        ModifyStyle(0, mfc::WS_SYSMENU);
}

// The cursor is loaded once and kept until the destructor. Tick calls this again and again because
// Windows puts the normal cursor back when the mouse moves.
void CFirmwareUpdateDlg::ShowWaitCursor()
{
    if (waitCursor == 0)
        waitCursor = mfc::LoadCursor(mfc::IDC_APP_BUSY);
    mfc::SetCursor(waitCursor);
}

// Takes a run up to the boot-loader request and returns; the rest happens in message handlers. The
// checks come before SetBusy, so a refused start leaves the dialog idle and usable.
void CFirmwareUpdateDlg::Start()
{
    UpdateData(true);
    if (!CheckSingleSensor(true))
        return;
    progress = 0;
    abort = 0;
    // Cleared before the checks below, so Close reports a refused start as unsuccessful and not
    // with the result of an earlier run.
    lastRunSucceeded = false;
    fileCombo.ParamFile().SetPath(fileName);
    // A device that lists no sensor keeps an unplugged one's texts.
    if (device == nullptr || !device->HasDeviceStrings() || device->GetDeviceCount() == 0) {
        Log("No device attached !\r\n");
        return;
    }
    if (!firmwareFile.CheckHeader())
        return;

    ShowWaitCursor();
    SetBusy(true);
    output.Clear();
    Log("Activating bootloader ...\r\n");
    // The sensor may stop answering while it changes over to its boot loader, which is expected
    // here. WriteFile and Finish set the ignored status back to 0.
    device->SetIgnoredStatus(usbio::kStatusDeviceNotResponding);
    // The threads go, the device stays open for the boot-loader request.
    device->ShutdownThreads();
    const bool inBootLoader = device->QueryRunMode() == 2;
    if (!inBootLoader)
        device->ActivateBootloader();
    device->SetIgnoredStatus(usbio::kStatusCancelled);
    device->AppendLogText("\r\nBoot loader activated\r\n");

    SetTimer(kTickTimer, kTickMs);
    state = kBootLoaderRequested;
    // A writer-end message already queued from an earlier run carries the old number, and
    // OnWriteEnded drops it. If run 3 was aborted and this is run 4, a queued 3 cannot start the
    // status wait.
    runId.fetch_add(1);
    heldBackChanges = false;
    wait = Wait::None;
    stopwatch.Start();
    // No arrival comes for a sensor that is in its boot loader already.
    if (inBootLoader)
        WriteFile();
}

// Handles a device change according to the run's state. When idle it is simply forwarded; while
// the boot loader is awaited an arrival can start the writing; from kDownloading on it is only
// logged, apart from the removal of the open device, which ends the run.
mfc::LRESULT CFirmwareUpdateDlg::OnDeviceChange(mfc::WPARAM wParam, mfc::LPARAM lParam)
{
    // A change on the bus counts as a sign of life and restarts the run's time-out.
    stopwatch.Start();
    if (device == nullptr)
        return 0;
    const auto event = static_cast<std::uint32_t>(wParam);
    const auto* data = reinterpret_cast<const std::uint8_t*>(lParam);
    bool result = false;
    if (state == kIdle) {
        result = device->ForwardDeviceChange(event, data, -1);
    } else if (state == kBootLoaderRequested) {
        // Never the selection dialog in the middle of a run.
        result = device->OnDeviceChange({event, data, -1, false});
    } else {
        const bool removed = device->IsRemovalOfOpenDevice(event, data);
        // A rescan now would unconfigure the sensor in the middle of the download: log only.
        device->OnDeviceChange({event, nullptr, -1, false});
        // Must be set before the failure call below: Finish makes up for the skipped rescan only
        // if this flag is true.
        heldBackChanges = true;
        // Nothing answers a sensor that is gone: no wait of the run can end well.
        if (removed)
            FailureWithMessage(fenwold::CUsbSensorDevice::DeviceRemovedText());
        return 1;
    }
    if (event != fenwold::DBT_DEVICEARRIVAL)
        return result ? 1 : 0;
    if (state == kIdle) {
        if (device->GetDeviceCount() >= 1) {
            device->SelectDevice(0);
            const std::string product = device->GetProduct();
            // Only the product text up to its first space is shown: "Sensor X1" becomes "Sensor".
            // Without a space, find returns npos and substr keeps the whole text.
            Log(mfc::FormatString("Device <%s> serial <%s> is active\r\n", product.substr(0, product.find(' ')).c_str(),
                                  device->GetSerialNumber().c_str()));
        }
    } else if (state == kBootLoaderRequested) {
        const std::int32_t count = device->GetDeviceCount();
        // With a count of 0 the arrival was something else, and the run goes on waiting until the
        // time-out.
        if (count == 1) {
            WriteFile();
        } else if (count > 1) {
            // The run ends before the message box opens, because a modal box keeps dispatching
            // timers and device messages that would otherwise drive the run on.
            Finish(true);
            CheckSingleSensor(true);
        }
    }
    return result ? 1 : 0;
}

void CFirmwareUpdateDlg::WriteFile()
{
    UpdateData(true);
    device->SetIgnoredStatus(0);
    Log("Writing file ...\r\n");
    CParamFile& file = fileCombo.ParamFile();
    if (!file.Open(true, true))
        return;
    const auto headerLength = static_cast<std::uint32_t>(firmwareFile.HeaderLength());
    // The header stays on the host. Size, checksum and the writer's start offset must all leave
    // out the same headerLength, or the sensor's check won't match: a file of 66048 bytes with a
    // 512-byte header is announced as 65536, 0x00010000.
    const auto size = static_cast<std::uint32_t>(file.GetLength() - headerLength);
    CCrc32 crc;
    const std::uint32_t checksum = crc.OverFile(file, headerLength);
    file.Close();

    device->AppendLogText("\r\nStart file transfer\r\n");
    device->AppendLog("Filesize: 0x%08X / %lu\r\n", size, static_cast<unsigned long>(size));
    device->AppendLog("Checksum: 0x%08X / %lu\r\n", checksum, static_cast<unsigned long>(checksum));
    bool error = !Announce(size, checksum);
    if (error)
        device->AppendLogText("Error in burnlift preparation\r\n");

    if (!device->SetConfiguration(-1))
        device->AppendLogText("Setting configuration failed\r\n");
    // The pipes are bound after the configuration is set and before the writer thread, which sends
    // through them, is started.
    device->BindPipes(fenwold::PipeRole::FileWrite);
    state = kDownloading;
    // The file the writer reads is the file that was checked (found ignoring case as well).
    if (!device->StartFileWriteThread(mfc::NativePath(file.ResolvedPath()), headerLength)) {
        device->AppendLogText("Error in burnlift\r\n");
        error = true;
    }
    if (error) {
        ErrorBox("Burnlift error !\r\nSee details in debug window");
        Log("Burnlift error\r\n");
        return;
    }
    SetTimer(kTickTimer, kTickMs);
    UpdateData(false);
}

// Tells the boot loader what is coming. A request value holds 16 bits, so each 32-bit number goes
// out as two requests: a size of 0x00012345 is sent as 0x2345 under kSizeLow and 0x0001 under
// kSizeHigh. The first request that fails stops the sequence, and the start request goes last, so
// a download is not started with incomplete parameters.
bool CFirmwareUpdateDlg::Announce(std::uint32_t size, std::uint32_t checksum)
{
    const std::uint32_t a = firmwareFile.ParameterA();
    const std::uint32_t b = firmwareFile.ParameterB();
    const struct {
        std::uint16_t index;
        std::uint16_t value;
    } parameters[] = {
        {br::kSizeLow, Low(size)},      {br::kSizeHigh, High(size)},
        {br::kCrcLow, Low(checksum)},   {br::kCrcHigh, High(checksum)},
        {br::kParameterALow, Low(a)},   {br::kParameterAHigh, High(a)},
        {br::kParameterBLow, Low(b)},   {br::kParameterBHigh, High(b)},
        {br::kMode, static_cast<std::uint16_t>(firmwareFile.ModeWord() & 0xFF)},
    };
    for (const auto& p : parameters)
        if (!device->VendorOutRequest(br::kParameter, p.index, p.value))
            return false;
    return device->VendorOutRequest(br::kDownload, br::kDownloadStart, 0);
}

// The end of the writer thread only means the host has stopped sending. Whether the sensor has the
// data is asked from here on, first for the download and then for the checksum.
void CFirmwareUpdateDlg::OnWriteEnded(std::uint32_t run)
{
    if (run != runId.load() || state != kDownloading || abort != 0)
        return;
    wait = Wait::Download;
    waitWatch.Start();
    PollTransferStatus();
}

// Makes one status request per call and sets the wait timer again only if another is needed. An
// answer of 0 means busy, 1 means done and anything else is an error. Killing the timer first
// keeps calls from overlapping a message box opened below.
void CFirmwareUpdateDlg::PollTransferStatus()
{
    KillTimer(kWaitTimer);
    if (wait == Wait::None || state != kDownloading || abort != 0) {
        wait = Wait::None;
        return;
    }
    const bool download = wait == Wait::Download;
    std::uint8_t answer = 0;
    // A failed request is repeated like a busy answer but doesn't restart the stopwatch, so a
    // silent sensor still runs into a time-out.
    if (AskSensor(br::kDownloadStatus, download ? br::kStatusDownload : br::kStatusChecksum, answer)) {
        if (answer == 1) {
            if (download) {
                Log("Writing finished\r\n");
                wait = Wait::Checksum;
                // The checksum wait gets its own full time limit, independent of how long the
                // download wait took.
                waitWatch.Start();
                SetTimer(kWaitTimer, kWaitPollMs);
                return;
            }
            wait = Wait::None;
            Log("Checksum OK\r\n");
            device->VendorOutRequest(br::kDownload, br::kDownloadAccepted, 0);
            // Without an erase the programming phase is skipped too: the run goes straight to
            // manifesting, and Tick polls only that phase.
            if (firmwareFile.NoErase()) {
                state = kManifesting;
            } else {
                state = kErasing;
                Log("Erasing ...\r\n");
            }
            return;
        }
        if (answer != 0) {
            wait = Wait::None;
            if (download) {
                Finish(true);
                ErrorBox("Error in download status request occurred");
            } else {
                // The run stays in kDownloading and ends by the tick's time-out.
                Log("Checksum erroneous\r\n");
            }
            return;
        }
        // Busy: the sensor is alive, so the tick's time-out waits.
        stopwatch.Start();
    }
    // The wait ends 10 s after it began, however many busy answers came.
    if (waitWatch.Elapsed() > kTimeoutMs) {
        wait = Wait::None;
        FailureWithMessage(download ? "Timeout in download status request occurred !" : "Timeout in checksum request occurred !");
        return;
    }
    SetTimer(kWaitTimer, kWaitPollMs);
}

void CFirmwareUpdateDlg::FailureWithMessage(const std::string& text)
{
    // Finish comes before the box: while it is open, timers and messages still arrive and must
    // find the run ended.
    Finish(true);
    Log(text + "\r\n");
    ErrorBox(text);
}

// Returns whether the request went through, which is separate from what the sensor said: an answer
// of 0 is still a success. On failure the caller's variable keeps its value. Only the first of the
// eight bytes is used.
bool CFirmwareUpdateDlg::AskSensor(std::uint8_t request, std::uint16_t index, std::uint8_t& answer)
{
    std::uint8_t buffer[8] = {};
    if (!device->VendorInRequest(buffer, sizeof buffer, request, index))
        return false;
    answer = buffer[0];
    return true;
}

void CFirmwareUpdateDlg::OnTimer(mfc::UINT id)
{
    if (id == kTickTimer)
        Tick();
    else if (id == kWaitTimer)
        PollTransferStatus();
    else
        CDialog::OnTimer(id);
}

// Updates the progress bar and watches the time-out. During the download it shows the writer's
// progress; from kErasing on it drives the phases through Poll. The wait for the boot loader has
// no progress, so only the time-out applies there.
void CFirmwareUpdateDlg::Tick()
{
    if (abort != 0)
        return;
    ShowWaitCursor();
    if (state == kDownloading) {
        // The download fills the first 30 of the bar's 100 steps, so a file progress of 50 shows
        // as 15.
        progress = static_cast<std::int32_t>(device->GetFileProgress() * 30 / 100);
    } else if (state >= kErasing && state <= kManifesting) {
        std::int32_t v = Poll();
        // Without an answer the bar stays where it is. Poll has not restarted the stopwatch then,
        // so repeated silence ends in the time-out below.
        if (v == kNoAnswer)
            v = shownProgress;
        // Poll returns 200 once manifesting is done, a value beyond the end of the bar.
        if (v > 100) {
            v = 100;
            lastRunSucceeded = true;
            Finish(false);
            Log("Burnlift successfully finished !\r\n");
            // The sensor may drop off the bus while it carries out the reset, so a missing reply
            // to this request is not reported as an error.
            device->SetIgnoredStatus(usbio::kStatusDeviceNotResponding);
            device->VendorOutRequest(br::kReset, 0, 0);
            device->SetIgnoredStatus(0);
            Log("Resetting device...\r\n");
        } else if (v == kFailed) {
            Finish(true);
            Log("Error in Burnlift occurred !\r\n");
        } else {
            progress = v;
        }
    }
    // This measures silence, not the length of the run: progress on the bar, busy or phase answers
    // and device changes all restart the stopwatch.
    if (state != kIdle && stopwatch.Elapsed() >= kTimeoutMs) {
        stopwatch.Stop();
        Finish(true);
        Log("Burnlift timeout occurred !\r\n");
        ErrorBox("Burnlift timeout occurred !");
    }
    if (progress != shownProgress) {
        shownProgress = progress;
        progressBar.SetPos(progress);
        stopwatch.Start();
    }
}

// Asks for the percentage and then for the state of the current phase, and advances state when
// that phase is done. Returns the value to show, kNoAnswer if the phase request failed, kFailed if
// the sensor reports an error, or 200 after the last phase.
std::int32_t CFirmwareUpdateDlg::Poll()
{
    std::uint8_t answer = 0;
    // If the percentage can't be read, the value already on the bar stands in for it, and the
    // phase request is still made.
    std::int32_t v = shownProgress;
    if (AskSensor(br::kPhaseStatus, br::kStatusProgress, answer))
        v = answer;
    struct Phase {
        std::uint16_t index;
        const char* failure;
    };
    const Phase phase = state == kErasing       ? Phase{br::kStatusErase, "Erase error occurred !\r\n"}
                        : state == kProgramming ? Phase{br::kStatusProgram, "Program error occurred !\r\n"}
                                                : Phase{br::kStatusManifest, "Manifestation error occurred !\r\n"};
    if (!AskSensor(br::kPhaseStatus, phase.index, answer))
        return kNoAnswer;
    // Only an answer of the phase's own request shows the sensor is still there.
    stopwatch.Start();
    if (answer == 255) {
        Log(phase.failure);
        return kFailed;
    }
    if (answer != 1)
        return v;
    // One call moves on by at most one phase; the next tick asks for the new one.
    if (state == kErasing) {
        Log("Erasing finished\r\n");
        Log("Programming ...\r\n");
        state = kProgramming;
    } else if (state == kProgramming) {
        state = kManifesting;
        Log("Programming finished\r\n");
    } else {
        v = 200;
    }
    return v;
}

// The common end of a run, also called when nothing is running. It restores the device, cursor,
// controls and timers. The error flag only decides whether an automatic run tells the console to
// close.
void CFirmwareUpdateDlg::Finish(bool error)
{
    if (device != nullptr)
        device->SetIgnoredStatus(0);
    // Read before state is cleared, since the rescan below is meant only for a run that really was
    // active.
    const bool wasRunning = state != kIdle;
    state = kIdle;
    wait = Wait::None;
    mfc::SetCursor(mfc::LoadStandardCursor(mfc::IDC_ARROW));
    SetBusy(false);
    KillTimer(kTickTimer);
    KillTimer(kWaitTimer);
    if (progressBar.HasWindow())
        progressBar.SetPos(0);
    // Device changes put off during the download are caught up here. State is kIdle by now, so the
    // rescan can no longer disturb a transfer.
    if (wasRunning && heldBackChanges && device != nullptr) {
        heldBackChanges = false;
        device->Rescan(false);
    }
    if (options != nullptr && options->IsAutoClose() && !error && !options->IsQuery() && console != nullptr)
        console->PostMessage(fenwold::WM_CHILD_CLOSED, 1, 0);
}

void CFirmwareUpdateDlg::Abort()
{
    // The device's threads go on; a running transfer's end is then ignored.
    abort = 1;
    Finish(true);
}

void CFirmwareUpdateDlg::Close()
{
    const bool succeeded = lastRunSucceeded;
    // Passing an error keeps Finish from posting its own close message, so the console gets just
    // the one below.
    Finish(true);
    DestroyWindow();
    if (options != nullptr && console != nullptr) {
        const bool autoClose = options->IsAutoClose();
        // A script must not read success from a failed or unfinished flash.
        console->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose ? 1 : 0, autoClose && !succeeded ? 1 : 0);
    }
}

void CFirmwareUpdateDlg::OnReadThreadTerminated()
{
    if (device != nullptr)
        device->AppendLogText("Reading terminated\r\n");
}

void CFirmwareUpdateDlg::OnWriteThreadTerminated()
{
    // This callback belongs to the device's writer thread, so it reads only the atomic handle and
    // run number and leaves the rest to the posted message.
    const mfc::HWND window = handle.load();
    if (window != 0)
        mfc::PostMessage(window, kMsgWriteEnded, runId.load(), 0);
}

void CFirmwareUpdateDlg::OnTransferError(const std::string& text)
{
    // An automatic run leaves transfer errors to the status answers and the time-out. The message
    // handler ends the run with Finish(false), which would tell the console to close as after a
    // success.
    if (options != nullptr && options->IsAutoClose())
        return;
    const mfc::HWND window = handle.load();
    if (window == 0)
        return;
    {
        // Only one text is kept: a second error before the window has handled the first replaces
        // it.
        std::lock_guard lock(errorLock);
        errorText = text;
    }
    mfc::PostMessage(window, kMsgTransferError, 0, 0);
}

void CFirmwareUpdateDlg::OnLogText(const std::string&)
{
    if (device == nullptr)
        return;
    // In callback mode the device hands its log only to us: pass it on to its log window.
    const fenwold::WindowHandle logWindow = device->GetLogWindow();
    // With no log window to fetch the text, it is cleared instead.
    if (logWindow != 0 && ui::Window::IsWindow(logWindow))
        ui::PostMessage(logWindow, fenwold::WM_DEVICE_LOG, 0, 0);
    else
        device->ClearLogText();
}

}  // namespace updater
