// The power viewer against the simulated sensor on the virtual clock: the start and its set-up
// on the wire, steady readings and the silent sensor, which records trigger a reading, the
// reading timer, zeroing, the limit errors, the offset and averaging switches, the status
// window, logging, remote control, a device change into the boot loader, simulated readings,
// AUTOCLOSE, and closing and reopening while readings arrive.
#include "console_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <thread>

#include "qpx_test/eventually.h"
#include "ui/control.h"
#include "usbio/usbio.h"

namespace {

using consoletest::ConsoleTest;
using updater::CFenwoldDlg;
using updater::CPowerViewerDlg;
using Child = CFenwoldDlg::Child;
using Lines = std::vector<std::string>;

usbio::SensorRecordBytes Record(char kind, std::uint8_t error, std::uint8_t group, std::uint8_t index,
                                std::uint32_t word = 0)
{
    usbio::SensorRecordBytes r{};
    r[0] = static_cast<std::uint8_t>(kind);
    r[1] = error;
    r[2] = group;
    r[3] = index;
    for (int i = 0; i < 4; ++i)
        r[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
    return r;
}

Lines First(const Lines& lines, std::size_t n)
{
    return Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(n, lines.size())));
}

std::uint32_t FloatWord(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The set-up after "*rst" with the defaults: every averaging setting marked to be sent, the
// count left out while the count is automatic.
const Lines kDefaultSetup = {
    "sens:func \"POW:AVG\"",
    "sens:pow:avg:buff:stat off",
    "sens:aver:tcon mov",
    "sens:aver:stat on",
    "sens:rang:auto on",
    "sens:freq 5.000000e+07",
    "sens:corr:offs 0.000000e+00",
    "sens:corr:offs:stat off",
    "sens:pow:avg:aper 2.000000e-02",
    "sens:aver:coun:auto:type res",
    "sens:aver:coun:auto on",
    "sens:aver:coun:auto:res 4",
    "trig:slop pos",
    "trig:sour imm",
};

class PowerViewerTest : public ConsoleTest {
protected:
    PowerViewerTest()
    {
        // Time passes only as the test says.
        loop_->SetIdleJump(false);
    }
    ~PowerViewerTest() override { console_.reset(); }

    CPowerViewerDlg& Open(const std::string& commandLine = {})
    {
        console_ = MakeConsole(commandLine);
        EXPECT_TRUE(console_->Create());
        if (!Viewer().HasWindow())
            console_->OpenChild(Child::PowerViewer);
        EXPECT_TRUE(Viewer().HasWindow());
        LearnReads();
        return Viewer();
    }
    // The reader keeps every buffer of its pool waiting for the sensor while it is idle.
    void LearnReads()
    {
        EXPECT_TRUE(qpx_test::Eventually([&] { return Sensor()->PendingReads() >= idleReads_; }));
    }
    CPowerViewerDlg& Viewer() { return *console_->PowerViewer(); }
    fenwold::CUsbSensorDevice& Device() { return console_->Device(); }
    std::shared_ptr<usbio::SimulatedSensor> Sensor() { return backend_.Sensor(0); }

    // Lets every write finish and every record delivered be handled.
    void Settle()
    {
        for (int round = 0; round < 4; ++round) {
            EXPECT_TRUE(qpx_test::Eventually([&] {
                return !Device().IsWriting() && (!Device().IsReading() || Sensor()->PendingReads() >= idleReads_);
            }));
            ui::DoEvents();
        }
    }
    void Pass(std::uint32_t ms, const std::function<void()>& each = {})
    {
        for (std::uint32_t t = 0; t < ms; t += 100) {
            clock_.Advance(100);
            Settle();
            if (each)
                each();
        }
    }
    // Up to the first reading's trigger: the start timer and one state machine pass.
    void Started()
    {
        Pass(2500);
        Settle();
    }
    void Inject(const usbio::SensorRecordBytes& r)
    {
        Sensor()->QueueRecord(r);
        Settle();
    }
    Lines Commands() { return Sensor()->ReceivedCommands(); }
    std::size_t Count(const std::string& command)
    {
        const Lines all = Commands();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), command));
    }
    // The commands after the first n.
    Lines CommandsFrom(std::size_t n)
    {
        const Lines all = Commands();
        return n >= all.size() ? Lines{} : Lines(all.begin() + static_cast<std::ptrdiff_t>(n), all.end());
    }
    void Click(std::int32_t id) { ASSERT_TRUE(Item(Viewer(), id).UserClick()); }
    void Menu(std::uint32_t id) { Viewer().SendMessage(mfc::WM_COMMAND, id); }
    // The File menu's log items as the window shows them.
    static std::vector<std::string> LogMenuItems(CPowerViewerDlg& viewer)
    {
        std::vector<std::string> shown;
        for (ui::Control* c : viewer.UiWindow()->Controls())
            if (auto* m = dynamic_cast<ui::MenuItem*>(c); m != nullptr && m->Caption().find("Log") != std::string::npos)
                shown.push_back(m->Caption());
        return shown;
    }

    std::unique_ptr<CFenwoldDlg> console_;
    const std::size_t idleReads_ = fenwold::CUsbSensorDevice::kPoolBuffers;
};

