#pragma once
// The settings window: one sensor's settings on five pages chosen by the option strip at its
// top, the sensor list above it, the message frame that grows under the strip, the per-sensor
// axis limits of the view windows and the four sensor command buttons. Created and loaded at
// its first use; closing it only hides it.

#include <cstdint>
#include <string>

#include "runtime/basic.h"
#include "settings/sensor_settings.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/window.h"
#include "controls/palette.h"

namespace sentavo {

using runtime::Integer;

// Heights of the message frame, twips.
inline constexpr double kMessageFrameHidden = 1935;
inline constexpr double kMessageFrameShown = 2835;
// Design sizes, twips.
inline constexpr double kSetupFrameWidth = 3555;
inline constexpr double kModeFrameHeight = 6055;

// Most entries a list box takes.
inline constexpr Integer kListLimit = 32767;

// Background of the settings text boxes, and of the disabled trigger level box.
inline constexpr ui::Color kSettingsBoxColor = palette::kCyan;
inline constexpr ui::Color kDisabledBoxColor = 0x8000000B;

// The help topic of each page or group of the settings window.
enum SetupHelpTopic : runtime::Long {
    kHelpSensorMode = 7110,
    kHelpGeneral = 7111,
    kHelpTrigger = 7121,
    kHelpCorrection = 7131,
    kHelpAdvanced = 7141,
    kHelpModePage = 7150,
    kHelpContAv = 7151,
    kHelpTimeSlot = 7152,
    kHelpBurstBuffer = 7153,
    kHelpScope = 7154,
};

class SetupFormWindow : public ui::Window {
public:
    SetupFormWindow();

    bool FormLoading = false;

    // ---- above the pages: the option strip, the sensor and mode lists, the message frame ----
    ui::Frame Frame1{*this, "Frame1"};
    ui::Label lblSensor{*this, "lblSensor", &Frame1};
    ui::ComboBox SensSelect{*this, "SensSelect", &Frame1};
    ui::Label lblMode{*this, "lblMode", &Frame1};
    ui::ComboBox SensMode{*this, "SensMode", &Frame1};
    ui::OptionButton Option1{*this, "Option1", &Frame1};
    ui::OptionButton Option2{*this, "Option2", &Frame1};
    ui::OptionButton Option3{*this, "Option3", &Frame1};
    ui::OptionButton Option4{*this, "Option4", &Frame1};
    ui::OptionButton Option5{*this, "Option5", &Frame1};
    // Seen only while Frame1 is grown to show a message.
    ui::Frame InputErrorFrame{*this, "InputErrorFrame", &Frame1};
    ui::Label lblInputError{*this, "lblInputError", &InputErrorFrame};
    // The pictures of the command buttons by key ("zeroSensPic", "zeroSensDisPic"...).
    ui::ImageList TabImages{*this, "TabImages"};
    // Has no handler: never ticks.
    ui::Timer sensSelTimer{*this, "sensSelTimer"};

    // ---- general page ----
    ui::Frame GeneralFrame{*this, "GeneralFrame"};
    ui::Label lblType{*this, "lblType", &GeneralFrame};
    ui::TextBox SensTypeInfo{*this, "SensTypeInfo", &GeneralFrame};
    ui::Label lblName{*this, "lblName", &GeneralFrame};
    ui::TextBox SensLogicalName{*this, "SensLogicalName", &GeneralFrame};
    ui::Frame AverageFrame{*this, "AverageFrame", &GeneralFrame};
    ui::CheckBox SensAVGState{*this, "SensAVGState", &AverageFrame};
    ui::ControlArray<ui::OptionButton> SensAvgMode{*this, "SensAvgMode"};
    ui::TextBox SensAvgResValue{*this, "SensAvgResValue", &AverageFrame};
    ui::TextBox SensAvgSNRValue{*this, "SensAvgSNRValue", &AverageFrame};
    ui::TextBox SensAvgMaxTime{*this, "SensAvgMaxTime", &AverageFrame};
    ui::TextBox SensAvgCount{*this, "SensAvgCount", &AverageFrame};
    ui::TextBox SensAvgSlot{*this, "SensAvgSlot", &AverageFrame};
    ui::CheckBox MovingAveraging{*this, "MovingAveraging", &AverageFrame};
    // Zeroing, zero-all, self test and sensor information; their pictures come from TabImages.
    ui::Frame ActionFrame{*this, "ActionFrame", &GeneralFrame};
    ui::CommandButton SensorZero{*this, "SensorZero", &ActionFrame};
    ui::CommandButton cmdZeroAll{*this, "cmdZeroAll", &ActionFrame};
    ui::CommandButton SensSelfTest{*this, "SensSelfTest", &ActionFrame};
    ui::CommandButton SensInfo{*this, "SensInfo", &ActionFrame};

