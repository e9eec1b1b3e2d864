#pragma once
// The viewer's binding of the sensor instrument driver (libtvqpxz.so), loaded by name when the
// viewer starts. Until a binding succeeds every driver function answers with
// kDriverNotLoadedStatus and tvqpxz_error_message gives the reason the library could not be
// loaded, so a missing driver reaches the user as a driver error, never as a crash.

#include <cstdint>
#include <string>

#include "platform/sensordriver/binding.h"

namespace sentavo {

inline constexpr std::int32_t kDriverNotLoadedStatus = static_cast<std::int32_t>(0xBF5AFFFFu);

// Loads and binds the driver library (a bare file name is looked up next to the executable
// first). False with the reason in SensorDriverError(); the stand-in table stays in place then.
bool BindSensorDriver(const std::string& fileName = platform::sensordriver::kDriverLibraryName);
bool SensorDriverBound();
// Why the last binding failed ("" after a success).
const std::string& SensorDriverError();
// Where the bound library was loaded from: a path, or the bare name when the system's library
// search found it; "" when none is bound.
const std::string& SensorDriverPath();

// The driver's function table: the bound library's, or the stand-in that refuses every call.
const platform::sensordriver::DriverFunctions& Tvqpxz();

// Puts another complete function table in place of the library's (nullptr returns to it), for
// measuring the viewer's own cost against a driver that answers at once. The caller keeps it.
void UseSensorDriverTable(const platform::sensordriver::DriverFunctions* table);

// Text of a driver's caller-supplied buffer of size bytes: up to the first NUL; a buffer the
// driver left without a NUL is taken whole, less the blanks it was filled with.
std::string DriverBufferText(const char* buffer, std::size_t size);

// A report the driver wrote into a blank-filled buffer, as it came back: up to the first NUL,
// the whole buffer without one, trailing blanks kept.
std::string DriverReportText(const char* buffer, std::size_t size);

}  // namespace sentavo
