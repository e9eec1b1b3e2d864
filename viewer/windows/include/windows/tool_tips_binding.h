#pragma once
// The About window and the settings window's tool tips belong to the About program part,
// which viewer/windows never links: the program binds their real versions at start-up. Until
// then both do nothing.

#include <functional>

namespace sentavo {

// The About window as the main window's About command uses it.
class AboutFormHandle {
public:
    // Shows the About window modeless.
    void Show();
};
extern AboutFormHandle AboutForm;

// Creates the tool tips of the settings window's controls.
void SetSetupFormToolTips();

// The program's bindings (nullptr: nothing happens).
void BindAboutForm(std::function<void()> show);
void BindSetSetupFormToolTips(std::function<void()> attach);

}  // namespace sentavo
