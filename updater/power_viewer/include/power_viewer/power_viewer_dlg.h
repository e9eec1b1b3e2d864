#pragma once
// The live power meter: puts the attached sensor into continuous average-power measurement and
// shows each reading large in W, dBm, dB relative to a reference or percent deviation from it.
// The user sets frequency, offset and averaging, zeroes the sensor, reads its settings and error
// queue, logs readings to a file and may take simulated readings instead of the sensor's.
//
// A measurement state machine runs on timer 3: it initialises the sensor, sends the set-up and
// the settings the user changed, and triggers each reading with "init:imm". The device's reader
// thread only wakes the window; records are taken and acted on on the user-interface thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panel_element.h"
#include "controls/user_resize.h"
#include "formats/param_file.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "power_viewer/meas_simulation_dlg.h"
#include "power_viewer/power_value.h"
#include "power_viewer/sensor_status_dlg.h"
#include "text/stopwatch.h"
#include "text/token_parser.h"
#include "usb/sensor_device.h"

namespace updater {

class CCommandLineOptions;

// The program-wide count of keep-alive records the power viewer has seen.
extern std::atomic<std::uint32_t> SensorAliveCount;

class CPowerViewerDlg : public mfc::CDialog, public fenwold::ITransferCallback, public ISensorStatusOwner {
public:
    static constexpr std::uint32_t IDD = 104;
    static constexpr std::uint32_t kMenuId = 109;
    static constexpr const char* kTitle = "Power Viewer";
    static constexpr const char* kLoggingTitle = "Power Viewer - logging";
    static constexpr const char* kLogFilter = "Log Files (*.log)|*.log|All Files (*.*)|*.*";
    static constexpr const char* kStartLogText = "&Start Log ...";
    static constexpr const char* kStopLogText = "S&top Log";

    enum : std::int32_t {
        IDC_RESULT = 1001,
        IDC_UNIT = 1002,
        IDC_APPLY = 1003,
        IDC_STATUS = 1004,
        IDC_INFO = 1005,
        IDC_AVERAGING = 1008,
        IDC_UNIT_W = 1010,
        IDC_UNIT_DBM = 1011,
        IDC_UNIT_DB = 1012,
        IDC_UNIT_PERCENT = 1013,
        IDC_TO_REFERENCE = 1014,
        IDC_ZERO = 1015,
        IDC_FREQUENCY = 1043,
        IDC_OFFSET = 1053,
        IDC_OFFSET_ON = 1054,
        IDC_AVERAGING_MANUAL = 1057,
    };
    enum : std::uint32_t {
        ID_FILE_START_LOG = 32900,
        ID_FILE_STOP_LOG,
        ID_FILE_EXIT,
        ID_VIEW_REFRESH_RATE,
        ID_VIEW_COLOUR_RESULT,
        ID_VIEW_COLOUR_UNIT,
        ID_VIEW_COLOUR_EDITS,
        ID_VIEW_COLOUR_BUTTONS,
        ID_VIEW_COLOUR_DEFAULT,
        ID_RESOLUTION_4,  // "0.001 dB"
        ID_RESOLUTION_3,
        ID_RESOLUTION_2,
        ID_RESOLUTION_1,  // "1 dB"
        ID_OPTIONS_STATUS,
        ID_OPTIONS_ERROR_QUEUE,
        ID_OPTIONS_SIMULATION,
        ID_OPTIONS_RESET,
        ID_OPTIONS_SELECT,
    };

    // The measurement states.
    enum State : std::uint32_t {
        kInitialize = 0,
        kWaitReading = 1,
        kTrigger = 2,
        kAbort = 3,
        kAction = 4,
        kSetup = 5,
        kSendPrepared = 6,
        kReadStatus = 7,
        kReadSettings = 8,
        kZero = 9,
        kNoSensor = 10,
        kFlush = 11,
    };

