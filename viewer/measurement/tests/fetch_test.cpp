// Single and multi-value fetches, from the simulated driver and from the viewer's own
// simulation, and the statistics behind the sigma column.
#include "window_driver_fixture.h"

#include <cmath>
#include <cstdio>

#include "driver/driver_session.h"
#include "controls/dsp_form.h"
#include "measurement/sim_readings.h"
#include "windows/viewer_forms.h"

namespace measurementtest {
namespace {

using drivertest::WithHandle;
using windowstest::WindowDriverTest;
using sentavo::MDIMain;
using sentavo::Readings;
using sentavo::Sensors;

// Converts watts to dBm: 0.001 W gives -30 + 30 = 0 dBm. Zero watts comes out as minus infinity
// and a negative value as NaN, so tests that expect such readings look at the raw watts or negate
// them first.
double Level(double watts)
{
    return 10 * std::log10(watts) + 30;
}

// Sensors and Readings are globals that the viewer code writes to, so each test compares them, the
// result grid and the recorded driver calls after a fetch. Sensor index 0 here corresponds to
// driver channel 1, which the simulator knows as "101".
class FetchTest : public WindowDriverTest {
protected:
    void SetUp() override
    {
        WindowDriverTest::SetUp();
        // A single-value mode is the starting point for every sensor. Tests of simulated
        // multi-value fetches choose their own mode afterwards.
        for (auto& entry : Sensors) {
            entry.Settings.Modes.Mode = sentavo::kModeContAv;
        }
        for (sentavo::Integer i = 0; i < 4; ++i)
            sentavo::ResizeSensorArrays(i);
    }

    // One completed measurement of signal power p on the session's first channel.
    void Measure(std::int32_t vi, double p)
    {
        // The signal must be in place before the measurement starts, and the test clock must move
        // on before completion is asked for. A failed ASSERT leaves only this helper, not the
        // calling test. The final TakeCalls discards the driver calls made here, so a later
        // TakeCalls in the test sees just what the viewer did.
        ASSERT_EQ(sim().qpxsim_SetSignal("101", p, 0, 0), 0);
        ASSERT_EQ(d().tvqpxz_chans_initiate(vi), 0);
        clock_.Advance(10000);
        std::int16_t complete = 0;
        ASSERT_EQ(d().tvqpxz_chan_isMeasurementComplete(vi, 1, &complete), 0);
        ASSERT_EQ(complete, 1);
        TakeCalls();
    }

    // With the noise at zero, readings equal the configured power and can be compared exactly. The
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    std::int32_t NoiselessSession()
    {
        const std::int32_t vi = OpenDirectly();
        EXPECT_EQ(sim().qpxsim_SetNoise("101", 0, 0), 0);
        return vi;
    }

    // Row is the sensor index plus one. The columns used by these tests are 1 for watts, 2 for
    // dBm, 4 for sigma and 5 for the average count.
    std::string Cell(int row, int column) { return sentavo::StatusForm->ResultGrid.TextMatrix(row, column); }
};

TEST_F(FetchTest, SingleReadingFromTheDriverFillsEntryReadingsAndGrid)
{
    const std::int32_t vi = NoiselessSession();
    Measure(vi, 0.002);
    // The expected count is read from the driver itself rather than written into the test, and
    // that extra call is then dropped from the record.
    std::int32_t count = 0;
    ASSERT_EQ(d().tvqpxz_avg_getCount(vi, 1, &count), 0);
    TakeCalls();

    MDIMain->GetSingleReading(0);

    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{WithHandle("tvqpxz_meass_fetchMeasurement({h}, 1)", vi),
                                                     WithHandle("tvqpxz_avg_getCount({h}, 1)", vi)}));
    // Each driver call leaves one trace line before it and one after. Fractions appear without a
    // leading zero, so 0.002 W is traced as .002.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               WithHandle("tvqpxz_meass_fetchMeasurement( {h},1,  0 ) STARTING", vi),
                               "tvqpxz_meass_fetchMeasurement ->  .002 ) FINISHED",
                               WithHandle("tvqpxz_avg_getCount( {h},1,  0 ) STARTING", vi),
                               "tvqpxz_avg_getCount ->  " + std::to_string(count) + " ) FINISHED",
                           }));
    EXPECT_DOUBLE_EQ(Sensors[0].LastReading, 0.002);
    EXPECT_EQ(Sensors[0].AverageCount, count);
    EXPECT_DOUBLE_EQ(Readings[0].Values[0], 0.002);
    // Values holds watts first and dBm second: 10 * log10(0.002) + 30 = 3.0103.
    EXPECT_NEAR(Readings[0].Values[1], 3.01029995663981, 1e-12);
    EXPECT_EQ(Cell(1, 1), "2.0000E-03");
    EXPECT_EQ(Cell(1, 2), "3.010");
    EXPECT_EQ(Cell(1, 5), std::to_string(count));
    EXPECT_EQ(Cell(1, 4), "");
    // HistoryIndex names the slot just written, not the next free one, so it is 0 after the first
    // reading.
    EXPECT_EQ(Sensors[0].HistoryIndex, 0);
    EXPECT_DOUBLE_EQ(Sensors[0].History[0], 0.002);
}

