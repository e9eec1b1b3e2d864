// F1 on the settings window's controls: each listed control opens its page's or group's topic
// whatever the shift state, other controls open nothing, and other keys pass on untouched.

#include "setup_fixture.h"

#include <filesystem>
#include <vector>

#include "qpx_test/fake_help.h"

namespace {

using windowstest::SetupWindowTest;
using namespace sentavo;

// The Windows virtual-key code of F1.
constexpr int kF1 = 112;

// Adds a folder of help pages and a fake help service to the sensor fixture. The tests press keys
// through Press and compare the launched paths with those built by Page.
class SetupHelpTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        // The base must run first, since it prepares the window and the sensor table that the key
        // presses act on.
        SetupWindowTest::SetUp();
        std::filesystem::create_directory(dir_.File("help"));
        // These are all the topics named in the table of listed controls; a new topic there needs
        // its page here as well.
        for (int topic : {7110, 7111, 7121, 7131, 7141, 7150, 7151, 7152, 7153, 7154})
            qpx_test::WriteBytes(dir_.File("help/" + std::to_string(topic) + ".htm"), "topic");
    }

    // What one key press on the control opened; the key as the control gets it afterwards.
    std::vector<std::string> Press(ui::Control& control, int key, int shift, int* keyAfter = nullptr)
    {
        // Earlier launches are dropped, so the result belongs to this press alone.
        fake_.Reset();
        // The handler gets a variable of its own that it may alter; keyAfter hands the altered
        // value back to the caller.
        int code = key;
        // A control without a handler is passed over and returns an empty list, the same result as
        // a handler that opens nothing.
        if (control.OnKeyDown)
            control.OnKeyDown(code, shift);
        if (keyAfter)
            *keyAfter = code;
        return fake_.launched;
    }

    // Must match the launched path character for character, forward slashes included.
    std::string Page(int topic) const { return dir_.Path() + "/help/" + std::to_string(topic) + ".htm"; }

    qpx_test::FakeHelpServices fake_;
};

TEST_F(SetupHelpTest, ListedControlsOpenTheirTopics)
{
    SetupFormWindow& f = Form();
    const std::pair<ui::Control*, int> cases[] = {
        {&f.SensSelect, 7110},        {&f.SensMode, 7110},          {&f.Option1, 7111},
        {&f.SensLogicalName, 7111},   {&f.SensorZero, 7111},        {&f.SensSelfTest, 7111},
        {&f.SensInfo, 7111},          {&f.Option3, 7121},           {&f.SensTrigger, 7121},
        {&f.SensTriggerLevel, 7121},  {&f.SensTriggerHyst, 7121},   {&f.SensTriggerDelay, 7121},
        {&f.SensTriggerHoldOff, 7121}, {&f.SensTriggerCount, 7121}, {&f.Option4, 7131},
        {&f.CorrFreqValue, 7131},     {&f.CorrOffsetValue, 7131},   {&f.CorrDutyValue, 7131},
        {&f.CorrSParaEnabled, 7131},  {&f.Option5, 7141},           {&f.SensRangeAuto, 7141},
        {&f.SensRangeXOver, 7141},    {&f.SensRangeManual, 7141},   {&f.SensRangeValue, 7141},
        {&f.SensSampFreqHigh, 7141},  {&f.SensSampFreqLow, 7141},   {&f.Option2, 7150},
        {&f.SensContAVTime, 7151},    {&f.SensContAVSmooth, 7151},  {&f.SensSlotCount, 7152},
        {&f.SensSlotWidth, 7152},     {&f.SensSlotExclStart, 7152}, {&f.SensSlotExclStop, 7152},
        {&f.SensBurstDropOut, 7153},  {&f.SensBuffAVSize, 7153},    {&f.ScopePoints, 7154},
        {&f.ScopeTime, 7154},         {&f.ScopeTimeOffset, 7154},   {&f.ScopeRealtime, 7154},
        {&f.ScopeAVGState, 7154},     {&f.ScopeMovingAveraging, 7154}, {&f.ScopeAvgResValue, 7154},
        {&f.ScopeAvgSNRValue, 7154},  {&f.ScopeAvgMaxTime, 7154},   {&f.ScopeAvgCount, 7154},
        {&f.ShowExclInTSlot, 7154},
    };
    for (const auto& [control, topic] : cases) {
        SCOPED_TRACE(control->Name());
        // Comparing the whole list also catches a topic that is opened twice by one press.
        const std::vector<std::string> one{Page(topic)};
        // Shift, Ctrl and Alt make no difference.
        for (int shift : {0, 1, 2, 4})
            EXPECT_EQ(Press(*control, kF1, shift), one) << "shift " << shift;
        // Press resets the fake each time, so this is the owner of the last launch. It must be the
        // settings window and not the control.
        EXPECT_EQ(fake_.owners.at(0), static_cast<std::int32_t>(f.Handle()));
    }
}

TEST_F(SetupHelpTest, OtherControlsAndOtherKeysOpenNothing)
{
    SetupFormWindow& f = Form();
    std::vector<ui::Control*> unlisted = {
        &f.cmdZeroAll,      &f.SensAVGState,    &f.SensAvgResValue, &f.SensAvgSNRValue, &f.SensAvgMaxTime,
        &f.SensAvgCount,    &f.SensAvgSlot,     &f.MovingAveraging, &f.CorrFreqEnable,  &f.CorrOffsetEnable,
        &f.CorrGammaEnabled, &f.CorrGammaAmp,   &f.CorrGammaPhase,  &f.CorrDutyEnable,  &f.SensTriggerNow,
        &f.SensInitCont,    &f.chkAutoScaleScope, &f.chkAutoScaleTime, &f.txtMinScope, &f.txtMaxScope,
        &f.txtMinTime,      &f.txtMaxTime};
    // Members of control arrays are separate controls, so each element is added and pressed on its
    // own.
    for (ui::OptionButton* b : f.SensAvgMode.Elements())
        unlisted.push_back(b);
    for (ui::OptionButton* b : f.ScopeAvgMode.Elements())
        unlisted.push_back(b);
    for (ui::OptionButton* b : f.SensTriggerSlope.Elements())
        unlisted.push_back(b);
    for (ui::Control* control : unlisted) {
        SCOPED_TRACE(control->Name());
        EXPECT_TRUE(Press(*control, kF1, 0).empty());
    }
    // Any other key reaches a listed control as it was pressed.
    for (int key : {13, 65, 113, 27}) {
        SCOPED_TRACE(key);
        // Starts at 0, a value not among the keys, so equality proves that Press reported the
        // code.
        int after = 0;
        EXPECT_TRUE(Press(f.SensTriggerLevel, key, 1, &after).empty());
        EXPECT_EQ(after, key);
    }
    int after = 0;
    // Even the F1 that opens a topic keeps its code; the handler does not set it to zero.
    Press(f.ScopeAvgCount, kF1, 0, &after);
    EXPECT_EQ(after, kF1);
}

}  // namespace
