#pragma once
// Writing back the settings of several sensors at once, as the exit and the sensor scan do:
// the program INI file is replaced once for all of them instead of once per sensor.

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace sentavo {

// Writes the settings of every Present entry of Sensors (0 to SensorCount - 1) to IniFileName
// under the entry's own IniSection, in the order of the table, inside one profile batch; the
// entries themselves are left as they are. False when the file could not be replaced (it then
// holds what it held before); the exit and the scan go on regardless.
bool WritePresentSensorSettings();

// Writes the settings of the entries at the given positions (Present or not) under their
// IniSection inside one profile batch; false when the file could not be replaced.
bool WriteSensorSettingsOf(std::initializer_list<std::size_t> positions);
bool WriteSensorSettingsOf(const std::vector<std::size_t>& positions);

// Tells the user that IniFileName could not be written: one message box per program run,
// naming the file; later failures are not shown again.
void ReportSettingsNotWritten();

}  // namespace sentavo