    // ---- mode page: one frame per measurement mode, one of them visible ----
    ui::Frame ModeFrame{*this, "ModeFrame"};
    ui::Frame ContAVFrame{*this, "ContAVFrame", &ModeFrame};
    ui::TextBox SensContAVTime{*this, "SensContAVTime", &ContAVFrame};
    ui::CheckBox SensContAVSmooth{*this, "SensContAVSmooth", &ContAVFrame};
    ui::Frame BufferAVFrame{*this, "BufferAVFrame", &ModeFrame};
    ui::TextBox SensBuffAVSize{*this, "SensBuffAVSize", &BufferAVFrame};
    ui::Frame TimeSlotFrame{*this, "TimeSlotFrame", &ModeFrame};
    ui::TextBox SensSlotCount{*this, "SensSlotCount", &TimeSlotFrame};
    ui::TextBox SensSlotWidth{*this, "SensSlotWidth", &TimeSlotFrame};
    ui::TextBox SensSlotExclStart{*this, "SensSlotExclStart", &TimeSlotFrame};
    ui::TextBox SensSlotExclStop{*this, "SensSlotExclStop", &TimeSlotFrame};
    ui::Frame BurstAVFrame{*this, "BurstAVFrame", &ModeFrame};
    ui::TextBox SensBurstDropOut{*this, "SensBurstDropOut", &BurstAVFrame};
    ui::Frame ScopeFrame{*this, "ScopeFrame", &ModeFrame};
    ui::TextBox ScopePoints{*this, "ScopePoints", &ScopeFrame};
    ui::TextBox ScopeTime{*this, "ScopeTime", &ScopeFrame};
    ui::TextBox ScopeTimeOffset{*this, "ScopeTimeOffset", &ScopeFrame};
    ui::CheckBox ScopeRealtime{*this, "ScopeRealtime", &ScopeFrame};
    ui::CheckBox ScopeAVGState{*this, "ScopeAVGState", &ScopeFrame};
    ui::ControlArray<ui::OptionButton> ScopeAvgMode{*this, "ScopeAvgMode"};
    ui::TextBox ScopeAvgResValue{*this, "ScopeAvgResValue", &ScopeFrame};
    ui::TextBox ScopeAvgSNRValue{*this, "ScopeAvgSNRValue", &ScopeFrame};
    ui::TextBox ScopeAvgMaxTime{*this, "ScopeAvgMaxTime", &ScopeFrame};
    ui::TextBox ScopeAvgCount{*this, "ScopeAvgCount", &ScopeFrame};
    ui::CheckBox ScopeMovingAveraging{*this, "ScopeMovingAveraging", &ScopeFrame};
    ui::ComboBox ShowExclInTSlot{*this, "ShowExclInTSlot", &ScopeFrame};

    // ---- trigger page ----
    ui::Frame TriggerFrame{*this, "TriggerFrame"};
    ui::ComboBox SensTrigger{*this, "SensTrigger", &TriggerFrame};
    ui::Frame SlopeFrame{*this, "SlopeFrame", &TriggerFrame};
    ui::ControlArray<ui::OptionButton> SensTriggerSlope{*this, "SensTriggerSlope"};
    ui::TextBox SensTriggerLevel{*this, "SensTriggerLevel", &TriggerFrame};
    ui::TextBox SensTriggerHyst{*this, "SensTriggerHyst", &TriggerFrame};
    ui::TextBox SensTriggerDelay{*this, "SensTriggerDelay", &TriggerFrame};
    ui::TextBox SensTriggerHoldOff{*this, "SensTriggerHoldOff", &TriggerFrame};
    ui::TextBox SensTriggerCount{*this, "SensTriggerCount", &TriggerFrame};
    ui::Frame Frame2{*this, "Frame2", &TriggerFrame};
    ui::CommandButton SensTriggerNow{*this, "SensTriggerNow", &Frame2};

