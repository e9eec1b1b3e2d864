// The settings window: its controls and lists, the change rule, the sensor and mode lists,
// the pages, the logical name and the window's own events.

#include "setup_fixture.h"

#include <set>
#include <sstream>

#include "settings/reg_access.h"
#include "win/registry.h"

namespace {

using windowstest::MainWindowTest;
using namespace sentavo;

// Runs on the plain main window fixture, without the three-sensor table that the other tests here
// use, so it checks what loading alone puts into the window.
TEST_F(MainWindowTest, FormLoadFillsTheListsAndPlacesThePages)
{
    SetupFormWindow& f = *SetupForm;
    EXPECT_EQ(f.Caption(), "Settings");
    ASSERT_EQ(f.SensMode.ListCount(), 5);
    const char* modes[] = {"ContAv", "Buffered Cont Avg", "Timeslot", "Burst", "Scope"};
    // Each row carries its mode number as item data. Here row and number agree, but a shorter list
    // breaks that match, so code that needs the mode has to read the item data and not the row.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.SensMode.List(i), modes[i]);
        EXPECT_EQ(f.SensMode.ItemData(i), i);
    }
    EXPECT_EQ(f.SensMode.ListIndex(), 0);
    ASSERT_EQ(f.SensTrigger.ListCount(), 5);
    EXPECT_EQ(f.SensTrigger.Text(), "Immediate");
    EXPECT_TRUE(f.SensTriggerSlope[0].Value());
    EXPECT_FALSE(f.SensTriggerSlope[1].Value());
    ASSERT_EQ(f.SensRangeValue.ListCount(), 3);
    EXPECT_EQ(f.SensRangeValue.Text(), "path 3");
    EXPECT_EQ(f.Frame1.WidthTw(), 3555);
    EXPECT_EQ(f.Frame1.HeightTw(), 1935);
    EXPECT_EQ(f.ModeFrame.HeightTw(), 6055);
    // The window is 100 twips wider than the strip's frame: 3555 + 100 = 3655. The later size test
    // uses the same width as the upper limit.
    EXPECT_EQ(f.WidthTw(), 3655);
    // All five pages share one place, and their top of 1935 equals the height of Frame1, so they
    // start exactly where the strip ends. Only one may be visible at a time, and after loading
    // that is the general page.
    for (ui::Frame* page : {&f.GeneralFrame, &f.ModeFrame, &f.TriggerFrame, &f.CorrectionFrame, &f.AdvancedFrame}) {
        SCOPED_TRACE(page->Name());
        EXPECT_EQ(page->LeftTw(), 0);
        EXPECT_EQ(page->TopTw(), 1935);
        EXPECT_EQ(page->Visible(), page == &f.GeneralFrame);
    }
    // The mode frames are stacked on one spot inside their page in the same way, so a mode change
    // must hide four of them whenever it shows one.
    for (ui::Frame* frame : {&f.ScopeFrame, &f.TimeSlotFrame, &f.BufferAVFrame, &f.BurstAVFrame, &f.ContAVFrame}) {
        SCOPED_TRACE(frame->Name());
        EXPECT_EQ(frame->LeftTw(), 120);
        EXPECT_EQ(frame->TopTw(), 240);
    }
    EXPECT_EQ(f.SensContAVTime.BackColor(), 0xFFFF00u);
}

}  // namespace

