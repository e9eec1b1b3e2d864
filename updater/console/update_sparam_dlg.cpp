/*
 * Reads a sensor's calibration block, keeps it as a backup file, merges new S-parameter data into
 * it and sends the result back; a small second dialog picks an existing backup to send instead.
 * OnDownload requests the block, OnRecords collects it and writes the backup, OnResponse posts the
 * message that runs OnUpload, and timer ticks reach OnPacing, which sends the chunks. The handlers
 * share one phase: an update goes from Idle through Reading and Uploading back to Idle, a restore
 * skips Reading. Fail is the common way back to Idle when a step goes wrong.
 */
#include "console/update_sparam_dlg.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "console/archive_values.h"
#include "formats/command_line.h"
#include "mfc/dialogs.h"
#include "mfc/file.h"
#include "mfc/format.h"
#include "platform/clock.h"
#include "sparamcalc/sparamcalc.h"
#include "usb/sensor_device.h"

namespace updater {

namespace {

// How often the elapsed time is looked at, not the timeout itself, which is kTimeoutMs.
constexpr std::uint32_t kTimeoutCheckMs = 1000;
// Highest value, in watts, that either nominal power limit may take in the dialog.
constexpr float kMaxLimit = 10000.0f;

// Text to watts as the command line gives it: a leading number, 0 W without one. Read the
// same way under any locale.
float ParseWatts(const std::string& text)
{
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // " +12.5 W" gives 12.5, since parsing stops at the first character that does not fit; "abc"
    // and a number too large for a float give 0.
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start;
    float value = 0.0f;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

// The pointer refers into text and lasts no longer than that string. In OnUpload it is used within
// a single call expression, so even a temporary argument lives until the library returns.
const char* NullWhenEmpty(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

bool FileExists(const std::string& path)
{
    mfc::CFile file;
    return file.Open(path, mfc::CFile::modeRead | mfc::CFile::typeBinary);
}

// The library's text for a status, asked for its size first.
std::string MergeErrorText(sparamcalc::Library& library, std::uint64_t status)
{
    // The library takes the status as two halves: 0x0000000200000003 is passed as low 3 and high
    // 2.
    const auto low = static_cast<std::uint32_t>(status & 0xFFFFFFFFu);
    const auto high = static_cast<std::uint32_t>(status >> 32);
    const std::uint32_t size = library.GetLastErrorText(low, high, nullptr, 0);
    if (size == 0)
        return {};
    std::vector<char> text(size, '\0');
    library.GetLastErrorText(low, high, text.data(), size);
    // The string is built from a plain char pointer, so a zero in the last byte guarantees that
    // the copy ends inside the buffer.
    text.back() = '\0';
    return text.data();
}

}  // namespace

// Makes a serial number usable inside a file name. Each replaced character becomes one underscore,
// so the length stays the same: "12/34" becomes "12_34". BackupFileName and OnRestore must both go
// through here, or the name check in OnRestore would reject backups written by this program.
std::string SafeSerial(const std::string& serial)
{
    std::string safe = serial;
    for (char& c : safe) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would compare as less
        // than 0x20 and be replaced too.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return safe;
}

// Builds the safe serial number, an underscore and twelve digits of local state from the clock,
// two each for year, month, day, hour, minute and second. OnRestore relies on the part up to the
// first added underscore to match a backup to its sensor.
std::string BackupFileName(const std::string& serial)
{
    const platform::DateTime now = platform::Now();
    const std::string stem = mfc::FormatString("%s_%02d%02d%02d%02d%02d%02d", SafeSerial(serial).c_str(), now.year % 100,
                                               now.month, now.day, now.hour, now.minute, now.second);
    std::string name = stem + ".bak";
    // Two reads in one second must not overwrite the only copy of the original block.
    for (int n = 2; FileExists(name); ++n)
        name = stem + "_" + std::to_string(n) + ".bak";
    return name;
}

// ---------------------------------------------------------------- restore dialog

CRestoreSParamDlg::CRestoreSParamDlg(mfc::CWnd* parent) : mfc::CDialog(IDD, parent)
{
    Template() = {.caption = "Restore S-Parameters", .clientWidth = 380, .clientHeight = 110, .items = {
        {mfc::DialogItem::Static, -1, "Backup file:", {12, 12, 200, 28}},
        {mfc::DialogItem::Combo, IDC_FILE, "", {12, 32, 290, 56}, mfc::WS_VISIBLE | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE, "&Browse...", {298, 32, 368, 56}},
        {mfc::DialogItem::Button, mfc::IDOK, "OK", {206, 72, 286, 98}},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {294, 72, 368, 98}},
    }};
    OnCommandId(IDC_BROWSE, [this] {
        // Brings text typed into the box over to backupFile before the file dialog is opened.
        UpdateData(true);
        combo.BrowseFile("Backup Files (*.bak)|*.bak|All Files (*.*)|*.*", "", false);
    });
    OnNotify(IDC_FILE, mfc::CBN_SELCHANGE, [this] { combo.OnSelectionChange(); });
}

void CRestoreSParamDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_FILE, combo);
    mfc::DDX_CBString(dx, IDC_FILE, backupFile);
}

