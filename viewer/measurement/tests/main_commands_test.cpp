// The main window's sensor selector, exit, layout, rate display and commands.

#include "main_fixture.h"

#include <filesystem>

#include "runtime/app.h"
#include "settings/ini_io.h"
#include "ui/window.h"

namespace {

using windowstest::MainWindowTest;
using namespace sentavo;

// Calls the main window's handlers directly and checks what they leave in the controls, the INI
// file, the recorded driver calls and the faked dialogs. Most tests run StartUp first, then put
// shared globals such as CurrentSensor, ScopeInUse or RateElapsedMs into the wanted state before
// the handler reads them. Exit by the menu throws ui::QuitLoop out of the handler and leaves a
// quit request in the shared loop, so tests that exit expect the throw and finish with ResetQuit.
// The helper here reads one INI value back, with "<missing>" as default so that an absent key
// differs from an empty value.
std::string IniValueOf(const std::string& file, const std::string& section, const std::string& key)
{
    return std::get<std::string>(IniReadValue(file, section, key, std::string("<missing>"), std::string()));
}

// ---- sensor selector ----

TEST_F(MainWindowTest, SelectorListsSelectedOrPresentEntriesWithTheirPositions)
{
    // Entry 0 is only present, entry 2 only selected, 1 and 3 neither, so either flag alone must
    // be enough to be listed.
    Sensors.resize(4);
    SensorCount = 4;
    Entry(0).LogicalName = "zero";
    Entry(0).Present = true;
    Entry(1).LogicalName = "one";
    Entry(2).LogicalName = "two";
    Entry(2).Selected = true;
    Entry(3).LogicalName = "three";
    int clicks = 0;
    SetupForm->SensSelect.OnClick = [&] { ++clicks; };

    struct Case {
        Integer current;
        int position;
    };
    // ItemData holds the table index, which differs from the list position: sensor 2 sits at
    // position 1. Sensors 1 and 3 are not listed and 7 lies beyond the table; all three fall back
    // to position 0.
    for (const Case c : {Case{2, 1}, Case{0, 0}, Case{1, 0}, Case{3, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.current);
        CurrentSensor = c.current;
        clicks = 0;
        MDIMain->UpdateSensSelect();
        ui::ComboBox& select = SetupForm->SensSelect;
        ASSERT_EQ(select.ListCount(), 2);
        EXPECT_EQ(select.List(0), "zero");
        EXPECT_EQ(select.ItemData(0), 0);
        EXPECT_EQ(select.List(1), "two");
        EXPECT_EQ(select.ItemData(1), 2);
        EXPECT_EQ(select.ListIndex(), c.position);
        // Rebuilding the list must raise the click event even when the position stays the same;
        // how often is left open.
        EXPECT_GE(clicks, 1);
    }
    // Nothing listed: nothing selected.
    for (SensorEntry& e : Sensors)
        e = SensorEntry{};
    // SensorCount is still 4 here, so the list is empty because of the cleared flags, not because
    // of the count.
    MDIMain->UpdateSensSelect();
    EXPECT_EQ(SetupForm->SensSelect.ListCount(), 0);
    EXPECT_EQ(SetupForm->SensSelect.ListIndex(), -1);
}

// ---- exit ----

TEST_F(MainWindowTest, ExitWritesEveryPresentSensorAndQuits)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101,QPX-W30:7"), 0);
    StartUp();
    MDIMain->SensSearch_Timer();
    Entry(0).Settings.Modes.Mode = 2;
    Entry(1).Settings.Modes.Mode = 4;
    // Drops the calls made by the start and the scan, so that the count checked below covers the
    // exit alone.
    TakeCalls();
    EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
    EXPECT_TRUE(ui::Loop().QuitRequested());
    // The section name joins type and serial number with a semicolon, although the simulator's
    // list separates them with a colon.
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W83;101_MODE", "Mode"), "2");
    EXPECT_EQ(IniValueOf(IniFile(), "QPX-W30;7_MODE", "Mode"), "4");
    for (std::size_t i : {0u, 1u}) {
        // The exit blanks the entries, section names included, so the settings have to be written
        // before that happens.
        EXPECT_EQ(Entry(i).IniSection, "");
        EXPECT_EQ(Entry(i).LogicalName, "");
        EXPECT_FALSE(Entry(i).Selected);
    }
    // The device list is released; the driver session is left as it is.
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the call's arguments unchecked.
    EXPECT_EQ(calls[0].rfind("QpxCloseDriver", 0), 0u) << calls[0];
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
    ui::Loop().ResetQuit();
}

TEST_F(MainWindowTest, ExitInSimulationWritesUnderTheEmptyPrefix)
{
    StartUp();
    // Both simulated entries share the empty prefix; the second one is written last.
    Entry(0).Settings.Modes.Mode = 2;
    Entry(1).Settings.Modes.Mode = 3;
    EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
    EXPECT_EQ(IniValueOf(IniFile(), "_MODE", "Mode"), "3");
    // With an empty prefix a section name is the bare suffix. The brackets in the search text make
    // it match a whole heading.
    for (const char* section : {"[_MODE]", "[_AVER]", "[_TRIG]", "[_CORR]", "[_ADVA]"})
        EXPECT_NE(IniText().find(section), std::string::npos) << section;
    ui::Loop().ResetQuit();
}

TEST_F(MainWindowTest, CloseBoxAndExitGiveTheSameFile)
{
    std::string viaMenu;
    // The menu pass has to come first: it fills viaMenu, which the close box pass compares
    // against.
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        // Forms, quit request, globals and file all start afresh in each pass; otherwise the
        // second file could match merely because state was carried over.
        ui::ResetForms();
        ui::Loop().ResetQuit();
        ResetSentavoGlobal();
        std::filesystem::remove(IniFile());
        ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
        StartUp();
        Entry(0).Settings.Modes.Mode = 2;
        if (closeBox) {
            // Unlike the menu command, the close box returns normally; its quit request surfaces
            // at the next DoEvents.
            MDIMain->UserClose();
        } else {
            EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
        }
        EXPECT_TRUE(ui::Loop().QuitRequested());
        // The request outlasts the exception already thrown by the menu command, so pumping events
        // throws again in both passes.
        EXPECT_THROW(ui::DoEvents(), ui::QuitLoop);
        if (closeBox)
            EXPECT_EQ(IniText(), viaMenu);
        else
            viaMenu = IniText();
        EXPECT_EQ(IniValueOf(IniFile(), "QPX-W83;101_MODE", "Mode"), "2");
    }
    ui::Loop().ResetQuit();
}

