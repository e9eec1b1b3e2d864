#pragma once
// The settings window as far as the program-wide code reaches into it: the message frame at
// its top, the page frames below it (one visible at a time), the sensor selector and the
// flag that holds its change handlers off while it fills itself. Created at its first use.

#include "runtime/basic.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace sentavo {

using runtime::Integer;

// Heights of the message frame, twips.
inline constexpr double kMessageFrameHidden = 1935;
inline constexpr double kMessageFrameShown = 2835;

class SetupFormWindow : public ui::Window {
public:
    SetupFormWindow();

    bool FormLoading = false;

    ui::Frame Frame1{*this, "Frame1"};
    ui::Label lblInputError{*this, "lblInputError", &Frame1};
    ui::ComboBox SensSelect{*this, "SensSelect"};
    ui::TextBox SensLogicalName{*this, "SensLogicalName"};
    ui::OptionButton Option1{*this, "Option1"};

    // Zeroing, zero-all, self test and sensor information; their pictures come from TabImages.
    ui::Frame ActionFrame{*this, "ActionFrame"};
    ui::CommandButton SensorZero{*this, "SensorZero", &ActionFrame};
    ui::CommandButton cmdZeroAll{*this, "cmdZeroAll", &ActionFrame};
    ui::CommandButton SensSelfTest{*this, "SensSelfTest", &ActionFrame};
    ui::CommandButton SensInfo{*this, "SensInfo", &ActionFrame};
    // The action buttons' pictures by key ("zeroSensPic", "zeroSensDisPic"...).
    ui::ImageList TabImages{*this, "TabImages"};

    ui::Frame GeneralFrame{*this, "GeneralFrame"};
    ui::Frame ModeFrame{*this, "ModeFrame"};
    ui::Frame TriggerFrame{*this, "TriggerFrame"};
    ui::Frame CorrectionFrame{*this, "CorrectionFrame"};
    ui::Frame AdvancedFrame{*this, "AdvancedFrame"};

    // ---- sensor commands: each opens its own driver session and closes it again ----
    void SensorZero_Click();
    void cmdZeroAll_Click();
    // Zeroes sensor index (no disconnect prompt, no reopening of the sensor).
    void ZeroSensor(Integer& index);
    void SensSelfTest_Click();
    void SensInfo_Click();

private:
    // The zeroing itself; single adds the prompt and the reopening of the one-sensor command.
    void RunZeroing(Integer index, bool single);
    void WireSensorCommands();
};

extern ui::DefaultForm<SetupFormWindow> SetupForm;

// The keys of the action buttons' pictures, enabled look first, then disabled, in the order
// SensorZero, cmdZeroAll, SensSelfTest, SensInfo.
inline constexpr const char* kActionPictureKeys[] = {"zeroSensPic", "zeroSensAllPic", "selfTestPic",
                                                     "sensInfoPic"};
inline constexpr const char* kActionDisabledPictureKeys[] = {"zeroSensDisPic", "zeroSensAllDisPic",
                                                             "selfTestDisPic", "sensInfoDisPic"};

// The settings window's open mark (its Tag): "shown" once the main window showed it, emptied
// when it is hidden as its close request does.
inline constexpr const char* kSetupFormShownTag = "shown";

// Enables ActionFrame and gives its buttons their pictures of the enabled or disabled look.
void SetActionButtons(bool enabled);

}  // namespace sentavo