bool CRestoreSParamDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // The combo box works directly on backupFile through this pointer, so the string must live as
    // long as the box uses it.
    combo.SetFile(&backupFile, this);
    return true;
}

// ---------------------------------------------------------------- update dialog

CUpdateSParamDlg::CUpdateSParamDlg() : CCalBlockDialog(IDD, "cancelled")
{
    const std::uint32_t visible = mfc::WS_VISIBLE;
    Template() = {.caption = "Update S-Parameters", .clientWidth = 460, .clientHeight = 318, .items = {
        {mfc::DialogItem::Static, -1, "S-Parameter File:", {12, 10, 300, 26}},
        {mfc::DialogItem::Combo, IDC_SPARAM_FILE, "", {12, 28, 360, 52}, visible | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE_SPARAM, "&Browse...", {368, 28, 448, 52}},
        {mfc::DialogItem::Static, -1, "Uncertainty File:", {12, 60, 300, 76}},
        {mfc::DialogItem::Combo, IDC_UNCERTAINTY_FILE, "", {12, 78, 360, 102}, visible | mfc::CBS_DROPDOWN},
        {mfc::DialogItem::Button, IDC_BROWSE_UNCERTAINTY, "B&rowse...", {368, 78, 448, 102}},
        {mfc::DialogItem::Static, -1, "S-Parameter Device Mnemonic:", {12, 112, 300, 128}},
        {mfc::DialogItem::Edit, IDC_MNEMONIC, "", {12, 130, 448, 152}, visible | mfc::ES_AUTOHSCROLL},
        {mfc::DialogItem::GroupBox, -1, "Nominal Power Limits", {12, 162, 300, 220}},
        {mfc::DialogItem::Static, -1, "Lower [W]", {22, 184, 90, 200}},
        {mfc::DialogItem::Edit, IDC_LOWER, "", {90, 180, 156, 204}, visible | mfc::ES_AUTOHSCROLL},
        {mfc::DialogItem::Static, -1, "Upper [W]", {164, 184, 230, 200}},
        {mfc::DialogItem::Edit, IDC_UPPER, "", {230, 180, 294, 204}, visible | mfc::ES_AUTOHSCROLL},
        {mfc::DialogItem::CheckBox, IDC_CORRECTION_DEFAULT, "S-Parameter Correction Active by &Default",
         {12, 228, 300, 248}, visible | mfc::BS_AUTOCHECKBOX},
        {mfc::DialogItem::CheckBox, IDC_KEEP_CURRENT, "&Keep Current S-Parameter Data", {12, 250, 300, 270},
         visible | mfc::BS_AUTOCHECKBOX},
        {mfc::DialogItem::Button, IDC_START, "&Start", {316, 168, 448, 194}},
        {mfc::DialogItem::Button, IDC_RESTORE, "R&estore...", {316, 200, 448, 226}},
        {mfc::DialogItem::Progress, IDC_PROGRESS, "", {12, 280, 448, 296}},
        {mfc::DialogItem::Button, mfc::IDOK, "OK", {316, 236, 380, 262}},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {384, 236, 448, 262}},
    }};

    OnCommandId(IDC_START, [this] { OnDownload(); });
    OnCommandId(IDC_RESTORE, [this] { OnRestore(); });
    OnCommandId(IDC_BROWSE_SPARAM, [this] {
        // Takes over what was typed so far; otherwise the UpdateData(false) below would write old
        // member values over the user's unsaved edits.
        UpdateData(true);
        if (sParameterCombo.BrowseFile("S-Parameter Files (*.s2p)|*.s2p|All Files (*.*)|*.*", "", false)) {
            // A newly picked file replaces the mnemonic with its own name, even one typed by hand.
            mnemonic = MnemonicOf(sParameterFile);
            UpdateData(false);
        }
        EnableControls();
    });
    OnCommandId(IDC_BROWSE_UNCERTAINTY, [this] {
        UpdateData(true);
        uncertaintyCombo.BrowseFile("Uncertainty Files (*.txt)|*.txt|All Files (*.*)|*.*", "", false);
    });
    OnNotify(IDC_SPARAM_FILE, mfc::CBN_SELCHANGE, [this] {
        sParameterCombo.OnSelectionChange();
        EnableControls();
    });
    OnNotify(IDC_SPARAM_FILE, mfc::CBN_EDITCHANGE, [this] { EnableControls(); });
    OnNotify(IDC_UNCERTAINTY_FILE, mfc::CBN_SELCHANGE, [this] { uncertaintyCombo.OnSelectionChange(); });
    OnCommandId(IDC_KEEP_CURRENT, [this] { EnableControls(); });
    // The message parameter chooses the source in OnUpload: 0 merges the block just read, any
    // other value sends a chosen backup as it is.
    OnMessage(fenwold::WM_START_UPLOAD, [this](mfc::WPARAM w, mfc::LPARAM) {
        OnUpload(w);
        return 0;
    });
    backupFile.SetOwner(this);
    scratchFile.SetOwner(this);
}