TEST_F(MainWindowTest, ExitDuringARunStopsItFirstAndWritesOnce)
{
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
    StartUp();
    // The flag alone stands for the run: no measurement loop is active below this call.
    MDIMain->MeasurementRunning = true;
    EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
    EXPECT_NE(IniValueOf(IniFile(), "QPX-W83;101_MODE", "Mode"), "<missing>");
    // The unload that follows the quit does not write again.
    std::filesystem::remove(IniFile());
    // Resetting the forms unloads the main window. As the file was just removed, a second save
    // would show by creating it again.
    ui::ResetForms();
    EXPECT_FALSE(std::filesystem::exists(IniFile()));
    ui::Loop().ResetQuit();
}

TEST_F(MainWindowTest, ExitWithAnUnwritableFileSaysSoOnce)
{
    // Set before StartUp, so that the whole session works with a folder that does not exist.
    runtime::App().Path = dir_.File("no-such-folder");
    StartUp();
    // A failed save does not hold up the exit: QuitLoop is still thrown.
    EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
    // Two simulated entries with several sections each are due to be written, yet the user gets a
    // single message.
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_NE(dialogs_->messageBoxes[0].text.find(dir_.File("no-such-folder") + "/Sentavo.INI"), std::string::npos)
        << dialogs_->messageBoxes[0].text;
    ui::Loop().ResetQuit();
}

TEST_F(MainWindowTest, ExitLeavesAReadOnlyFileAsItIsAndSaysSo)
{
    namespace fs = std::filesystem;
    const std::string kept = "[QPX-W83;101_MODE]\r\nMode=1\r\n";
    ASSERT_EQ(sim().qpxsim_SetSensors("QPX-W83:101"), 0);
    StartUp();
    // Written after StartUp, and with Mode=1 against the 2 set below, so a write that got through
    // would change the text.
    qpx_test::WriteBytes(IniFile(), kept);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(IniFile(), readOnly);
    Entry(0).Settings.Modes.Mode = 2;
    EXPECT_THROW(MDIMain->MFileExit_Click(), ui::QuitLoop);
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text,
              "The sensor settings could not be saved: the file " + IniFile() + " cannot be written.");
    EXPECT_EQ(IniText(), kept);
    // The save must not lift the write protection to get its way.
    EXPECT_EQ(fs::status(IniFile()).permissions() & fs::perms::all, readOnly);
    ui::Loop().ResetQuit();
}

