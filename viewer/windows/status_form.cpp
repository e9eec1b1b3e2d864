// The status grid's mouse: a sensor's cell selects that sensor for the settings window, a
// double click also switches it in or out of the measurement.
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

// The sensor of the cell under the mouse: rows from 1 stand for sensors from 0, column 0 only.
// -1 for the header, other columns and rows beyond the table.
Integer SensorUnderMouse(const ui::Grid& grid)
{
    const int row = grid.MouseRow();
    if (grid.MouseCol() != 0 || row < 1 || static_cast<std::size_t>(row) > Sensors.size())
        return -1;
    return static_cast<Integer>(row - 1);
}

bool Present(Integer sensor) { return sensor >= 0 && Sensors[static_cast<std::size_t>(sensor)].Present; }

}  // namespace

void StatusFormWindow::ResultGrid_Click()
{
    const Integer sensor = SensorUnderMouse(ResultGrid);
    if (!Present(sensor))
        return;
    SetupFormWindow& setup = *SetupForm;
    // The selector lists present sensors only, so its positions are not sensor numbers.
    for (int i = 0; i < setup.SensSelect.ListCount(); ++i) {
        if (setup.SensSelect.ItemData(i) == sensor) {
            setup.SensSelect.SetListIndex(i);
            break;
        }
    }
    CurrentSensor = sensor;
    setup.SensLogicalName.SetText(Sensors[static_cast<std::size_t>(sensor)].LogicalName);
    const SensorSettings settings = Sensors[static_cast<std::size_t>(sensor)].Settings;
    SettingsToForm(settings);
}

void StatusFormWindow::ResultGrid_DblClick()
{
    Integer sensor = SensorUnderMouse(ResultGrid);
    if (!Present(sensor))
        return;
    ToggleSensorMeasure(sensor);
    // The selector's change already shows the mode of the newly selected sensor; showing it
    // before the selection moved would write it into the previous sensor's settings.
    ResultGrid_Click();
}

void StatusFormWindow::ToggleSensorMeasure(Integer& sensor)
{
    if (!Present(sensor))
        return;
    SensorEntry& entry = Sensors[static_cast<std::size_t>(sensor)];
    entry.Selected = !entry.Selected;
    ResultGrid.SetRow(sensor + 1);
    ResultGrid.SetCol(0);
    ResultGrid.SetCellBackColor(entry.Selected ? palette::kSelectedName : palette::kUnselectedName);
}

}  // namespace sentavo