CUpdateSParamDlg::~CUpdateSParamDlg()
{
    // The window has to go while this object is still a complete CUpdateSParamDlg. Once a base
    // class destructor runs, virtual calls no longer reach the overrides of this class.
    if (HasWindow())
        DestroyWindow();
}

void CUpdateSParamDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    CCalBlockDialog::DoDataExchange(dx);
    mfc::DDX_Control(dx, IDC_SPARAM_FILE, sParameterCombo);
    mfc::DDX_Control(dx, IDC_UNCERTAINTY_FILE, uncertaintyCombo);
    mfc::DDX_Control(dx, IDC_KEEP_CURRENT, keepButton);
    mfc::DDX_CBString(dx, IDC_SPARAM_FILE, sParameterFile);
    mfc::DDX_CBString(dx, IDC_UNCERTAINTY_FILE, uncertaintyFile);
    mfc::DDX_Text(dx, IDC_MNEMONIC, mnemonic);
    mfc::DDX_Check(dx, IDC_CORRECTION_DEFAULT, correctionDefault);
    mfc::DDX_Text(dx, IDC_UPPER, upperLimit);
    // Each range check directly follows the exchange of its own field, because MFC validation
    // reports a failure against the control exchanged last.
    mfc::DDV_MinMaxFloat(dx, upperLimit, 0.0f, kMaxLimit);
    mfc::DDX_Text(dx, IDC_LOWER, lowerLimit);
    mfc::DDV_MinMaxFloat(dx, lowerLimit, 0.0f, kMaxLimit);
    mfc::DDX_Check(dx, IDC_KEEP_CURRENT, keepCurrent);
}

bool CUpdateSParamDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // The text fields widen with the window; the buttons keep to its right edge.
    layout.SetPanes({
        {PaneRule::StretchX, {IDC_SPARAM_FILE, IDC_UNCERTAINTY_FILE, IDC_MNEMONIC, IDC_PROGRESS}},
        {PaneRule::MoveX, {IDC_BROWSE_SPARAM, IDC_BROWSE_UNCERTAINTY, IDC_START, IDC_RESTORE, mfc::IDOK, mfc::IDCANCEL}},
    });
    layout.BeginLayout();
    sParameterCombo.SetFile(&sParameterFile, this);
    uncertaintyCombo.SetFile(&uncertaintyFile, this);
    StartTransfers(kTimeoutCheckMs);
    phase = Phase::Idle;
    succeeded = false;
    backupWritten = false;
    // Until a read sets a full backup name, the restore dialog is offered just the safe serial
    // number.
    backupFile.SetPath(SafeSerial(Serial()));
    if (options != nullptr && options->HasSParameterFile()) {
        ApplyOptions();
    } else {
        mnemonic = MnemonicOf(sParameterFile);
        UpdateData(false);
    }
    // Runs after the fields are filled, since it looks at the text shown in the S-parameter box to
    // decide about the Start button.
    EnableControls();
    layout.EndLayout();
    // With an S-parameter file on the command line the update starts unattended, unless a query
    // was asked for; then the fields are only filled in. It comes last because OnDownload reads
    // the controls back and needs the phase to be Idle.
    if (options != nullptr && options->HasSParameterFile() && !options->IsQuery())
        OnDownload();
    return true;
}

