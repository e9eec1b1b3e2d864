/*
 * Shows a log window with a menu of low-level USB operations for trying out a sensor. A menu item
 * runs a device call, and the resulting text goes into the device's own log, not straight to the
 * screen. The device then posts WM_DEVICE_LOG, and TakeDeviceLog moves the waiting text into the
 * edit control. The device has to be set before the window is created, because OnInitDialog
 * registers the window with it and OnDestroy takes it back.
 */
#include "console/debug_window_dlg.h"

#include <array>
#include <cstring>
#include <functional>

#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "ui/window.h"
#include "usbio/sensor_requests.h"

namespace updater {

namespace {

namespace br = usbio::boot_request;
namespace info = usbio::device_info;

// The flash-up's status requests, each on its own menu item.
struct StatusItem {
    std::uint32_t id;
    std::uint8_t request;
    std::uint16_t index;
    // Null for the phase requests, whose label the constructor builds from the index: an index of
    // 2 would give "Manif.status 2 ?: ".
    const char* label;
};

constexpr StatusItem kStatusItems[] = {
    {CDebugWindowDlg::ID_DOWNLOAD_STATUS_DL, br::kDownloadStatus, br::kStatusDownload, "Download finished ?: "},
    {CDebugWindowDlg::ID_DOWNLOAD_STATUS_CS, br::kDownloadStatus, br::kStatusChecksum, "Checksum OK ?: "},
    {CDebugWindowDlg::ID_MANIFESTATION_ERASE, br::kPhaseStatus, br::kStatusErase, nullptr},
    {CDebugWindowDlg::ID_MANIFESTATION_PROGRAM, br::kPhaseStatus, br::kStatusProgram, nullptr},
    {CDebugWindowDlg::ID_MANIFESTATION_PROGRESS, br::kPhaseStatus, br::kStatusProgress, nullptr},
    {CDebugWindowDlg::ID_MANIFESTATION_MANIFEST, br::kPhaseStatus, br::kStatusManifest, nullptr},
};

// The hardware texts of the device-info request, with the line each is shown on.
struct HardwareText {
    std::uint16_t index;
    // Must hold exactly one %s, which GetHardwareVersion fills with the text read from the device.
    const char* format;
};

constexpr HardwareText kHardwareTexts[] = {
    {info::kHardwareVersion, "HW version    : %s\r\n"},
    {info::kHardwareVariant, "HW variant    : %s\r\n"},
    {info::kHardwareSubvariant, "HW sub variant: %s\r\n"},
    {info::kName, "Device Name   : %s\r\n"},
};

}  // namespace

CDebugWindowDlg::CDebugWindowDlg() : mfc::CDialog(IDD)
{
    using mfc::DialogItem;
    mfc::DialogTemplate& t = Template();
    t.caption = "Debug Window";
    t.clientWidth = 520;
    t.clientHeight = 360;
    t.items = {
        {DialogItem::Edit, IDC_LOG, "", {8, 8, 512, 314},
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::ES_READONLY | mfc::WS_VSCROLL | mfc::WS_HSCROLL},
        {DialogItem::Button, mfc::IDOK, "OK", {352, 324, 428, 350}},
        {DialogItem::Button, mfc::IDCANCEL, "Cancel", {436, 324, 512, 350}},
    };

    mfc::CMenu& menu = *GetMenu();
    // The array order is the order in the menu. An id added here also needs a handler below, or
    // choosing the item has no effect.
    const std::pair<std::uint32_t, const char*> usbItems[] = {
        {ID_SCAN, "&Scan"},
        {ID_READ_DRIVER_INFO, "&Read Driver Info"},
        {ID_DEVICE_DESCRIPTOR, "&Device Descriptor"},
        {ID_CONFIGURATION_DESCRIPTOR, "&Configuration Descriptor"},
        {ID_RESET_DEVICE, "Rese&t Device"},
        {ID_PIPE_INFOS, "&Pipe Infos"},
        {ID_OPEN_DEVICE, "&Open Device"},
        {ID_CLOSE_DEVICE, "Close Device"},
        {ID_RESET_ALL_REQUEST, "Reset All Re&quest"},
        {ID_SET_DEVICE_CLEAR, "Set Device Clear"},
        {ID_DOWNLOAD_STATUS_DL, "&Get Download Status DL OK"},
        {ID_DOWNLOAD_STATUS_CS, "G&et Download Status CS OK"},
        {ID_MANIFESTATION_ERASE, "Get &Manifestation Status Era."},
        {ID_MANIFESTATION_PROGRAM, "Get Manifestation Status Prg."},
        {ID_MANIFESTATION_PROGRESS, "Get Manifestation Status Pro."},
        {ID_MANIFESTATION_MANIFEST, "Get Manifestation Status Man."},
        {ID_GET_CONFIGURATION, "Get Con&figuration"},
        {ID_HW_VERSION, "Get HW Version"},
        {ID_START_BOOTLOADER, "Start &Bootloader"},
        {ID_START_APPLICATION, "Start &Application"},
    };
    for (const auto& [id, text] : usbItems)
        menu.AppendItem(id, text, kUsbMenu);
    menu.AppendItem(ID_CLEAR_WINDOW, "&Clear Window", kOptionsMenu);
    menu.AppendItem(ID_FONT, "&Font", kOptionsMenu);
    menu.AppendItem(ID_BACK_COLOR, "&Backgr.Color", kOptionsMenu);

    // Each device operation needs the device; without one the item does nothing.
    const auto onDevice = [this](std::uint32_t id, std::function<void(fenwold::CUsbSensorDevice&)> operation) {
        // The device is looked up when the item is chosen, not when the handler is made, since
        // SetDevice is called after this constructor has run.
        OnCommandId(id, [this, operation = std::move(operation)] {
            if (device != nullptr)
                operation(*device);
        });
    };
    OnCommandId(ID_SCAN, [this] { Scan(); });
    onDevice(ID_READ_DRIVER_INFO, [](fenwold::CUsbSensorDevice& d) { d.DumpDriverInfo(); });
    onDevice(ID_DEVICE_DESCRIPTOR, [](fenwold::CUsbSensorDevice& d) { d.DumpDeviceNumber(); });
    // Wired without onDevice, because this operation shows a message when there is no device
    // instead of doing nothing.
    OnCommandId(ID_CONFIGURATION_DESCRIPTOR, [this] { DumpConfigurationDescriptor(); });
    onDevice(ID_RESET_DEVICE, [](fenwold::CUsbSensorDevice& d) { d.ResetSensor(); });
    onDevice(ID_PIPE_INFOS, [](fenwold::CUsbSensorDevice& d) { d.DumpConfigurationInfo(); });
    onDevice(ID_OPEN_DEVICE, [this](fenwold::CUsbSensorDevice& d) { d.Connect(GetSafeHwnd(), true); });
    onDevice(ID_CLOSE_DEVICE, [](fenwold::CUsbSensorDevice& d) { d.Disconnect(true); });
    onDevice(ID_RESET_ALL_REQUEST, [](fenwold::CUsbSensorDevice& d) { d.VendorOutRequest(br::kReset, 0, 0); });
    onDevice(ID_SET_DEVICE_CLEAR, [](fenwold::CUsbSensorDevice& d) { d.VendorOutRequest(br::kDeviceClear, 0, 0); });
    for (const StatusItem& item : kStatusItems) {
        const std::string label =
            item.label != nullptr ? item.label : mfc::FormatString("Manif.status %d ?: ", static_cast<int>(item.index));
        // item and label are captured by value: label lives for one pass of the loop, while the
        // handler is kept for later clicks.
        onDevice(item.id, [this, item, label](fenwold::CUsbSensorDevice&) { StatusRequest(item.request, item.index, label); });
    }
    onDevice(ID_GET_CONFIGURATION, [this](fenwold::CUsbSensorDevice&) { GetConfiguration(); });
    onDevice(ID_HW_VERSION, [this](fenwold::CUsbSensorDevice&) { GetHardwareVersion(); });
    onDevice(ID_START_BOOTLOADER, [](fenwold::CUsbSensorDevice& d) { d.ActivateBootloader(); });
    onDevice(ID_START_APPLICATION, [](fenwold::CUsbSensorDevice& d) { d.StartApplication(); });
    OnCommandId(ID_CLEAR_WINDOW, [this] { ClearWindow(); });
    OnCommandId(ID_FONT, [this] { logPanel->ChooseFont(); });
    OnCommandId(ID_BACK_COLOR, [this] { logPanel->ChooseBackColor(); });

    // lParam carries nothing: the text is taken from the device, whole, on this thread.
    OnMessage(fenwold::WM_DEVICE_LOG, [this](mfc::WPARAM, mfc::LPARAM) {
        TakeDeviceLog();
        return mfc::LRESULT{0};
    });

    // The panel is bound to the edit control before its font and colours are set. These are
    // starting values, which Serialize can replace with stored ones.
    logPanel = std::make_unique<CPanelElement>();
    logPanel->InitPanel(&logEdit, this);
    logPanel->SetFontSize(kFontPoints);
    logPanel->SetBackColor(kBackColour);
    logPanel->SetTextColor(kTextColour);
    log.SetEditControl(&editOutput);
    layout.SetParentWnd(this);
}

// OnDestroy uses the layout and the device pointer, so the window is destroyed while this class is
// still whole.
CDebugWindowDlg::~CDebugWindowDlg()
{
    if (HasWindow())
        DestroyWindow();
}

void CDebugWindowDlg::Serialize(mfc::CArchive& ar)
{
    // Panel first, then layout: loading depends on the same order as storing.
    logPanel->SerializePanel(ar);
    layout.Serialize(ar);
}

int CDebugWindowDlg::OnCreate()
{
    // The dialog object outlives its window and can be opened again, so old panes are removed
    // first; otherwise each opening would add the same controls once more. The layout begun here
    // is ended in OnInitDialog, once the controls exist.
    layout.DeleteAllPanes();
    layout.AddStretchXY(IDC_LOG);
    layout.AddMoveY(mfc::IDOK);
    layout.AddMoveXY(mfc::IDCANCEL);
    layout.BeginLayout();
    return 0;
}

void CDebugWindowDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_LOG, logEdit);
    // The edit only shows the log: nothing is read back from it.
    if (!dx->m_bSaveAndValidate) {
        // Pending text is flushed first so that the comparison sees the complete log. The control
        // is rewritten only when its text differs, since setting the text of an edit control also
        // resets its caret and scroll position.
        log.Flush(false);
        if (logEdit.GetWindowText() != log.FullText())
            logEdit.SetWindowText(log.FullText());
    }
}

