/*
 * Writes sensor settings from the global table to the INI file, for all present sensors or for
 * chosen positions, and warns the user when that fails. Both writers gather their records in one
 * batch and return whether it reached the file; the warning is a separate call left to the caller.
 */
#include "settings/settings_save.h"

#include <algorithm>
#include <cstddef>

#include "settings/ini_io.h"
#include "settings/sensor_settings.h"
#include "settings/sentavo_global.h"
#include "ui/dialogs.h"
#include "win/path.h"
#include "win/profile.h"

namespace sentavo {

bool WritePresentSensorSettings()
{
    win::ProfileBatch batch(IniFileName);
    // Bounded by both sizes: a SensorCount of 3 with two entries gives 2, a negative one gives 0.
    const std::size_t count = std::min<std::size_t>(SensorCount > 0 ? static_cast<std::size_t>(SensorCount) : 0,
                                                    Sensors.size());
    for (std::size_t i = 0; i < count; ++i)
        if (Sensors[i].Present)
            ExchangeSensorSettings(Sensors[i].Settings, IniFileName, Sensors[i].IniSection, kIniWrite);
    // Closed explicitly, because the result of the write is needed here.
    return batch.Close() == win::TRUE;
}

bool WriteSensorSettingsOf(const std::vector<std::size_t>& positions)
{
    // Nothing to write counts as success, and no batch is opened.
    if (positions.empty())
        return true;
    win::ProfileBatch batch(IniFileName);
    for (std::size_t i : positions) {
        // at() throws std::out_of_range for a position outside the table.
        SensorEntry& entry = Sensors.at(i);
        ExchangeSensorSettings(entry.Settings, IniFileName, entry.IniSection, kIniWrite);
    }
    return batch.Close() == win::TRUE;
}

bool WriteSensorSettingsOf(std::initializer_list<std::size_t> positions)
{
    return WriteSensorSettingsOf(std::vector<std::size_t>(positions));
}

void ReportSettingsNotWritten()
{
    if (IniWriteFailureReported)
        return;
    // Set before the box opens, so a call made while it is showing returns at once.
    IniWriteFailureReported = true;
    ui::MsgBox("The sensor settings could not be saved: the file " + win::MapPath(IniFileName) +
                   " cannot be written.",
               ui::kMbOk | ui::kMbIconExclamation);
}

}  // namespace sentavo
