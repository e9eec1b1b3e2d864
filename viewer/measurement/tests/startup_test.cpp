// The viewer's start-up: the main window's design, the start with no sensor attached, the
// caption and trace switch, the settings read from "Sentavo.INI" and the start-up's edges.

#include "main_fixture.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <utime.h>

#include "qpx_test/fifo_releaser.h"
#include "driver/driver_session.h"
#include "windows/tool_tips_binding.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"

namespace {

using windowstest::CellColor;
using windowstest::MainWindowTest;
using namespace sentavo;

// Checks what the viewer's start-up leaves behind in its windows, grids and globals. One test
// reads the forms as designed; the others run StartUp and then look at the forms, the sensor
// entries and the message boxes. Settings files, the device list, the tool-tip callback and
// attached sensors must be in place before StartUp, because it is the start-up that uses them.
// Tests that start the viewer more than once call ui::ResetForms and ResetSentavoGlobal between
// rounds, so that no window or global carries over.
bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction is unsigned: a text of 5 characters
    // against an end of 9 would wrap to a huge position, and compare would throw
    // std::out_of_range.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes the expected defaults from the same exchange routine the settings code uses, not from a
// copied table. A changed default therefore moves the expected value along with it, and the tests
// using this do not pin the default values themselves.
SensorSettings DefaultSettings()
{
    SensorSettings settings;
    ExchangeSensorSettings(settings, "", "", kIniReset);
    return settings;
}

TEST(MainWindowDesign, HoldsTheRunCommandsMenusAndPictures)
{
    // This test has no fixture, so it brings its own headless loop before touching a form. There
    // is no StartUp either: the values below are those of the design alone.
    ui::ScopedHeadlessLoop loop;
    MDIMainWindow& main = *MDIMain;
    EXPECT_EQ(main.MFile.Container(), nullptr);
    ASSERT_EQ(main.FileSaveData.Container(), &main.MFile);
    ASSERT_EQ(main.MFileExit.Container(), &main.MFile);
    EXPECT_EQ(main.FileSaveData.Caption(), "Record Data...");
    EXPECT_EQ(main.MFileSep.Caption(), "-");
    // Record Data..., the separator, Exit: in that order on the File menu.
    const auto& controls = main.Controls();
    // Finds a control by address, so that comparing two iterators compares the places of two
    // controls in the collection.
    const auto at = [&](const ui::Control& c) { return std::find(controls.begin(), controls.end(), &c); };
    EXPECT_LT(at(main.FileSaveData), at(main.MFileSep));
    EXPECT_LT(at(main.MFileSep), at(main.MFileExit));
    // The search is off in the design; StartWithoutSensorEntersSimulationMode expects it on once
    // the start-up is through.
    EXPECT_FALSE(main.SensSearch.Enabled());
    EXPECT_EQ(main.SensSearch.Interval(), 500u);
    ASSERT_EQ(main.BusyImages.Count(), 8);
    // Items count from 1, so Item(8) is the last of the eight pictures.
    EXPECT_TRUE(EndsWith(main.BusyImages.Item(8).picture.source, "busy8.png"));
    SetupFormWindow& setup = *SetupForm;
    EXPECT_EQ(setup.TabImages.Count(), 9);
    // Each key doubles as the base name of its file: "zeroSensPic" must come from
    // "zeroSensPic.png".
    for (const char* key : {"zeroSensPic", "zeroSensAllDisPic", "selfTestDisPic", "sensInfoPic"})
        EXPECT_TRUE(EndsWith(setup.TabImages.Item(key).picture.source, std::string(key) + ".png")) << key;
    EXPECT_EQ(setup.SensorZero.Container(), &setup.ActionFrame);
    EXPECT_EQ(setup.SensInfo.Container(), &setup.ActionFrame);
}

TEST_F(MainWindowTest, StartWithoutSensorEntersSimulationMode)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    SetupFormWindow& setup = *SetupForm;

