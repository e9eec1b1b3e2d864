#pragma once
// The viewer's binding of the device-list library (libQPXControl2.so), loaded by name at the
// first sensor scan. A library that cannot be loaded fails each scan tick (silently, as any
// failure of a tick) and is tried again at the next one.

#include <stdexcept>

#include "platform/sensordriver/binding.h"

namespace sentavo {

class DeviceListUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bound function table, loading the library at the first call; throws
// DeviceListUnavailable when it cannot be loaded.
const platform::sensordriver::DeviceListFunctions& QpxControl2();
// Whether a table is bound (without trying to load one).
bool DeviceListBound();

// Puts another complete function table in place of the library's (nullptr returns to it):
// fuzzing and measuring the scan on device lists of their own. The caller keeps it.
void UseDeviceListTable(const platform::sensordriver::DeviceListFunctions* table);

}  // namespace sentavo