bool CDebugWindowDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    layout.EndLayout();
    logPanel->RefreshPanel(-1, -1);
    if (device != nullptr) {
        // Takes ownership just when no living window has it, so the console stays the owner while
        // it is open. The log window is set in either case.
        if (!HasOwnerWindow())
            device->SetOwnerWindow(GetSafeHwnd());
        device->SetLogWindow(GetSafeHwnd());
    }
    // The log is emptied before UpdateData(false) copies it to the control, so a reopened window
    // starts blank.
    log.Clear();
    UpdateData(false);
    return true;
}

// For a modeless dialog the base handler does not destroy the window, so that is done here.
// OnCancel follows the same pattern.
void CDebugWindowDlg::OnOK()
{
    mfc::CDialog::OnOK();
    DestroyWindow();
}

void CDebugWindowDlg::OnCancel()
{
    mfc::CDialog::OnCancel();
    DestroyWindow();
}

// The title bar's close button takes the same path as Cancel.
void CDebugWindowDlg::OnClose() { OnCancel(); }

void CDebugWindowDlg::OnDestroy()
{
    layout.DeleteAllPanes();
    // The device outlives this window, so it is told to stop sending log messages to a handle that
    // is about to become invalid.
    if (device != nullptr)
        device->SetLogWindow(0);
}

void CDebugWindowDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
    mfc::CDialog::OnSize(type, width, height);
}

void CDebugWindowDlg::OnMove(std::int32_t x, std::int32_t y)
{
    mfc::CDialog::OnMove(x, y);
    // Saved after each move, so the layout holds the latest position when the settings are stored.
    layout.SaveParentRect();
}

mfc::HBRUSH CDebugWindowDlg::OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind)
{
    // The base class picks its brush first, and the panel receives it along with the control it is
    // meant for.
    return logPanel->CtlColor(dc, control, mfc::CDialog::OnCtlColor(dc, control, kind));
}

// Needs a device: both callers test the pointer before they ask. A handle alone is no proof of an
// owner, so the window behind it is checked as well.
bool CDebugWindowDlg::HasOwnerWindow() const
{
    // An owner that is gone owns nothing any more.
    const fenwold::WindowHandle owner = device->GetOwnerWindow();
    return owner != 0 && ui::Window::IsWindow(owner);
}

void CDebugWindowDlg::Log(const std::string& text)
{
    // Through the device's log, so that its own lines (a failed request's error) keep their
    // place before and after ours.
    device->AppendLogText(text);
}

void CDebugWindowDlg::TakeDeviceLog()
{
    if (device == nullptr)
        return;
    // Takes the whole waiting text at once. If several messages were posted meanwhile, the first
    // one gets everything and the later ones find an empty string, which is normal.
    const std::string text = device->TakeLogText();
    if (text.empty())
        return;
    log.Append(text);
    log.Flush(true);
}

