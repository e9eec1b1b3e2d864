#pragma once
// What the simulated sensors deliver.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/basic.h"

namespace sentavo {

using runtime::Integer;

// Values a simulated sensor delivers into one buffer at most.
inline constexpr std::int32_t kMultiValueCapacity = 1024;

// A simulated single reading in W: near -8.7 dBm for sensor 0, near -4 dBm for any other.
double SimulatedSingleReading(Integer s);

// Fills values (sized to the capacity, all 0) with the simulated result of sensor s in its
// measurement mode and returns the count: the buffer size, slot count or scope points of its
// settings (clamped to the capacity), 0 in the other modes. Sensors 0 and 1 have their own
// signals; any other delivers zeros.
std::int32_t SimulateMultiReading(Integer s, std::vector<double>& values);

}  // namespace sentavo
