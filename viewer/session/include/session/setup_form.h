#pragma once
// The settings window as far as the program-wide code reaches into it: the message frame at
// its top, the page frames below it (one visible at a time), the sensor selector and the
// flag that holds its change handlers off while it fills itself. Created at its first use.

#include "ui/control.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace sentavo {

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

    ui::Frame GeneralFrame{*this, "GeneralFrame"};
    ui::Frame ModeFrame{*this, "ModeFrame"};
    ui::Frame TriggerFrame{*this, "TriggerFrame"};
    ui::Frame CorrectionFrame{*this, "CorrectionFrame"};
    ui::Frame AdvancedFrame{*this, "AdvancedFrame"};
};

extern ui::DefaultForm<SetupFormWindow> SetupForm;

}  // namespace sentavo