// Looks for devices again. The owner window is settled before Rescan, so the device has a living
// window to refer to during the search.
void CDebugWindowDlg::Scan()
{
    if (device == nullptr)
        return;
    Log("Scanning for attached USB devices:\r\n");
    if (!HasOwnerWindow())
        device->SetOwnerWindow(GetSafeHwnd());
    if (!device->Rescan(true))
        Log("There are no USB devices attached to the driver.\r\n");
}

void CDebugWindowDlg::DumpConfigurationDescriptor()
{
    // One message covers both cases, a missing device and a dump that returned false.
    if (device != nullptr && device->DumpConfigurationDescriptor())
        return;
    mfc::MessageBox("No Device found !", "Error", mfc::MB_OK | mfc::MB_ICONERROR);
}

// Asks for kStatusBytes bytes and logs them in hex behind the label. A byte of 10 appears as "0A,
// ", so the line ends with a comma and a space. The device pointer is not tested here, because the
// menu handlers that lead here have done so.
void CDebugWindowDlg::StatusRequest(std::uint8_t request, std::uint16_t index, const std::string& label)
{
    std::array<std::uint8_t, kStatusBytes> answer{};
    // A failed request has logged its error; zeros would pass for an answer.
    if (!device->VendorInRequest(answer.data(), kStatusBytes, request, index))
        return;
    std::string line = label;
    for (const std::uint8_t byte : answer)
        line += mfc::FormatString("%02X, ", static_cast<unsigned>(byte));
    Log(line + "\r\n");
}

void CDebugWindowDlg::GetConfiguration()
{
    std::uint8_t value = 0;
    // A failed read logs no value. A value of 10 is logged as "10 / 0A", decimal first and then
    // hex.
    if (!device->GetConfigurationValue(value))
        return;
    Log(mfc::FormatString("Configuration value: %d / %02X\r\n", static_cast<int>(value), static_cast<unsigned>(value)));
}

void CDebugWindowDlg::GetHardwareVersion()
{
    for (const HardwareText& item : kHardwareTexts) {
        // A text of the full length comes without terminator: the buffer has room for one more.
        char text[info::kTextLength + 1] = {};
        if (!device->VendorInRequest(reinterpret_cast<std::uint8_t*>(text), info::kTextLength, br::kDeviceInfo,
                                     item.index))
            continue;
        // strnlen stops at the terminator or at kTextLength, whichever comes first, so short and
        // full-length texts are both copied correctly.
        Log(mfc::FormatString(item.format, std::string(text, strnlen(text, info::kTextLength)).c_str()));
    }
}

// Emptying the log alone would leave the old text on screen; UpdateData(false) then finds the
// control different from the log and clears it.
void CDebugWindowDlg::ClearWindow()
{
    UpdateData(true);
    log.Clear();
    UpdateData(false);
}

}  // namespace updater
