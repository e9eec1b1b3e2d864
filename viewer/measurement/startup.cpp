// The viewer's start-up: the main window's load handling.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>

#include "runtime/app.h"
#include "runtime/basic.h"
#include "runtime/metrics.h"
#include "about/open_failure.h"
#include "windows/tool_tips_binding.h"
#include "driver/driver_session.h"
#include "trace/debug_if.h"
#include "controls/flex_grid_macros.h"
#include "settings/ini_io.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/message_panel.h"
#include "measurement/zero_recovery.h"
#include "conversions/string_op.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "win/path.h"
#include "platform/ascii.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

using FlexGridMacros::GridSetCell;

constexpr runtime::Long kCentre = 4;
constexpr runtime::Long kLeftCentre = 1;

std::string Number(long long n) { return StringOp::StrTrimCrLf(std::to_string(n)); }

// "Tavrek <product>, Version <major>.<minor>[.<revision>] from <m>/<d>/<yyyy>[ [DEBUG MODE]]"
std::string MainCaption(bool debug)
{
    const runtime::AppObject& app = runtime::App();
    const std::string programFile = app.Path + "\\" + app.EXEName + ".EXE";
    // The date comes from the program file itself when FileModifiedDate finds one. The argument of
    // value_or is evaluated before the call, so ProgramFileDate() runs even when its result is
    // then dropped.
    const platform::DateTime date =
        runtime::FileModifiedDate(win::MapPath(programFile)).value_or(runtime::ProgramFileDate());
    std::string caption;
    caption += "Tavrek " + app.ProductName + ", Version " + Number(app.Major) + "." + Number(app.Minor);
    // A zero revision is left out: 2, 5 and 0 give "Version 2.5", while 2, 5 and 3 give "Version
    // 2.5.3".
    if (app.Revision != 0)
        caption += "." + Number(app.Revision);
    caption += " from " + Number(date.month) + "/" + Number(date.day) + "/" + Number(date.year);
    if (debug)
        caption += " [DEBUG MODE]";
    return caption;
}

// The position of an entry in headings is its grid column, so moving an entry moves the column for
// all code that addresses the grid by number; the sensor status, for one, sits in column 3.
void PrepareResultGrid(StatusFormWindow& status)
{
    ui::Grid& grid = status.ResultGrid;
    // Room for three text lines, rounded to a whole twip count; the longest headings break into
    // two lines at their \r\n.
    grid.SetRowHeightTw(0, std::round(3 * status.TextHeightTw("H")));
    struct Heading {
        const char* text;
        bool bold;
        double width;  // 0: the column keeps its width
    };
    const Heading headings[] = {
        {"Sensor", true, 0},          {"Reading\r\n[W]", false, 1000}, {"Reading\r\n[dBm]", false, 900},
        {"Status", false, 700},       {"Sigma\r\n[dB]", false, 700},   {"AVG\r\nCount", false, 700},
    };
    for (int col = 0; col < static_cast<int>(std::size(headings)); ++col) {
        GridSetCell(grid, 0, static_cast<runtime::Integer>(col), headings[col].text, kCentre, headings[col].bold, false);
        if (headings[col].width > 0)
            grid.SetColWidthTw(col, headings[col].width);
    }
}

// Places the two display windows to the right of the status window and the table below it, with
// gaps of 60. It reads the current sizes of the main and status windows, so both must have their
// size before the call.
void LayOutViewWindows(const MDIMainWindow& main)
{
    const double w = main.WidthTw();
    const double h = main.HeightTw();
    const double s = StatusForm->WidthTw();
    const double t = StatusForm->HeightTw();
    ScopeDispWindow& scope = *ScopeDisp;
    // Example for a main window 10000 high and 15000 wide with a status window 5000 wide: each
    // display is 4300 high and 9760 wide and starts at 5120.
    scope.SetHeightTw(static_cast<float>(h / 2 - 700));
    scope.SetWidthTw(static_cast<float>(w - s - 240));
    scope.SetTopTw(60);
    scope.SetLeftTw(static_cast<float>(s + 120));
    TimeSlotDispWindow& slots = *TimeSlotDisp;
    slots.SetHeightTw(static_cast<float>(h / 2 - 700));
    slots.SetWidthTw(static_cast<float>(w - s - 240));
    // The top edge builds on the height the scope window reports after the call above, so the
    // scope must be sized first. A height of 4300 puts this window at 4420, 60 below the scope's
    // lower edge at 4360.
    slots.SetTopTw(static_cast<float>(scope.HeightTw() + 120));
    slots.SetLeftTw(static_cast<float>(s + 120));
    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    table.SetTopTw(static_cast<float>(t + 120));
    table.SetLeftTw(60);
    table.SetWidthTw(static_cast<float>(s));
}