namespace {

using windowstest::SetupWindowTest;
using namespace sentavo;

// The window's first use fills its lists by program: no record changes, none is marked.
TEST_F(SetupWindowTest, FirstUseLeavesTheRecordsAlone)
{
    // Burst differs from row 0, which the fill selects. If the fill counted as a user's choice,
    // the record's mode would be overwritten and the comparison below would fail.
    Entry(0).Settings.Modes.Mode = kModeBurst;
    // The copy has to be taken before Form() is called, because that call is the first use whose
    // effects are being measured.
    const SensorSettings before = Entry(0).Settings;
    EXPECT_EQ(Form().SensMode.ListIndex(), 0);
    EXPECT_EQ(Entry(0).Settings, before);
    EXPECT_FALSE(Entry(0).SettingsModified);
    EXPECT_TRUE(Entry(0).SlotStats.empty());
}

TEST_F(SetupWindowTest, ChangeRuleCopiesTheWholeFormOnlyOutsideAFill)
{
    SetupFormWindow& f = Form();
    // Fills the form from the record first. Since a change copies every field back, stale controls
    // would otherwise overwrite settings that this test never touches.
    SettingsToForm(Entry(0).Settings);
    const SensorSettings before = Entry(0).Settings;
    // Cleared after the fill, so that a true value further down can only come from the edit
    // itself.
    SettingsDirty = false;
    // Setting the flag by hand imitates a running fill: an edit then marks the form dirty but must
    // not reach the record or mark it for sending.
    f.FormLoading = true;
    f.CorrOffsetValue.SetText("4");
    EXPECT_TRUE(SettingsDirty);
    EXPECT_EQ(Entry(0).Settings, before);
    EXPECT_FALSE(Entry(0).SettingsModified);
    // With the flag down, the duty edit triggers the copy, and the offset of 4 typed earlier
    // travels with it although its own change was held back.
    f.FormLoading = false;
    f.CorrDutyValue.SetText("50");
    // Both edits reach the record: the whole form is copied.
    EXPECT_EQ(Entry(0).Settings.Correction.OffsetVal, 4);
    EXPECT_EQ(Entry(0).Settings.Correction.DutyVal, 50);
    EXPECT_TRUE(Entry(0).SettingsModified);
    // CurrentSensor is 0, so the copy may go to that entry alone.
    EXPECT_FALSE(Entry(2).SettingsModified);

    // The trigger level box is grey only for an external trigger.
    f.SensTrigger.SetListIndex(1);
    EXPECT_FALSE(f.SensTriggerLevel.Enabled());
    EXPECT_EQ(f.SensTriggerLevel.BackColor(), 0x8000000Bu);
    EXPECT_EQ(Entry(0).Settings.Trigger.Mode, 1);
    f.SensTrigger.SetListIndex(4);
    EXPECT_TRUE(f.SensTriggerLevel.Enabled());
    EXPECT_EQ(f.SensTriggerLevel.BackColor(), 0xFFFF00u);
    // A range path picked from the list is stored at once.
    f.SensRangeValue.SetListIndex(0);
    // The list stood on its third path after loading, so row 0 is a real change of value.
    EXPECT_EQ(Entry(0).Settings.Advanced.RangePath, 0);
}

TEST_F(SetupWindowTest, ModeEntryDecidesLimitsFramesAndDutyCycle)
{
    SetupFormWindow& f = Form();
    Entry(0).IniSection = "QPX-W99;1";  // neither diode nor thermal: the full list
    struct Case {
        const char* text;
        bool scope;
        bool timeslot;
        bool duty;
    };
    const Case cases[] = {{"ContAv", false, false, true},
                          {"Buffered Cont Avg", false, false, false},
                          {"Timeslot", false, true, false},
                          {"Burst", false, false, false},
                          {"Scope", true, false, false}};
    // The frames are listed in mode order, so frames[i] belongs to cases[i] and to the list row i.
    ui::Frame* frames[] = {&f.ContAVFrame, &f.BufferAVFrame, &f.TimeSlotFrame, &f.BurstAVFrame, &f.ScopeFrame};
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        // Cleared on each pass, so the check after the selection proves that this very choice
        // marked the record. Row 0 is already selected when the loop starts, so the first pass
        // also relies on SetListIndex running the handler for an unchanged row.
        Entry(0).SettingsModified = false;
        f.SensMode.SetListIndex(i);
        EXPECT_EQ(Entry(0).Settings.Modes.Mode, i);
        EXPECT_TRUE(Entry(0).SettingsModified);
        // The two sets of limits replace each other: scope limits show in scope mode, time limits
        // in the other four modes.
        EXPECT_EQ(f.chkAutoScaleScope.Visible(), c.scope);
        EXPECT_EQ(f.txtMaxScope.Visible(), c.scope);
        EXPECT_EQ(f.chkAutoScaleTime.Visible(), !c.scope);
        EXPECT_EQ(f.txtMinTime.Visible(), !c.scope);
        // Both flags follow the latest choice. TimeSlotModeChanged, for example, is true after row
        // 2 and must be false again after row 3.
        EXPECT_EQ(ScopeModeChanged, c.scope);
        EXPECT_EQ(TimeSlotModeChanged, c.timeslot);
        EXPECT_EQ(f.AverageFrame.Visible(), !c.scope);
        EXPECT_EQ(f.CorrDutyEnable.Enabled(), c.duty);
        EXPECT_EQ(f.CorrDutyValue.Enabled(), c.duty);
        for (int m = 0; m < 5; ++m)
            EXPECT_EQ(frames[m]->Visible(), m == i) << frames[m]->Name();
    }
    // A time-slot record gets fresh slot statistics when its mode is chosen.
    Entry(0).Settings.Modes.TSlotCount = 3;
    // The loop ended on Scope, so this is a fresh move to Timeslot. The statistics take their size
    // from the record's slot count, here 3, and start with Restart set so that old values are not
    // carried on.
    f.SensMode.SetListIndex(2);
    ASSERT_EQ(Entry(0).SlotStats.size(), 3u);
    EXPECT_TRUE(Entry(0).SlotStats[0].Restart);
}

