#pragma once
// The settings window's tool tips name its controls, so they live above viewer/windows (in
// viewer/tooltips): the program binds them at start-up. Until then they do nothing.

#include <functional>

namespace sentavo {

// Creates the tool tips of the settings window's controls.
void SetSetupFormToolTips();

// The program's binding (nullptr: nothing happens).
void BindSetSetupFormToolTips(std::function<void()> attach);

}  // namespace sentavo
