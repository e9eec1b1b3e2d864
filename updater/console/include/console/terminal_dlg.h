#pragma once
// The terminal: the user's console to one sensor. Command lines or hex bytes typed in the input
// panel go out once or in a timed loop, or a whole command file is sent; the sensor's answers
// appear in the output panel as text or as a hex dump, with protocol prefixes and time stamps on
// request. Everything runs on the user-interface thread; the device reaches it only through
// window messages.

#include <cstdint>
#include <memory>
#include <string>

#include "console/child_window.h"
#include "console/terminal_options.h"
#include "controls/file_combo_window.h"
#include "controls/output_window.h"
#include "controls/panel_element.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/output_buffer.h"
#include "usb/sensor_device.h"

namespace updater {

class CTerminalDlg : public CChildWindow {
public:
    static constexpr std::uint32_t IDD = 304;
    static constexpr std::uint32_t kMenuId = 305;
    static constexpr const char* kIcon = "IDI_TERMINAL";
    static constexpr const char* kFilter =
        "Command Files (*.cmd)|*.cmd|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*";
    static constexpr std::uint32_t kTimeoutMs = 4000;
    // The transport's end-of-text value that marks a transport of raw bytes.
    static constexpr std::uint8_t kRawBytesEot = 0xFF;
    static constexpr std::size_t kFileBlockBytes = 300;
    static constexpr std::int32_t kHexBytesPerLine = 16;
    static constexpr std::size_t kHexColumns = 48;

    enum : std::int32_t {
        IDC_BROWSE = 2200,
        IDC_CLEAR_INPUT = 2201,
        IDC_CLEAR_OUTPUT = 2202,
        IDC_LOOP = 2203,
        IDC_SEND = 2204,
        IDC_FILE = 2205,
        IDC_COPY = 2209,
        IDC_EDIT_FILE = 2211,
        IDC_INPUT = 2212,
        IDC_OUTPUT = 2213,
        IDC_HISTORY = 2214,
        IDC_IEEE_READ = 2219,
        IDC_IN_BACKCOLOR = 2220,
        IDC_IN_FONT = 2221,
        IDC_POSITION = 2222,
        IDC_FILE_LOOP = 2225,
        IDC_OUT_BACKCOLOR = 2229,
        IDC_OUT_FONT = 2230,
        IDC_SEND_FILE = 2236,
        IDC_FILE_GROUP = 2238,
        IDC_INPUT_GROUP = 2242,
        IDC_OUTPUT_GROUP = 2243,
    };
    enum : std::uint32_t {
        ID_AUTO_DELETE = 39000,
        ID_AUTO_SCROLL = 39001,
        ID_DELETE_ON_START = 39002,
        ID_HEX_MODE = 39003,
        ID_LF_AT_EOT = 39004,
        ID_VIEW_LOOP = 39005,
        ID_VIEW_POSTFILTER = 39006,
        ID_PROTOCOL_MODE = 39007,
        ID_VIEW_RESPONSE_TIME = 39008,
        ID_SEND_AS_HEX = 39009,
        ID_CHECKSUM_INPUT = 39010,
        ID_CHECKSUM_OUTPUT = 39011,
        ID_CHECKSUM_HEX_INPUT = 39012,
        ID_ADVANCED = 39014,
        ID_HELP_CONTENTS = 32785,
        ID_APP_ABOUT = 32780,
    };
    enum : mfc::UINT {
        kPositionTimer = 0,
        kFlushTimer = 1,
        kPollTimer = 2,
        kLoopTimer = 3,
        kHexLineTimer = 4,
        kLayoutTimer = 5,
        kDeviceChangeTimer = 6,
    };
    enum : std::int32_t { kNoLoop = 0, kInputLoop = 1, kFileLoop = 2 };
    // Interface kinds by the first letter of the transport's name.
    enum : std::int32_t { kInterfaceR = 0, kInterfaceIeee = 1, kInterfaceUsb = 2 };

    CTerminalDlg();
    ~CTerminalDlg() override;

    void SetDevice(fenwold::CSensorDeviceBase* newDevice) { device = newDevice; }
    void SetMainDialog(mfc::CDialog* dialog) { mainDialog = dialog; }
    // The console's names for the same two.
    void SetConsole(mfc::CDialog* dialog) { SetMainDialog(dialog); }
    void SetAutoClose(bool on) { autoClose = on ? 1 : 0; }

    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnDestroy() override;
    void OnTimer(mfc::UINT id) override;
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;

    bool SendLine(const char* text, std::size_t length);
    void SendInput();
    void SendFile();
    bool WaitResponse();
    void StartLoop(std::int32_t mode);
    void StopLoop();
    void OnLoopStep();
    // length 0: up to the terminating zero.
    void PrintReceived(const char* text, std::size_t length);
    void EndHexLine();
    void UpdateMenuChecks();
    void OpenLoopControls();
    void OpenPostFilter();
    void OpenResponseTime();
    void RunAdvancedOptions();
    void Checksum(std::uint32_t command);

    std::int32_t loopMode = kNoLoop;
    CFileCombo fileCombo;
    mfc::CEdit positionEdit;
    mfc::CButton clearOutputButton;
    mfc::CButton sendButton;
    mfc::CEdit inputEdit;
    mfc::CEdit outputEdit;
    std::string comboText;
    std::string inputText = "*idn?\r\n";
    COutputBuffer output;
    std::string positionText;
    std::int32_t sendAsHex = 0;
    std::int32_t autoDelete = 0;
    std::int32_t autoScroll = 1;
    std::int32_t deleteOnStart = 1;
    std::int32_t hexMode = 0;
    std::int32_t lfAtEot = 0;
    std::int32_t protocolMode = 0;
    fenwold::CSensorDeviceBase* device = nullptr;
    std::string hexChars;
    std::string hexBytes;
    CLoopControlsDlg loopDialog;
    COutputPostfilterDlg postFilterDialog;
    CResponseTimeDlg responseTimeDialog;
    using CChildWindow::layout;
    mfc::CDialog* mainDialog = nullptr;
    std::int32_t interfaceKind = kInterfaceUsb;
    CaretPosition lastPosition;
    std::int32_t hexCount = 0;
    std::uint8_t autoClose = 0;
    std::unique_ptr<CPanelElement> inputPanel;
    std::unique_ptr<CPanelElement> outputPanel;
    CAdvancedOptionsDlg advancedDialog;

private:
    void BindButtons();
    void BindMenuCommands();
    void BindMessages();
    void Close() override;
    void ToggleLoop(std::int32_t mode, std::int32_t buttonId);
    void PrintProtocolLine(const char* prefix, const std::string& line);
    // In protocol mode, what went out is shown in the output as well.
    void EchoSent(const std::string& line);
    void FinishSending();
    void PrintText(const char* text, std::size_t length);
    void PrintHex(const char* text, std::size_t length);
    mfc::LRESULT OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data);
    void ShowPosition();

    CEditOutput editOutput{outputEdit};
};

}  // namespace updater