TEST_F(SetupWindowTest, ModelDecidesTheModeList)
{
    SetupFormWindow& f = Form();
    // Joins text and item data, as in "Timeslot=2", so a single comparison covers the order, the
    // wording and the mode number behind each row.
    auto texts = [&f] {
        std::vector<std::string> out;
        for (int i = 0; i < f.SensMode.ListCount(); ++i)
            out.push_back(f.SensMode.List(i) + "=" + std::to_string(f.SensMode.ItemData(i)));
        return out;
    };
    // Any other model keeps the list it has.
    Entry(0).IniSection = "QPX-W99;1";
    Entry(0).Settings.Modes.Mode = kModeBufferedContAv;
    Integer index = 0;
    f.Select_Sensor_Type(index);
    EXPECT_EQ(texts(), (std::vector<std::string>{"ContAv=0", "Buffered Cont Avg=1", "Timeslot=2", "Burst=3",
                                                 "Scope=4"}));
    // The record's mode is looked up by item data: buffered averaging has number 1, which sits in
    // row 1 of the full list.
    EXPECT_EQ(f.SensMode.ListIndex(), 1);

    // A diode sensor: four modes; its buffered record has no entry, so nothing is chosen and
    // nothing marked.
    Entry(0).IniSection = "QPX-W63;4711";
    Entry(0).SettingsModified = false;
    f.Select_Sensor_Type(index);
    // The numbers keep their meaning when the buffered row is missing: Timeslot is still 2
    // although it now stands in row 1. Using the row as the mode would store the wrong one.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cont Avg=0", "Timeslot=2", "Burst=3", "Scope=4"}));
    EXPECT_EQ(f.SensMode.ListIndex(), -1);
    // An empty selection must not be written back; the record keeps its mode even though the list
    // cannot show it.
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, kModeBufferedContAv);
    EXPECT_FALSE(Entry(0).SettingsModified);
    EXPECT_TRUE(f.TriggerFrame.Enabled());
    // "Cont Avg" leaves the duty cycle disabled; only "ContAv" enables it.
    Entry(0).Settings.Modes.Mode = kModeContAv;
    f.Select_Sensor_Type(index);
    EXPECT_EQ(f.SensMode.Text(), "Cont Avg");
    EXPECT_FALSE(f.CorrDutyEnable.Enabled());

    // A thermal sensor: continuous average alone, no reference slot.
    Entry(2).Settings.Modes.Mode = kModeContAv;
    // The current sensor and the index passed to the call are moved together, so both name the
    // thermal entry.
    CurrentSensor = 2;
    index = 2;
    f.Select_Sensor_Type(index);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Cont Avg=0"}));
    EXPECT_EQ(f.SensMode.ListIndex(), 0);
    EXPECT_FALSE(f.SensAvgSlot.Enabled());
}

