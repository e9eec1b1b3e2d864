// File menu: one sensor's settings kept in a settings file of the user's choice, under the
// fixed section prefix "Sensor", so a file saved from one sensor loads into any other.
#include <string>

#include "runtime/app.h"
#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "win/path.h"
#include "win/profile.h"

namespace sentavo {

namespace {
constexpr const char* kSectionPrefix = "Sensor";
constexpr const char* kLoadFilter = "Sensor Configuration (*.ini)|*.ini|All files (*.*)|*.*";
constexpr const char* kSaveFilter = "Sensor Configuration (*.ini)|*.ini";
constexpr const char* kLoadTitle = "Load sensor configuration";
constexpr const char* kSaveTitle = "Save sensor configuration";
constexpr const char* kProposedFile = "\\Settings.ini";

SensorEntry* CurrentEntry()
{
    if (CurrentSensor < 0 || static_cast<std::size_t>(CurrentSensor) >= Sensors.size())
        return nullptr;
    return &Sensors[static_cast<std::size_t>(CurrentSensor)];
}
}  // namespace

void MDIMainWindow::Load_Sensor_Settings_Click()
{
    Dialog.Filter = kLoadFilter;
    Dialog.DialogTitle = kLoadTitle;
    Dialog.ShowOpen();
    SensorEntry* entry = CurrentEntry();
    if (!Dialog.FileName.empty() && entry) {
        // A file that cannot be read would load every default; the sensor keeps what it has.
        if (const std::string problem = IniReadProblem(Dialog.FileName); !problem.empty()) {
            ui::MsgBox("The sensor settings could not be loaded: the file " + win::MapPath(Dialog.FileName) +
                           " cannot be read: " + problem + ".",
                       ui::kMbOk | ui::kMbIconExclamation);
        } else {
            ExchangeSensorSettings(entry->Settings, Dialog.FileName, kSectionPrefix, kIniRead);
            SettingsToForm(entry->Settings);
            // The sensor still runs on its old settings: the loop sends these at its next cycle.
            entry->SettingsModified = true;
        }
    }
    ScopeDisp->Scope_Sensorselect_Click();
}

void MDIMainWindow::Save_Sensor_Settings_Click()
{
    Dialog.Flags = ui::kCdlOverwritePrompt | ui::kCdlNoReadOnlyReturn;
    Dialog.Filter = kSaveFilter;
    Dialog.DialogTitle = kSaveTitle;
    Dialog.FileName = win::MapPath(runtime::App().Path + kProposedFile);
    Dialog.ShowSave();
    SensorEntry* entry = CurrentEntry();
    if (Dialog.FileName.empty() || !entry)
        return;
    win::ProfileBatch batch(Dialog.FileName);
    ExchangeSensorSettings(entry->Settings, Dialog.FileName, kSectionPrefix, kIniWrite);
    if (batch.Close() != win::TRUE)
        ui::MsgBox("The sensor settings could not be saved: the file " + win::MapPath(Dialog.FileName) +
                       " cannot be written.",
                   ui::kMbOk | ui::kMbIconExclamation);
}

}  // namespace sentavo
