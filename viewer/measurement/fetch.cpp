// The main window's fetches of single readings and of multi-value results, and its
// conversions for the simulated sensors.
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "trace/debug_if.h"
#include "controls/dsp_form.h"
#include "controls/flex_grid_macros.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "measurement/sim_readings.h"
#include "conversions/power_calc.h"
#include "windows/viewer_forms.h"

namespace sentavo {

namespace {

using runtime::Format;
using runtime::Str;
using runtime::StrTrim;

// Column 3 is missing from this list because it belongs to the activity bar and the "CONF" mark.
constexpr Integer kColumnWatts = 1;
constexpr Integer kColumnDbm = 2;
constexpr Integer kColumnSigma = 4;
constexpr Integer kColumnCount = 5;

void SetCell(Integer row, Integer column, const std::string& text, runtime::Long alignment)
{
    FlexGridMacros::GridSetCell(StatusForm->ResultGrid, row, column, text, alignment, false, false);
}

}  // namespace

// Takes the newest value in watts from the driver or the simulation, then derives the level in
// dBm, the table cells and the spread from it. The average count is refreshed from the driver
// alone, so a simulated sensor shows the count it already had.
void MDIMainWindow::GetSingleReading(Integer s)
{
    SensorEntry& entry = Sensors.at(static_cast<std::size_t>(s));
    const Integer row = static_cast<Integer>(s + 1);
    double value = 0;
    if (SimulationMode) {
        value = SimulatedSingleReading(s);
    } else {
        const auto& driver = Tvqpxz();
        DebugIf& trace = DebugTrace();
        const std::int32_t channel = s + 1;
        // Asked once, so that no trace text is built while tracing is off and the lines of one
        // fetch are either all written or all left out.
        const bool tracing = trace.Enabled();
        const std::string at = tracing ? StrTrim(InstrumentHandle) + "," + StrTrim(channel) + ", " : std::string();
        if (tracing)
            trace.OutputDebug("tvqpxz_meass_fetchMeasurement( " + at + Str(value) + " ) STARTING");
        // The status is not looked at: if the driver leaves the value untouched, the initial 0 is
        // what gets shown and stored.
        driver.tvqpxz_meass_fetchMeasurement(InstrumentHandle, channel, &value);
        if (tracing) {
            trace.OutputDebug("tvqpxz_meass_fetchMeasurement -> " + Str(value) + " ) FINISHED");
            trace.OutputDebug("tvqpxz_avg_getCount( " + at + Str(entry.AverageCount) + " ) STARTING");
        }
        driver.tvqpxz_avg_getCount(InstrumentHandle, channel, &entry.AverageCount);
        if (tracing)
            trace.OutputDebug("tvqpxz_avg_getCount -> " + Str(entry.AverageCount) + " ) FINISHED");
    }

    SetCell(row, kColumnWatts, Format(value, "0.0000E+00"), 1);
    if (!SimulationMode)
        Readings.at(static_cast<std::size_t>(s)).Values[0] = value;
    // The level as text of 15 significant digits, as the recording keeps it.
    const double dBm = runtime::Val(StrTrim(SpecialCalc::PowerWTodBm(std::fabs(value))));
    // The level is taken from the magnitude, since a reading near zero can be negative and has no
    // logarithm: -1e-6 W shows as -30 dBm. The watts cell keeps the sign.
    SetCell(row, kColumnDbm, Format(dBm, "0.000"), 1);
    if (!SimulationMode)
        Readings.at(static_cast<std::size_t>(s)).Values[1] = dBm;
    SetCell(row, kColumnCount, Format(entry.AverageCount, "0"), 4);
    // Kept in watts with its sign; the formula variables read it from here.
    entry.LastReading = value;

    // The ring of the last readings; its spread shows once it has wrapped.
    ++entry.HistoryIndex;
    // The index moves before the write. Starting from 0 with a length of 10, nine readings fill
    // slots 1 to 9 and the tenth wraps to slot 0, so the ring is complete exactly when it is
    // marked full.
    if (entry.HistoryIndex >= static_cast<Integer>(kHistoryLength)) {
        entry.HistoryIndex = 0;
        entry.HistoryFull = true;
    }
    entry.History.at(static_cast<std::size_t>(entry.HistoryIndex)) = value;
    if (entry.HistoryFull) {
        // Tested first because stepping an iterator past the end of a shorter ring would be
        // undefined.
        if (entry.History.size() < kHistoryLength)
            throw std::out_of_range("GetSingleReading: reading ring shorter than its length");
        // A copy, as the conversion to dBm works in place and the ring has to stay in watts. The
        // sigma is thus a spread of levels.
        std::vector<double> levels(entry.History.begin(), entry.History.begin() + kHistoryLength);
        SpecialCalc::ArrayWTodBm(levels);
        double mean = 0;
        double sigma = 0;
        DSP->STAT.MeanStdDev(levels, mean, sigma);
        SetCell(row, kColumnSigma, Format(sigma, "0.000"), 4);
    }
}

void MDIMainWindow::GetMultiReading(Integer s)
{
    SensorEntry& entry = Sensors.at(static_cast<std::size_t>(s));
    // The driver writes straight into the trace; it is trimmed to what was delivered.
    entry.Trace.assign(kMultiValueCapacity, 0.0);
    std::int32_t count = 0;
    if (!SimulationMode) {
        DebugIf& trace = DebugTrace();
        const std::int32_t channel = s + 1;
        const bool tracing = trace.Enabled();
        if (tracing)
            trace.OutputDebug("tvqpxz_meass_fetchBufferMeasurement( " + StrTrim(channel) + ", " +
                              StrTrim(kMultiValueCapacity) + ", " + Str(entry.Trace[0]) + ", " + Str(count) +
                              " ) STARTING");
        // The capacity passed must equal the size just assigned, as it bounds what the driver may
        // write through the raw pointer.
        Tvqpxz().tvqpxz_meass_fetchBufferMeasurement(InstrumentHandle, channel, kMultiValueCapacity,
                                                     entry.Trace.data(), &count);
        if (tracing)
            trace.OutputDebug("tvqpxz_meass_fetchBufferMeasurement -> " + Str(entry.Trace[0]) + " FINISHED");
    } else {
        count = SimulateMultiReading(s, entry.Trace);
    }
    // A count of 200 keeps the first 200 values. With a count of 0 the trace stays at full length,
    // all zeros.
    if (count > 0)
        entry.Trace.resize(static_cast<std::size_t>(count), 0.0);
}

double MDIMainWindow::dBmToW(double dBm) const
{
    // The 3 turns milliwatts into watts: 30 dBm gives 10^0 = 1 W, and 0 dBm gives 0.001 W.
    return std::pow(10.0, dBm / 10 - 3);
}

void MDIMainWindow::loadSimLevel(double& level)
{
    // A draw of 0.37 at level 10 gives 3.7, stored as 4. A product that does not fit a Long
    // becomes 0.
    SimLevel = runtime::ToLong(static_cast<double>(runtime::Rnd()) * level).value_or(0);
}

double MDIMainWindow::randomizeValue(double& base, double& spread) const
{
    // Base 5 and spread 2 with a draw of 0.25 give 5.5; both arguments are just read.
    return base + static_cast<double>(runtime::Rnd()) * spread;
}

}  // namespace sentavo