// The README's example sensor list for the simulated libraries reaches every mode, the scope and
// time-slot windows' too.
TEST_F(SetupWindowTest, TheReadmesExampleSensorsOfferTheScopeAndTimeslotModes)
{
    const std::string readme = qpx_test::ReadBytes(QPX_README);
    const std::string lead = "`QPX_SIM_SENSORS` lists";
    const std::size_t said = readme.find(lead);
    ASSERT_NE(said, std::string::npos);
    const std::size_t open = readme.find("(for example", said);
    ASSERT_NE(open, std::string::npos);
    // Takes the text between the first pair of backquotes after "(for example"; the + 1 steps over
    // the opening quote.
    const std::size_t from = readme.find('`', open) + 1;
    const std::string example = readme.substr(from, readme.find('`', from) - from);

    std::set<std::string> offered;
    SetupFormWindow& f = Form();
    std::istringstream items(example);
    // Items are separated by commas, and their fields by colons. Only the first two fields, model
    // and serial, matter here.
    for (std::string item; std::getline(items, item, ',');) {
        SCOPED_TRACE(item);
        const std::size_t model = item.find(':');
        ASSERT_NE(model, std::string::npos);
        // Cuts out the text between the first and second colon. For "QPX-W63:4711:x" the colons
        // are at 7 and 12, so 12 - 7 - 1 = 4 characters are taken from position 8, giving "4711".
        // Without a second colon the length becomes huge and substr stops at the end of the item.
        const std::string serial = item.substr(model + 1, item.find(':', model + 1) - model - 1);
        // Model and serial are joined by a semicolon, the form the fixture uses for its sensors,
        // because the model part decides which modes are listed.
        Entry(0).IniSection = item.substr(0, model) + ";" + serial;
        Integer index = 0;
        f.Select_Sensor_Type(index);
        for (int i = 0; i < f.SensMode.ListCount(); ++i)
            offered.insert(f.SensMode.List(i));
    }
    EXPECT_TRUE(offered.count("Scope")) << example;
    EXPECT_TRUE(offered.count("Timeslot")) << example;
}

TEST_F(SetupWindowTest, ReferenceSlotOnlyWithAveragingInTimeslotMode)
{
    SetupFormWindow& f = Form();
    // Two averaging states times three modes give six combinations, and only averaging with
    // Timeslot may enable the reference slot.
    for (const bool averaging : {false, true}) {
        for (const Long mode : {kModeContAv, kModeTimeslot, kModeScope}) {
            SCOPED_TRACE(std::to_string(averaging) + " mode " + std::to_string(mode));
            Entry(0).Settings.Modes.Mode = mode;
            f.SensAVGState.SetValue(averaging ? 1 : 0);
            Integer index = 0;
            // Called directly because the mode was written into the record and not chosen in the
            // list, so no list event refreshes the controls.
            f.LockUnlockSensAveragingDisp(index);
            EXPECT_EQ(f.SensAvgSlot.Enabled(), averaging && mode == kModeTimeslot);
            // The remaining averaging controls depend on the check box alone, whatever the mode.
            EXPECT_EQ(f.SensAvgCount.Enabled(), averaging);
            EXPECT_EQ(f.SensAvgMode[2].Enabled(), averaging);
        }
    }
    // The scope's averaging box needs no extra call: changing its value is enough to lock or
    // unlock its group.
    f.ScopeAVGState.SetValue(0);
    EXPECT_FALSE(f.ScopeAvgCount.Enabled());
    EXPECT_FALSE(f.ScopeAvgMode[0].Enabled());
    f.ScopeAVGState.SetValue(1);
    EXPECT_TRUE(f.ScopeAvgMaxTime.Enabled());
    EXPECT_TRUE(f.ScopeMovingAveraging.Enabled());
}

