#pragma once
// The terminal's option windows: loop controls, output post-filter and response time (modeless,
// each reopened at the terminal's start when asked to), and the modal advanced options.

#include <cstdint>
#include <string>

#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/output_buffer.h"

namespace fenwold {
class CSensorDeviceBase;
}

namespace updater {

class CTerminalDlg;

// A modeless option window: keeps only its own placement, and reports its fields through the
// terminal's archive.
class CTerminalOptionWindow : public mfc::CDialog {
public:
    explicit CTerminalOptionWindow(std::uint32_t templateId) : mfc::CDialog(templateId) {}
    int OnCreate() override;
    bool OnInitDialog() override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    // OK keeps the fields and closes the window.
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }
    void OnClose() override { DestroyWindow(); }
    CUserResize& Layout() { return layout; }

protected:
    CUserResize layout;
};

// Two check boxes that act as one choice: value 0 the first, 1 the second.
void DDX_RadioPair(mfc::CDataExchange* dx, std::int32_t firstId, std::int32_t secondId, std::int32_t& value);

class CLoopControlsDlg : public CTerminalOptionWindow {
public:
    static constexpr std::uint32_t IDD = 301;
    enum : std::int32_t { IDC_COUNTER = 2223, IDC_DELAY = 2224, IDC_OPEN_ON_STARTUP = 2227 };
    static constexpr std::int32_t kDefaultDelayMs = 1000;

    CLoopControlsDlg();
    void SetTerminal(CTerminalDlg* owner) { terminal = owner; }
    // Shows the counter while the window is open.
    void Refresh();
    void Serialize(mfc::CArchive& ar) override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;

    std::uint8_t loopRunning = 0;
    mfc::CEdit delayEdit;
    std::int32_t openOnStartup = 0;
    std::int32_t loopCounter = 0;
    std::int32_t loopDelay = kDefaultDelayMs;
    CTerminalDlg* terminal = nullptr;

private:
    void OnDelayChanged();
};

class COutputPostfilterDlg : public CTerminalOptionWindow {
public:
    static constexpr std::uint32_t IDD = 302;
    enum : std::int32_t {
        IDC_APPLY = 2214,
        IDC_LINE_COUNTER = 2215,
        IDC_FILTER_TEXT = 2218,
        IDC_OPEN_ON_STARTUP = 2228,
        IDC_STARTING_WITH = 2251,
        IDC_CONTAINING = 2252,
        IDC_ONLY = 2253,
        IDC_NOT = 2254,
    };
    enum : std::int32_t { kStartingWith = 0, kContaining = 1 };
    enum : std::int32_t { kOnly = 0, kNot = 1 };

    COutputPostfilterDlg();
    void SetOutput(COutputBuffer* buffer, CTerminalDlg* owner)
    {
        output = buffer;
        terminal = owner;
    }
    void Apply();
    bool FilterOutput();
    bool LinePasses(const std::string& line) const;
    // A received chunk: "Starting with" also matches right after a line feed inside it.
    bool MatchesReceived(const std::string& text) const;
    void Serialize(mfc::CArchive& ar) override;
    void DoDataExchange(mfc::CDataExchange* dx) override;

    std::string savedOutput;
    COutputBuffer* output = nullptr;
    CTerminalDlg* terminal = nullptr;
    mfc::CEdit lineCounterEdit;
    std::int32_t matchMode = kStartingWith;
    std::int32_t polarity = kOnly;
    std::string filterText;
    std::int32_t lineCount = 0;
    std::int32_t openOnStartup = 0;

private:
    bool Passes(bool matched) const { return polarity == kOnly ? matched : !matched; }
};

class CResponseTimeDlg : public CTerminalOptionWindow {
public:
    static constexpr std::uint32_t IDD = 303;
    enum : std::int32_t {
        IDC_INTERVALS = 2206,
        IDC_EXTREMES = 2207,
        IDC_OPEN_ON_STARTUP = 2228,
        IDC_CURRENT = 2232,
        IDC_LIMIT = 2233,
        IDC_MAX = 2234,
        IDC_MIN = 2235,
        IDC_TRIGGER_FIRST = 2249,
        IDC_TRIGGER_MATCHING = 2250,
    };
    static constexpr std::int32_t kDefaultLimitMs = 200;
    // Extremes closer together than this are not recorded.
    static constexpr std::int64_t kRecordSpacingSeconds = 3;

    CResponseTimeDlg();
    void SetDevice(fenwold::CSensorDeviceBase* newDevice) { device = newDevice; }
    void ArmMeasurement();
    void MeasureResponse();
    bool TriggersOnMatch() const { return trigger == 1; }
    void RecordExtreme(std::uint32_t ms);
    void SetMaxMode(bool on);
    void Serialize(mfc::CArchive& ar) override;
    void DoDataExchange(mfc::CDataExchange* dx) override;

    fenwold::CSensorDeviceBase* device = nullptr;
    mfc::CComboBox extremeList;
    mfc::CComboBox intervalList;
    std::string intervalText;
    std::string extremeText;
    std::int32_t limit = kDefaultLimitMs;
    std::string currentText;
    std::int32_t openOnStartup = 0;
    std::int32_t trigger = 0;
    std::uint8_t armed = 0;
    // Seconds since 1970 of the last recorded extreme; 0 records the first one at once.
    std::int64_t lastRecordTime = 0;
    std::uint8_t maxMode = 1;

private:
    // The lists live in the window; their entries are kept here between openings.
    std::vector<std::string> extremes;
    std::vector<std::string> intervals;
};

class CAdvancedOptionsDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 308;
    enum : std::int32_t { IDC_MAX_BYTES = 2247, IDC_NO_LIMIT = 2248 };

    CAdvancedOptionsDlg();
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    // -1: no limit.
    std::int32_t GetByteLimit() const { return noByteLimit != 0 ? -1 : maxOutputBytes; }

    std::int32_t maxOutputBytes = COutputBuffer::kDefaultByteLimit;
    std::int32_t noByteLimit = 1;

private:
    void EnableByteCount();
};

}  // namespace updater
