#pragma once
// For the demos: "--png FILE" renders the first window into FILE and ends the program instead
// of waiting for the user, so a window can be looked at without a screen.

namespace ui {
class Window;
}

namespace qtshell {

// The FILE of a "--png FILE" argument; nullptr when there is none.
const char* PngArgument(int argc, char** argv);

// Once Qt has laid the window out, saves what it shows into png and quits with 0 (1 when the
// file cannot be written). The window must stay loaded until then.
void SaveWindowAndQuit(const ui::Window& window, const char* png);

}  // namespace qtshell