    EXPECT_EQ(main.ConSensors.Caption(), "Simulation Mode");
    EXPECT_EQ(main.ConSensors.ForeColor(), 0x0000FFu);
    // Both halves of the disabled state are checked: the frame is off, and the four buttons have
    // changed to their "Dis" pictures.
    EXPECT_FALSE(setup.ActionFrame.Enabled());
    EXPECT_TRUE(EndsWith(setup.SensorZero.Image().source, "zeroSensDisPic.png"));
    EXPECT_TRUE(EndsWith(setup.cmdZeroAll.Image().source, "zeroSensAllDisPic.png"));
    EXPECT_TRUE(EndsWith(setup.SensSelfTest.Image().source, "selfTestDisPic.png"));
    EXPECT_TRUE(EndsWith(setup.SensInfo.Image().source, "sensInfoDisPic.png"));
    EXPECT_TRUE(SimulationMode);
    // Counts the entries, not the sensors found: eight exist, but only entries 0 and 1 are present
    // here.
    EXPECT_EQ(SensorCount, 8);

    EXPECT_EQ(Entry(0).LogicalName, "SensSim1");
    EXPECT_EQ(Entry(0).ResourceString, "QPX-W63;");
    EXPECT_EQ(Entry(1).LogicalName, "SensSim2");
    EXPECT_EQ(Entry(1).ResourceString, "QPX-W65;");
    for (std::size_t i : {0u, 1u}) {
        EXPECT_TRUE(Entry(i).Present);
        EXPECT_TRUE(Entry(i).Selected);
        EXPECT_EQ(Entry(i).IniSection, "");
    }
    for (std::size_t i = 2; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Entry(i).Present);
        EXPECT_FALSE(Entry(i).Selected);
        EXPECT_EQ(Entry(i).LogicalName, "");
    }
    EXPECT_EQ(ScopeMin.size(), 3u);
    EXPECT_EQ(TimeMax.size(), 3u);

    // The formula grid with both default formulas.
    const ui::Grid& calc = main.CalcGrid;
    EXPECT_EQ(calc.TextMatrix(0, 0), "Name");
    EXPECT_EQ(calc.TextMatrix(0, 1), "Formular");
    EXPECT_EQ(calc.TextMatrix(0, 2), "RESULT");
    EXPECT_EQ(calc.ColWidthTw(1), 3000);
    EXPECT_EQ(calc.TextMatrix(1, 0), "DIFF");
    EXPECT_EQ(calc.TextMatrix(1, 1), "ABS(X1dB-X2dB)");
    EXPECT_EQ(calc.TextMatrix(2, 0), "SWR");
    EXPECT_EQ(calc.TextMatrix(2, 1), "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))");

    ASSERT_EQ(main.SensSyncMode.ListCount(), 3);
    EXPECT_EQ(main.SensSyncMode.List(0), "Start Sync");
    EXPECT_EQ(main.SensSyncMode.List(1), "Sequenced");
    // List indices count from 0, so 2 is the third and last mode.
    EXPECT_EQ(main.SensSyncMode.ListIndex(), 2);
    EXPECT_EQ(main.SensSyncMode.Text(), "Async");

    // The result grid: headings, widths, and the sensors' names from the first scan.
    ui::Grid& grid = ResultGrid();
    const char* headings[] = {"Sensor", "Reading\r\n[W]", "Reading\r\n[dBm]", "Status", "Sigma\r\n[dB]",
                              "AVG\r\nCount"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(grid.TextMatrix(0, col), headings[col]) << col;
    // The widths begin at column 1, hence the col - 1 below: column 1 takes widths[0] = 1000 and
    // column 5 takes widths[4] = 700. Column 0 is not checked.
    const double widths[] = {1000, 900, 700, 700, 700};
    for (int col = 1; col < 6; ++col)
        EXPECT_EQ(grid.ColWidthTw(col), widths[col - 1]) << col;
    // The heading row is three text lines high, although no heading has more than two.
    EXPECT_EQ(grid.RowHeightTw(0), std::round(3 * StatusForm->TextHeightTw("H")));
    EXPECT_EQ(grid.TextMatrix(1, 0), "SensSim1");
    EXPECT_EQ(CellColor(grid, 1, 0), 0x00FF00u);
    EXPECT_EQ(grid.TextMatrix(2, 0), "SensSim2");
    // Row n belongs to Entry(n - 1), because row 0 holds the headings. Row 3 thus stands for
    // Entry(2), which is absent, and gets other colours than the rows of present sensors.
    EXPECT_EQ(grid.TextMatrix(3, 0), "");
    EXPECT_EQ(CellColor(grid, 3, 0), 0xC0C0C0u);
    EXPECT_EQ(CellColor(grid, 3, 2), 0xFFFF00u);

    // The selector holds the two simulated sensors; the next scan marks present ones.
    ASSERT_EQ(setup.SensSelect.ListCount(), 2);
    EXPECT_EQ(setup.SensSelect.List(1), "SensSim2");
    EXPECT_EQ(setup.SensSelect.ListIndex(), 0);
    EXPECT_TRUE(ScanMarksSelected);
    EXPECT_EQ(setup.SensLogicalName.Text(), "SensSim1");

    // Windows: settings window placed and hidden, status window shown, views hidden.
    EXPECT_FALSE(setup.Visible());
    EXPECT_EQ(setup.LeftTw(), 60);
    EXPECT_EQ(setup.TopTw(), 60);
    EXPECT_EQ(setup.Tag(), "");
    EXPECT_TRUE(setup.AlwaysOnTop());
    EXPECT_TRUE(main.SettingAlwaysOnTop.Checked());
    EXPECT_TRUE(StatusForm->Visible());
    EXPECT_EQ(StatusForm->LeftTw(), 60);
    EXPECT_EQ(StatusForm->TopTw(), 60);
    EXPECT_FALSE(ScopeDisp->Visible());
    EXPECT_FALSE(TimeSlotDisp->Visible());
    EXPECT_FALSE(TimeSlotTabForm->Visible());
    EXPECT_TRUE(main.Visible());
    EXPECT_TRUE(main.SensSearch.Enabled());
    EXPECT_FALSE(main.FileSaveData.Enabled());
    // The name is kept with a backslash as separator. Tests that work with the file on disk take
    // its path from IniFile() instead.
    EXPECT_EQ(IniFileName, dir_.Path() + "\\Sentavo.INI");
    EXPECT_EQ(Formulas.size(), 2u);
}