TEST_F(PowerViewerTest, StartsAfterTwoSecondsWithAbortResetSetupAndTrigger)
{
    CPowerViewerDlg& viewer = Open();
    EXPECT_EQ(viewer.GetWindowText(), "Power Viewer");
    Pass(1900);
    EXPECT_TRUE(Commands().empty());
    Pass(100);
    Lines expected = {"abort", "*rst"};
    expected.insert(expected.end(), kDefaultSetup.begin(), kDefaultSetup.end());
    expected.push_back("init:imm");
    EXPECT_EQ(Commands(), expected);
    // "abort", then "*rst" with the whole set-up in one write, then the trigger.
    std::size_t setupBytes = 0;
    for (std::size_t i = 1; i + 1 < expected.size(); ++i)
        setupBytes += expected[i].size() + 2;
    EXPECT_EQ(Sensor()->WriteSizes(), (std::vector<std::uint32_t>{7, static_cast<std::uint32_t>(setupBytes), 10}));
    EXPECT_EQ(viewer.GetMeasureState(), CPowerViewerDlg::kWaitReading);
}

TEST_F(PowerViewerTest, SteadyReadingsNeverDropToNoSensorAndASilentSensorDoes)
{
    CPowerViewerDlg& viewer = Open();
    // The reading shown is pinned: a level without noise or drift.
    const auto level = usbio::SimMeasurement::Steady(1.0e-3);
    Sensor()->SetMeasurement(level);
    Started();
    bool dropped = false;
    Pass(10000, [&] { dropped = dropped || viewer.GetMeasureState() == CPowerViewerDlg::kNoSensor; });
    EXPECT_FALSE(dropped);
    // 320 ms a reading: about 31 in 10 s.
    EXPECT_GE(Count("init:imm"), 25u);
    EXPECT_EQ(viewer.ResultText(), "1.0000");
    EXPECT_EQ(viewer.UnitText(), "mW");
    EXPECT_EQ(viewer.StatusText(), Device().GetSerialNumber());

    Sensor()->SetSilent(true);
    // The reading under way still comes; the supervision runs from the last record.
    Pass(6500);
    EXPECT_NE(viewer.GetMeasureState(), CPowerViewerDlg::kNoSensor);
    Pass(1500);
    EXPECT_EQ(viewer.GetMeasureState(), CPowerViewerDlg::kNoSensor);
    EXPECT_EQ(viewer.StatusText(), "No sensor");
}

TEST_F(PowerViewerTest, OnlyStateCarryingRecordsTriggerTheNextReading)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    Sensor()->SetSilent(true);
    Pass(400);  // the trigger sent at the start is not answered
    const std::size_t before = Count("init:imm");
    const std::uint32_t alive = updater::SensorAliveCount.load();
    Inject(Record('z', 0, 0, 0));
    Inject(Record('R', 0, 0, 0));
    EXPECT_EQ(Count("init:imm"), before);
    EXPECT_EQ(updater::SensorAliveCount.load(), alive + 1);
    Inject(Record('E', 0, 0, 0, FloatWord(2.5e-3f)));
    EXPECT_EQ(Count("init:imm"), before + 1);
    Pass(300);
    EXPECT_EQ(viewer.ResultText(), "2.5000");
}

TEST_F(PowerViewerTest, ALostReadingIsTriggeredAgainAfterTwoSeconds)
{
    Open();
    Sensor()->SetSilent(true);
    Pass(2100);
    EXPECT_EQ(Count("init:imm"), 1u);
    Pass(1800);
    EXPECT_EQ(Count("init:imm"), 1u);
    Pass(700);
    EXPECT_EQ(Count("init:imm"), 2u);
}

