// The main window's measurement run, Stop and help commands.
#include "session/viewer_forms.h"

namespace sentavo {

void MDIMainWindow::StartIt_Click() {}
void MDIMainWindow::StopIt_Click() {}
void MDIMainWindow::Helpfunction_Click() {}

}  // namespace sentavo
