/*
 * Runs the console, which owns the sensor device, the settings file and the child windows, and
 * opens those windows from buttons or command-line switches. Opening a child closes the other
 * modeless tools, hands the new one the shared device and options, and shrinks the console to
 * nothing at its corner. When the child reports WM_CHILD_CLOSED, the console gets its size back,
 * stores the settings and, if asked, ends the program. The settings cover the console and its
 * children in one archive, so one load or store involves them together.
 */
#include "console/fenwold_dlg.h"

#include "console/about_dlg.h"
#include "console/select_device_dlg.h"
#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "win/launch.h"

namespace updater {

// Where the Power Viewer was last placed. A bottom of 0 means it has not been opened yet, so there
// is no position to restore.
mfc::RECT PowerViewerRect;

namespace {

constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

std::int32_t Width(const mfc::RECT& r) { return r.right - r.left; }

}  // namespace

CFenwoldDlg::CFenwoldDlg(const std::string& commandLine) : mfc::CDialog(IDD)
{
    Template() = {.caption = "Fenwold", .clientWidth = 360, .clientHeight = 150, .items = {
        {mfc::DialogItem::Button, IDC_POWER_VIEWER, "&Power Viewer", {16, 16, 176, 48}},
        {mfc::DialogItem::Button, IDC_TERMINAL, "&Terminal", {184, 16, 344, 48}},
        {mfc::DialogItem::Button, IDC_FIRMWARE_UPDATE, "&Firmware Update", {16, 56, 176, 88}},
        {mfc::DialogItem::Button, IDC_UPDATE_SPARAMETERS, "&Update S-Parameters", {184, 56, 344, 88}},
        {mfc::DialogItem::Button, mfc::IDOK, "&OK", {184, 110, 260, 136}},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {268, 110, 344, 136}},
    }};
    GetMenu()->AppendItem(ID_FILE_SAVE_SETTINGS, "&Save Settings", "&File");
    GetMenu()->AppendItem(ID_HELP_CONTENTS, "&Contents", "&Help");
    GetMenu()->AppendItem(ID_APP_ABOUT, "&About", "&Help");

    OnCommandId(IDC_POWER_VIEWER, [this] { OpenChild(Child::PowerViewer); });
    OnCommandId(IDC_TERMINAL, [this] { OpenChild(Child::Terminal); });
    OnCommandId(IDC_FIRMWARE_UPDATE, [this] { OpenChild(Child::FirmwareUpdate); });
    OnCommandId(IDC_UPDATE_SPARAMETERS, [this] { OpenChild(Child::SParameterUpdate); });
    OnCommandId(ID_FILE_SAVE_SETTINGS, [this] { SaveSettings(); });
    OnCommandId(ID_HELP_CONTENTS, [this] { HelpContents(); });
    OnCommandId(ID_APP_ABOUT, [this] { ShowAbout(); });
    OnMessage(fenwold::WM_CHILD_CLOSED, [this](mfc::WPARAM w, mfc::LPARAM l) { return OnChildClosed(w, l); });

    // Created before the settings are loaded, because Serialize calls straight into this object.
    powerViewer = std::make_unique<CPowerViewerDlg>();
    PowerViewerRect.left = 0;
    PowerViewerRect.bottom = 0;
    icon = kIcon;
    helpFile = kDefaultHelpFile;
    // Parsed before the settings file is read, since Serialize asks the options how to treat a
    // different version.
    options.Parse(commandLine);
    devicePointer = &device;
    settingsFile.SetPath(kSettingsFileName);
    if (settingsFile.Exists()) {
        settingsFile.LoadArchive(this);
        // Another version (or an empty file) is not kept: the next store writes version 92.
        if (settingsVersion != kSettingsVersion)
            settingsFile.Delete();
    } else {
        // With no file to load, the owner is just recorded, so that a later store knows what to
        // write.
        settingsFile.SetOwner(this);
    }
}