TEST_F(PowerViewerTest, ZeroingWaitsForTheReadingTimerAndReportsOnlyRealFailures)
{
    struct Case {
        std::uint8_t error;
        bool fails;
    };
    for (const Case c : {Case{0, false}, Case{7, false}, Case{5, true}}) {
        SCOPED_TRACE(static_cast<int>(c.error));
        dialogs_.messages.clear();
        CPowerViewerDlg& viewer = Open();
        usbio::SimMeasurement m;
        m.zeroError = c.error;
        Sensor()->SetMeasurement(m);
        Started();
        Pass(1000);
        const std::size_t triggers = Count("init:imm");
        Click(CPowerViewerDlg::IDC_ZERO);
        // When the zeroing went out and when the next reading was triggered.
        std::uint64_t zeroSent = 0;
        std::uint64_t triggered = 0;
        Pass(3000, [&] {
            const Lines sent = Commands();
            if (zeroSent == 0 && !sent.empty() && sent.back() == "cal:zero:auto once") {
                zeroSent = clock_.NowMs();
                EXPECT_EQ(viewer.StatusText(), "Zeroing");
            }
            if (triggered == 0 && Count("init:imm") > triggers)
                triggered = clock_.NowMs();
        });
        ASSERT_NE(zeroSent, 0u);
        ASSERT_GT(triggered, zeroSent);
        if (c.fails) {
            EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Error during calibration.\nPlease disconnect any "
                                                                 "signal source from the sensor input and try again."}));
            EXPECT_EQ(dialogs_.messages[0].caption, "Error");
            // Through state 2 on the next pass, not by the reading timer.
            EXPECT_LE(triggered - zeroSent, CPowerViewerDlg::kReadingTimeoutMs);
        } else {
            // The zeroing's end triggers nothing: the reading timer brings the next reading.
            EXPECT_TRUE(dialogs_.messages.empty());
            EXPECT_GE(triggered - zeroSent, CPowerViewerDlg::kReadingTimeoutMs);
            EXPECT_LE(triggered - zeroSent, CPowerViewerDlg::kReadingTimeoutMs + 600);
        }
        EXPECT_EQ(viewer.ErrorQueueWindow().ErrorCount(), 0u);
        console_.reset();
    }
}

TEST_F(PowerViewerTest, BusyAnswersAreIgnoredAndOtherErrorsQueued)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    Inject(Record('R', 136, 9, 3));
    EXPECT_EQ(viewer.ErrorQueueWindow().ErrorCount(), 0u);
    Inject(Record('R', 134, 3, 10));
    EXPECT_EQ(viewer.ErrorQueueWindow().ErrorCount(), 1u);
    EXPECT_TRUE(viewer.ErrorShown());
    Menu(CPowerViewerDlg::ID_OPTIONS_ERROR_QUEUE);
    EXPECT_EQ(viewer.ErrorQueueWindow().GetWindowText(), "Error queue");
    EXPECT_EQ(viewer.ErrorQueueWindow().Text(), std::string(fenwold::ErrorName(134)) + "\r\n");
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(PowerViewerTest, ValuesOutOfRangeShowTheLimitBoxesAndReadTheSettingsBack)
{
    struct Case {
        std::int32_t edit;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {{CPowerViewerDlg::IDC_FREQUENCY, "1e12", "Value exeeds limit !"},
                          {CPowerViewerDlg::IDC_OFFSET, "-200", "Value is smaller than limit !"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialogs_.messages.clear();
        CPowerViewerDlg& viewer = Open();
        Started();
        Pass(500);
        EXPECT_FALSE(viewer.GetDlgItem(CPowerViewerDlg::IDC_APPLY)->IsWindowEnabled());
        ASSERT_TRUE(dynamic_cast<ui::TextBox&>(Item(viewer, c.edit)).UserSetText(c.typed));
        EXPECT_TRUE(viewer.GetDlgItem(CPowerViewerDlg::IDC_APPLY)->IsWindowEnabled());
        Click(CPowerViewerDlg::IDC_APPLY);
        const std::size_t before = Commands().size();
        Pass(1000);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
        const Lines after = CommandsFrom(before);
        const Lines readBack = {"abort", "sens:freq?", "sens:pow:avg:aper?", "sens:corr:offs?", "sens:aver:coun?"};
        EXPECT_NE(std::search(after.begin(), after.end(), readBack.begin(), readBack.end()), after.end());
        // The sensor's own values come back into the edits.
        EXPECT_EQ(viewer.Frequency(), 5.0e7);
        EXPECT_EQ(viewer.Offset(), 0.0);
        EXPECT_EQ(viewer.GetDlgItem(CPowerViewerDlg::IDC_FREQUENCY)->GetWindowText(), "50000000");
        EXPECT_EQ(viewer.GetDlgItem(CPowerViewerDlg::IDC_AVERAGING)->GetWindowText(), "16");
        // Values the sensor reports are nothing to apply.
        EXPECT_FALSE(viewer.GetDlgItem(CPowerViewerDlg::IDC_APPLY)->IsWindowEnabled());
        console_.reset();
    }
}

TEST_F(PowerViewerTest, OffsetAndAveragingSwitchesSendTheirCommandAndQuery)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    std::size_t mark = Commands().size();
    Click(CPowerViewerDlg::IDC_OFFSET_ON);
    Pass(600);
    EXPECT_EQ(First(CommandsFrom(mark), 4), (Lines{"abort", "sens:corr:offs:stat on", "sens:corr:offs:stat?", "init:imm"}));
    EXPECT_TRUE(viewer.OffsetOn());

    mark = Commands().size();
    Click(CPowerViewerDlg::IDC_AVERAGING_MANUAL);
    Pass(600);
    EXPECT_EQ(First(CommandsFrom(mark), 4), (Lines{"abort", "sens:aver:coun:auto off", "sens:aver:coun:auto?", "init:imm"}));
    EXPECT_FALSE(viewer.AveragingAuto());
    // The sensor's answer (on = 2) sets the switch.
    Inject(Record('M', 0, 3, 2, 2));
    EXPECT_TRUE(viewer.AveragingAuto());
    Inject(Record('N', 0, 3, 1, 64));
    EXPECT_EQ(viewer.AveragingCount(), 64u);

    // A manual count that changed goes out with the next set-up.
    Click(CPowerViewerDlg::IDC_AVERAGING_MANUAL);
    Pass(600);
    ASSERT_TRUE(dynamic_cast<ui::TextBox&>(Item(viewer, CPowerViewerDlg::IDC_AVERAGING)).UserSetText("32"));
    mark = Commands().size();
    Click(CPowerViewerDlg::IDC_APPLY);
    Pass(600);
    const Lines sent = CommandsFrom(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "sens:aver:coun 32"), sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(), "sens:aver:coun:auto off"), sent.end());
}

