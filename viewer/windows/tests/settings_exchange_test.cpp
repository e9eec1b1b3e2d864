// Moving a settings record into the settings window and back: every control with its unit,
// the list and option rules, the exclusion slot, and the refusal of out-of-range numbers.

#include "setup_fixture.h"

#include <functional>

#include "ui/dialogs.h"

namespace {

using windowstest::SetupWindowTest;
using namespace sentavo;

// A record unlike the defaults in every field, chosen so that each unit conversion is exact.
SensorSettings Distinct()
{
    // The shared sample for the exchange tests. Designated initialisers have to follow the order
    // in which the members are declared, so a new field goes in at its declared place.
    SensorSettings s;
    // Times are stored in seconds and shown in ms, the drop-out in µs: 0.25 becomes "250" and
    // 0.00002 becomes "20". Exclusion slot 3 lies within the six slots, so a fill doesn't move it.
    s.Modes = {
        .Mode = kModeTimeslot, .ContAVAper = 0.25, .ContAvSmooth = true, .BuffAVBuffer = 64,
        .BurstAVDropTol = 0.00002, .TSlotCount = 6, .TSlotWidth = 0.0005, .TSlotGraph = true,
        .TSlotTable = false, .TSlotExclStart = 0.002, .TSlotExclStop = 0.004, .TSlotExclDispInSlot = 3,
        .ScopePoints = 500, .ScopeTime = 0.02, .ScopeOffset = -0.001, .ScopeRealtime = true,
        .ScopeAVGEnable = true, .ScopeAvgMode = 2, .ScopeAVGNormVal = 0.5, .ScopeAVGSNVal = 0.25,
        .ScopeAVGManCount = 16, .ScopeAVGMaxSetTime = 2.5, .ScopeAVGMoving = false
    };
    s.Averaging = {
        .Enable = true, .Mode = 1, .NormVal = 2, .SNVal = 0.125, .ManCount = 100000, .MaxSetTime = 3,
        .SlotNum = 5, .Moving = true
    };
    // The delay is a whole number of milliseconds because copying back rounds it to one; 0.0124
    // would not survive the round trip.
    s.Trigger = {
        .Mode = 1, .Slope = 1, .Count = 7, .Delay = 0.012, .level = -20.5, .Hyster = 1.5, .HoldOff = 0.003
    };
    // The frequency is stored in Hz and shown in MHz, so 2.4e9 appears as "2400".
    s.Correction = {
        .Freq = true, .FreqVal = 2.4e9, .Offset = true, .OffsetVal = -3.5, .Gamma = true, .GammaAmp = 0.25,
        .GammaPha = 45, .Duty = true, .DutyVal = 25, .SParaCor = true
    };
    s.Advanced = {
        .RangeAuto = false, .RangeCross = -10, .RangePath = 1, .FreqHigh = false, .ContMeas = true
    };
    return s;
}

TEST_F(SetupWindowTest, FillShowsEveryFieldInTheUnitsOfItsLabel)
{
    SetupFormWindow& f = Form();
    bool loadingSeen = false;
    // Looks at the flag from inside the fill, when the box changes; after the fill it can only be
    // seen as false again.
    f.SensBuffAVSize.OnChange = [&] { loadingSeen = f.FormLoading; };
    SettingsToForm(Distinct());
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(f.FormLoading);

    // Fractions are shown without a leading zero, so 0.5 reads ".5". A time of 0.0005 s is also
    // ".5", since that box is in ms.
    const std::pair<ui::TextBox*, const char*> texts[] = {
        {&f.SensContAVTime, "250"},  {&f.SensBuffAVSize, "64"},     {&f.SensBurstDropOut, "20"},
        {&f.SensSlotCount, "6"},     {&f.SensSlotWidth, ".5"},      {&f.SensSlotExclStart, "2"},
        {&f.SensSlotExclStop, "4"},  {&f.ScopePoints, "500"},       {&f.ScopeTime, "20"},
        {&f.ScopeTimeOffset, "-1"},  {&f.ScopeAvgResValue, ".5"},   {&f.ScopeAvgSNRValue, ".25"},
        {&f.ScopeAvgCount, "16"},    {&f.ScopeAvgMaxTime, "2.5"},   {&f.SensAvgResValue, "2"},
        {&f.SensAvgSNRValue, ".125"}, {&f.SensAvgCount, "100000"},  {&f.SensAvgMaxTime, "3"},
        {&f.SensAvgSlot, "5"},       {&f.SensTriggerCount, "7"},    {&f.SensTriggerDelay, "12"},
        {&f.SensTriggerLevel, "-20.5"}, {&f.SensTriggerHyst, "1.5"}, {&f.SensTriggerHoldOff, "3"},
        {&f.CorrFreqValue, "2400"},  {&f.CorrOffsetValue, "-3.5"},  {&f.CorrGammaAmp, ".25"},
        {&f.CorrGammaPhase, "45"},   {&f.CorrDutyValue, "25"},      {&f.SensRangeXOver, "-10"},
    };
    for (const auto& [box, text] : texts) {
        SCOPED_TRACE(box->Name());
        EXPECT_EQ(box->Text(), text);
    }
    // Check boxes hold 0 or 1, not a bool. The one 0 belongs to the scope's moving average, which
    // the sample switches off.
    const std::pair<ui::CheckBox*, int> checks[] = {
        {&f.SensContAVSmooth, 1}, {&f.ScopeRealtime, 1},    {&f.ScopeAVGState, 1},    {&f.ScopeMovingAveraging, 0},
        {&f.SensAVGState, 1},     {&f.MovingAveraging, 1},  {&f.CorrFreqEnable, 1},   {&f.CorrOffsetEnable, 1},
        {&f.CorrGammaEnabled, 1}, {&f.CorrDutyEnable, 1},   {&f.CorrSParaEnabled, 1}, {&f.SensInitCont, 1},
    };
    for (const auto& [box, value] : checks) {
        SCOPED_TRACE(box->Name());
        EXPECT_EQ(box->Value(), value);
    }
    EXPECT_EQ(f.SensMode.Text(), "Timeslot");
    // The option buttons are indexed by the number in the record: scope mode 2, averaging mode 1,
    // slope 1.
    EXPECT_TRUE(f.ScopeAvgMode[2].Value());
    EXPECT_TRUE(f.SensAvgMode[1].Value());
    EXPECT_TRUE(f.SensTriggerSlope[1].Value());
    EXPECT_FALSE(f.SensTriggerSlope[0].Value());
    EXPECT_EQ(f.SensTrigger.Text(), "External");
    EXPECT_FALSE(f.SensTriggerNow.Visible());
    // The change handlers ran during the fill: "External" greys the level box.
    EXPECT_FALSE(f.SensTriggerLevel.Enabled());
    EXPECT_EQ(f.SensTriggerLevel.BackColor(), 0x8000000Bu);
    EXPECT_FALSE(f.SensRangeAuto.Value());
    // The path is stored counting from 0 and shown counting from 1, so 1 reads "path 2".
    EXPECT_EQ(f.SensRangeValue.Text(), "path 2");
    EXPECT_FALSE(f.SensSampFreqHigh.Value());
    // Fatal, because the sixth item is read next. The list has one item per slot, labelled from 1,
    // while its position counts from 0: stored slot 3 is position 3.
    ASSERT_EQ(f.ShowExclInTSlot.ListCount(), 6);
    EXPECT_EQ(f.ShowExclInTSlot.List(5), "6");
    EXPECT_EQ(f.ShowExclInTSlot.ListIndex(), 3);
    // A fill changes no record.
    SensorSettings defaults;
    // The reset fills the record with the defaults that entry 0 should still hold. Equality shows
    // that the change handlers, though they ran during the fill, copied nothing into it.
    ExchangeSensorSettings(defaults, "", "", kIniReset);
    EXPECT_EQ(Entry(0).Settings, defaults);
    EXPECT_FALSE(Entry(0).SettingsModified);
}

TEST_F(SetupWindowTest, CopyBackGivesTheRecordAgainButItsTwoTimeSlotViewFlags)
{
    const SensorSettings original = Distinct();
    SettingsToForm(original);
    SensorSettings copy;
    // Both flags are preset to the opposite of the sample's values. FormToSettings() leaves them
    // as the target record has them, so the expected record takes them from here and all else from
    // the original.
    copy.Modes.TSlotGraph = false;
    copy.Modes.TSlotTable = true;
    FormToSettings(copy);
    SensorSettings expected = original;
    expected.Modes.TSlotGraph = false;
    expected.Modes.TSlotTable = true;
    EXPECT_EQ(copy, expected);
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

// An edit in the window copies the whole window into the current record.
TEST_F(SetupWindowTest, TypedTextsAreStoredWithTheirUnits)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop type into any of the text boxes; the field function
        // reads back the value that box should set.
        ui::TextBox SetupFormWindow::*box;
        const char* typed;
        std::function<double(const SensorSettings&)> field;
        double expected;
    };
    // Text is read up to the first character that can't belong to a number, so "1,5" counts as 1
    // and gives 0.001 in a ms box. The delay is rounded to whole ms: 1.4 gives 0.001 and 2.6 gives
    // 0.003. Slot counts below 1 become 1, whole numbers round half to even, and text without a
    // number counts as 0.
    const Case cases[] = {
        {"MHz", &SetupFormWindow::CorrFreqValue, "1500.5",
         [](const SensorSettings& s) { return s.Correction.FreqVal; }, 1500.5e6},
        {"delay 1.4 ms keeps whole ms", &SetupFormWindow::SensTriggerDelay, "1.4",
         [](const SensorSettings& s) { return s.Trigger.Delay; }, 0.001},
        {"delay 2.6 ms", &SetupFormWindow::SensTriggerDelay, "2.6",
         [](const SensorSettings& s) { return s.Trigger.Delay; }, 0.003},
        {"comma ends the number, ms", &SetupFormWindow::SensContAVTime, "1,5",
         [](const SensorSettings& s) { return s.Modes.ContAVAper; }, 0.001},
        {"comma ends the number, us", &SetupFormWindow::SensBurstDropOut, "1,5",
         [](const SensorSettings& s) { return s.Modes.BurstAVDropTol; }, 0.000001},
        {"comma ends the number, plain", &SetupFormWindow::CorrOffsetValue, "1,5",
         [](const SensorSettings& s) { return s.Correction.OffsetVal; }, 1},
        {"slot count 0", &SetupFormWindow::SensSlotCount, "0",
         [](const SensorSettings& s) { return s.Modes.TSlotCount; }, 1},
        {"slot count -3", &SetupFormWindow::SensSlotCount, "-3",
         [](const SensorSettings& s) { return s.Modes.TSlotCount; }, 1},
        {"slot count no number", &SetupFormWindow::SensSlotCount, "many",
         [](const SensorSettings& s) { return s.Modes.TSlotCount; }, 1},
        {"whole number half to even", &SetupFormWindow::SensAvgCount, "2.5",
         [](const SensorSettings& s) { return s.Averaging.ManCount; }, 2},
        {"scope points no number", &SetupFormWindow::ScopePoints, "lots",
         [](const SensorSettings& s) { return s.Modes.ScopePoints; }, 0},
        {"scope points above 1024 stay", &SetupFormWindow::ScopePoints, "2000",
         [](const SensorSettings& s) { return s.Modes.ScopePoints; }, 2000},
        {"empty box", &SetupFormWindow::SensTriggerHyst, "",
         [](const SensorSettings& s) { return s.Trigger.Hyster; }, 0},
    };
    SettingsToForm(Entry(0).Settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the flag found set afterwards comes from this case's
        // typing. No case expects a result that the "7" typed first would give, so the check can't
        // pass on that text.
        Entry(0).SettingsModified = false;
        (Form().*c.box).SetText("7");
        (Form().*c.box).SetText(c.typed);
        // Compared as doubles with a small tolerance, since the scaling from ms, µs or MHz need
        // not be exact.
        EXPECT_DOUBLE_EQ(c.field(Entry(0).Settings), c.expected);
        EXPECT_TRUE(Entry(0).SettingsModified);
    }
    // A delay stored as whole milliseconds shows as such at the next fill.
    Form().SensTriggerDelay.SetText("1.4");
    SettingsToForm(Entry(0).Settings);
    // The record kept 0.001, so the fraction that was typed is gone from the box.
    EXPECT_EQ(Form().SensTriggerDelay.Text(), "1");
    // Frequencies, dropouts and widths of the defaults.
    EXPECT_EQ(Form().CorrFreqValue.Text(), "1500.5");
    // In stored units the defaults checked below are 50e6 Hz, 0.1 s, 0.0001 s and 0.001 s.
    SensorSettings defaults;
    ExchangeSensorSettings(defaults, "", "", kIniReset);
    SettingsToForm(defaults);
    EXPECT_EQ(Form().CorrFreqValue.Text(), "50");
    EXPECT_EQ(Form().SensContAVTime.Text(), "100");
    EXPECT_EQ(Form().SensBurstDropOut.Text(), "100");
    EXPECT_EQ(Form().SensSlotWidth.Text(), "1");
}