TEST_F(MainWindowTest, StartPlacesTheWindowsFromTheScreenAndTheMainWindow)
{
    StartUp();
    const MDIMainWindow& main = *MDIMain;
    // Headless screen: 1280 x 1024 pixels of 15 twips.
    EXPECT_EQ(main.LeftTw(), (1280 * 15 - main.WidthTw()) / 2);
    // Only a sixth of the spare height goes above the window, so it sits higher than centred. The
    // screen is 19200 x 15360 twips: a main window of 12000 x 9360 would get left 3600 and top
    // 1000.
    EXPECT_EQ(main.TopTw(), (1024 * 15 - main.HeightTw()) / 6);
    const double w = main.WidthTw(), h = main.HeightTw();
    const double s = StatusForm->WidthTw(), t = StatusForm->HeightTw();
    EXPECT_EQ(ScopeDisp->HeightTw(), h / 2 - 700);
    // The scope starts at s + 120, so its right edge falls at w - 120. The status window ends at
    // 60 + s, which leaves a gap of 60 between the two.
    EXPECT_EQ(ScopeDisp->WidthTw(), w - s - 240);
    EXPECT_EQ(ScopeDisp->TopTw(), 60);
    EXPECT_EQ(ScopeDisp->LeftTw(), s + 120);
    // The scope's top is 60, so its lower edge is at its height + 60 and the time-slot display
    // follows 60 twips below. The table keeps the same gap under the status window.
    EXPECT_EQ(TimeSlotDisp->TopTw(), ScopeDisp->HeightTw() + 120);
    EXPECT_EQ(TimeSlotTabForm->TopTw(), t + 120);
    EXPECT_EQ(TimeSlotTabForm->LeftTw(), 60);
    EXPECT_EQ(TimeSlotTabForm->WidthTw(), s);
}

