#pragma once
// The firmware update dialog: checks a firmware file against the attached sensor, switches the
// sensor to its boot loader, announces and sends the image, then follows the sensor through
// download, checksum, erase, programming and manifestation until it reports success, and resets
// it. A modeless child of the console; it can run unattended from the command line.
//
// Every step of a run happens on the user-interface thread: the device's transfer callbacks
// (writer and worker threads) only post messages here, and the download and checksum waits are
// timer-driven polls, so the run's state is never shared between threads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mfc/archive.h"
#include "mfc/cursor.h"
#include "mfc/wnd.h"
#include "controls/file_combo_window.h"
#include "formats/firmware_file.h"
#include "text/output_buffer.h"
#include "controls/output_window.h"
#include "controls/panel_element.h"
#include "console/child_window.h"
#include "text/stopwatch.h"
#include "usb/sensor_device.h"

namespace updater {

class CCommandLineOptions;

class CFirmwareUpdateDlg : public CChildWindow, public fenwold::ITransferCallback {
public:
    static constexpr std::uint32_t IDD = 103;
    static constexpr std::uint32_t kMenuId = 133;
    static constexpr const char* kFilter = "QPX Firmware Files (*.qpx)|*.qpx|BIN Files (*.bin)|*.bin|All Files (*.*)|*.*";
    static constexpr const char* kFolderKey = "QPX.FirmwareFile\\Srcdir";

    enum : std::int32_t {
        IDC_BROWSE = 1009,
        IDC_COLOR = 1020,
        IDC_FILE = 1021,
        IDC_START = 1036,
        IDC_FONT = 1042,
        IDC_STATE_MESSAGES = 1051,
        IDC_PROGRESS = 1057,
        IDC_ABORT = 1076,
        ID_HELP_CONTENTS = 32785,
        ID_APP_ABOUT = 32780,
    };

    // Where a run stands.
    enum State : std::uint32_t { kIdle = 0, kBootLoaderRequested, kDownloading, kErasing, kProgramming, kManifesting };

    static constexpr std::uint32_t kTimeoutMs = 10000;
    static constexpr std::uint32_t kTickMs = 300;
    static constexpr std::uint32_t kWaitPollMs = 100;

    CFirmwareUpdateDlg();
    ~CFirmwareUpdateDlg() override;

    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }
    void SetConsole(mfc::CDialog* newConsole) { console = newConsole; }
    void SetOptions(const CCommandLineOptions* newOptions) { options = newOptions; }

    // The file combo's state, the layout's, the state panel's.
    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnDestroy() override;
    void OnTimer(mfc::UINT id) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;

    void Browse();
    void Start();
    void Abort();

    // ITransferCallback: each only posts to the dialog's thread.
    void OnReadThreadTerminated() override;
    void OnWriteThreadTerminated() override;
    void OnDataReceived(const std::uint8_t*, std::uint32_t) override {}
    void OnTransferError(const std::string& text) override;
    void OnLogText(const std::string& text) override;

    std::uint32_t GetState() const { return state; }
    bool IsBusy() const { return busy; }
    std::int32_t ShownProgress() const { return shownProgress; }
    std::int32_t SensorCount() const { return sensorCount; }
    const std::string& FileName() const { return fileName; }
    std::string LogText() const { return stateMessages.HasWindow() ? stateMessages.GetWindowText() : std::string(); }
    CFileCombo& FileComboWindow() { return fileCombo; }
    CPanelElement& StatePanel() { return *statePanel; }
    CUserResize& Layout() { return layout; }

private:
    // Messages the device's threads post to the dialog.
    static constexpr mfc::UINT kMsgWriteEnded = mfc::WM_USER + 0x180;     // wParam: the run id
    static constexpr mfc::UINT kMsgTransferError = mfc::WM_USER + 0x181;  // the text waits in errorText
    static constexpr mfc::UINT kTickTimer = 0;
    static constexpr mfc::UINT kWaitTimer = 1;

    enum class Wait { None, Download, Checksum };
    // What a poll of the sensor found while erasing, programming or manifesting.
    static constexpr std::int32_t kNoAnswer = -1000;
    static constexpr std::int32_t kFailed = -1001;

    void Log(const std::string& text);
    void ShowReadyText();
    bool CheckSingleSensor(bool showMessage);
    void SetBusy(bool on);
    void ShowWaitCursor();
    void WriteFile();
    bool Announce(std::uint32_t size, std::uint32_t checksum);
    mfc::LRESULT OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data);
    void OnWriteEnded(std::uint32_t run);
    void PollTransferStatus();
    // Ends the run with an error: the text as a line of the log and in a message box.
    void FailureWithMessage(const std::string& text);
    void Tick();
    std::int32_t Poll();
    // An IN request of one answer byte; false when it was not answered.
    bool AskSensor(std::uint8_t request, std::uint16_t index, std::uint8_t& answer);
    void Finish(bool error);
    void Close() override;
    void ErrorBox(const std::string& text);

    CStopwatch stopwatch;
    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CEdit stateMessages;
    mfc::CProgressCtrl progressBar;
    CFileCombo fileCombo;
    std::string fileName;
    COutputBuffer output;
    CFirmwareFile firmwareFile;
    std::int32_t sensorCount = 0;
    const CCommandLineOptions* options = nullptr;
    std::unique_ptr<CPanelElement> statePanel;
    mfc::CDialog* console = nullptr;
    std::uint32_t state = kIdle;
    std::uint8_t abort = 0;
    std::int32_t shownProgress = -1;
    std::int32_t progress = 0;

    CEditOutput editOutput{stateMessages};
    bool busy = false;
    bool lastRunSucceeded = false;
    // Device changes only logged while the sensor was busy; the device rescans after the run.
    bool heldBackChanges = false;
    Wait wait = Wait::None;
    CStopwatch waitWatch;
    mfc::HCURSOR waitCursor = 0;
    // Each Start begins a new run; a transfer's end is acted on only for its own run.
    std::atomic<std::uint32_t> runId{0};
    std::atomic<mfc::HWND> handle{0};
    std::mutex errorLock;
    std::string errorText;
};

}  // namespace updater