TEST_F(SetupWindowTest, FrequencyCorrectionIsAlwaysOn)
{
    SensorSettings off = Distinct();
    // The record asks for the correction to be off, yet the fill shows it ticked.
    off.Correction.Freq = false;
    SettingsToForm(off);
    EXPECT_EQ(Form().CorrFreqEnable.Value(), 1);
    // Clearing the box is an edit and copies the window into entry 0, where the correction must
    // still be on.
    Form().CorrFreqEnable.SetValue(0);
    EXPECT_TRUE(Entry(0).Settings.Correction.Freq);
}

TEST_F(SetupWindowTest, ExclusionSlotFollowsTheSlotCount)
{
    struct Case {
        Integer count;
        Integer slot;
        int position;
    };
    // The slot is brought into 0 to count - 1: with 8 slots, -1 and -5 give position 0 and 8 gives
    // 7; with 2 slots, 5 gives 1. A slot already inside, such as 3 of 8, stays.
    for (const Case c : {Case{8, -1, 0}, Case{8, 8, 7}, Case{8, 3, 3}, Case{8, -5, 0}, Case{2, 5, 1}}) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.slot));
        SensorSettings s = Distinct();
        s.Modes.TSlotCount = c.count;
        s.Modes.TSlotExclDispInSlot = c.slot;
        SettingsToForm(s);
        ASSERT_EQ(Form().ShowExclInTSlot.ListCount(), c.count);
        EXPECT_EQ(Form().ShowExclInTSlot.ListIndex(), c.position);
    }
    // Whatever the slot-count box held before the fill, the list has the record's slots.
    Form().FormLoading = true;
    Form().SensSlotCount.SetText("junk");
    Form().FormLoading = false;
    SensorSettings s = Distinct();
    s.Modes.TSlotCount = 4;
    s.Modes.TSlotExclDispInSlot = 2;
    // The list must be built from the record's 4 slots and not from the "junk" in the box; slot 2
    // is then a valid position.
    SettingsToForm(s);
    EXPECT_EQ(Form().ShowExclInTSlot.ListCount(), 4);
    EXPECT_EQ(Form().ShowExclInTSlot.ListIndex(), 2);
}