TEST_F(MainWindowTest, UntilTheFirstScanTheGridNumbersEightRows)
{
    // A device list that cannot be read ends the first scan before it changes anything.
    platform::sensordriver::DeviceListFunctions failing{};
    failing.QpxLockDeviceList = [] () -> std::int32_t { throw std::runtime_error("no device list"); };
    // Has to come before StartUp, since the first scan runs inside it.
    UseDeviceListTable(&failing);
    StartUp();
    ui::Grid& grid = ResultGrid();
    // Nine rows are the heading and eight entries. The ASSERT keeps the loop below from reading
    // rows that do not exist.
    ASSERT_EQ(grid.Rows(), 9);
    for (int row = 1; row <= 8; ++row) {
        SCOPED_TRACE(row);
        // The numbers are placeholders until a scan replaces them: row 3 reads "3" here, but is
        // blank after the completed scan in StartWithoutSensorEntersSimulationMode.
        EXPECT_EQ(grid.TextMatrix(row, 0), std::to_string(row));
        EXPECT_EQ(CellColor(grid, row, 0), 0xC0C0C0u);
    }
    EXPECT_EQ(SensorCount, 8);
    EXPECT_EQ(Sensors.size(), 8u);
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "");
    // Nothing is selected or present, so the selector lists nothing after its refill.
    EXPECT_EQ(SetupForm->SensSelect.ListCount(), 0);
}

// Gives the application object a known name, version and program file, from which the caption is
// built. That object outlives a single test, so it is saved before the first change and put back
// in TearDown. Revision is not set here: the caption test sets it for each case, while the trace
// test expects a caption without one.
class StartCaptionTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        savedApp_ = runtime::App();
        runtime::App().Path = dir_.Path();
        runtime::App().EXEName = "Sentavo";
        runtime::App().ProductName = "Sentavo";
        runtime::App().Major = 1;
        runtime::App().Minor = 0;
        // The program file, dated 19 September 2005 (local noon).
        qpx_test::WriteBytes(dir_.File("Sentavo.EXE"), "program");
        std::tm date{};
        // tm_year counts from 1900 and tm_mon from 0, so 105 and 8 mean September 2005.
        date.tm_year = 2005 - 1900;
        date.tm_mon = 8;
        date.tm_mday = 19;
        date.tm_hour = 12;
        // A negative value lets mktime work out itself whether daylight saving time applies.
        date.tm_isdst = -1;
        // Access and modification time get the same value. Without this the file would carry the
        // day of the test run, and the expected captions would not match.
        const utimbuf times{std::mktime(&date), std::mktime(&date)};
        ASSERT_EQ(::utime(dir_.File("Sentavo.EXE").c_str(), &times), 0);
    }
    void TearDown() override
    {
        runtime::App() = savedApp_;
        MainWindowTest::TearDown();
    }
    runtime::AppObject savedApp_;
};