    // ---- correction page ----
    ui::Frame CorrectionFrame{*this, "CorrectionFrame"};
    ui::Label lblFreqCorr{*this, "lblFreqCorr", &CorrectionFrame};
    ui::CheckBox CorrFreqEnable{*this, "CorrFreqEnable", &CorrectionFrame};
    ui::TextBox CorrFreqValue{*this, "CorrFreqValue", &CorrectionFrame};
    ui::CheckBox CorrOffsetEnable{*this, "CorrOffsetEnable", &CorrectionFrame};
    ui::TextBox CorrOffsetValue{*this, "CorrOffsetValue", &CorrectionFrame};
    ui::CheckBox CorrGammaEnabled{*this, "CorrGammaEnabled", &CorrectionFrame};
    ui::TextBox CorrGammaAmp{*this, "CorrGammaAmp", &CorrectionFrame};
    ui::TextBox CorrGammaPhase{*this, "CorrGammaPhase", &CorrectionFrame};
    ui::CheckBox CorrDutyEnable{*this, "CorrDutyEnable", &CorrectionFrame};
    ui::TextBox CorrDutyValue{*this, "CorrDutyValue", &CorrectionFrame};
    ui::CheckBox CorrSParaEnabled{*this, "CorrSParaEnabled", &CorrectionFrame};

    // ---- advanced page ----
    ui::Frame AdvancedFrame{*this, "AdvancedFrame"};
    ui::Frame SamplingFrame{*this, "SamplingFrame", &AdvancedFrame};
    ui::OptionButton SensSampFreqHigh{*this, "SensSampFreqHigh", &SamplingFrame};
    ui::OptionButton SensSampFreqLow{*this, "SensSampFreqLow", &SamplingFrame};
    ui::CheckBox SensInitCont{*this, "SensInitCont", &SamplingFrame};
    ui::Frame RangeFrame{*this, "RangeFrame", &AdvancedFrame};
    ui::OptionButton SensRangeAuto{*this, "SensRangeAuto", &RangeFrame};
    ui::TextBox SensRangeXOver{*this, "SensRangeXOver", &RangeFrame};
    ui::OptionButton SensRangeManual{*this, "SensRangeManual", &RangeFrame};
    ui::ComboBox SensRangeValue{*this, "SensRangeValue", &RangeFrame};
    ui::Frame GraphSettingsFrame{*this, "GraphSettingsFrame", &AdvancedFrame};
    ui::CheckBox chkAutoScaleScope{*this, "chkAutoScaleScope", &GraphSettingsFrame};
    ui::Label lblMin{*this, "lblMin", &GraphSettingsFrame};
    ui::Label lblMax{*this, "lblMax", &GraphSettingsFrame};
    ui::TextBox txtMinScope{*this, "txtMinScope", &GraphSettingsFrame};
    ui::TextBox txtMaxScope{*this, "txtMaxScope", &GraphSettingsFrame};
    ui::CheckBox chkAutoScaleTime{*this, "chkAutoScaleTime", &GraphSettingsFrame};
    ui::TextBox txtMinTime{*this, "txtMinTime", &GraphSettingsFrame};
    ui::TextBox txtMaxTime{*this, "txtMaxTime", &GraphSettingsFrame};

    // Field names and unit labels beside the controls.
    ui::ControlArray<ui::Label> Captions{*this, "Captions"};

    // ---- public members ----
    void Select_Sensor_Type(Integer& sensorIndex);
    void LockUnlockSensAveragingDisp(Integer& sensorIndex);

    // ---- window events ----
    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload(int& cancel, int unloadMode);
    void Form_Unload(int& cancel);