TEST_F(SetupWindowTest, IndexesOutsideTheirListsLeaveTheControls)
{
    SetupFormWindow& f = Form();
    // Gives the controls known selections first, so that "left alone" can be told from "cleared"
    // after the second fill.
    SettingsToForm(Distinct());
    // The five indexes are too high (9, 7, 3) or negative (-2, -1). None may select anything, so
    // the controls keep what the first fill chose.
    SensorSettings odd = Distinct();
    odd.Modes.Mode = 9;
    odd.Trigger.Mode = 7;
    odd.Advanced.RangePath = -2;
    odd.Averaging.Mode = 3;
    odd.Modes.ScopeAvgMode = -1;
    SettingsToForm(odd);
    EXPECT_EQ(f.SensMode.Text(), "Timeslot");
    EXPECT_EQ(f.SensTrigger.Text(), "External");
    EXPECT_EQ(f.SensRangeValue.Text(), "path 2");
    EXPECT_TRUE(f.SensAvgMode[1].Value());
    EXPECT_TRUE(f.ScopeAvgMode[2].Value());
    // The trigger-now button follows the record's source: only "Single" shows it.
    for (Integer mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        SensorSettings s = Distinct();
        s.Trigger.Mode = mode;
        SettingsToForm(s);
        // All five sources, 0 to 4, have a list position equal to their stored number.
        EXPECT_EQ(f.SensTrigger.ListIndex(), mode);
        EXPECT_EQ(f.SensTriggerNow.Visible(), mode == 0);
    }
}