// The layers below reach the run and the windows only through these hooks.
void ConnectHooks()
{
    // The lambdas capture nothing and get the window as an argument, so the stored hooks hold no
    // pointer to a particular window.
    MainRunCommands commands;
    commands.Start = [](MDIMainWindow& main) { main.StartIt_Click(); };
    commands.Stop = [](MDIMainWindow& main) { main.StopIt_Click(); };
    commands.Exit = [](MDIMainWindow& main) { main.MFileExit_Click(); };
    commands.ScanTick = [](MDIMainWindow& main) { main.SensSearch_Timer(); };
    SetMainRunCommands(commands);
    SetZeroRecovery(RecoverAfterZeroing);
    SetDriverReportHandler(ShowDriverReport);
    DebugTrace().OnWriteFailure([](const std::string& text) { ui::MsgBox(text, ui::kMbOk | ui::kMbIconExclamation); });
}

// A settings file that cannot be read (a FIFO or a device link in its place, say) left every
// sensor at its defaults; the user is told so once, when the window is up.
void ReportUnreadableSettingsFile()
{
    // IniFileName is set in MDIForm_Load, so this can only run after the load. An empty text means
    // there is nothing to report.
    const std::string problem = IniReadProblem(IniFileName);
    if (problem.empty())
        return;
    ui::MsgBox("The settings file " + win::MapPath(IniFileName) + " cannot be read: " + problem +
                   ".\r\n\r\nThe viewer starts with the default settings and cannot save settings to this file.",
               ui::kMbOk | ui::kMbIconExclamation);
}

}  // namespace

