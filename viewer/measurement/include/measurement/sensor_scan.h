#pragma once
// Sensor discovery: reading the device list into DeviceList.

#include <string>

namespace sentavo {

// Reads the device list into DeviceList (one element per list position up to the last
// present sensor; resource string "USB::0xb7a::<product id>::<serial>"), sizes the scope and
// time-slot bounds to the list, and shortens Sensors to the number of sensors found, writing
// the settings of present entries it drops first. True when it dropped a present entry.
// Throws when the device list is unavailable or reports a negative length.
bool ScanSensorList();

// Product id of a device-list model text; "0x004" for a model not in the table.
const char* ProductIdOfModel(const std::string& model);

}  // namespace sentavo