    // Timers.
    enum : mfc::UINT {
        kReadingTimer = 0,     // 2000 ms from each entry into state 1
        kSimulationTimer = 1,  // the simulation's interval
        kStartTimer = 2,       // once, 2000 ms after opening
        kStateTimer = 3,       // state machine and display, 500 ms
        kRefreshTimer = 4,     // refreshPeriod
        kRestartTimer = 5,     // once, 100 ms, after the sensor came back in its boot loader
    };
    static constexpr std::uint32_t kReadingTimeoutMs = 2000;
    static constexpr std::uint32_t kStartDelayMs = 2000;
    static constexpr std::uint32_t kStateTickMs = 500;
    static constexpr std::uint32_t kRestartDelayMs = 100;
    static constexpr std::uint32_t kSupervisionMs = 7000;
    static constexpr std::uint32_t kWriterWaitMs = 500;
    static constexpr std::uint32_t kLayoutDelayMs = 100;
    static constexpr std::uint32_t kMinimumSimulationMs = 10;
    static constexpr std::uint32_t kDefaultRefreshMs = 200;

    // Remote control: set a value (lParam 0 frequency with wParam a float's bits, 1 refresh
    // period in ms, 2 resolution 0 to 3 for index 4 to 1); press OK on the console; and four
    // messages for the window titled "StatusBar", each sending it one Ctrl key: 0x4CA the
    // letter of kStatusBarLetters[wParam], 0x4CB Ctrl+Shift with that letter, 0x4CC the digit
    // wParam (0 to 9), 0x4CD the key code wParam as it stands. The viewer's own keys post them:
    // Ctrl with a letter of the table (and Shift), Ctrl with a digit, Ctrl with F2 to F12.
    static constexpr mfc::UINT WM_REMOTE_SET = 0x4C8;
    static constexpr mfc::UINT WM_REMOTE_OK = 0x4C9;
    static constexpr mfc::UINT WM_REMOTE_LETTER = 0x4CA;
    static constexpr mfc::UINT WM_REMOTE_SHIFT_LETTER = 0x4CB;
    static constexpr mfc::UINT WM_REMOTE_DIGIT = 0x4CC;
    static constexpr mfc::UINT WM_REMOTE_KEY = 0x4CD;
    static constexpr char kStatusBarLetters[] = "FLRMPQIWDEO";
    static constexpr const char* kStatusBarCaption = "StatusBar";

    // The ten display colours, in the order they are stored.
    enum Colour : std::size_t {
        kResultBack, kResultText, kUnitBack, kUnitText, kEditBack, kEditText,
        kButtonBack, kButtonText, kStatusBack, kStatusText, kColourCount
    };
    static const std::array<std::uint32_t, kColourCount> kDefaultColours;

    CPowerViewerDlg();
    ~CPowerViewerDlg() override;

    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }
    void SetConsole(mfc::CDialog* newConsole) { console = newConsole; }
    void SetAutoClose(bool on) { autoClose = on; }
    void SetOptions(const CCommandLineOptions* newOptions) { options = newOptions; }

    // The reading and its settings, the simulation, the colours, the refresh period, then the
    // error queue's and the status window's layout and look.
    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { Close(); }
    void OnClose() override { Close(); }
    void OnDestroy() override;
    void OnTimer(mfc::UINT id) override;
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;

    // ITransferCallback, on the reader thread: only wakes the window.
    void OnReadThreadTerminated() override {}
    void OnWriteThreadTerminated() override {}
    void OnDataReceived(const std::uint8_t* data, std::uint32_t bytes) override;
    void OnTransferError(const std::string& text) override;
    void OnLogText(const std::string& text) override;

    // ISensorStatusOwner
    void SetErrorShown(bool shown) override { errorShown = shown; }
    void QueueSensorCommand(const std::string& command) override;
    void FlushSensorCommands() override;
    void SetMeasureState(std::uint32_t state) override;

    // The user's commands.
    void SetUnitMode(std::uint32_t mode);
    void TakeReference();
    void Zero();
    void Apply();
    void ToggleOffset();
    void ToggleAveraging();
    void StartLog();
    void StopLog();
    void ChooseRefreshRate();
    void SetResolution(std::uint32_t index);
    void OpenErrorQueue();
    void OpenSimulation();
    void Close();

    // The simulation's callback: starts or stops taking simulated readings.
    static void SimulationChanged(mfc::CDialog* owner, void* context);
    void Start(bool simulated);