TEST_F(PowerViewerTest, StatusWindowAsksFourteenSettingsAndPrintsEachAnswer)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    const std::size_t mark = Commands().size();
    Menu(CPowerViewerDlg::ID_OPTIONS_STATUS);
    Pass(600);
    ASSERT_TRUE(viewer.StatusWindow().HasWindow());
    EXPECT_EQ(viewer.StatusWindow().GetWindowText(), "Sensor status");
    Lines expected = {"abort"};
    for (const char* q : updater::CSensorStatusDlg::kStatusQueries)
        expected.push_back(q);
    expected.push_back("init:imm");
    EXPECT_EQ(First(CommandsFrom(mark), expected.size()), expected);

    struct Answer {
        std::uint8_t group, index;
        const char* value;
    };
    // The sensor after the start's set-up.
    const Answer answers[] = {{3, 9, "5.000000e+07"}, {4, 1, "2.000000e-02"}, {4, 3, "0"}, {3, 6, "0.000000e+00"},
                              {3, 7, "0"},            {3, 4, "1"},            {3, 1, "16"}, {3, 5, "0"},
                              {3, 2, "2"},            {3, 19, "4"},           {3, 22, "0"}, {3, 13, "1"},
                              {9, 14, "1"},           {9, 13, "0"}};
    std::string text;
    for (const Answer& a : answers) {
        char line[200];
        std::snprintf(line, sizeof line, "%-30s : %s\r\n", fenwold::CommandName(a.group, a.index), a.value);
        text += line;
    }
    EXPECT_EQ(viewer.StatusWindow().Text(), text);
}

TEST_F(PowerViewerTest, LogLinesCarryDateTimeMillisecondsAndTheReading)
{
    CPowerViewerDlg& viewer = Open();
    // One line is pinned: a level without noise or drift.
    Sensor()->SetMeasurement(usbio::SimMeasurement::Steady(1.0e-3));
    clock_.SetLocalNow({2026, 3, 4, 5, 6, 7, 89});
    const std::string path = folder_.File("readings.log");
    dialogs_.fileAnswers.push_back(path);
    EXPECT_EQ(LogMenuItems(viewer), (std::vector<std::string>{"&Start Log ..."}));
    Menu(CPowerViewerDlg::ID_FILE_START_LOG);
    ASSERT_EQ(dialogs_.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs_.fileRequests[0].title, "Save Log To");
    EXPECT_EQ(dialogs_.fileRequests[0].filter, "Log Files (*.log)|*.log|All Files (*.*)|*.*");
    EXPECT_TRUE(viewer.IsLogging());
    // The File menu swaps the start item for the stop item, and back when the log stops.
    EXPECT_EQ(LogMenuItems(viewer), (std::vector<std::string>{"S&top Log"}));
    Started();
    Pass(1000);
    bool titled = false;
    Pass(2000, [&] { titled = titled || viewer.GetWindowText() == CPowerViewerDlg::kLoggingTitle; });
    EXPECT_TRUE(titled);
    Menu(CPowerViewerDlg::ID_FILE_STOP_LOG);
    EXPECT_FALSE(viewer.IsLogging());
    EXPECT_EQ(viewer.GetWindowText(), "Power Viewer");
    EXPECT_EQ(LogMenuItems(viewer), (std::vector<std::string>{"&Start Log ..."}));

    const std::string log = consoletest::ReadFile(path);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find('\r'), std::string::npos);
    // "%y/%m/%d %H:%M:%S" and ".%03d", then "%c%s%s %s (%s)\n" with the number "%-8.4f".
    const std::string date = "26/03/04 05:06:";
    const std::string reading = "  1.0000  m W (5e+07 Hz, offset 0.00 dB off, averaging auto)\n";
    auto matches = [&](const std::string& one) {
        if (one.size() != date.size() + 6 + reading.size() || one.compare(0, date.size(), date) != 0)
            return false;
        const std::string clock = one.substr(date.size(), 6);
        return std::isdigit(static_cast<unsigned char>(clock[0])) && std::isdigit(static_cast<unsigned char>(clock[1])) &&
               clock[2] == '.' && std::all_of(clock.begin() + 3, clock.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
               one.substr(date.size() + 6) == reading;
    };
    std::size_t start = 0;
    int lines = 0;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string one = log.substr(start, end + 1 - start);
        EXPECT_TRUE(matches(one)) << one;
        start = end + 1;
        ++lines;
    }
    // A line for each reading that changed: the level stays, so one.
    EXPECT_EQ(lines, 1);
}