TEST_F(FetchTest, SigmaShowsFromTheThirtyFirstReadingOverAllThirtySlots)
{
    const std::int32_t vi = NoiselessSession();
    sentavo::StatusForm->ResultGrid.SetRows(5);
    sentavo::StatusForm->ResultGrid.SetCols(6);
    // The marker tells a cell that was left alone from one that was rewritten as blank.
    sentavo::StatusForm->ResultGrid.SetTextMatrix(1, 4, "old");
    // Readings alternate between 0 dBm and 1 dBm.
    const double zero = 1e-3;
    // 1 dBm is 10^0.1 mW, about 1.2589e-3 W.
    const double one = std::pow(10.0, 0.1) * 1e-3;
    // Reading j lands in slot j - 1, so even slots hold 0 dBm and odd slots 1 dBm, fifteen of each
    // once the loop ends.
    for (int j = 1; j <= 30; ++j) {
        Measure(vi, j % 2 == 1 ? zero : one);
        MDIMain->GetSingleReading(0);
        ASSERT_EQ(Sensors[0].HistoryIndex, j - 1);
        ASSERT_EQ(Cell(1, 4), "old") << "reading " << j;
    }
    // All thirty slots are written by now, but the flag is set by the wrap back to slot 0, not by
    // filling the last slot. Sigma therefore starts one reading later.
    EXPECT_FALSE(Sensors[0].HistoryFull);

    // The 31st overwrites slot 0 (0 dBm) with 1 dBm: 16 readings at 1 dBm, 14 at 0 dBm,
    // population deviation sqrt(16/30 * 14/30) = 0.49889 dB.
    Measure(vi, one);
    MDIMain->GetSingleReading(0);
    EXPECT_TRUE(Sensors[0].HistoryFull);
    EXPECT_EQ(Sensors[0].HistoryIndex, 0);
    EXPECT_DOUBLE_EQ(Sensors[0].History[0], one);
    // Three decimals are enough to tell the divisors apart: dividing by 29 instead of 30 would
    // show 0.507.
    EXPECT_EQ(Cell(1, 4), "0.499");
    // The ring itself stays in watts.
    EXPECT_DOUBLE_EQ(Sensors[0].History[1], one);
    EXPECT_DOUBLE_EQ(Sensors[0].History[2], zero);

    // From then on every reading updates it: a 32nd at 0 dBm replaces slot 1 (1 dBm), 15 against 15.
    Measure(vi, zero);
    MDIMain->GetSingleReading(0);
    EXPECT_EQ(Cell(1, 4), "0.500");
}

TEST_F(FetchTest, RingShorterThanThirtyIsAFailureNotAnOverread)
{
    // A ring that was never sized for the readings, about to wrap.
    sentavo::SimulationMode = true;
    Sensors[0].History.assign(5, 1e-3);
    // The next reading wraps to slot 0, which this ring has, and makes sigma due over thirty
    // slots, of which only five exist. The exception has to surface instead of memory beyond the
    // vector being read.
    Sensors[0].HistoryIndex = 29;
    Sensors[0].HistoryFull = false;
    EXPECT_THROW(MDIMain->GetSingleReading(0), std::out_of_range);
}

TEST_F(FetchTest, FailedFetchGivesZeroWatts)
{
    const std::int32_t vi = NoiselessSession();
    // Nonzero values beforehand prove that the failed fetch overwrites both entries instead of
    // leaving the last good reading on display.
    Readings[0].Values = {5, 5};
    Inject("tvqpxz_meass_fetchMeasurement", 0, -1084620781, "No measurement data available");
    MDIMain->GetSingleReading(0);
    (void)vi;
    EXPECT_EQ(Cell(1, 1), "0.0000E+00");
    // Zero watts has no finite logarithm, so the level is a fixed -970 dBm rather than minus
    // infinity.
    EXPECT_EQ(Cell(1, 2), "-970.000");
    EXPECT_EQ(Readings[0].Values[0], 0);
    EXPECT_EQ(Readings[0].Values[1], -970);
    // A failed fetch still takes a place in the ring, as a reading of 0 W.
    EXPECT_EQ(Sensors[0].History[0], 0);
    // Fetch statuses are not checked: nothing reaches the panel.
    EXPECT_TRUE(Sensors[0].StatusText.empty());
    EXPECT_FALSE(sentavo::StatusMessageShown);
}