// ---- layout ----

TEST_F(MainWindowTest, LayoutFollowsTheModesInUse)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    main.MoveTw(0, 0, 15000, 12000);
    // Sizes are in twips, taken here at 15 to the pixel.
    const double t = runtime::Metrics().CaptionHeightPx() * 15.0;
    const double availH = 12000 - main.MainTools.HeightTw() - 2 * t - 180;
    const double availW = 15000 - StatusForm->WidthTw() - 120;
    const double x = StatusForm->WidthTw() + 120;
    // The time-slot table gets the height left under the status window in the same column.
    const double tableH = availH - StatusForm->HeightTw() - 180;

    ScopeInUse = true;
    TimeSlotInUse = true;
    main.MDIForm_Resize();
    EXPECT_TRUE(ScopeDisp->Visible());
    EXPECT_TRUE(TimeSlotDisp->Visible());
    EXPECT_TRUE(TimeSlotTabForm->Visible());
    // Both graphs share the height: 60 above, 60 between and 60 below make 180, of which each
    // graph gives up 90. The second one's top is therefore the first one's height plus 120.
    EXPECT_FLOAT_EQ(ScopeDisp->HeightTw(), availH / 2 - 90);
    EXPECT_FLOAT_EQ(ScopeDisp->WidthTw(), availW - 240);
    EXPECT_EQ(ScopeDisp->TopTw(), 60);
    EXPECT_FLOAT_EQ(ScopeDisp->LeftTw(), x);
    EXPECT_FLOAT_EQ(TimeSlotDisp->TopTw(), ScopeDisp->HeightTw() + 120);
    EXPECT_FLOAT_EQ(TimeSlotTabForm->HeightTw(), tableH);

    ScopeInUse = false;
    main.MDIForm_Resize();
    EXPECT_FALSE(ScopeDisp->Visible());
    // A graph on its own has only the margins of 60 above and below to give up.
    EXPECT_FLOAT_EQ(TimeSlotDisp->HeightTw(), availH - 120);
    EXPECT_EQ(TimeSlotDisp->TopTw(), 60);

    ScopeInUse = true;
    TimeSlotInUse = false;
    main.MDIForm_Resize();
    EXPECT_FALSE(TimeSlotDisp->Visible());
    EXPECT_FALSE(TimeSlotTabForm->Visible());
    EXPECT_FLOAT_EQ(ScopeDisp->HeightTw(), availH - 120);

    // Neither: everything hidden, nothing moved.
    ScopeInUse = false;
    // Taken while the graph still has its full height, so a resize that recalculated hidden
    // windows would show.
    const ui::Rect before = ScopeDisp->Geometry();
    main.MDIForm_Resize();
    EXPECT_FALSE(ScopeDisp->Visible());
    EXPECT_EQ(ScopeDisp->Geometry(), before);
}

TEST_F(MainWindowTest, LowWindowKeepsGraphHeightsButPlacesThem)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    ScopeDisp->MoveTw(0, 0, 3000, 2000);
    TimeSlotDisp->MoveTw(0, 0, 3000, 1500);
    ScopeInUse = true;
    TimeSlotInUse = true;
    // Leaves 200 twips under the tools and captions. Less the fixed 180 that is 20, and half of it
    // less 90 is -80, which is no usable height.
    main.MoveTw(0, 0, 15000, main.MainTools.HeightTw() + 2 * runtime::Metrics().CaptionHeightPx() * 15.0 + 200);
    main.MDIForm_Resize();
    EXPECT_EQ(ScopeDisp->HeightTw(), 2000);
    EXPECT_EQ(TimeSlotDisp->HeightTw(), 1500);
    EXPECT_EQ(ScopeDisp->TopTw(), 60);
    // The second graph is placed by the first one's kept height, not by the height that was
    // calculated.
    EXPECT_EQ(TimeSlotDisp->TopTw(), 2000 + 120);
    EXPECT_FLOAT_EQ(ScopeDisp->LeftTw(), StatusForm->WidthTw() + 120);
}