CFenwoldDlg::~CFenwoldDlg()
{
    // The children let go of the device while it still exists.
    for (mfc::CDialog* child : {static_cast<mfc::CDialog*>(&terminal), static_cast<mfc::CDialog*>(&calibration),
                                static_cast<mfc::CDialog*>(powerViewer.get()), static_cast<mfc::CDialog*>(&debugWindow),
                                static_cast<mfc::CDialog*>(&firmwareUpdate), static_cast<mfc::CDialog*>(&sParameterUpdate)})
        if (child != nullptr && child->HasWindow())
            child->DestroyWindow();
    // The callback carries this dialog as its context, so it is withdrawn before the dialog is
    // gone.
    device.SetSelectCallback(nullptr, nullptr);
}

// Stores or loads the console and then its children in a fixed order, which is also the layout of
// the file. Loaded values go through ar.Commit instead of being assigned directly. A child added
// here changes that layout, so kSettingsVersion has to change with it.
void CFenwoldDlg::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kSettingsVersion << helpFile;
    } else {
        std::uint32_t version = 0;
        ar >> version;
        // An empty or cut-off file fails here, before a version is committed, and the children
        // keep their defaults.
        if (!ar.IsOk())
            return;
        ar.Commit([this, version] { settingsVersion = version; });
        // A file of version 91 read by version 92 shows the message and stops here, so nothing
        // after the version is used. With IsSmu() set there is no message and reading goes on.
        if (version != kSettingsVersion && !options.IsSmu()) {
            mfc::MessageBox(mfc::FormatString("Version of ini-file: %d\nVersion of current application: %d\nUsing default values.",
                                              static_cast<int>(version), static_cast<int>(kSettingsVersion)),
                            "Loading settings", mfc::MB_OK | mfc::MB_ICONINFORMATION);
            return;
        }
        std::string help;
        ar >> help;
        ar.Commit([this, help] { helpFile = help; });
    }
    terminal.Serialize(ar);
    calibration.Serialize(ar);
    powerViewer->Serialize(ar);
    debugWindow.Serialize(ar);
    firmwareUpdate.Serialize(ar);
    sParameterUpdate.Serialize(ar);
}

bool CFenwoldDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    SetIcon(icon, true);
    SetIcon(icon, false);
    SetWindowText(kTitle);
    // The owner window and the select callback are set before a switch can open a child, because
    // that child may use the device at once.
    device.SetOwnerWindow(GetSafeHwnd());
    device.SetSelectCallback(&CFenwoldDlg::SelectDevice, this);
    firmwareUpdate.SetOptions(&options);
    sParameterUpdate.SetOptions(&options);
    // Recorded at full size, before OpenChild can shrink the console; OnChildClosed restores
    // exactly this rectangle.
    consoleRect = GetWindowRect();
    if (options.IsDebug())
        ShowDebugWindow();
    if (options.HasLeftOver())
        mfc::MessageBox(options.UnknownSwitchMessage(), "Error", mfc::MB_OK | mfc::MB_ICONERROR);
    // The first match wins: with both the terminal switch and an update file given, just the
    // terminal opens. Calibration has no button in this dialog and is reached from here.
    if (options.IsTerminal())
        OpenChild(Child::Terminal);
    else if (options.IsVqpx())
        OpenChild(Child::PowerViewer);
    else if (options.HasUpdateFile() || options.IsUpdateGiven())
        OpenChild(Child::FirmwareUpdate);
    else if (options.HasSParameterFile() || options.IsSParameterGiven())
        OpenChild(Child::SParameterUpdate);
    else if (options.calibGiven != 0 && options.calibrationCode == kServiceAccessCode)
        OpenChild(Child::Calibration);
    return true;
}

// A window entered in replacements takes the place of the built-in one. Callers should go through
// this method instead of the members, or they would miss the replacement.
mfc::CDialog& CFenwoldDlg::ChildWindow(Child which)
{
    if (mfc::CDialog* replacement = replacements[static_cast<std::size_t>(which)])
        return *replacement;
    switch (which) {
    case Child::Terminal: return terminal;
    case Child::Calibration: return calibration;
    case Child::PowerViewer: return *powerViewer;
    case Child::DebugWindow: return debugWindow;
    case Child::FirmwareUpdate: return firmwareUpdate;
    case Child::SParameterUpdate: return sParameterUpdate;
    }
    return terminal;
}

