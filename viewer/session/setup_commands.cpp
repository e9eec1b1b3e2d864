// The settings window's sensor commands: zeroing, zeroing all, self test and the sensor
// information window.
#include "session/setup_form.h"

namespace sentavo {

void SetupFormWindow::SensorZero_Click() {}
void SetupFormWindow::cmdZeroAll_Click() {}
void SetupFormWindow::SensSelfTest_Click() {}
void SetupFormWindow::SensInfo_Click() {}

}  // namespace sentavo