TEST_F(FetchTest, NegativeReadingKeepsItsSignButItsLevelComesFromTheMagnitude)
{
    // No power, only noise: some readings fall below zero.
    const std::int32_t vi = OpenDirectly();
    ASSERT_EQ(sim().qpxsim_SetNoise("101", 0, 1e-9), 0);
    double reading = 0;
    // Measures until a reading falls below zero, at most 50 times. Fetching again after the
    // viewer's own fetch must return the same value, since no new measurement was started in
    // between; the exact comparison of LastReading below depends on that.
    for (int attempt = 0; attempt < 50 && !(reading < 0); ++attempt) {
        Measure(vi, 0);
        MDIMain->GetSingleReading(0);
        ASSERT_EQ(d().tvqpxz_meass_fetchMeasurement(vi, 1, &reading), 0);
    }
    // Without a negative reading the rest would prove nothing, and the logarithm of -reading would
    // not be usable.
    ASSERT_LT(reading, 0);
    EXPECT_EQ(Sensors[0].LastReading, reading);
    EXPECT_EQ(Cell(1, 1).front(), '-');
    // Dropping the sign keeps the logarithm defined: a reading of -1e-9 W is shown with a level of
    // -60 dBm.
    const double level = 10 * std::log10(-reading) + 30;
    EXPECT_NEAR(Readings[0].Values[1], level, 1e-9);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.3f", level);
    EXPECT_EQ(Cell(1, 2), expected);
}

TEST_F(FetchTest, SimulatedSingleReadingsMakeNoDriverCallAndLeaveReadingsAlone)
{
    sentavo::SimulationMode = true;
    // The simulation does not refresh the average count, so the grid must show whatever is stored:
    // 7 for this sensor and 0 for sensor 0.
    Sensors[1].AverageCount = 7;
    Readings[0].Values = {5, 6};
    struct Case {
        sentavo::Integer sensor;
        double low;
        double high;
    };
    // Sensor 3 is expected in the same range as sensor 1. The small tolerance in the checks
    // absorbs rounding on the way from dBm to watts and back.
    for (const Case c : {Case{0, -8.72, -8.62}, Case{1, -4.05, -3.999}, Case{3, -4.05, -3.999}}) {
        // Simulated values vary within their range, so one draw would say little.
        for (int k = 0; k < 20; ++k) {
            MDIMain->GetSingleReading(c.sensor);
            const double level = Level(Sensors[static_cast<std::size_t>(c.sensor)].LastReading);
            EXPECT_GE(level, c.low - 1e-9) << c.sensor;
            EXPECT_LE(level, c.high + 1e-9) << c.sensor;
        }
    }
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(Readings[0].Values[0], 5);
    EXPECT_EQ(Readings[0].Values[1], 6);
    EXPECT_EQ(Cell(2, 5), "7");
    EXPECT_EQ(Cell(1, 5), "0");
    // Simulated readings enter the history like real ones: twenty of them fill slots 0 to 19.
    EXPECT_EQ(Sensors[0].HistoryIndex, 19);
}

TEST_F(FetchTest, MultiReadingTakesWhatTheDriverDeliversAndNoMore)
{
    const std::int32_t vi = NoiselessSession();
    // The time slot mode is set on the driver only, while the viewer's settings stay at continuous
    // average. The result thus shows that the driver decides how many values arrive.
    ASSERT_EQ(d().tvqpxz_chan_mode(vi, 1, TVQPXZ_MODE_TIMESLOT), 0);
    ASSERT_EQ(d().tvqpxz_tslot_configureTimeSlot(vi, 1, 5, 0.001), 0);
    const double powers[] = {1e-3, 2e-3, 3e-3, 4e-3, 5e-3};
    ASSERT_EQ(sim().qpxsim_SetSlotPowers("101", powers, 5), 0);
    Measure(vi, 1e-3);

    MDIMain->GetMultiReading(0);

    // The viewer asks for 1024 values and gets five, and Trace is cut to those five instead of
    // being padded with zeros.
    EXPECT_EQ(Sensors[0].Trace, (std::vector<double>{1e-3, 2e-3, 3e-3, 4e-3, 5e-3}));
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{WithHandle("tvqpxz_meass_fetchBufferMeasurement({h}, 1, 1024)", vi)});
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               "tvqpxz_meass_fetchBufferMeasurement( 1, 1024,  0,  0 ) STARTING",
                               "tvqpxz_meass_fetchBufferMeasurement ->  .001 FINISHED",
                           }));

    // A fetch that delivers nothing leaves 1024 zeros; the old values are gone.
    Inject("tvqpxz_meass_fetchBufferMeasurement", 0, -1084620781, "No measurement data available");
    MDIMain->GetMultiReading(0);
    EXPECT_EQ(Sensors[0].Trace, std::vector<double>(1024, 0.0));
    EXPECT_EQ(TakeTrace().back(), "tvqpxz_meass_fetchBufferMeasurement ->  0 FINISHED");
}

