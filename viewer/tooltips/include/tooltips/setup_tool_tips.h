#pragma once
// The settings window's tool tips: one tool-tip window owned by the settings window, with a
// help text for each of its input controls.

#include "tooltips/tool_tip_ex.h"

namespace sentavo::about {

// The stand-in of the same name in viewer/windows calls this once the program has bound it.

// Created on first use; lives for the whole run.
clsToolTipEx& SetupToolTips();

// Creates the tool-tip window and registers the settings window's controls (loading the
// window if needed). Called once at start-up.
void SetSetupFormToolTips();

}  // namespace sentavo::about