// Passes the shared objects to a child before its window is created, since a child may connect to
// the device while it is being set up. The pointers refer to members of the console, which
// therefore has to outlive its children's windows.
void CFenwoldDlg::HandChildWhatItNeeds(Child which)
{
    const bool autoClose = options.IsAutoClose();
    switch (which) {
    case Child::Calibration:
        calibration.SetAutoClose(autoClose);
        calibration.SetDevice(&device);
        break;
    case Child::Terminal:
        terminal.SetAutoClose(autoClose);
        terminal.SetConsole(this);
        terminal.SetDevice(devicePointer);
        break;
    case Child::PowerViewer:
        powerViewer->SetConsole(this);
        powerViewer->SetOptions(&options);
        powerViewer->SetAutoClose(autoClose);
        powerViewer->SetDevice(&device);
        break;
    case Child::FirmwareUpdate:
        firmwareUpdate.SetConsole(this);
        firmwareUpdate.SetDevice(&device);
        break;
    case Child::SParameterUpdate:
        sParameterUpdate.SetDevice(&device);
        sParameterUpdate.SetConsole(this);
        break;
    case Child::DebugWindow:
        debugWindow.SetDevice(&device);
        break;
    }
}

// Replaces the Power Viewer with a new object that carries the saved settings. The store must come
// before the replacement, because it is the old object that writes its values. The reload runs the
// whole Serialize, so the other children read their settings again too.
void CFenwoldDlg::RenewPowerViewer()
{
    mfc::CDialog& window = ChildWindow(Child::PowerViewer);
    if (window.HasWindow())
        window.DestroyWindow();
    // What changed since the last store (a help file chosen meanwhile) survives the reload.
    settingsFile.SerializeFile(true);
    powerViewer = std::make_unique<CPowerViewerDlg>();
    if (settingsFile.Exists())
        settingsFile.LoadArchive(this);
}

void CFenwoldDlg::OpenChild(Child which)
{
    if (which == Child::DebugWindow) {
        ShowDebugWindow();
        return;
    }
    // These four exclude one another, and a window of the same kind is closed as well, so it opens
    // afresh. The Power Viewer is not in the list: RenewPowerViewer closes its old window when it
    // is opened again.
    for (Child modeless : {Child::Terminal, Child::FirmwareUpdate, Child::Calibration, Child::SParameterUpdate}) {
        mfc::CDialog& other = ChildWindow(modeless);
        if (other.HasWindow())
            other.DestroyWindow();
    }
    if (which == Child::PowerViewer)
        RenewPowerViewer();
    // Comes after RenewPowerViewer, because the new object has no console, options or device yet.
    // The reference below is also taken late, as an earlier one would point to the deleted viewer.
    HandChildWhatItNeeds(which);
    mfc::CDialog& child = ChildWindow(which);
    // Indexed by the value of Child, so the entries must stay in the order of its enumerators.
    static constexpr std::uint32_t kTemplates[] = {CTerminalDlg::IDD, CCalibrationDlg::IDD, CPowerViewerDlg::IDD,
                                                    CDebugWindowDlg::IDD, CFirmwareUpdateDlg::IDD, CUpdateSParamDlg::IDD};
    if (!child.Create(kTemplates[static_cast<std::size_t>(which)], this))
        return;
    if (which == Child::PowerViewer) {
        if (PowerViewerRect.bottom != 0) {
            const mfc::RECT made = child.GetWindowRect();
            // Restores the position but keeps the size the window was created with. A saved corner
            // of 100, 50 and a new window 300 wide and 200 high give left 100, top 50, right 400
            // and bottom 250.
            child.MoveWindow({PowerViewerRect.left, PowerViewerRect.top, PowerViewerRect.left + Width(made),
                              PowerViewerRect.top + (made.bottom - made.top)});
        }
        PowerViewerRect = child.GetWindowRect();
    }
    if (Width(consoleRect) != 0) {
        const mfc::RECT now = GetWindowRect();
        // The console stays open with no width or height at its current corner. A consoleRect of
        // width 0 means no size was recorded, and then it is left alone.
        MoveWindow({now.left, now.top, now.left, now.top});
    }
    child.ShowWindow(mfc::SW_SHOW);
    child.BringWindowToTop();
}