TEST_F(SetupWindowTest, WithoutAModeSelectedTheRecordKeepsItsMode)
{
    Entry(0).Settings.Modes.Mode = kModeBurst;
    // -1 means that no list item is selected, so the window has no mode to give.
    Form().SensMode.SetListIndex(-1);
    // Any edit copies the whole window, the mode included. The 9 arriving in the record proves
    // that the copy ran, and the mode must still be the burst mode set above.
    Form().SensAvgResValue.SetText("9");
    EXPECT_EQ(Entry(0).Settings.Modes.Mode, kModeBurst);
    EXPECT_EQ(Entry(0).Settings.Averaging.NormVal, 9);
}

TEST_F(SetupWindowTest, WholeNumbersBeyondTheirFieldAreRefusedAndTheRestIsCopied)
{
    struct Case {
        const char* name;
        ui::TextBox SetupFormWindow::*box;
        const char* typed;
        const char* range;
    };
    // The first four go into 16-bit fields, the last three into 32-bit ones. Several are just past
    // the limit, such as 32768 and -2147483649. "1e6" and "1e300" show that an exponent is read as
    // part of the number.
    const Case cases[] = {
        {"buffer size", &SetupFormWindow::SensBuffAVSize, "40000", "-32768 to 32767"},
        {"slot count", &SetupFormWindow::SensSlotCount, "32768", "-32768 to 32767"},
        {"scope points", &SetupFormWindow::ScopePoints, "-40000", "-32768 to 32767"},
        {"reference slot", &SetupFormWindow::SensAvgSlot, "1e6", "-32768 to 32767"},
        {"averaging count", &SetupFormWindow::SensAvgCount, "3000000000", "-2147483648 to 2147483647"},
        {"scope averaging count", &SetupFormWindow::ScopeAvgCount, "-2147483649", "-2147483648 to 2147483647"},
        {"trigger count", &SetupFormWindow::SensTriggerCount, "1e300", "-2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Window and record both start from the sample again, so nothing typed in the previous
        // case is left in either.
        SettingsToForm(Distinct());
        Entry(0).Settings = Distinct();
        Form().CorrOffsetValue.SetText("1.25");  // a pending edit copied with the refused one
        // Taken after the offset edit, so equality below means that the refused number changed
        // nothing and that 1.25 was kept.
        const SensorSettings before = Entry(0).Settings;
        const std::string shown = (Form().*c.box).Text();
        // Emptied so that the count below covers this case's message alone.
        dialogs_->messageBoxes.clear();
        (Form().*c.box).SetText(c.typed);
        ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
        EXPECT_NE(dialogs_->messageBoxes[0].text.find(c.range), std::string::npos) << dialogs_->messageBoxes[0].text;
        // The box goes back to the text it showed before the refused one was typed.
        EXPECT_EQ((Form().*c.box).Text(), shown);
        EXPECT_EQ(Entry(0).Settings, before);
        EXPECT_EQ(Entry(0).Settings.Correction.OffsetVal, 1.25);
    }
    // Within the field: stored, no message.
    dialogs_->messageBoxes.clear();
    // The limits themselves are allowed: the highest 16-bit number and the lowest 32-bit one.
    Form().SensBuffAVSize.SetText("32767");
    Form().SensAvgCount.SetText("-2147483648");
    EXPECT_EQ(Entry(0).Settings.Modes.BuffAVBuffer, 32767);
    // Written as a subtraction because 2147483648 doesn't fit a 32-bit int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(Entry(0).Settings.Averaging.ManCount, -2147483647 - 1);
    EXPECT_TRUE(dialogs_->messageBoxes.empty());
}

}  // namespace