TEST_F(StartCaptionTest, CaptionAndTraceFollowTheCommandLine)
{
    struct Case {
        const char* commandLine;
        int revision;
        bool debug;
        const char* caption;
    };
    // The switch is found in any capitalisation and inside other text, as in "/xDeBuGx", but not
    // when broken up, as in "DEBU G". A revision of 0 drops the third number: 22 gives "1.0.22", 0
    // gives "1.0".
    const Case cases[] = {
        {"", 22, false, "Tavrek Sentavo, Version 1.0.22 from 9/19/2005"},
        {"", 0, false, "Tavrek Sentavo, Version 1.0 from 9/19/2005"},
        {"DEBUG", 22, true, "Tavrek Sentavo, Version 1.0.22 from 9/19/2005 [DEBUG MODE]"},
        {"/xDeBuGx -other", 0, true, "Tavrek Sentavo, Version 1.0 from 9/19/2005 [DEBUG MODE]"},
        {"DEBU G", 3, false, "Tavrek Sentavo, Version 1.0.3 from 9/19/2005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ui::ResetForms();
        ResetSentavoGlobal();
        runtime::App().Revision = c.revision;
        // An old trace goes whatever the command line holds.
        qpx_test::WriteBytes(dir_.File("DebugSentavo.txt"), "old trace\r\n");
        StartUp(c.commandLine);
        EXPECT_EQ(MDIMain->Caption(), c.caption);
        EXPECT_EQ(DebugTrace().STAT(), c.debug);
        // The trace's path is set even when tracing is off.
        EXPECT_EQ(DebugTrace().MappedFileName(), dir_.File("DebugSentavo.txt"));
        // Asks only that the old text is gone, because with DEBUG the new trace may already have
        // written to the file.
        EXPECT_EQ(qpx_test::ReadBytes(dir_.File("DebugSentavo.txt")).find("old trace"), std::string::npos);
    }
}

TEST_F(StartCaptionTest, ADebugTraceThatCannotBeWrittenIsToldOnceWithItsPath)
{
    struct Case {
        const char* home;
        std::size_t messages;
    } cases[] = {{"", 0}, {"missing", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        // The first case points HOME at the test folder, where the trace can be written. The
        // second names a subfolder that is not created, so the trace file cannot be opened there.
        const std::string home = std::string(c.home).empty() ? dir_.Path() : dir_.File(c.home);
        ::setenv("HOME", home.c_str(), 1);
        ui::ResetForms();
        ResetSentavoGlobal();
        dialogs_->messageBoxes.clear();
        StartUp("DEBUG");
        EXPECT_EQ(MDIMain->Caption(), "Tavrek Sentavo, Version 1.0 from 9/19/2005 [DEBUG MODE]");
        // Two further trace lines after the start-up: each meets the same unwritable file, and
        // still the count must stay at one.
        DebugTrace().OutputDebug("tvqpxz_init -> FINISHED");
        DebugTrace().OutputDebug("tvqpxz_close -> FINISHED");
        ASSERT_EQ(dialogs_->messageBoxes.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_NE(dialogs_->messageBoxes[0].text.find("\"" + home + "/DebugSentavo.txt\""), std::string::npos)
                << dialogs_->messageBoxes[0].text;
        }
    }
}

TEST_F(MainWindowTest, EntriesReadTheirSettingsFromTheSensSections)
{
    // Section SENSn belongs to Entry(n - 1): SENS1 sets Entry(0) and SENS8 sets Entry(7). Entries
    // 2, 4, 5 and 6 have no section.
    qpx_test::WriteBytes(IniFile(),
                         "[SENS1_MODE]\r\nMode=2\r\nTSlotCount=4\r\n"
                         "[SENS2_MODE]\r\nTSlotCount=-1\r\n"
                         "[SENS8_MODE]\r\nTSlotCount=0\r\nMode=4\r\n"
                         "[SENS4_MODE]\r\nTSlotCount=100000\r\n");
    StartUp();
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 2);
    EXPECT_EQ(Entry(0).Settings.Modes.TSlotCount, 4);
    // Entry 0 is current: its time-slot mode gives it four fresh slot statistics.
    ASSERT_EQ(Entry(0).SlotStats.size(), 4u);
    EXPECT_EQ(Entry(0).SlotStats[0].Samples.size(), kSlotSamples);
    // A slot count below 1 gives no slot records, and the start-up goes on.
    EXPECT_EQ(Entry(1).Settings.Modes.TSlotCount, -1);
    EXPECT_TRUE(Entry(1).SlotStats.empty());
    EXPECT_TRUE(Entry(7).SlotStats.empty());
    EXPECT_EQ(Entry(7).Settings.Modes.Mode, 4);
    // A number out of its field's range reads as the default.
    const SensorSettings defaults = DefaultSettings();
    // The range includes Entry(3), whose 100000 was refused, next to the entries without a
    // section.
    for (std::size_t i = 2; i < 7; ++i)
        EXPECT_EQ(Entry(i).Settings, defaults) << i;
    EXPECT_EQ(Entry(3).SlotStats.size(), static_cast<std::size_t>(defaults.Modes.TSlotCount));
    EXPECT_EQ(MDIMain->ConSensors.Caption(), "Simulation Mode");
}

TEST_F(MainWindowTest, MissingIniFileLeavesDefaults)
{
    StartUp();
    const SensorSettings defaults = DefaultSettings();
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_EQ(Entry(i).Settings, defaults) << i;
    // The settings window selected the current sensor and copied its form back, which always
    // stores the frequency correction on.
    SensorSettings shown = defaults;
    shown.Correction.Freq = true;
    EXPECT_EQ(Entry(0).Settings, shown);
    // Starting without a settings file must not create one.
    EXPECT_FALSE(std::filesystem::exists(IniFile()));
}

TEST_F(MainWindowTest, ASettingsFileThatIsNoRegularFileGivesDefaultsAndOneMessage)
{
    // A FIFO would hold the start-up in open(2), a device link would be read without end.
    struct Case {
        const char* name;
        // Puts the object in question at the settings path. An ASSERT in it leaves only this
        // function, not the test.
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"a link to /dev/null", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); },
         "not a regular file"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "Is a directory"},
    };
    const SensorSettings defaults = DefaultSettings();
    // Alive until the last exit save has met the file too.
    qpx_test::FifoReleaser releaser(IniFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ResetForms();
        ResetSentavoGlobal();
        // Cleared after the reset, so that a message from closing the previous windows does not
        // count for this round.
        dialogs_->messageBoxes.clear();
        // Removes a folder as well as a FIFO, and for a link the link itself, not its target.
        std::filesystem::remove_all(IniFile());
        c.make(IniFile());
        // Looks at the link, not at what it leads to, so the comparison after the exit save also
        // notices a link replaced by a regular file.
        const auto type = std::filesystem::symlink_status(IniFile()).type();
        StartUp();
        Tick();
        EXPECT_TRUE(MDIMain->Visible());
        // Starts at 1 because the settings window writes its form back to Entry(0), as
        // MissingIniFileLeavesDefaults shows.
        for (std::size_t i = 1; i < 8; ++i)
            EXPECT_EQ(Entry(i).Settings, defaults) << i;
        ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
        const std::string& text = dialogs_->messageBoxes[0].text;
        EXPECT_EQ(text, "The settings file " + IniFile() + " cannot be read: " + c.reason +
                            ".\r\n\r\nThe viewer starts with the default settings and cannot save settings to this "
                            "file.");
        ui::ResetForms();  // the exit save
        EXPECT_EQ(std::filesystem::symlink_status(IniFile()).type(), type);
    }
    std::filesystem::remove_all(IniFile());
    EXPECT_FALSE(releaser.Released()) << "the viewer waited for a writer";
}

