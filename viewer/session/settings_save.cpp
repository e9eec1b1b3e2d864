/*
 * Saves the settings of the sensors marked Present to the program's INI file, gathered in one
 * batch, and returns whether closing that batch succeeded. Sensors not present are passed over.
 */
#include "session/settings_save.h"

#include <algorithm>
#include <cstddef>

#include "session/ini_io.h"
#include "session/sensor_settings.h"
#include "session/sentavo_global.h"
#include "win/profile.h"

namespace sentavo {

bool WritePresentSensorSettings()
{
    win::ProfileBatch batch(IniFileName);
    // A negative count becomes 0 before the cast, which would otherwise make it huge; a count of 5
    // with 4 entries gives 4.
    const std::size_t count = std::min<std::size_t>(SensorCount > 0 ? static_cast<std::size_t>(SensorCount) : 0,
                                                    Sensors.size());
    for (std::size_t i = 0; i < count; ++i)
        if (Sensors[i].Present)
            ExchangeSensorSettings(Sensors[i].Settings, IniFileName, Sensors[i].IniSection, kIniWrite);
    return batch.Close() == win::TRUE;
}

}  // namespace sentavo
