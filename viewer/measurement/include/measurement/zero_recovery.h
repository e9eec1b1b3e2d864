#pragma once
// The recovery after a zeroing.

#include "runtime/basic.h"

namespace sentavo {

// Reopens the sensor, sends its settings again and stops the run, once per armed zeroing.
void RecoverAfterZeroing(runtime::Integer position);

}  // namespace sentavo