// ---- rate display and busy indicator ----

TEST_F(MainWindowTest, RateIsAWholeNumberOncePastOneSecond)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    main.MeasSpeedInfo.SetCaption("");
    // 3 cycles of 400, 400 and 300 ms: 1100 ms, 2.73 cycles a second.
    for (int ms : {400, 400}) {
        RateStopwatch.Restart();
        clock_.Advance(ms);
        // Each call adds the stopwatch's time to RateElapsedMs and counts one cycle; at 400 and
        // 800 ms the display is not yet due.
        main.UpdateRateDisplay();
        EXPECT_EQ(main.MeasSpeedInfo.Caption(), "");
    }
    RateStopwatch.Restart();
    clock_.Advance(300);
    main.UpdateRateDisplay();
    EXPECT_EQ(main.MeasSpeedInfo.Caption(), "3 /s");
    // Both sums start again after a display, so each rate covers only the cycles since the last
    // one.
    EXPECT_EQ(RateElapsedMs, 0);
    EXPECT_EQ(RateCycleCount, 0);
    // Exactly 1000 ms is not beyond a second.
    RateStopwatch.Restart();
    clock_.Advance(1000);
    main.UpdateRateDisplay();
    EXPECT_EQ(main.MeasSpeedInfo.Caption(), "3 /s");
    // The cycle is counted but not shown; a limit that included 1000 ms would have put "1 /s" in
    // the caption.
    EXPECT_EQ(RateCycleCount, 1);
}

TEST_F(MainWindowTest, BusyIndicatorCyclesThroughItsEightPictures)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    struct Case {
        const char* step;
        int picture;
    };
    // The step text names the current picture and the next one is shown: 1 gives 2, 7 gives 8, and
    // 8 wraps to 1. A leading blank is accepted; empty, non-numeric or out-of-range text starts
    // again at 1.
    const Case cases[] = {{"", 1}, {"x", 1}, {"1", 2}, {" 7", 8}, {" 8", 1}, {"12", 1}, {"0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        main.BusyStep = c.step;
        // Preloaded past the one-second limit, so that a single call is enough to update the
        // display.
        RateElapsedMs = 2000;
        RateCycleCount = 1;
        RateStopwatch.Restart();
        main.UpdateRateDisplay();
        EXPECT_EQ(main.BusySign.Image(), main.BusyImages.Item(c.picture).picture);
    }
    main.BusyStep = "";
    // BusyStep now carries over from call to call, and the ninth call is back at picture 1. The
    // elapsed time is set each round because a display clears it.
    for (int i = 1; i <= 9; ++i) {
        RateElapsedMs = 2000;
        main.UpdateRateDisplay();
        EXPECT_EQ(main.BusySign.Image(), main.BusyImages.Item((i - 1) % 8 + 1).picture) << i;
    }
}

// ---- commands ----

TEST_F(MainWindowTest, FormulaCellEditing)
{
    StartUp();
    ui::Grid& calc = MDIMain->CalcGrid;
    // Heading row: nothing asked.
    calc.SetRow(0);
    calc.SetCol(1);
    MDIMain->CalcGrid_DblClick();
    EXPECT_TRUE(dialogs_->inputBoxes.empty());

    calc.SetRow(1);
    calc.SetCol(1);
    // The answer has to be queued before the double click, which asks for it and stores it within
    // the same call.
    dialogs_->AnswerInputBox("X1dB+1");
    MDIMain->CalcGrid_DblClick();
    ASSERT_EQ(dialogs_->inputBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->inputBoxes[0].prompt, "INPUT:");
    // No title of its own: the program's.
    EXPECT_EQ(dialogs_->inputBoxes[0].title, runtime::App().Title);
    // The prompt starts from the cell's present formula.
    EXPECT_EQ(dialogs_->inputBoxes[0].defaultText, "ABS(X1dB-X2dB)");
    EXPECT_EQ(calc.TextMatrix(1, 1), "X1dB+1");
    // Cancelling keeps the formula; an empty answer given with OK clears it.
    dialogs_->AnswerInputBox(std::nullopt);
    MDIMain->CalcGrid_DblClick();
    EXPECT_EQ(calc.TextMatrix(1, 1), "X1dB+1");
    dialogs_->AnswerInputBox("");
    MDIMain->CalcGrid_DblClick();
    EXPECT_EQ(calc.TextMatrix(1, 1), "");
}