void CFenwoldDlg::ShowDebugWindow()
{
    mfc::CDialog& window = ChildWindow(Child::DebugWindow);
    // An open debug window is kept as it is, so its log survives another request to show it.
    if (window.HasWindow())
        return;
    HandChildWhatItNeeds(Child::DebugWindow);
    window.Create(CDebugWindowDlg::IDD, this);
}

// Handles a child's closing message: a nonzero wParam ends the program, and lParam is then its
// exit code. The calibration dialog, for example, posts 1 and 0 with auto-close set, which ends
// the program with code 0.
mfc::LRESULT CFenwoldDlg::OnChildClosed(mfc::WPARAM closeProgram, mfc::LPARAM result)
{
    if (Width(consoleRect) != 0) {
        MoveWindow(consoleRect);
        BringWindowToTop();
        ShowWindow(mfc::SW_SHOW);
        // This style gives the restored console its own taskbar button.
        ModifyStyleEx(0, WS_EX_APPWINDOW);
    }
    // One store per close: a second one straight after the first would write the same state
    // again and repeat any failure to the user.
    if (closeProgram != 0 || powerViewer != nullptr)
        settingsFile.SerializeFile(true);
    if (closeProgram != 0) {
        // Kept in the dialog as well, because InitInstance asks ExitCode() after DoModal has
        // returned.
        exitCode = static_cast<int>(result);
        EndDialog(static_cast<int>(result));
    }
    return 0;
}

void CFenwoldDlg::OnOK()
{
    // Stored while the dialog and its children are still in place, before the base class ends the
    // dialog.
    settingsFile.SerializeFile(true);
    mfc::CDialog::OnOK();
}

void CFenwoldDlg::OnClose()
{
    mfc::CDialog::OnClose();
    DestroyWindow();
}

void CFenwoldDlg::SaveSettings()
{
    UpdateData(true);
    settingsFile.SerializeFile(true);
}

bool CFenwoldDlg::HelpFileExists() const
{
    mfc::CFile file;
    // The test is whether the file can be opened for reading, so an existing file without read
    // access counts as missing. The local CFile closes it again on return.
    return file.Open(helpFile, mfc::CFile::modeRead | mfc::CFile::typeBinary);
}

// Opens the help file, or lets the user pick one if it is missing. Answering no or cancelling the
// choice leaves helpFile unchanged.
void CFenwoldDlg::HelpContents()
{
    if (!HelpFileExists()) {
        if (mfc::MessageBox("'" + helpFile + "' not found !\nBrowse for it ?", "Error occurred",
                            mfc::MB_YESNO | mfc::MB_ICONQUESTION) != mfc::IDYES)
            return;
        mfc::FileDialogRequest request;
        request.open = true;
        request.filter = "HLP Files (*.hlp)|*.hlp";
        request.fileName = helpFile;
        const std::optional<std::string> chosen = mfc::ChooseFile(request);
        if (!chosen || chosen->empty())
            return;
        // Kept in the member, so the next store of the settings saves it and the question is not
        // repeated at the next start.
        helpFile = *chosen;
    }
    win::ShellOpen(mfc::NativePath(helpFile));
}

void CFenwoldDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

// Static, because the device takes a plain function pointer; context is the console that
// OnInitDialog registered, and it becomes the parent. The dialog is modal, so the device's call
// returns once the user has closed it.
void CFenwoldDlg::SelectDevice(fenwold::CUsbSensorDevice& device, void* context)
{
    CSelectDeviceDlg dialog(static_cast<CFenwoldDlg*>(context));
    dialog.SetDevice(&device);
    dialog.DoModal();
}

}  // namespace updater
