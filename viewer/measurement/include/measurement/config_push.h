#pragma once
// Sending one sensor's whole settings record to the driver, call by call.

#include "runtime/basic.h"

namespace sentavo {

using runtime::Integer;

// Resets the sensor's driver channel and sends its settings group by group (averaging,
// corrections, range, trigger, mode), each call traced and most of them status-checked; a
// failing call is reported and the push goes on. The status grid marks the row "CONF" on
// yellow meanwhile. ConfigPushActive stays set until the outermost of nested pushes ends.
void ApplySensorSettings(Integer index);

}  // namespace sentavo