// The selector leaves out the free position 1: its second entry is sensor 2, and the window
// shows and edits sensor 2.
TEST_F(SetupWindowTest, SelectorWithAGapShowsAndEditsTheChosenSensor)
{
    // The limits are indexed by sensor number, so they need three elements although the selector
    // shows two sensors. Only element 2 gets distinctive values, which exposes a lookup by
    // selector row.
    ScopeMin.assign(3, 0);
    ScopeMax.assign(3, 0);
    TimeMin.assign(3, 0);
    TimeMax.assign(3, 0);
    ScopeAutoScale.assign(3, false);
    TimeAutoScale.assign(3, false);
    ScopeMin[2] = -55.5;
    ScopeMax[2] = 12;
    TimeMin[2] = -40;
    TimeMax[2] = 7.25;
    ScopeAutoScale[2] = true;
    Entry(2).Settings.Averaging.NormVal = 0.75;
    MDIMain->UpdateSensSelect();
    SetupFormWindow& f = Form();
    ASSERT_EQ(f.SensSelect.ListCount(), 2);
    f.SensSelect.SetListIndex(1);
    EXPECT_EQ(CurrentSensor, 2);
    // The tag holds the selector row, 1, while CurrentSensor holds the table index, 2. The two
    // differ as soon as a position is free.
    EXPECT_EQ(f.SensSelect.Tag(), "1");
    // The fill must lower its flag at the end; otherwise the edits below would never reach the
    // record.
    EXPECT_FALSE(f.FormLoading);
    EXPECT_EQ(f.SensLogicalName.Text(), "Thermal");
    EXPECT_EQ(f.SensTypeInfo.Text(), "QPX-W83, S/N 101");
    // The number is shown without its leading zero, so 0.75 reads ".75".
    EXPECT_EQ(f.SensAvgResValue.Text(), ".75");
    EXPECT_EQ(f.txtMinScope.Text(), "-55.5");
    EXPECT_EQ(f.txtMaxScope.Text(), "12");
    EXPECT_EQ(f.txtMinTime.Text(), "-40");
    EXPECT_EQ(f.txtMaxTime.Text(), "7.25");
    EXPECT_EQ(f.chkAutoScaleScope.Value(), 1);
    EXPECT_EQ(f.chkAutoScaleTime.Value(), 0);

    f.CorrOffsetValue.SetText("2.5");
    EXPECT_EQ(Entry(2).Settings.Correction.OffsetVal, 2.5);
    EXPECT_NE(Entry(0).Settings.Correction.OffsetVal, 2.5);
    f.chkAutoScaleTime.SetValue(1);
    EXPECT_TRUE(TimeAutoScale[2]);
    // Element 1 would change if the row were mistaken for the sensor number.
    EXPECT_FALSE(TimeAutoScale[1]);
    // The drop-down refreshes the limits of the shown sensor.
    TimeMax[2] = 9;
    f.SensSelect_DropDown();
    EXPECT_EQ(f.txtMaxTime.Text(), "9");

    // With nothing selected the auto-scale boxes store nothing.
    f.SensSelect.SetListIndex(-1);
    f.chkAutoScaleScope.SetValue(0);
    EXPECT_TRUE(ScopeAutoScale[2]);
}