    std::uint32_t GetMeasureState() const { return measureState; }
    std::uint32_t GetPendingAction() const { return pendingAction; }
    CPowerValue& Value() { return value; }
    CMeasSimulationDlg& Simulation() { return simulation; }
    CSensorStatusDlg& ErrorQueueWindow() { return errorQueueWindow; }
    CSensorStatusDlg& StatusWindow() { return statusWindow; }
    bool IsSimulationActive() const { return simulationActive; }
    bool IsLogging() const { return logging; }
    std::uint32_t RefreshPeriod() const { return refreshPeriod; }
    double Frequency() const { return value.frequency; }
    double Offset() const { return value.offset; }
    bool OffsetOn() const { return offsetOn; }
    bool AveragingAuto() const { return averagingAuto; }
    std::uint32_t AveragingCount() const { return averagingCount; }
    bool ErrorShown() const { return errorShown; }
    std::array<std::uint32_t, kColourCount>& Colours() { return colours; }
    // What the panels show now.
    std::string ResultText() const;
    std::string UnitText() const;
    std::string StatusText() const;
    // The texts after the reading in a log line.
    std::string InfoText() const;
    // One log line for the reading as shown, time stamp first.
    std::string LogLine();

    static std::string SetupText(double frequency, double offset, bool offsetOn, bool averagingAuto,
                                 std::uint32_t averagingCount, std::uint32_t resolution, bool sendCount, bool sendAuto,
                                 bool sendResolution);

private:
    static constexpr mfc::UINT kMsgRecords = mfc::WM_USER + 0x1A0;   // lParam: the records delivered
    static constexpr mfc::UINT kMsgLogValue = mfc::WM_USER + 0x1A1;  // the reading to log and show
    static constexpr mfc::UINT kMsgErrorBox = mfc::WM_USER + 0x1A2;  // the text waits in errorText

    void BuildMenu();
    void RunStateMachine();
    void StepState();
    void CarryOut(std::uint32_t action);
    void SendSetup();
    void SendNow(const std::string& command);
    void WaitForWriter();
    void EnterWaitReading();
    void TakeRecords(std::uint32_t delivered);
    void HandleRecord(const fenwold::SensorRecord& record);
    void HandleResult(const fenwold::SensorRecord& record);
    void Supervise();
    void Refresh();
    void NextSimulatedReading();
    void ShowReading();
    void ShowStatus(const std::string& text);
    void ShowSettings();
    void WriteLogLine();
    void ShowErrorBox();
    void ReadEdits();
    void EnableApply(bool on);
    void ShowEditText(std::int32_t id, const std::string& text);
    void ApplyColours();
    void ChooseColours(Colour text, Colour back);
    mfc::LRESULT OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data);
    void ConnectRemoteControl();
    void HookRemoteKeys();
    bool PostRemoteKey(int key, int shift);
    mfc::LRESULT OnRemoteSet(mfc::WPARAM wParam, mfc::LPARAM lParam);
    void SendToStatusBar(int keyCode, int shift);
    void ErrorMessage(const std::string& text);

    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CDialog* console = nullptr;
    const CCommandLineOptions* options = nullptr;
    bool autoClose = false;
    std::atomic<mfc::HWND> handle{0};

    CMeasSimulationDlg simulation;
    bool simulationActive = false;
    std::uint32_t measureState = kNoSensor;
    std::uint32_t pendingAction = 0;
    CPowerValue value;
    CTokenParser frequencyText;
    CTokenParser offsetText;
    CTokenParser averagingText;
    bool offsetOn = false;
    bool averagingAuto = true;
    std::uint32_t averagingCount = 16;
    bool sendAveragingAuto = false;
    bool sendAveragingCount = false;
    bool sendResolution = false;
    std::string preparedCommand;
    CSensorStatusDlg errorQueueWindow;
    CSensorStatusDlg statusWindow;
    CParamFile logFile;
    bool logging = false;
    std::uint32_t refreshPeriod = kDefaultRefreshMs;
    CStopwatch layoutWatch;
    CStopwatch measureWatch;
    CStopwatch logWatch;
    bool titleLogging = false;
    double shownValue = 0.0;
    bool shownValid = false;
    bool readingArrived = false;  // nothing is logged before the first reading
    bool errorShown = false;
    bool blocked = false;
    bool zeroing = false;
    bool showingEdit = false;
    bool connected = false;
    std::mutex errorLock;
    std::string errorText;
    std::array<std::uint32_t, kColourCount> colours = kDefaultColours;
    CPanelElement resultPanel;
    CPanelElement unitPanel;
    CPanelElement statusPanel;
    CUserResize layout;
    std::string statusShown;
};

}  // namespace updater