// A user watching the log, or a program killed while logging, sees every line logged so far:
// each reaches the file whole when it is written, not when the log stops.
TEST_F(PowerViewerTest, EachLogLineIsInTheFileWhileLogging)
{
    CPowerViewerDlg& viewer = Open();
    // The noisy level changes every reading, so every reading is a line.
    const std::string path = folder_.File("watched.log");
    dialogs_.fileAnswers.push_back(path);
    Menu(CPowerViewerDlg::ID_FILE_START_LOG);
    ASSERT_TRUE(viewer.IsLogging());
    Started();
    std::size_t before = 0;
    std::string shown;
    for (int second = 0; second < 3; ++second) {
        SCOPED_TRACE(second);
        Pass(1000);
        shown = consoletest::ReadFile(path);
        const auto lines = static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n'));
        EXPECT_GT(lines, before);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n');
        before = lines;
    }
    Menu(CPowerViewerDlg::ID_FILE_STOP_LOG);
    // Stopping adds nothing that was held back.
    EXPECT_EQ(consoletest::ReadFile(path), shown);
}

TEST_F(PowerViewerTest, RemoteControlSetsValuesAndReachesTheStatusBarWindow)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    std::size_t mark = Commands().size();
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, FloatWord(1.0e9f), 0);
    EXPECT_EQ(viewer.GetDlgItem(CPowerViewerDlg::IDC_FREQUENCY)->GetWindowText(), "1000000000");
    Pass(600);
    const Lines sent = CommandsFrom(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), "sens:freq 1.000000e+09"), sent.end());
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, 1000, 1);
    EXPECT_EQ(viewer.RefreshPeriod(), 1000u);
    // Outside the refresh-rate dialog's range: its nearest limit.
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, 0, 1);
    EXPECT_EQ(viewer.RefreshPeriod(), 40u);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, 99999, 1);
    EXPECT_EQ(viewer.RefreshPeriod(), 5000u);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, 3, 2);
    EXPECT_EQ(viewer.Value().resolution, 1u);
    EXPECT_EQ(viewer.GetMenu()->GetCheck(CPowerViewerDlg::ID_RESOLUTION_1), 1);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SET, 0, 2);
    EXPECT_EQ(viewer.Value().resolution, 4u);

    // Nothing to reach: nothing happens.
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_LETTER, 0, 0);
    consoletest::InertChild statusBar("StatusBar");
    ASSERT_TRUE(statusBar.Create());
    statusBar.ShowWindow(mfc::SW_SHOW);
    std::vector<std::pair<int, int>> keys;
    statusBar.UiWindow()->SetKeyPreview(true);
    statusBar.UiWindow()->OnKeyDown = [&](int& key, int shift) { keys.emplace_back(key, shift); };
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_LETTER, 0, 0);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_LETTER, 10, 0);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_LETTER, 11, 0);  // outside the table
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_SHIFT_LETTER, 1, 0);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_DIGIT, 7, 0);
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_KEY, 0x70, 0);
    const std::vector<std::pair<int, int>> expected = {{'F', ui::kCtrlMask},
                                                       {'O', ui::kCtrlMask},
                                                       {'L', ui::kCtrlMask | ui::kShiftMask},
                                                       {'7', ui::kCtrlMask},
                                                       {0x70, ui::kCtrlMask}};
    EXPECT_EQ(keys, expected);

    // The viewer's own keys: Ctrl with a letter of the table, with Shift, with a digit, with F5.
    keys.clear();
    ui::Window& own = *viewer.UiWindow();
    for (auto [key, shift] : std::vector<std::pair<int, int>>{{'E', ui::kCtrlMask},
                                                              {'R', ui::kCtrlMask | ui::kShiftMask},
                                                              {'3', ui::kCtrlMask},
                                                              {0x74, ui::kCtrlMask},
                                                              {'Z', ui::kCtrlMask},  // not in the table
                                                              {'E', 0}})
        own.UserKeyDown(key, shift);
    ui::DoEvents();
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'E', ui::kCtrlMask},
                                                       {'R', ui::kCtrlMask | ui::kShiftMask},
                                                       {'3', ui::kCtrlMask},
                                                       {0x74, ui::kCtrlMask}}));

    // OK goes to the console.
    bool ok = false;
    console_->OnCommandId(mfc::IDOK, [&] { ok = true; });
    viewer.SendMessage(CPowerViewerDlg::WM_REMOTE_OK);
    ui::DoEvents();
    EXPECT_TRUE(ok);
}

