// The view windows' procedures the main window calls. Their windows are drawn by the result
// views; until then the procedures take their data and change nothing.
#include "session/sentavo_global.h"
#include "session/viewer_forms.h"

namespace sentavo {

void ScopeDispWindow::UpdateValues(runtime::Integer) {}
void ScopeDispWindow::RescaleTScope() {}
void ScopeDispWindow::Scope_Sensorselect_Click() {}

void TimeSlotDispWindow::UpdateValues(runtime::Integer) {}
void TimeSlotDispWindow::RescaleTTimeSlot() {}
void TimeSlotDispWindow::Timeslot_Sensorselect_Click() {}

void TimeSlotTabFormWindow::UpdateValues(runtime::Integer&, std::vector<double>&) {}
void TimeSlotTabFormWindow::RefreshValues(runtime::Integer) {}

TimeFormWindow::TimeFormWindow() : ui::Window("TimeForm", ui::WindowKind::MdiChild)
{
    OnLoad = [] { RecordFormLoaded = true; };
}

void TimeFormWindow::saveMeasuredData(std::string&) { ++SavedLines; }

ui::DefaultForm<TimeFormWindow> TimeForm;

}  // namespace sentavo
