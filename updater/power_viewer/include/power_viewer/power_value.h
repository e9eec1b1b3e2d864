#pragma once
// One power reading as the power viewer shows it: the reading in watts converted by the unit
// mode (W, dBm, dB relative to a reference, percent deviation from it), the W display's
// engineering prefix and resolution, and the measurement settings stored with it.

#include <cstdint>
#include <string>

#include "mfc/archive.h"

namespace updater {

class CPowerValue {
public:
    enum UnitMode : std::uint32_t { kWatt = 0, kDbm = 1, kDbRelative = 2, kPercent = 3 };
    // Stands in for 0 W where a logarithm is taken.
    static constexpr double kTinyPower = 1e-100;
    static constexpr std::int32_t kExponentUnset = 1000;
    static constexpr std::int32_t kMinExponent = -12;
    static constexpr std::int32_t kMaxExponent = 9;
    static constexpr std::uint32_t kMinResolution = 1;
    static constexpr std::uint32_t kMaxResolution = 4;

    // A reading ready to show: the sign apart, the number, the prefix and the unit.
    struct Shown {
        char sign = ' ';
        std::string number;  // "%-8.Nf" of the magnitude
        std::string prefix;  // W only: "p", "n", "\xB5", "m", "", "k", "M", "G"
        std::string unit;    // "W", "dBm", "dB", "%"
    };

    virtual ~CPowerValue() = default;

    // The reading in the current unit; sets the sign flag.
    double Convert(double watts);
    // A value other than 0 becomes the reference; 0 takes the last value.
    void SetReference(double value);
    // The last reading, as shown in the current unit at the current resolution.
    Shown Show();
    // Decimals of the W display for a shown number below 1000 at resolution index r.
    static int WattDecimals(double shown, std::uint32_t resolution);

    void Serialize(mfc::CArchive& ar);

    double frequency = 50000000.0;
    double aperture = 0.02;
    double offset = 0.0;
    double reference = 1.0;
    std::uint32_t unitMode = kWatt;
    double lastValue = 0.0;
    std::uint32_t resolution = kMaxResolution;
    std::int32_t exponent = kExponentUnset;
    bool positive = true;

private:
    std::string ShowWatts(double magnitude);
};

}  // namespace updater