TEST_F(PowerViewerTest, ClosingWithAutoCloseEndsTheProgramWithZero)
{
    CPowerViewerDlg& viewer = Open("VQPX AUTOCLOSE");
    Started();
    std::vector<std::pair<mfc::WPARAM, mfc::LPARAM>> closed;
    console_->OnMessage(fenwold::WM_CHILD_CLOSED, [&](mfc::WPARAM w, mfc::LPARAM l) {
        closed.emplace_back(w, l);
        return 0;
    });
    Click(mfc::IDCANCEL);
    EXPECT_FALSE(viewer.HasWindow());
    EXPECT_FALSE(Device().IsReading());
    ui::DoEvents();
    EXPECT_EQ(closed, (std::vector<std::pair<mfc::WPARAM, mfc::LPARAM>>{{1, 0}}));

    // The console's own handling of it ends the program with 0.
    console_ = MakeConsole("VQPX AUTOCLOSE");
    loop_->SetModalHook([&](ui::Window&) {
        loop_->SetIdleJump(true);
        loop_->After(3000, [&] { Click(mfc::IDCANCEL); });
    });
    EXPECT_EQ(console_->DoModal(), 0);
    EXPECT_FALSE(console_->HasWindow());
    EXPECT_EQ(console_->ExitCode(), 0);
}

TEST_F(PowerViewerTest, SimulatedReadingsReplaceTheSensorsAtTheirInterval)
{
    CPowerViewerDlg& viewer = Open();
    // The sensor's last reading is pinned: a level without noise or drift.
    Sensor()->SetMeasurement(usbio::SimMeasurement::Steady(1.0e-3));
    Started();
    Menu(CPowerViewerDlg::ID_OPTIONS_SIMULATION);
    updater::CMeasSimulationDlg& simulation = viewer.Simulation();
    ASSERT_TRUE(simulation.HasWindow());
    EXPECT_EQ(simulation.GetWindowText(), "Measurement Simulation");
    ASSERT_TRUE(dynamic_cast<ui::TextBox&>(Item(simulation, updater::CMeasSimulationDlg::IDC_INTERVAL)).UserSetText("0"));
    ASSERT_TRUE(Item(simulation, updater::CMeasSimulationDlg::IDC_ACTIVE).UserClick());
    ASSERT_TRUE(Item(simulation, updater::CMeasSimulationDlg::IDC_APPLY).UserClick());
    EXPECT_TRUE(viewer.IsSimulationActive());
    EXPECT_FALSE(Device().IsReading());
    const std::size_t sent = Commands().size();
    // Interval 0 runs at 10 ms: 3.0, 2.0, 3.0 ... W.
    // The first interval starts once the click's handling is over.
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        clock_.Advance(10);
        ui::DoEvents();
        shown.push_back(viewer.ResultText() + " " + viewer.UnitText());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1.0000 mW", "3.0000 W", "2.0000 W", "3.0000 W", "2.0000 W"}));
    Pass(8000);
    EXPECT_NE(viewer.GetMeasureState(), CPowerViewerDlg::kNoSensor);
    EXPECT_EQ(Commands().size(), sent);

    // Back to the sensor.
    ASSERT_TRUE(Item(simulation, updater::CMeasSimulationDlg::IDC_ACTIVE).UserClick());
    ASSERT_TRUE(Item(simulation, updater::CMeasSimulationDlg::IDC_APPLY).UserClick());
    EXPECT_FALSE(viewer.IsSimulationActive());
    LearnReads();
    Pass(1000);
    EXPECT_GT(Count("init:imm"), 0u);
    EXPECT_GT(Commands().size(), sent);
}

TEST_F(PowerViewerTest, ADeviceChangeIntoTheBootLoaderRestartsTheDevice)
{
    CPowerViewerDlg& viewer = Open();
    Started();
    Pass(1000);
    const std::uint32_t generation = Sensor()->Generation();
    ASSERT_TRUE(Device().ActivateBootloader());
    Pass(1000);
    EXPECT_GT(Sensor()->Generation(), generation);
    EXPECT_EQ(Sensor()->RunMode(), usbio::SimulatedSensor::Mode::BootLoader);
    // The device was opened again on the sensor in its boot loader and reads from it; the
    // errors of the old handle raise no box.
    EXPECT_TRUE(Device().IsOpened());
    EXPECT_TRUE(Device().IsReading());
    EXPECT_EQ(Device().QueryRunMode(), 2);
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text;
    EXPECT_TRUE(viewer.HasWindow());
}

