/*
 * Turns a reading kept in watts into sign, number, prefix and unit for display. Show starts from
 * lastValue each time, so changing the unit or the resolution loses no precision. Convert leaves
 * the sign in positive and ShowWatts leaves the prefix's power of ten in exponent, so each must
 * run before Show uses that member.
 */
#include "power_viewer/power_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace updater {

namespace {

std::string PrefixOf(std::int32_t exponent)
{
    switch (exponent) {
    case -12: return "p";
    case -9: return "n";
    case -6: return "\xB5";  // micro, in Windows-1252
    case -3: return "m";
    case 3: return "k";
    case 6: return "M";
    case 9: return "G";
    default: return "";
    }
}

std::string UnitOf(std::uint32_t mode)
{
    switch (mode) {
    case CPowerValue::kDbm: return "dBm";
    case CPowerValue::kDbRelative: return "dB";
    case CPowerValue::kPercent: return "%";
    default: return "W";
    }
}

double RoundTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // A tie such as 0.125 at two decimals becomes 12.5, then 13, then 0.13; printf alone may give
    // 0.12.
    return std::round(value * scale) / scale;  // half away from zero
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%-8.*f", decimals, value);
    return text;
}

}  // namespace

double CPowerValue::Convert(double watts)
{
    double result = 0.0;
    switch (unitMode) {
    // 1 mW gives 0 dBm, and 0 W gives -970 dBm instead of minus infinity.
    case kDbm:
        // A reading of 0 or below has no logarithm: it shows as the tiny power.
        result = 10.0 * std::log10((watts > 0.0 ? watts : kTinyPower) / 0.001);
        break;
    case kDbRelative:
        // When both are 0 or below, the quotient is 1 and the result 0 dB.
        result = 10.0 * std::log10((watts > 0.0 ? watts : kTinyPower) / (reference > 0.0 ? reference : kTinyPower));
        break;
    case kPercent:
        // A reference of 0 would divide by zero, so 100 is returned whatever the reading.
        result = reference == 0.0 ? 100.0 : (watts - reference) / reference * 100.0;
        break;
    default:
        result = watts;
        break;
    }
    positive = result >= 0.0;
    return result;
}

void CPowerValue::SetReference(double value)
{
    reference = value != 0.0 ? value : lastValue;
}

int CPowerValue::WattDecimals(double shown, std::uint32_t r)
{
    const double magnitude = std::fabs(shown);
    const int digits = magnitude < 1.0 ? 0 : magnitude < 10.0 ? 1 : magnitude < 100.0 ? 2 : 3;
    // Index 4 keeps five digits: 1.5 gets 4 decimals, 15 gets 3 and 150 gets 2. At index 1, 150
    // would get -1, which is held at 0.
    return std::max(0, std::min(5, static_cast<int>(r) + 1 - digits));
}

std::string CPowerValue::ShowWatts(double magnitude)
{
    if (magnitude == 0.0) {
        // The search below would end at the pico prefix for 0.
        exponent = 0;
        return Fixed(0.0, WattDecimals(0.0, resolution));
    }
    std::int32_t e = kMinExponent;
    // At index 4, 0.15 W stops at milli as 150.00, while 0.25 W is 250 there and moves on to
    // 0.25000 W.
    while (e < kMaxExponent && magnitude / std::pow(10.0, e) >= 200.0)
        e += 3;
    for (;;) {
        const double shown = magnitude / std::pow(10.0, e);
        const int decimals = WattDecimals(shown, resolution);
        const double rounded = RoundTo(shown, decimals);
        // A number that rounds up to 200 is shown with the next prefix.
        if (rounded >= 200.0 && e < kMaxExponent) {
            e += 3;
            continue;
        }
        exponent = e;
        // Rounding can add a digit: at index 4, 9.99996 becomes 10 and then gets 3 decimals, not
        // 4.
        return Fixed(rounded, WattDecimals(rounded, resolution));
    }
}

CPowerValue::Shown CPowerValue::Show()
{
    const std::uint32_t r = std::clamp(resolution, kMinResolution, kMaxResolution);
    resolution = r;
    const double converted = Convert(lastValue);
    Shown shown;
    shown.sign = positive ? ' ' : '-';
    const double magnitude = std::fabs(converted);
    shown.unit = UnitOf(unitMode);
    if (unitMode == kWatt || unitMode > kPercent) {
        shown.number = ShowWatts(magnitude);
        shown.prefix = PrefixOf(exponent);
    } else {
        // "0.001 dB" (index 4) down to "1 dB" (index 1).
        shown.number = Fixed(RoundTo(magnitude, static_cast<int>(r) - 1), static_cast<int>(r) - 1);
    }
    return shown;
}

void CPowerValue::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << frequency << aperture << offset << unitMode << reference << lastValue << resolution;
        return;
    }
    double f = 0, a = 0, o = 0, ref = 0, last = 0;
    std::uint32_t mode = 0, r = 0;
    ar >> f >> a >> o >> mode >> ref >> last >> r;
    ar.Commit([this, f, a, o, mode, ref, last, r] {
        frequency = f;
        aperture = a;
        offset = o;
        // An unknown stored mode falls back to watts. Sign and exponent are not stored, because
        // Show works them out again.
        unitMode = mode <= kPercent ? mode : kWatt;
        reference = ref;
        lastValue = last;
        resolution = std::clamp(r, kMinResolution, kMaxResolution);
    });
}

}  // namespace updater