TEST_F(MainWindowTest, RecordCommandShowsTheRecordingWindowOrEndsTheRecording)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    EXPECT_FALSE(RecordFormLoaded);
    main.FileSaveData_Click();
    EXPECT_TRUE(RecordFormLoaded);
    EXPECT_TRUE(TimeForm->Visible());

    // Recording on: the command ends it.
    TimeForm->RecordTimer.SetInterval(1000);
    // Timer, interval and caption are set by hand to look like a recording under way, so no file
    // is needed to check that all three go back.
    TimeForm->RecordTimer.SetEnabled(true);
    RecordIntervalSeconds = 5;
    main.FileSaveData.SetCaption("Stop Recording");
    main.FileSaveData_Click();
    EXPECT_FALSE(TimeForm->RecordTimer.Enabled());
    EXPECT_EQ(RecordIntervalSeconds, 0);
    EXPECT_EQ(main.FileSaveData.Caption(), "Record Data...");
}

TEST_F(MainWindowTest, AlwaysOnTopCommandAndFlags)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    // The toggle below is only meaningful if the setting starts switched on.
    ASSERT_TRUE(SetupForm->AlwaysOnTop());
    main.SettingAlwaysOnTop_Click();
    EXPECT_FALSE(main.SettingAlwaysOnTop.Checked());
    EXPECT_FALSE(SetupForm->AlwaysOnTop());
    main.SettingAlwaysOnTop_Click();
    EXPECT_TRUE(SetupForm->AlwaysOnTop());
    // Only -1 makes a window topmost; 1 is an ordinary window.
    for (const auto& [flag, onTop] : {std::pair{-1, true}, std::pair{1, false}, std::pair{-2, false}, std::pair{0, false}}) {
        main.AlwaysOnTop(*StatusForm, static_cast<runtime::Integer>(flag));
        EXPECT_EQ(StatusForm->AlwaysOnTop(), onTop) << flag;
    }
}

TEST_F(MainWindowTest, SettingsCommandShowsAndPlacesTheSettingsWindow)
{
    StartUp();
    MDIMainWindow& main = *MDIMain;
    SetupFormWindow& setup = *SetupForm;
    bool loadingDuringShow = false;
    // Activation happens inside Show, which makes it the moment to see that FormLoading is set
    // while the window appears and cleared afterwards.
    setup.OnActivate = [&] { loadingDuringShow = setup.FormLoading; };
    int pageClicks = 0;
    setup.Option1.OnClick = [&] { ++pageClicks; };
    main.Show_Settings_Click();
    EXPECT_TRUE(setup.Visible());
    EXPECT_TRUE(loadingDuringShow);
    EXPECT_FALSE(setup.FormLoading);
    EXPECT_EQ(setup.Tag(), kSetupFormShownTag);
    EXPECT_FLOAT_EQ(setup.LeftTw(), main.LeftTw() + 100);
    EXPECT_FLOAT_EQ(setup.TopTw(), main.MainFuncFrame.HeightTw() + main.TopTw() + StatusForm->HeightTw());
    // Made 120 twips wider than its content, the window snaps back to it.
    EXPECT_FLOAT_EQ(setup.WidthTw(), setup.Frame1.WidthTw() + 100);
    EXPECT_TRUE(setup.Option1.Value());
    // The first page is chosen exactly once; a second click event would mean its handler ran
    // twice.
    EXPECT_EQ(pageClicks, 1);
}

TEST_F(MainWindowTest, AboutCommandShowsTheAboutWindow)
{
    StartUp();
    const std::string caption = "Information about " + runtime::App().ProductName;
    // Without this check, a window left open earlier could pass for the one the command shows.
    ASSERT_EQ(ui::FindWindowByCaption(caption), nullptr);
    MDIMain->MHelpAbout_Click();
    ui::Window* shown = ui::FindWindowByCaption(caption);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Visible());
    EXPECT_TRUE(shown->Unload());  // the window outlives the test; its next Show loads it again
}

}  // namespace