// Copies the command line into the members and then the controls. Options that were not given
// replace stored values too: without an uncertainty file the field is emptied, and without a
// mnemonic the name of the S-parameter file is used.
void CUpdateSParamDlg::ApplyOptions()
{
    sParameterFile = options->sParameterFile;
    uncertaintyFile = options->sUncertaintiesGiven != 0 ? options->uncertaintyFile : std::string();
    correctionDefault = options->sOn != 0 ? 1 : 0;
    upperLimit = ParseWatts(options->maxPower);
    lowerLimit = ParseWatts(options->minPower);
    mnemonic = options->mnemonicGiven != 0 ? options->mnemonic : MnemonicOf(sParameterFile);
    UpdateData(false);
}

std::string CUpdateSParamDlg::Serial() const { return device != nullptr ? device->GetSerialNumber() : std::string(); }

std::string CUpdateSParamDlg::MnemonicOf(const std::string& path) const
{
    return mfc::SplitPath(path).name;
}

// Sets the controls from three things: the phase, the keep box and the presence of both a serial
// number and a file name. Call it after each change to one of them.
void CUpdateSParamDlg::EnableControls()
{
    if (!HasWindow())
        return;
    // Asks the button itself, because keepCurrent only follows at the next UpdateData(true) and
    // would be out of date right after a click.
    const bool keep = keepButton.HasWindow() && keepButton.GetCheck() != 0;
    for (std::int32_t id : {IDC_UNCERTAINTY_FILE, IDC_BROWSE_UNCERTAINTY, IDC_SPARAM_FILE, IDC_BROWSE_SPARAM, IDC_UPPER,
                            IDC_LOWER, IDC_MNEMONIC})
        GetDlgItem(id)->EnableWindow(!keep);
    const bool idle = phase == Phase::Idle;
    // Keeping the current data needs no S-parameter file, so the file name does not matter in that
    // case.
    const bool ready = keep || (!Serial().empty() && !GetDlgItem(IDC_SPARAM_FILE)->GetWindowText().empty());
    // A second transfer would corrupt the one running.
    GetDlgItem(IDC_START)->EnableWindow(idle && ready);
    GetDlgItem(IDC_RESTORE)->EnableWindow(idle);
}

// Starts an update by reading the present block; merging and sending follow from the sensor's
// answers. It returns as soon as the command is sent.
void CUpdateSParamDlg::OnDownload()
{
    if (phase != Phase::Idle || device == nullptr)
        return;
    // A value out of range ends the attempt here, before the history, the backup name or the phase
    // has changed.
    if (!UpdateData(true))
        return;
    sParameterCombo.AddToHistory();
    uncertaintyCombo.AddToHistory();
    // Each read gets a name of its own, so an earlier backup is never the target of a later one.
    backupFile.SetPath(BackupFileName(Serial()));
    awaitingConfirmation = false;
    backupWritten = false;
    // The receiver and the phase are prepared before the command goes out, so that records
    // answering it are already expected.
    receiver.Request();
    phase = Phase::Reading;
    EnableControls();
    if (!device->SendCommand("cal:data?"))
        Fail("Operation failed!");
}

// Ends a transfer in any phase and returns the dialog to Idle. An empty text does so silently, for
// cases whose message is shown elsewhere. The state is reset before the message appears, so
// whatever is handled meanwhile finds no transfer half open.
void CUpdateSParamDlg::Fail(const std::string& text)
{
    KillTimer(kUploadTimer);
    uploader.Stop();
    receiver.Finish();
    awaitingConfirmation = false;
    phase = Phase::Idle;
    progress.SetPos(0);
    EnableControls();
    if (!text.empty())
        ShowError(text);
}