class SimulatedMultiTest : public FetchTest {
protected:
    void SetUp() override
    {
        FetchTest::SetUp();
        sentavo::SimulationMode = true;
    }

    // The levels (dBm) of sensor s's trace after one fetch in mode with n values.
    std::vector<double> Levels(sentavo::Integer s, sentavo::Long mode, sentavo::Integer n)
    {
        // Each mode takes its length from its own setting. Giving all three the same n lets one
        // helper serve every multi-value mode.
        sentavo::SensorModes& modes = Sensors[static_cast<std::size_t>(s)].Settings.Modes;
        modes.Mode = mode;
        modes.BuffAVBuffer = modes.TSlotCount = modes.ScopePoints = n;
        MDIMain->GetMultiReading(s);
        std::vector<double> levels;
        // A zero in the trace becomes minus infinity here, so a test for "no signal" has to look
        // at Trace itself.
        for (double w : Sensors[static_cast<std::size_t>(s)].Trace)
            levels.push_back(Level(w));
        return levels;
    }
};

// A run of points and the dBm range they must lie in; both the indexes and the levels are
// inclusive.
struct Band {
    int first;
    int last;
    double low;
    double high;
};

// The index is not range-checked, so levels must be longer than the highest last index. EXPECT
// keeps going after a failure, so every point outside its band is reported by number.
void ExpectBands(const std::vector<double>& levels, std::initializer_list<Band> bands, const char* what)
{
    for (const Band& b : bands) {
        for (int j = b.first; j <= b.last; ++j) {
            EXPECT_GE(levels[static_cast<std::size_t>(j)], b.low - 1e-9) << what << " point " << j;
            EXPECT_LE(levels[static_cast<std::size_t>(j)], b.high + 1e-9) << what << " point " << j;
        }
    }
}

