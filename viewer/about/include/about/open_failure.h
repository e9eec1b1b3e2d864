#pragma once
// Help pages, documents and links the desktop's opener cannot open: the user is told which and
// why, and the program goes on.

#include <string>

namespace ui {
class Window;
}

namespace sentavo {

// The message for a target the opener could not open, with the opener's reason.
std::string OpenFailureText(const std::string& target, const std::string& reason);

// From now on every such failure shows that message in a message box. A failure told from
// another thread (an opener that gave up late) is posted to window, which shows it.
void ReportOpenFailures(ui::Window& window);

}  // namespace sentavo