// Builds the start state in dependent steps: the hooks come first, the trace switch before the
// caption that shows it, the settings file name before the settings are read, and the settings
// before the slot records sized from them.
void MDIMainWindow::MDIForm_Load()
{
    ConnectHooks();
    const runtime::MetricsProvider& screen = runtime::Metrics();
    const float screenW = static_cast<float>(screen.ScreenWidthPx() * screen.TwipsPerPixelX());
    const float screenH = static_cast<float>(screen.ScreenHeightPx() * screen.TwipsPerPixelY());
    // Half of the spare width goes to the left, but only a sixth of the spare height goes above:
    // 2520 twips of spare height put the window at 420.
    SetLeftTw((screenW - static_cast<float>(WidthTw())) / 2);
    SetTopTw((screenH - static_cast<float>(HeightTw())) / 6);

    RecordIntervalSeconds = 0;
    InitDisplayColors();

    DebugIf& trace = DebugTrace();
    // The word counts anywhere in the command line and in any case, so "/debug" and "Debug" both
    // switch the trace on.
    trace.STAT(platform::AsciiUpper(CommandLine).find("DEBUG") != std::string::npos);
    trace.DebugFileName("C:\\DebugSentavo.txt");
    trace.TimeSamping(true);
    trace.KillOld();

    SetCaption(MainCaption(trace.STAT()));
    IniFileName = runtime::App().Path + "\\Sentavo.INI";
    SensSearch.SetEnabled(true);
    FileSaveData.SetEnabled(false);

    if (SensorCount == 0)
        SensorCount = 8;
    // Clamping at 0 keeps a negative count from turning into a huge size_t. The vector starts with
    // default entries; the loop below fills in their settings.
    Sensors.assign(static_cast<std::size_t>(std::max<Integer>(SensorCount, 0)), SensorEntry{});
    Formulas.assign(2, MathParser{});
    StopRequested = false;

    StatusFormWindow& status = *StatusForm;
    status.ResultGrid.SetVisible(false);
    status.ResultGrid.SetRows(SensorCount + 1);
    SetupFormWindow& setup = *SetupForm;
    setup.SensSelect.Clear();
    // Sensor numbers start at 1 and also serve as grid rows, since row 0 holds the headings. The
    // vector starts at 0, so sensor 1 is Sensors[0] and reads section "SENS1".
    for (Integer n = 1; n <= SensorCount; ++n) {
        setup.SensSelect.AddItem(Number(n));
        GridSetCell(status.ResultGrid, n, 0, Number(n), kCentre, true, false, palette::kUnselectedName);
        ExchangeSensorSettings(Sensors[static_cast<std::size_t>(n - 1)].Settings, IniFileName, "SENS" + Number(n),
                               kIniRead);
    }
    CurrentSensor = 0;
    status.ResultGrid.SetVisible(true);

    GridSetCell(CalcGrid, 0, 0, "Name", kCentre, true, false);
    GridSetCell(CalcGrid, 0, 1, "Formular", kCentre, false, false);
    GridSetCell(CalcGrid, 0, 2, "RESULT", kCentre, false, false);
    CalcGrid.SetColWidthTw(1, 3000);

    PrepareResultGrid(status);

    SensSyncMode.Clear();
    for (const char* mode : {"Start Sync", "Sequenced", "Async"})
        SensSyncMode.AddItem(mode);
    // Index 2 selects "Async", the last entry added above; a changed order of the modes changes
    // this default.
    SensSyncMode.SetListIndex(2);

    GridSetCell(CalcGrid, 1, 0, "DIFF", kLeftCentre, false, false);
    GridSetCell(CalcGrid, 1, 1, "ABS(X1dB-X2dB)", kLeftCentre, false, false);
    GridSetCell(CalcGrid, 2, 0, "SWR", kLeftCentre, false, false);
    GridSetCell(CalcGrid, 2, 1, "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))", kLeftCentre, false, false);

    setup.SetLeftTw(60);
    setup.SetTopTw(60);
    setup.Hide();
    setup.SetTag("");

    status.Show();
    status.SetTopTw(60);
    status.SetLeftTw(60);

    TimeSlotDisp->Hide();
    ScopeDisp->Hide();
    TimeSlotTabForm->Hide();
    LayOutViewWindows(*this);

    // Runs after the settings loop because TSlotCount comes from the settings file.
    for (SensorEntry& entry : Sensors) {
        // A slot count below 1 gives no slot records.
        entry.SlotStats.assign(static_cast<std::size_t>(std::max<Integer>(entry.Settings.Modes.TSlotCount, 0)),
                               SlotStatistics{});
        ResizeSensorArrays(CurrentSensor);
    }

    SetSetupFormToolTips();
    SensSearch_Timer();
    // With no sensors there is no element 0 to read, so the field gets an empty text.
    setup.SensLogicalName.SetText(Sensors.empty() ? std::string() : Sensors[0].LogicalName);
    UpdateSensSelect();
    ScanMarksSelected = true;
    SettingAlwaysOnTop.SetChecked(true);
    AlwaysOnTop(setup, -1);
}

// The command line must be stored before MDIForm_Load, which looks in it for the debug switch. The
// reports come after Show, so their messages appear over a visible main window.
void StartViewer(const std::string& commandLine)
{
    MDIMainWindow& main = *MDIMain;
    main.CommandLine = commandLine;
    // Both handlers refer to the window object, not to this function's local name for it, so they
    // stay usable after the return for as long as the window exists.
    main.OnResize = [&main] { main.MDIForm_Resize(); };
    main.OnUnload = [&main](int& cancel) { main.MDIForm_Unload(cancel); };
    main.MDIForm_Load();
    main.Show();
    ReportOpenFailures(main);
    ReportUnreadableSettingsFile();
}

}  // namespace sentavo