// 312 is 8 * 39, so the band limits at eighths of the trace fall exactly on points. Point 39 lies
// on a limit and belongs to neither pulse of sensor 0. Sensor 1 has its pulses strictly between
// 117 and 156 and between 195 and 234, which is why they cover 118 to 155 and 196 to 233. A
// comparison that included the limits would fail here.
TEST_F(SimulatedMultiTest, ScopeTracesHaveTheirPulsesBetweenStrictBandLimits)
{
    std::vector<double> levels = Levels(0, sentavo::kModeScope, 312);
    ASSERT_EQ(levels.size(), 312u);
    ExpectBands(levels, {{0, 38, 1, 1.2}, {39, 39, -65, -60}, {40, 77, -12, -11.5}, {78, 311, -65, -60}}, "sensor 0");

    levels = Levels(1, sentavo::kModeScope, 312);
    ASSERT_EQ(levels.size(), 312u);
    ExpectBands(levels,
                {{0, 117, -55, -45}, {118, 155, 6, 6.1}, {156, 195, -55, -45}, {196, 233, -25, -24.5},
                 {234, 311, -55, -45}},
                "sensor 1");
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(SimulatedMultiTest, TimeSlotsAndBuffersHaveTheirLevels)
{
    ExpectBands(Levels(0, sentavo::kModeTimeslot, 6), {{0, 0, 1, 1.05}, {1, 1, -12, -11.7}, {2, 5, -65, -60}},
                "sensor 0 slots");
    // Pulses are tied to slot numbers, not to a share of the slot count: slot 3 is high with four
    // slots and with eight, and the weaker pulse in slot 5 is simply absent when there are only
    // four.
    std::vector<double> four = Levels(1, sentavo::kModeTimeslot, 4);
    ASSERT_EQ(four.size(), 4u);
    ExpectBands(four, {{0, 2, -55, -45}, {3, 3, 6, 6.1}}, "sensor 1, 4 slots");
    std::vector<double> eight = Levels(1, sentavo::kModeTimeslot, 8);
    ASSERT_EQ(eight.size(), 8u);
    ExpectBands(eight, {{0, 2, -55, -45}, {3, 3, 6, 6.1}, {4, 4, -55, -45}, {5, 5, -25, -24}, {6, 7, -55, -45}},
                "sensor 1, 8 slots");
    std::vector<double> buffered = Levels(0, sentavo::kModeBufferedContAv, 100);
    ASSERT_EQ(buffered.size(), 100u);
    ExpectBands(buffered, {{0, 99, 0, 0.5}}, "sensor 0 buffer");
    ExpectBands(Levels(1, sentavo::kModeBufferedContAv, 10), {{0, 9, -10, -9}}, "sensor 1 buffer");
}

TEST_F(SimulatedMultiTest, CountsFollowTheSettingsWithinTheBuffer)
{
    struct Case {
        sentavo::Integer sensor;
        sentavo::Long mode;
        sentavo::Integer n;
        std::size_t size;
        // Tells the two ways of ending up with 1024 values apart: a buffer nothing was delivered
        // into, which is all zeros, and a larger request limited to the buffer, which carries a
        // signal.
        bool zeros;
    };
    const Case cases[] = {
        {2, sentavo::kModeScope, 50, 50, true},              // a third sensor has no signal
        {0, sentavo::kModeContAv, 50, 1024, true},           // single-value modes deliver nothing
        {1, sentavo::kModeBurst, 50, 1024, true},
        {0, sentavo::kModeScope, 2000, 1024, false},         // never past the buffer
        {1, sentavo::kModeTimeslot, 1500, 1024, false},
        {0, sentavo::kModeBufferedContAv, 1025, 1024, false},
        {0, sentavo::kModeScope, -5, 1024, true},
    };
    for (const Case& c : cases) {
        const std::vector<double> levels = Levels(c.sensor, c.mode, c.n);
        const std::vector<double>& trace = Sensors[static_cast<std::size_t>(c.sensor)].Trace;
        EXPECT_EQ(trace.size(), c.size) << c.sensor << " " << c.mode << " " << c.n;
        const bool allZero = std::all_of(trace.begin(), trace.end(), [](double v) { return v == 0; });
        EXPECT_EQ(allZero, c.zeros) << c.sensor << " " << c.mode << " " << c.n;
    }
}

TEST(SimulationHelpers, DbmToWatts)
{
    // These tests do not use the fixture, so the headless loop is set up here before the main
    // window is touched.
    ui::ScopedHeadlessLoop loop;
    sentavo::MDIMainWindow& main = *MDIMain;
    EXPECT_DOUBLE_EQ(main.dBmToW(0), 0.001);
    EXPECT_DOUBLE_EQ(main.dBmToW(30), 1);
    EXPECT_DOUBLE_EQ(main.dBmToW(-30), 1e-6);
    double base = 2;
    double spread = 0.5;
    for (int i = 0; i < 50; ++i) {
        // The random part is only ever added: the result starts at base and stays below base +
        // spread, here from 2 up to but not including 2.5.
        const double v = main.randomizeValue(base, spread);
        EXPECT_GE(v, 2);
        EXPECT_LT(v, 2.5);
    }
}

TEST(StatisticsControl, StandardDeviationOfThirtyReadings)
{
    ui::ScopedHeadlessLoop loop;
    // Fifteen readings at -10 dBm and fifteen at -6 dBm: mean -8, deviation 2.
    std::vector<double> levels(30, -10.0);
    std::fill(levels.begin() + 15, levels.end(), -6.0);
    // Starting values other than the expected ones show that both outputs are really written.
    double mean = 1;
    double sigma = 1;
    sentavo::DSP->STAT.MeanStdDev(levels, mean, sigma);
    EXPECT_DOUBLE_EQ(mean, -8);
    // Every value is 2 away from the mean, so the population deviation is exactly 2; dividing by
    // 29 would give about 2.034.
    EXPECT_DOUBLE_EQ(sigma, 2);
    // No values, or a value that is not a number: 0, never NaN on the grid.
    sentavo::DSP->STAT.MeanStdDev({}, mean, sigma);
    EXPECT_EQ(sigma, 0);
    // One NaN among thirty values would spread through the sum to the mean and the deviation, so a
    // single bad element is enough for this case.
    levels[3] = std::nan("");
    sentavo::DSP->STAT.MeanStdDev(levels, mean, sigma);
    EXPECT_EQ(sigma, 0);
}

}  // namespace
}  // namespace measurementtest