// Choosing a sensor resets its statistics and marks its settings for sending, when its mode is
// in the list; a diode sensor's buffered record is not.
TEST_F(SetupWindowTest, SelectingASensorResetsItsStatistics)
{
    Entry(0).Settings.Modes.Mode = kModeTimeslot;
    Entry(0).Settings.Modes.TSlotCount = 4;
    // Nine stale entries are planted, so a size of 4 shows that the statistics were rebuilt from
    // the slot count.
    Entry(0).SlotStats.assign(9, SlotStatistics{});
    Entry(0).Selected = true;
    // No row is chosen by hand: refreshing the selector already selects the current sensor and has
    // all the effects checked below.
    MDIMain->UpdateSensSelect();
    EXPECT_EQ(Entry(0).SlotStats.size(), 4u);
    EXPECT_TRUE(Entry(0).SettingsModified);
    EXPECT_TRUE(TimeSlotInUse);
    EXPECT_EQ(TimeSlotDisp->Timeslot_Sensorselect.ListCount(), 1);
    EXPECT_EQ(TimeSlotDisp->Timeslot_Sensorselect.List(0), "Diode");

    Entry(0).Settings.Modes.Mode = kModeBufferedContAv;
    Entry(0).SettingsModified = false;
    // Selecting the same sensor again is the counterpart: its mode has no row in the diode list,
    // so the record is neither marked nor changed.
    Form().SensSelect.SetListIndex(0);
    EXPECT_FALSE(Entry(0).SettingsModified);
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, kModeBufferedContAv);
}

