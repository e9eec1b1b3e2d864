#pragma once
// The main window's design: sizes and places its controls, gives them their captions and
// connects their events to the window's handlers.

namespace sentavo {

class MDIMainWindow;

void BuildMainWindow(MDIMainWindow& main);

}  // namespace sentavo
