/*
 * Builds the main window: it places the tool bar's controls, captions the menus, loads the
 * pictures and connects the events to their handlers. Most handlers call MDIMainWindow methods
 * directly, while start, stop, exit and the search timer go through a table of function pointers
 * kept here. SetMainRunCommands fills that table, and it is read when the event fires, so it may
 * be set before or after BuildMainWindow. The handlers hold the window by reference, so it must
 * outlive any event they can receive.
 */
#include "windows/main_window_design.h"

#include <string>

#include "runtime/app.h"
#include "windows/viewer_forms.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

MainRunCommands runCommands;

// A null entry makes its button, menu item or timer do nothing instead of calling through a null
// pointer.
void RunCommand(void (*command)(MDIMainWindow&), MDIMainWindow& main)
{
    if (command)
        command(main);
}

// Design size of the main window and its function bar, twips.
constexpr double kMainWidth = 15000;
constexpr double kMainHeight = 10500;
constexpr double kFuncHeight = 720;
constexpr double kBarHeight = 2280;
// The bar reaches past any width the window may be given.
constexpr double kBarWidth = 40000;
constexpr int kBusyPictures = 8;
}  // namespace

void BuildMainWindow(MDIMainWindow& main)
{
    main.MoveTw(0, 0, kMainWidth, kMainHeight);

    // The tool bar across the top: the function frame with the run commands, beside it the
    // connected-sensors frame, below both the formula frame. The child windows lie below it.
    main.MainTools.MoveTw(0, 0, kBarWidth, kBarHeight);
    main.MainTools.ZOrder(1);
    main.MainFuncFrame.MoveTw(0, 0, 7800, kFuncHeight);
    main.StartIt.MoveTw(120, 150, 1000, 420);
    main.StartIt.SetCaption("Start");
    main.StopIt.MoveTw(1200, 150, 1000, 420);
    main.StopIt.SetCaption("Stop");
    main.Show_Settings.MoveTw(2280, 150, 1200, 420);
    main.Show_Settings.SetCaption("Settings");
    main.SensSyncMode.MoveTw(3600, 180, 1500, 315);
    main.SensSyncMode.SetStyle(ui::ComboBox::DropdownList);
    main.MeasSpeedInfo.MoveTw(5250, 210, 1200, 300);
    main.MeasSpeedInfo.SetForeColor(palette::kPanelText);
    main.BusySign.MoveTw(6600, 120, 480, 480);
    main.BusySign.SetBackColor(palette::kPanel);
    main.ConnectedFrame.MoveTw(7920, 0, 6960, kFuncHeight);
    main.ConSensors.MoveTw(120, 90, 3000, 270);
    main.lblMeasAwait.MoveTw(120, 390, 6600, 270);
    main.lblMeasAwait.SetForeColor(palette::kPanelText);
    // The formula frame takes what the function row leaves of the bar: 2280 - 720 = 1560. The grid
    // inside it keeps a margin of 60 on each side, which makes it 1440 high.
    main.CalcFrame.MoveTw(0, kFuncHeight, 14880, kBarHeight - kFuncHeight);
    main.CalcGrid.MoveTw(60, 60, 14760, kBarHeight - kFuncHeight - 120);

    // An empty program path gives bare file names, looked up in the working directory; adding the
    // slash regardless would point at the root.
    const std::string folder = runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
    // The frame's icon is the program's: the child windows show it too.
    main.SetIcon(ui::Picture{folder + "SentavoIcon.png"});
    // File names, keys and collection indexes all run from 1, as UpdateRateDisplay expects when it
    // picks a picture by number.
    for (int i = 1; i <= kBusyPictures; ++i)
        main.BusyImages.Add(ui::Picture{folder + "busy" + std::to_string(i) + ".png"}, "busy" + std::to_string(i));

    // The timer is built stopped, so ScanTick does not run until something enables it.
    main.SensSearch.SetEnabled(false);
    main.SensSearch.SetInterval(500);
    main.SensSearch.OnTimer = [&main] { RunCommand(runCommands.ScanTick, main); };

    main.MFile.SetCaption("&File");
    main.Load_Sensor_Settings.SetCaption("Load sensor settings");
    main.Save_Sensor_Settings.SetCaption("Save sensor settings");
    main.MFileSettingsSep.SetCaption("-");
    main.FileSaveData.SetCaption("Record Data...");
    main.MFileSep.SetCaption("-");
    main.MFileExit.SetCaption("E&xit");
    main.MSettings.SetCaption("&Settings");
    main.SettingAlwaysOnTop.SetCaption("Settings Window Always on &Top");
    main.MHelp.SetCaption("&Help");
    main.Helpfunction.SetCaption("&Help");
    main.MHelpAbout.SetCaption("&About...");

    main.StartIt.OnClick = [&main] { RunCommand(runCommands.Start, main); };
    main.StopIt.OnClick = [&main] { RunCommand(runCommands.Stop, main); };
    main.Show_Settings.OnClick = [&main] { main.Show_Settings_Click(); };
    main.CalcGrid.OnDblClick = [&main] { main.CalcGrid_DblClick(); };
    main.Load_Sensor_Settings.OnClick = [&main] { main.Load_Sensor_Settings_Click(); };
    main.Save_Sensor_Settings.OnClick = [&main] { main.Save_Sensor_Settings_Click(); };
    main.FileSaveData.OnClick = [&main] { main.FileSaveData_Click(); };
    main.MFileExit.OnClick = [&main] { RunCommand(runCommands.Exit, main); };
    main.SettingAlwaysOnTop.OnClick = [&main] { main.SettingAlwaysOnTop_Click(); };
    main.Helpfunction.OnClick = [&main] { main.Helpfunction_Click(); };
    main.MHelpAbout.OnClick = [&main] { main.MHelpAbout_Click(); };
    // F1 anywhere in the main window.
    main.SetKeyPreview(true);
    // The event offers the key code by reference, but MDIForm_KeyDown takes a copy, so handling F1
    // does not consume the key.
    main.OnKeyDown = [&main](int& keyCode, int shift) { main.MDIForm_KeyDown(keyCode, shift); };
}

// Replaces the whole table. A window already built uses the new commands from its next event on,
// and entries left null switch their commands off.
void SetMainRunCommands(const MainRunCommands& commands)
{
    runCommands = commands;
}

}  // namespace sentavo
