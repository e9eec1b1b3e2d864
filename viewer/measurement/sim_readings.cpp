/*
 * Makes up readings for sensors 0 and 1: values are drawn at random near fixed dBm levels, which
 * depend on the sensor index, and are converted to W. SimulatedSingleReading gives one value,
 * while SimulateMultiReading takes the count and the pattern from the sensor's measurement mode
 * and fills the caller's buffer.
 */
#include "measurement/sim_readings.h"

#include <algorithm>
#include <cmath>

#include "conversions/power_calc.h"
#include "settings/sentavo_global.h"

namespace sentavo {

namespace {

double R()
{
    return static_cast<double>(runtime::Rnd());
}

double W(double dBm)
{
    return SpecialCalc::PowerdBmToW(dBm);
}

// Strictly between the limits k1 n / 8 and k2 n / 8, compared as real numbers.
bool Between(std::int32_t j, std::int32_t n, int k1, int k2)
{
    // The limits are not rounded and are themselves excluded: n = 100 with k1 = 1 and k2 = 2 gives
    // 12.5 and 25, so j passes from 13 to 24.
    const double low = (k1 / 8.0) * n;
    const double high = (k2 / 8.0) * n;
    return low < j && j < high;
}

void TimeSlots(Integer s, std::vector<double>& values, std::int32_t n)
{
    for (std::int32_t j = 0; j < n; ++j) {
        double& v = values[static_cast<std::size_t>(j)];
        if (s == 0) {
            v = W(R() * 5 - 65);
            if (j == 0)
                v = W(R() * 0.05 + 1);
            if (j == 1)
                v = W(R() * 0.3 - 12);
        } else {
            v = W(R() * 10 - 55);
            if (j == 3)
                v = W(R() * 0.1 + 6);
            if (j == 5)
                v = W(R() - 25);
        }
    }
}

void ScopeTrace(Integer s, std::vector<double>& values, std::int32_t n)
{
    // With n = 16, sensor 0 has points 0 and 1 just above 1 dBm and point 3 near -12 dBm; the
    // others, point 2 included, stay at the low level set first.
    for (std::int32_t j = 0; j < n; ++j) {
        double& v = values[static_cast<std::size_t>(j)];
        if (s == 0) {
            v = W(R() * 5 - 65);
            if (j < (1 / 8.0) * n)
                v = W(R() * 0.2 + 1);
            if (Between(j, n, 1, 2))
                v = W(R() * 0.5 - 12);
        } else {
            v = W(R() * 10 - 55);
            if (Between(j, n, 3, 4))
                v = W(R() * 0.1 + 6);
            if (Between(j, n, 5, 6))
                v = W(R() * 0.5 - 25);
        }
    }
}

}  // namespace

double SimulatedSingleReading(Integer s)
{
    if (s == 0)
        return W(R() * 0.1 - 8.72);
    return W(R() * 5.1 / 100 - 4.05);
}

std::int32_t SimulateMultiReading(Integer s, std::vector<double>& values)
{
    const SensorModes& modes = Sensors.at(static_cast<std::size_t>(s)).Settings.Modes;
    std::int32_t n = 0;
    switch (modes.Mode) {
    case kModeBufferedContAv: n = modes.BuffAVBuffer; break;
    case kModeTimeslot: n = modes.TSlotCount; break;
    case kModeScope: n = modes.ScopePoints; break;
    default: return 0;
    }
    // Never past the buffer.
    n = std::clamp<std::int32_t>(n, 0, std::min<std::int32_t>(kMultiValueCapacity, static_cast<std::int32_t>(values.size())));
    // Any other sensor gets the count back, but its buffer is left unwritten.
    if (s != 0 && s != 1)
        return n;
    switch (modes.Mode) {
    case kModeBufferedContAv:
        for (std::int32_t j = 0; j < n; ++j)
            values[static_cast<std::size_t>(j)] = s == 0 ? W(R() * 0.5) : W(R() - 10);
        break;
    case kModeTimeslot: TimeSlots(s, values, n); break;
    default: ScopeTrace(s, values, n); break;
    }
    return n;
}

}  // namespace sentavo