TEST_F(MainWindowTest, ARegularOrMissingSettingsFileGivesNoMessage)
{
    StartUp();
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
    // Written before the first run is closed, so closing it must leave Mode=2 in the file for the
    // second start to read.
    qpx_test::WriteBytes(IniFile(), "[SENS1_MODE]\r\nMode=2\r\n");
    ui::ResetForms();
    ResetSentavoGlobal();
    StartUp();
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, 2);
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

TEST_F(MainWindowTest, ToolTipsAreAttachedOnceBeforeTheFirstScan)
{
    int attached = 0;
    // Starts with a text the label does not hold, so a callback that is not run cannot pass for
    // one run in time.
    std::string labelAtAttach = "unset";
    BindSetSetupFormToolTips([&] {
        ++attached;
        // The caption tells the time of the call: a finished scan would already have set
        // "Simulation Mode".
        labelAtAttach = MDIMain->ConSensors.Caption();
    });
    StartUp();
    // The callback holds references to this test's locals, so it must be unbound before they go
    // out of scope.
    BindSetSetupFormToolTips(nullptr);
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(labelAtAttach, "");
}

// The driver session sits below the windows: only the start-up connects its reports to the
// message panel.
TEST_F(MainWindowTest, StartUpShowsTheDriverReportsInTheMessagePanel)
{
    // Clears a handler set earlier, so that only the one StartUp connects can bring the report to
    // the panel.
    SetDriverReportHandler(nullptr);
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W30:101:Power A"), 0);
    StartUp();
    ASSERT_FALSE(SimulationMode);
    ASSERT_FALSE(StatusMessageShown);

    CheckDriverStatus(-5, 0, "Mode");

    EXPECT_TRUE(StatusMessageShown);
    // rfind from position 0 can match only at the very start, which makes this a starts-with test.
    const std::string line = MDIMain->lblMeasAwait.Caption();
    EXPECT_EQ(line.rfind("Mode\r\n  ", 0), 0u) << line;
    EXPECT_TRUE(EndsWith(line, ": Power A")) << line;
}

}  // namespace