void CUpdateSParamDlg::OnRecords()
{
    if (device == nullptr)
        return;
    device->MoveRecordsToStatus();
    fenwold::SensorRecord record;
    // Handling a record can lead to the window being closed, so its existence is checked again
    // before each further record.
    while (HasWindow() && device->PopRecord(record)) {
        if (record.Kind() == 'B') {
            const CalBlockReceiver::Step step = receiver.OnBlockRecord(record);
            // A negative progress value means that this record leaves the bar where it is.
            if (step.progress >= 0)
                progress.SetPos(step.progress);
            if (!step.error.empty())
                ShowError(step.error);
            if (step.completed) {
                // The file is written before Finish, while the receiver still holds the block. The
                // flag becomes true only for a block completed in the Reading phase and written
                // successfully; OnResponse and OnUpload both refuse to go on without it.
                backupWritten = phase == Phase::Reading && WriteBlockFile(backupFile.GetPath(), receiver.Block());
                receiver.Finish();
                progress.SetPos(0);
            }
        } else if (record.Kind() == 'R') {
            OnResponse(record);
        }
    }
}

void CUpdateSParamDlg::OnResponse(const fenwold::SensorRecord& record)
{
    stopwatch.Stop();
    // In this phase the uploader judges the answer and supplies the text for success as well as
    // failure, so the general check further down is not used.
    if (phase == Phase::Uploading) {
        std::string text;
        const bool ok = uploader.OnResponse(record, text);
        awaitingConfirmation = false;
        KillTimer(kUploadTimer);
        if (!ok) {
            Fail(text);
            return;
        }
        phase = Phase::Idle;
        succeeded = true;
        progress.SetPos(0);
        EnableControls();
        mfc::MessageBox(text, "", mfc::MB_OK);
        // In an unattended run the console is told at once: 1 for automatic closing, 0 for no
        // error. Close sends the same message with 1 as the second value when no update succeeded.
        if (options != nullptr && options->IsAutoClose() && !options->IsQuery() && console != nullptr)
            console->PostMessage(fenwold::WM_CHILD_CLOSED, 1, 0);
        return;
    }
    std::string text;
    if (!fenwold::CStatusQueue::ResultText(record, text)) {
        Fail(text);
        return;
    }
    if (phase != Phase::Reading)
        return;
    // The answer to the read command should find a complete block already saved. A request still
    // open at this point means that no block arrived at all.
    if (receiver.ReadRequested()) {
        Fail("Command not accepted");
    } else if (receiver.Cancelled()) {
        Fail({});  // its message was shown when it was cancelled
    } else if (receiver.Receiving() || !backupWritten) {
        Fail("Block(s) missing");
    } else {
        // Posting instead of calling lets OnRecords finish its loop before the merge begins. The
        // phase stays Reading until then, which keeps Start and Restore disabled.
        PostMessage(fenwold::WM_START_UPLOAD, 0, 0);
    }
}

// Prepares the scratch file, by merging or by copying a backup, and hands it to the uploader. Both
// ways remove the previous scratch file first, so old content cannot be sent if the new file is
// not produced.
void CUpdateSParamDlg::OnUpload(mfc::WPARAM restore)
{
    scratchFile.SetPath(kScratchFile);
    if (restore == 0) {
        // Only a block read whole and kept as backup may be merged and sent.
        if (phase != Phase::Reading || !backupWritten) {
            Fail({});
            return;
        }
        mfc::CFile::Remove(kScratchFile);
        sparamcalc::Library& library = sparamcalc::CurrentLibrary();
        const std::uint64_t status =
            library.PerformMergeSPara(keepCurrent != 0 ? nullptr : NullWhenEmpty(sParameterFile), NullWhenEmpty(uncertaintyFile),
                         NullWhenEmpty(backupFile.GetPath()), kScratchFile, lowerLimit, upperLimit, correctionDefault,
                         NullWhenEmpty(mnemonic));
        // Only the low half decides about failure: 0x0000000500000000 counts as success. The high
        // half merely goes along to the error text.
        if ((status & 0xFFFFFFFFu) != 0) {
            Fail({});
            mfc::MessageBox(MergeErrorText(library, status), "", mfc::MB_OK);
            return;
        }
    } else {
        mfc::CFile::Remove(kScratchFile);
        if (!mfc::CFile::Copy(backupFile.GetPath(), kScratchFile, false)) {
            Fail("Cannot copy " + backupFile.GetPath() + " to " + kScratchFile);
            return;
        }
    }
    receiver.Finish();
    awaitingConfirmation = false;
    phase = Phase::Uploading;
    EnableControls();
    if (!uploader.Start(scratchFile)) {
        phase = Phase::Idle;
        progress.SetPos(0);
        EnableControls();
    }
}

