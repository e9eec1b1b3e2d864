// The sensor selector's refill, and the exit.
#include "driver/device_list.h"
#include "settings/sentavo_global.h"
#include "settings/settings_save.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/loop.h"

namespace sentavo {

void MDIMainWindow::MFileExit_Click()
{
    // A second request (the unload that follows the quit) has nothing left to do.
    if (exiting_)
        return;
    exiting_ = true;
    if (MeasurementRunning)
        StopIt_Click();
    if (!WritePresentSensorSettings())
        ReportSettingsNotWritten();
    for (Integer i = 0; i < SensorCount && static_cast<std::size_t>(i) < Sensors.size(); ++i) {
        SensorEntry& entry = Sensors[static_cast<std::size_t>(i)];
        if (!entry.Present)
            continue;
        entry.Selected = false;
        entry.Opened = false;
        entry.LogicalName.clear();
        entry.ResourceString.clear();
        entry.IniSection.clear();
    }
    if (DeviceListBound())
        QpxControl2().QpxCloseDriver();
    // Ends the program at once: nothing that called us (a run between its driver calls) may
    // go on.
    ui::Quit(0);
    throw ui::QuitLoop{0};
}

void MDIMainWindow::MDIForm_Unload(int&)
{
    // The window goes on unloading; the quit request stays and unwinds the loop next.
    try {
        MFileExit_Click();
    } catch (const ui::QuitLoop&) {
    }
}

}  // namespace sentavo