TEST_F(PowerViewerTest, ClosedAndReopenedWhileReadingsArrive)
{
    Open();
    // The reading shown is pinned: a level without noise or drift.
    const auto level = usbio::SimMeasurement::Steady(2.0e-3);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Sensor()->SetMeasurement(level);
        Started();
        Pass(700);
        EXPECT_EQ(Viewer().ResultText(), "2.0000");
        // Readings are under way while the window goes.
        clock_.Advance(310);
        Click(mfc::IDCANCEL);
        EXPECT_FALSE(Viewer().HasWindow());
        ui::DoEvents();
        console_->OpenChild(Child::PowerViewer);
        ASSERT_TRUE(Viewer().HasWindow());
        LearnReads();
    }
}

}  // namespace

namespace {

void PutU32(std::string& bytes, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutDouble(std::string& bytes, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void PutText(std::string& bytes, const std::string& text)
{
    bytes.push_back(static_cast<char>(text.size()));
    bytes += text;
}

// The power viewer's part of the settings file, stored and loaded again: its reading and
// settings, the simulation's fields, the colours and the refresh period, at the place and in
// the byte order the file's layout gives them.
TEST_F(PowerViewerTest, StoredStateRoundTripsThroughTheSettingsFile)
{
    console_ = MakeConsole();
    ASSERT_TRUE(console_->Create());
    CPowerViewerDlg& viewer = Viewer();
    viewer.Value().frequency = 1.0e9;
    viewer.Value().aperture = 0.05;
    viewer.Value().offset = -3.5;
    viewer.Value().unitMode = updater::CPowerValue::kDbRelative;
    viewer.Value().reference = 2.0e-3;
    viewer.Value().lastValue = 5.0e-3;
    viewer.Value().resolution = 2;
    updater::CMeasSimulationDlg& simulation = viewer.Simulation();
    simulation.jitterOn = 1;
    simulation.openOnStartup = 0;
    simulation.jitterText.SetText("0.25");
    simulation.value1Text.SetText("-10");
    simulation.value2Text.SetText("7.5");
    simulation.interval = 50;
    simulation.inDbm = 1;
    viewer.Colours()[CPowerViewerDlg::kResultBack] = 0x123456;
    viewer.Colours()[CPowerViewerDlg::kStatusText] = 0xABCDEF;
    console_->SaveSettings();

    std::string expected;
    PutDouble(expected, 1.0e9);
    PutDouble(expected, 0.05);
    PutDouble(expected, -3.5);
    PutU32(expected, 2);
    PutDouble(expected, 2.0e-3);
    PutDouble(expected, 5.0e-3);
    PutU32(expected, 2);
    PutU32(expected, 0);  // active
    PutU32(expected, 1);  // jitter
    PutU32(expected, 0);  // open on startup
    PutText(expected, "0.25");
    PutText(expected, "-10");
    PutText(expected, "7.5");
    PutU32(expected, 50);
    PutU32(expected, 1);
    const std::size_t layoutBytes = 120;
    const std::uint32_t colours[] = {0x123456, 0x00FF00, 0x000000, 0x00FF00, 0xFFFFFF,
                                     0x000000, 0xC0C0C0, 0x000000, 0x000000, 0xABCDEF};

    // The golden file's power viewer part starts where the defaults' does: find it by its
    // first 16 bytes (50 MHz, 0.02 s).
    std::string defaultStart;
    PutDouble(defaultStart, 5.0e7);
    PutDouble(defaultStart, 0.02);
    const std::string golden = consoletest::Golden();
    const std::size_t at = golden.find(defaultStart);
    ASSERT_NE(at, std::string::npos);
    const std::string stored = Ini();
    ASSERT_EQ(stored.size(), golden.size() + 1);  // "0.25" is one byte longer than "0.1"
    EXPECT_EQ(stored.substr(0, at), golden.substr(0, at));
    EXPECT_EQ(stored.substr(at, expected.size()), expected);
    std::string tail;
    for (std::uint32_t c : colours)
        PutU32(tail, c);
    PutU32(tail, 200);
    EXPECT_EQ(stored.substr(at + expected.size() + layoutBytes, tail.size()), tail);

    // A new console reads it all back.
    console_.reset();
    console_ = MakeConsole();
    ASSERT_TRUE(console_->Create());
    console_->OpenChild(Child::PowerViewer);
    CPowerViewerDlg& again = Viewer();
    EXPECT_EQ(again.Value().frequency, 1.0e9);
    EXPECT_EQ(again.Value().offset, -3.5);
    EXPECT_EQ(again.Value().unitMode, updater::CPowerValue::kDbRelative);
    EXPECT_EQ(again.Value().reference, 2.0e-3);
    EXPECT_EQ(again.Value().resolution, 2u);
    EXPECT_EQ(again.GetMenu()->GetCheck(CPowerViewerDlg::ID_RESOLUTION_2), 1);
    EXPECT_EQ(again.Simulation().value1, -10.0);
    EXPECT_EQ(again.Simulation().jitter, 0.25);
    EXPECT_EQ(again.Simulation().interval, 50u);
    EXPECT_EQ(again.Simulation().inDbm, 1);
    EXPECT_EQ(again.Colours()[CPowerViewerDlg::kStatusText], 0xABCDEFu);
    EXPECT_EQ(again.GetDlgItem(CPowerViewerDlg::IDC_FREQUENCY)->GetWindowText(), "1000000000");
}

}  // namespace

namespace {

// The unit buttons and "M2&Ref" on the reading shown.
TEST_F(PowerViewerTest, UnitButtonsAndReferenceChangeTheReadingShown)
{
    CPowerViewerDlg& viewer = Open();
    // The reading shown is pinned: a level without noise or drift.
    const auto level = usbio::SimMeasurement::Steady(1.0e-3);
    Sensor()->SetMeasurement(level);
    Started();
    Pass(1000);
    struct Step {
        std::int32_t button;
        const char* result;
        const char* unit;
    };
    const Step steps[] = {
        {CPowerViewerDlg::IDC_UNIT_DBM, "0.000", "dBm"},
        {CPowerViewerDlg::IDC_UNIT_DB, "-30.000", "dB"},  // against the default reference 1 W
        {CPowerViewerDlg::IDC_TO_REFERENCE, "0.000", "dB"},
        {CPowerViewerDlg::IDC_UNIT_PERCENT, "0.000", "%"},
        {CPowerViewerDlg::IDC_UNIT_W, "1.0000", "mW"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        Click(s.button);
        EXPECT_EQ(viewer.ResultText(), s.result);
        EXPECT_EQ(viewer.UnitText(), s.unit);
    }
    EXPECT_EQ(viewer.Value().reference, static_cast<double>(1.0e-3f));
}

TEST_F(PowerViewerTest, RefreshRateDialogSetsThePeriod)
{
    CPowerViewerDlg& viewer = Open();
    loop_->SetModalHook([&](ui::Window& w) {
        EXPECT_EQ(w.Caption(), "Display Refresh Rate");
        ui::TextBox* period = nullptr;
        for (ui::Control* c : w.Controls())
            if (auto* box = dynamic_cast<ui::TextBox*>(c))
                period = box;
        ASSERT_NE(period, nullptr);
        EXPECT_EQ(period->Text(), "200");
        period->UserSetText("1000");
        for (ui::Control* c : w.Controls())
            if (auto* b = dynamic_cast<ui::CommandButton*>(c); b != nullptr && b->Caption() == "OK")
                b->UserClick();
    });
    Menu(CPowerViewerDlg::ID_VIEW_REFRESH_RATE);
    EXPECT_EQ(viewer.RefreshPeriod(), 1000u);
}

TEST_F(PowerViewerTest, ResetSensorRunsTheWholeStartAgain)
{
    Open();
    Started();
    const std::size_t mark = Commands().size();
    Menu(CPowerViewerDlg::ID_OPTIONS_RESET);
    Pass(500);
    Lines expected = {"abort", "*rst"};
    expected.insert(expected.end(), kDefaultSetup.begin(), kDefaultSetup.end());
    expected.push_back("init:imm");
    EXPECT_EQ(First(CommandsFrom(mark), expected.size()), expected);
}

// A transfer error asks whether to go on: Yes keeps the window, No closes it.
TEST_F(PowerViewerTest, TransferErrorsAskWhetherToGoOn)
{
    for (int answer : {mfc::IDYES, mfc::IDNO}) {
        SCOPED_TRACE(answer);
        dialogs_.messages.clear();
        CPowerViewerDlg& viewer = Open();
        Started();
        Sensor()->SetPipeStall(usbio::kSimOutEndpoint, true);
        // Each failed write asks again.
        dialogs_.messageAnswers.assign(10, answer);
        Click(CPowerViewerDlg::IDC_ZERO);
        Pass(600);
        ASSERT_FALSE(dialogs_.messages.empty());
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_EQ(dialogs_.messages[0].type, static_cast<unsigned>(mfc::MB_YESNO | mfc::MB_ICONERROR));
        EXPECT_NE(dialogs_.messages[0].text.find("Error"), std::string::npos) << dialogs_.messages[0].text;
        ui::DoEvents();
        EXPECT_EQ(viewer.HasWindow(), answer == mfc::IDYES);
        Sensor()->SetPipeStall(usbio::kSimOutEndpoint, false);
        console_.reset();
    }
}

// With the debug window open, the device's log lines of the power viewer's traffic reach it.
TEST_F(PowerViewerTest, DeviceLogGoesToAnOpenDebugWindow)
{
    Open("VQPX DEBUG");
    ASSERT_TRUE(console_->DebugWindow().HasWindow());
    Started();
    Pass(500);
    EXPECT_NE(console_->DebugWindow().LogText().find("Write thread terminated"), std::string::npos)
        << console_->DebugWindow().LogText();
}

}  // namespace