// Serves the upload timer in two roles. While chunks remain, each tick sends the next; after the
// last one, the same timer measures the wait for the sensor's confirmation.
void CUpdateSParamDlg::OnPacing()
{
    // A tick in this state means the wait has run out, because OnResponse stops the timer when the
    // answer arrives in time.
    if (awaitingConfirmation) {
        Fail("Operation failed!");
        return;
    }
    if (!uploader.Active()) {
        KillTimer(kUploadTimer);
        return;
    }
    if (!uploader.SendNextChunk(0))
        return;
    // SendNextChunk also returns true when it gives up, so the uploader's state separates a
    // failure from a finished transfer.
    if (!uploader.Active()) {  // a failed chunk has been reported
        Fail({});
        return;
    }
    // Windows does not normally delete a file that is still open, hence the order.
    scratchFile.Close();
    scratchFile.Delete();
    awaitingConfirmation = true;
    // Setting a timer again under the same id replaces its interval, so chunk pacing ends here.
    SetTimer(kUploadTimer, kConfirmationWaitMs);
}

void CUpdateSParamDlg::OnTimer(mfc::UINT id)
{
    if (id == kDeviceChangeTimer) {
        // A restart stops the threads: a transfer that still runs is let finish first.
        if (phase == Phase::Idle)
            RestartDevice();
        return;
    }
    if (id == kUploadTimer) {
        OnPacing();
        return;
    }
    if (id == kTimeoutTimer && stopwatch.Elapsed() > kTimeoutMs) {
        stopwatch.Stop();
        ShowError("No response during timeout period !");
    }
}

void CUpdateSParamDlg::OnRestore()
{
    if (phase != Phase::Idle)
        return;
    CRestoreSParamDlg restore(this);
    restore.backupFile = backupFile.GetPath();
    if (restore.DoModal() != mfc::IDOK)
        return;
    backupFile.SetPath(restore.backupFile);
    // The backup must be this sensor's: its name starts with the serial number and "_".
    const std::string name = mfc::SplitPath(restore.backupFile).name;
    const std::string prefix = SafeSerial(Serial()) + "_";
    // A name shorter than the prefix fails as well, since compare then sees strings of different
    // length. For serial "12/34" the name has to begin with "12_34_".
    if (name.compare(0, prefix.size(), prefix) != 0) {
        ShowError("Serial numbers don't match\r\nRestore cancelled");
        return;
    }
    OnUpload(1);
}

void CUpdateSParamDlg::Close()
{
    const bool autoClose = options != nullptr && options->IsAutoClose();
    DestroyWindow();
    mfc::CDialog* target = console != nullptr ? console : dynamic_cast<mfc::CDialog*>(mfc::AfxGetMainWnd());
    // Closed without an update, a script learns it failed.
    if (target != nullptr)
        target->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose ? 1 : 0, autoClose && !succeeded ? 1 : 0);
}

// Timers stop first, so that no tick can send another chunk while the uploader, receiver and
// device connection are being shut down.
void CUpdateSParamDlg::OnDestroy()
{
    StopTimers();
    uploader.Stop();
    receiver.Finish();
    phase = Phase::Idle;
    DisconnectDevice(true);
}

// Reading and writing share this one sequence, so changing the order makes existing archives
// unreadable. The mnemonic is not stored; OnInitDialog derives it again from the file name.
void CUpdateSParamDlg::Serialize(mfc::CArchive& ar)
{
    SerializeValues(ar, correctionDefault, upperLimit, lowerLimit);
    sParameterCombo.Serialize(ar);
    uncertaintyCombo.Serialize(ar);
    layout.Serialize(ar);
    outputSettings.Serialize(ar);
}

}  // namespace updater