    // ---- sensor list, mode list and pages ----
    void SensSelect_Click();
    void SensSelect_DropDown();
    void SensMode_Click();
    void SensSlotCount_Change();
    void ScopePoints_Change();
    void SensLogicalName_Validate(bool& cancel);
    void SensTrigger_Click();
    void SensTriggerNow_Click();
    void chkAutoScaleScope_Click();
    void chkAutoScaleTime_Click();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    // The plain change handlers: the change rule for the current sensor.
    void SettingsEdited();
    void AveragingSwitched();
    void ScopeLinkedEdited();

    // ---- sensor commands (zeroing, self test, sensor information) ----
    void SensorZero_Click();
    void cmdZeroAll_Click();
    // Zeroes sensor index (no disconnect prompt, no reopening of the sensor).
    void ZeroSensor(Integer& index);
    void SensSelfTest_Click();
    void SensInfo_Click();

    // Empties ShowExclInTSlot and lists the slots "1" to count (none below 1); then selects
    // wanted, or the last slot when wanted is beyond them.
    void FillExclusionSlots(Integer count, Integer wanted);

private:
    // The zeroing itself; single adds the prompt and the reopening of the one-sensor command.
    void RunZeroing(Integer index, bool single);
    void ShowSettingsPage(Integer& page);
    void SettingsChanged(Integer sensorIndex);
    static bool IsSpecialModel(const std::string& model);
    void ShowSetupHelp(int& keyCode, int shift, Long& topic);
    // The axis-limit boxes and auto-scale switches from the display arrays of sensor index.
    void ShowAxisLimits(Integer index);
    void RebuildViewSelectors();
    // The controls' places, captions and looks: the strip with the page frames, then each page.
    void BuildLayout();
    void BuildStrip();
    void BuildGeneralPage();
    void BuildModePage();
    void BuildTriggerPage();
    void BuildCorrectionPage();
    void BuildAdvancedPage();
    // A label of its own beside a control (a field name or a unit); a text box row with its
    // name, box and unit; a check box or option button with its caption.
    void PlaceText(ui::Control& container, const std::string& caption, double left, double top, double width);
    void PlaceRow(ui::Control& container, ui::TextBox& box, const std::string& name, double top,
                  const std::string& unit = {});
    static void PlaceCheck(ui::CheckBox& box, const std::string& caption, double left, double top, double width);
    static void PlaceOption(ui::OptionButton& button, const std::string& caption, double left, double top,
                            double width);
    void BindHandlers();
    void BindHelp();

    // Form_Load fills the lists: the selections it makes leave every record alone.
    bool formLoad_ = false;
    int captionCount_ = 0;
};

extern ui::DefaultForm<SetupFormWindow> SetupForm;

// The keys of the action buttons' pictures, enabled look first, then disabled, in the order
// SensorZero, cmdZeroAll, SensSelfTest, SensInfo.
inline constexpr const char* kActionPictureKeys[] = {"zeroSensPic", "zeroSensAllPic", "selfTestPic",
                                                     "sensInfoPic"};
inline constexpr const char* kActionDisabledPictureKeys[] = {"zeroSensDisPic", "zeroSensAllDisPic",
                                                             "selfTestDisPic", "sensInfoDisPic"};
// The trigger-now button's picture.
inline constexpr const char* kTriggerNowPictureKey = "trigNowPic";

// The settings window's open mark (its Tag): "shown" once the main window showed it, emptied
// when it is hidden as its close request does.
inline constexpr const char* kSetupFormShownTag = "shown";

// The registry key of the sensors' logical names (HKEY_LOCAL_MACHINE), one value per sensor
// named by its model text and serial number.
inline constexpr const char* kSensorNamesKey = "SOFTWARE\\Tavrek\\QpxDll\\Sensors";

// Enables ActionFrame and gives its buttons their pictures of the enabled or disabled look.
void SetActionButtons(bool enabled);

// Fills every settings control from the record; FormLoading is True during the fill.
void SettingsToForm(const SensorSettings& settings);
// Copies every settings control into the record (all but TSlotGraph and TSlotTable). A whole
// number beyond its field is refused with one message box naming the range: that field keeps
// its value and its box shows it again.
void FormToSettings(SensorSettings& settings);

}  // namespace sentavo