TEST_F(SetupWindowTest, NameGoesToTheRecordTheRegistryTheGridAndTheLists)
{
    SetupFormWindow& f = Form();
    Entry(0).Selected = true;
    MDIMain->UpdateSensSelect();
    struct Case {
        const char* typed;
        const char* name;
        // The registry value keeps a type: a name that reads as a number is expected as a Long,
        // any other as a string. An empty entry is replaced by "1" and so is stored as a number
        // too.
        RegAccess::RegValue stored;
    };
    const Case cases[] = {{"Power A", "Power A", std::string("Power A")},
                          {"", "1", RegAccess::RegValue{runtime::Long{1}}},
                          {"5", "5", RegAccess::RegValue{runtime::Long{5}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.SensLogicalName.SetText(c.typed);
        bool cancel = false;
        // Typing alone does not commit the name, so the validation event is raised by hand; cancel
        // staying false means the name was accepted.
        f.SensLogicalName.OnValidate(cancel);
        EXPECT_FALSE(cancel);
        EXPECT_EQ(f.SensLogicalName.Text(), c.name);
        EXPECT_EQ(Entry(0).LogicalName, c.name);
        EXPECT_EQ(RegAccess::RegReadValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "QPX-W63;4711"),
                  c.stored);
        EXPECT_EQ(StatusForm->ResultGrid.TextMatrix(1, 0), c.name);
        EXPECT_EQ(f.SensSelect.List(0), c.name);
    }
}

TEST_F(SetupWindowTest, ScopePointsAboveTheLimitAreReported)
{
    SetupFormWindow& f = Form();
    MDIMain->UpdateSensSelect();
    f.ScopePoints.SetText("1025");
    // Outside simulation the excess is only reported: 1025 still goes into the record, and 1024,
    // the limit itself, clears the report.
    EXPECT_TRUE(ScopePointsOverLimit);
    EXPECT_NE(f.lblInputError.Caption().find("Scope points number\r\ncannot exceed 1024."), std::string::npos)
        << f.lblInputError.Caption();
    EXPECT_EQ(Entry(0).Settings.Modes.ScopePoints, 1025);
    f.ScopePoints.SetText("1024");
    EXPECT_FALSE(ScopePointsOverLimit);
    // In simulation the value is cut instead: 3000 becomes 1024 in both the box and the record.
    SimulationMode = true;
    f.ScopePoints.SetText("3000");
    EXPECT_EQ(f.ScopePoints.Text(), "1024");
    EXPECT_EQ(Entry(0).Settings.Modes.ScopePoints, 1024);
}

TEST_F(SetupWindowTest, FewerSlotsMoveTheExclusionLineToTheLastSlot)
{
    SetupFormWindow& f = Form();
    Entry(0).Settings.Modes.Mode = kModeTimeslot;
    Entry(0).Settings.Modes.TSlotCount = 8;
    MDIMain->UpdateSensSelect();
    ASSERT_EQ(f.ShowExclInTSlot.ListCount(), 8);
    f.ShowExclInTSlot.SetListIndex(5);
    EXPECT_EQ(Entry(0).Settings.Modes.TSlotExclDispInSlot, 5);
    // Seven slots give rows 0 to 6, so row 5 still exists and the choice must survive the rebuilt
    // list.
    f.SensSlotCount.SetText("7");
    EXPECT_EQ(f.ShowExclInTSlot.ListCount(), 7);
    EXPECT_EQ(f.ShowExclInTSlot.ListIndex(), 5);
    // Four slots give rows 0 to 3. Row 5 is gone, so the selection falls back to 4 - 1 = 3.
    f.SensSlotCount.SetText("4");
    EXPECT_EQ(f.ShowExclInTSlot.ListCount(), 4);
    EXPECT_EQ(f.ShowExclInTSlot.ListIndex(), 3);
    EXPECT_EQ(Entry(0).Settings.Modes.TSlotCount, 4);
    EXPECT_EQ(Entry(0).SlotStats.size(), 4u);
    // Counts below one are raised to 1, and the box shows the corrected number, so the list is
    // never left without a row.
    f.SensSlotCount.SetText("-2");
    EXPECT_EQ(f.SensSlotCount.Text(), "1");
    EXPECT_EQ(f.ShowExclInTSlot.ListCount(), 1);
    EXPECT_EQ(Entry(0).Settings.Modes.TSlotCount, 1);
}

TEST_F(SetupWindowTest, TriggerNowOnlyForASingleTrigger)
{
    SetupFormWindow& f = Form();
    MDIMain->UpdateSensSelect();
    for (int source = 0; source < 5; ++source) {
        SCOPED_TRACE(source);
        f.SensTrigger.SetListIndex(source);
        EXPECT_EQ(f.SensTriggerNow.Visible(), source == 0);
    }
    // The loop ended on source 4, which hides the button, so the first source is chosen again
    // before its picture and click are checked.
    f.SensTrigger.SetListIndex(0);
    EXPECT_TRUE(f.SensTriggerNow.Image().source.find("trigNowPic.png") != std::string::npos);
    f.SensTriggerNow.OnClick();
    EXPECT_TRUE(Entry(0).TriggerNow);
    EXPECT_FALSE(Entry(2).TriggerNow);
}

TEST_F(SetupWindowTest, PagesSizeAndClosing)
{
    SetupFormWindow& f = Form();
    f.Show();
    // The page strip: one page at a time, right below the strip's frame (grown or not).
    f.Frame1.SetHeightTw(kMessageFrameShown);
    f.Option4.SetValue(true);
    EXPECT_TRUE(f.CorrectionFrame.Visible());
    for (ui::Frame* page : {&f.GeneralFrame, &f.ModeFrame, &f.TriggerFrame, &f.AdvancedFrame})
        EXPECT_FALSE(page->Visible()) << page->Name();
    EXPECT_EQ(f.CorrectionFrame.TopTw(), kMessageFrameShown);
    f.Frame1.SetHeightTw(kMessageFrameHidden);
    f.Option3.SetValue(true);
    EXPECT_TRUE(f.TriggerFrame.Visible());
    EXPECT_EQ(f.TriggerFrame.TopTw(), kMessageFrameHidden);

    // Never larger than its content; smaller is allowed.
    f.MoveTw(0, 0, 9000, 12000);
    EXPECT_EQ(f.WidthTw(), 3655);
    EXPECT_EQ(f.HeightTw(), 1935 + 6055 + 250);
    f.MoveTw(0, 0, 2000, 3000);
    EXPECT_EQ(f.WidthTw(), 2000);
    EXPECT_EQ(f.HeightTw(), 3000);

    // Closing hides and keeps the window as it is.
    f.SetTag(kSetupFormShownTag);
    EXPECT_TRUE(f.UserClose());
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.Loaded());
    // Closing clears the tag set above, so the window no longer counts as shown, while it stays
    // loaded with its page and option for the next Show.
    EXPECT_EQ(f.Tag(), "");
    f.Show();
    EXPECT_TRUE(f.TriggerFrame.Visible());
    EXPECT_TRUE(f.Option3.Value());
}

}  // namespace
