// Readings and timing of the simulated sensors: measuring time, triggers, averaging noise,
// corrections, time slots, scope traces and buffered values.
#include "sim_fixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace qpxtest {
namespace {

using Functions = platform::sensordriver::DriverFunctions;

// Runs whole measurements on a virtual clock and a made-up signal, so completion times and powers
// can be predicted to the millisecond and, without noise, almost to the last digit. A test shapes
// the signal by sensor serial through qpxsim_ calls, configures channel 1 of the session in vi_,
// starts it, advances clock_ and fetches the result. Settings must be in place before the start,
// because a running measurement keeps those it began with. The helpers cover this path: Quiet for
// the signal, ManualCount for the duration, Measure for start and wait, Reading and Buffer for the
// result.
class MeasurementTest : public SimTest {
protected:
    // Runs before each test on a new fixture object, so every test begins with a session of its
    // own.
    void SetUp() override
    {
        SimTest::SetUp();
        vi_ = Open();  // QPX-W83, serial 101
    }

    // Takes the noise away so that readings can be compared with exact values. With period and
    // width left at 0 the power is constant; otherwise it is a pulse of the given width in every
    // period.
    void Quiet(double powerW, double periodS = 0, double widthS = 0)
    {
        ASSERT_EQ(sim().qpxsim_SetSignal("101", powerW, periodS, widthS), 0);
        ASSERT_EQ(sim().qpxsim_SetNoise("101", 0, 0), 0);
    }

    // Switches automatic averaging off before setting the count, so that the count decides the
    // duration: in continuous average mode, a count of 10 takes 10 ms.
    void ManualCount(std::int32_t count)
    {
        ASSERT_EQ(d().tvqpxz_avg_setAutoEnabled(vi_, 1, 0), TVQPXZ_SUCCESS);
        ASSERT_EQ(d().tvqpxz_avg_setCount(vi_, 1, count), TVQPXZ_SUCCESS);
    }

    // Starts a measurement and waits for it on the virtual clock.
    void Measure(std::uint64_t ms = 100000)
    {
        ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
        // The default of 100 s is far more than the measurements here need and costs no real time.
        // Tests that care about the exact moment of completion advance the clock themselves.
        clock_.Advance(ms);
        ASSERT_TRUE(Complete(vi_, 1));
    }

    // Uses EXPECT because the ASSERT macros work only in functions returning void. If the fetch
    // fails, the test is marked as failed and goes on with the value as it stands.
    double Reading()
    {
        double value = 0;
        EXPECT_EQ(d().tvqpxz_meass_fetchMeasurement(vi_, 1, &value), TVQPXZ_SUCCESS);
        return value;
    }

    // Returns just the values the driver reported, so six time slots give a vector of six although
    // room for 1024 was offered.
    std::vector<double> Buffer(std::int32_t capacity = 1024)
    {
        std::vector<double> values(static_cast<std::size_t>(capacity), -1.0);
        std::int32_t count = -1;
        EXPECT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, capacity, values.data(), &count), TVQPXZ_SUCCESS);
        // The count stays at -1 if the driver does not write it. Cast straight to an unsigned size
        // that would be a huge number, so it is raised to 0 and gives an empty vector.
        values.resize(static_cast<std::size_t>(std::max(count, 0)));
        return values;
    }

    std::int32_t vi_ = 0;
};

// Checks the duration from both sides, still pending one millisecond before the end and complete
// at the end, and then the averaging count that the driver reports for it.
TEST_F(MeasurementTest, CompletesAfterTheMeasuringTimeOfItsSettings)
{
    // Examples of the sums: 1 % noise brought down to a ratio of 0.001 needs (0.01 / 0.001)
    // squared = 100 averages; 2 averages of 4 slots of 1 ms take 8 ms; 3 traces of 20 ms take 60
    // ms; a delay of 5 ms before 10 averages gives 15 ms. In the buffered row the 50 values set
    // the time, while the count stays at 64.
    struct Case {
        const char* what;
        std::function<void(const Functions&, std::int32_t)> setup;
        std::uint64_t ms;
        std::int32_t count;
    } cases[] = {
        {"manual count 10", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoEnabled(h, 1, 0); f.tvqpxz_avg_setCount(h, 1, 10); }, 10, 10},
        {"burst, count 7", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoEnabled(h, 1, 0); f.tvqpxz_avg_setCount(h, 1, 7); f.tvqpxz_chan_mode(h, 1, 3); }, 7, 7},
        {"auto resolution 2", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoResolution(h, 1, 2); }, 16, 16},
        {"auto resolution 4 within 0.1 s", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoResolution(h, 1, 4); f.tvqpxz_avg_setAutoMaxMeasuringTime(h, 1, 0.1); }, 100, 100},
        {"auto noise ratio 0.001 at 1 % noise", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoType(h, 1, 1); f.tvqpxz_avg_setAutoNoiseSignalRatio(h, 1, 0.001); }, 100, 100},
        {"auto noise ratio, no signal and no noise", [this](const Functions& f, std::int32_t h) { sim().qpxsim_SetSignal("101", 0, 0, 0); sim().qpxsim_SetNoise("101", 0, 0); f.tvqpxz_avg_setAutoType(h, 1, 1); f.tvqpxz_avg_setAutoNoiseSignalRatio(h, 1, 0.001); }, 1, 1},
        {"averaging off", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setEnabled(h, 1, 0); }, 1, 1},
        {"time slot, 2 x 4 slots of 1 ms", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoEnabled(h, 1, 0); f.tvqpxz_avg_setCount(h, 1, 2); f.tvqpxz_chan_mode(h, 1, 2); f.tvqpxz_tslot_configureTimeSlot(h, 1, 4, 0.001); }, 8, 2},
        {"scope, 3 x 20 ms", [](const Functions& f, std::int32_t h) { f.tvqpxz_chan_mode(h, 1, 4); f.tvqpxz_scope_setAutoEnabled(h, 1, 0); f.tvqpxz_scope_setAverageCount(h, 1, 3); f.tvqpxz_scope_setTime(h, 1, 0.02); }, 60, 3},
        {"scope realtime", [](const Functions& f, std::int32_t h) { f.tvqpxz_chan_mode(h, 1, 4); f.tvqpxz_scope_setRealtimeEnabled(h, 1, 1); f.tvqpxz_scope_setTime(h, 1, 0.02); }, 20, 1},
        {"buffered, 50 values", [](const Functions& f, std::int32_t h) { f.tvqpxz_chan_mode(h, 1, 1); f.tvqpxz_chan_setContAvBufferSize(h, 1, 50); }, 50, 64},
        {"count 10 after 5 ms delay", [](const Functions& f, std::int32_t h) { f.tvqpxz_avg_setAutoEnabled(h, 1, 0); f.tvqpxz_avg_setCount(h, 1, 10); f.tvqpxz_trigger_setDelay(h, 1, 0.005); }, 15, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Signal, noise and settings are put back for every row, since one row removes the signal
        // and a channel reset alone covers just the settings. This must come before setup, which
        // may change them again.
        ASSERT_EQ(sim().qpxsim_SetSignal("101", 1e-3, 0, 0), 0);
        ASSERT_EQ(sim().qpxsim_SetNoise("101", 0.01, 0), 0);
        ASSERT_EQ(d().tvqpxz_chan_reset(vi_, 1), TVQPXZ_SUCCESS);
        // The setup lambdas drop the status of their calls. With the log emptied here, the loop
        // below sees those calls alone and stops on a setting that was refused.
        sim().qpxsim_ClearCalls();
        c.setup(d(), vi_);
        for (std::int32_t i = 0; i < sim().qpxsim_CallCount(); ++i)
            ASSERT_EQ(sim().qpxsim_CallStatus(i), TVQPXZ_SUCCESS) << Sim().Call(i);
        ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
        // For the rows of 1 ms this advances by 0, so they are checked as pending right after the
        // start.
        clock_.Advance(c.ms - 1);
        EXPECT_FALSE(Complete(vi_, 1));
        double value = 0;
        EXPECT_EQ(d().tvqpxz_meass_fetchMeasurement(vi_, 1, &value), TVQPXZ_ERROR_MEASUREMENT_PENDING);
        clock_.Advance(1);
        EXPECT_TRUE(Complete(vi_, 1));
        std::int32_t count = 0;
        EXPECT_EQ(d().tvqpxz_avg_getCount(vi_, 1, &count), TVQPXZ_SUCCESS);
        EXPECT_EQ(count, c.count);
    }
}

// The count changes from 10 to 100 while a measurement is running. That one still ends after 10
// ms, and the next one takes 100 ms.
TEST_F(MeasurementTest, SettingsApplyFromTheNextMeasurement)
{
    ManualCount(10);
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_avg_setCount(vi_, 1, 100), TVQPXZ_SUCCESS);
    clock_.Advance(10);
    EXPECT_TRUE(Complete(vi_, 1));
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    clock_.Advance(99);
    EXPECT_FALSE(Complete(vi_, 1));
    clock_.Advance(1);
    EXPECT_TRUE(Complete(vi_, 1));
}

TEST_F(MeasurementTest, FetchWithoutAStartedMeasurementFails)
{
    // The 7 must survive the failed fetch: on an error the driver leaves the outputs alone, so a
    // caller keeps its earlier value.
    double value = 7;
    EXPECT_EQ(d().tvqpxz_meass_fetchMeasurement(vi_, 1, &value), TVQPXZ_ERROR_NO_MEASUREMENT);
    EXPECT_EQ(value, 7);
    std::int32_t count = 7;
    EXPECT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 1, &value, &count), TVQPXZ_ERROR_NO_MEASUREMENT);
    EXPECT_EQ(count, 7);
    // Idle counts as complete, so a poll never hangs on a channel that was not started.
    EXPECT_TRUE(Complete(vi_, 1));
}

// Averaging n samples divides the noise by the square root of n. The spread is measured over many
// readings and compared for two counts, which would expose noise that ignores the averaging count.
TEST_F(MeasurementTest, AverageFollowsTheSignalWithNoiseShrinkingWithTheCount)
{
    ASSERT_EQ(sim().qpxsim_SetSignal("101", 1e-3, 0, 0), 0);
    ASSERT_EQ(sim().qpxsim_SetNoise("101", 0.01, 0), 0);
    auto stats = [&](std::int32_t count) {
        ManualCount(count);
        const int n = 400;
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            // At 1 ms for each average, the count is also the time to wait.
            Measure(static_cast<std::uint64_t>(count));
            const double v = Reading();
            sum += v;
            sum2 += v * v;
        }
        const double mean = sum / n;
        // The sample standard deviation, worked out from the two running sums, so the 400 readings
        // need not be kept.
        return std::pair{mean, std::sqrt((sum2 - n * mean * mean) / (n - 1))};
    };
    const auto [mean4, sd4] = stats(4);
    const auto [mean64, sd64] = stats(64);
    // One sample has 1 % noise: 10 uW; the mean of 4 has 5 uW, of 64 1.25 uW.
    EXPECT_NEAR(sd4, 5e-6, 1e-6);
    EXPECT_NEAR(sd64, 1.25e-6, 0.25e-6);
    // The mean of 400 readings scatters by a twentieth of their own spread, as the square root of
    // 400 is 20. Four times that is allowed: 1 uW for a count of 4 and 0.25 uW for 64.
    EXPECT_NEAR(mean4, 1e-3, 4 * 5e-6 / 20);
    EXPECT_NEAR(mean64, 1e-3, 4 * 1.25e-6 / 20);
}

// An offset of 10 dB multiplies by 10, and a duty cycle of 25 % divides by 0.25. Together they
// turn 2 mW into 2 x 10 / 0.25 = 80 mW. A correction value has no effect until its flag is on.
TEST_F(MeasurementTest, CorrectionsScaleTheReadings)
{
    Quiet(2e-3);
    struct Case {
        const char* what;
        std::function<void(const Functions&, std::int32_t)> setup;
        double expected;
    } cases[] = {
        {"none", [](const Functions&, std::int32_t) {}, 2e-3},
        {"offset value without its flag", [](const Functions& f, std::int32_t h) { f.tvqpxz_corr_setOffset(h, 1, 10); }, 2e-3},
        {"offset 10 dB", [](const Functions& f, std::int32_t h) { f.tvqpxz_corr_setOffset(h, 1, 10); f.tvqpxz_corr_setOffsetEnabled(h, 1, 1); }, 20e-3},
        {"duty cycle 25 %", [](const Functions& f, std::int32_t h) { f.tvqpxz_corr_setDutyCycle(h, 1, 25); f.tvqpxz_corr_setDutyCycleEnabled(h, 1, 1); }, 8e-3},
        {"both", [](const Functions& f, std::int32_t h) { f.tvqpxz_corr_setOffset(h, 1, 10); f.tvqpxz_corr_setOffsetEnabled(h, 1, 1); f.tvqpxz_corr_setDutyCycle(h, 1, 25); f.tvqpxz_corr_setDutyCycleEnabled(h, 1, 1); }, 80e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the corrections of one row out of the next. The signal from Quiet belongs to the
        // sensor and outlasts the reset, so it is set once before the loop.
        ASSERT_EQ(d().tvqpxz_chan_reset(vi_, 1), TVQPXZ_SUCCESS);
        c.setup(d(), vi_);
        Measure();
        // The tolerance is relative, a trillionth of the expected power, to allow for rounding in
        // the decibel and duty cycle arithmetic.
        EXPECT_NEAR(Reading(), c.expected, c.expected * 1e-12);
    }
}

TEST_F(MeasurementTest, ContinuousAverageOfAPulseIsItsMeanAndBurstItsTop)
{
    Quiet(8e-3, 0.004, 0.001);  // 8 mW for 1 ms in every 4 ms
    Measure();
    // The pulse is on for a quarter of its period, so the mean is 8 mW / 4 = 2 mW. Burst mode
    // below leaves the pauses out and gives the full 8 mW.
    EXPECT_NEAR(Reading(), 2e-3, 1e-15);
    EXPECT_EQ(Buffer(), std::vector<double>{Reading()});  // one value outside the buffered modes
    ASSERT_EQ(d().tvqpxz_chan_mode(vi_, 1, 3), TVQPXZ_SUCCESS);
    Measure();
    EXPECT_NEAR(Reading(), 8e-3, 1e-15);
}

// The slots start together with the pulse period. With 1 ms slots and a 4 ms period, slots 0 and 4
// fall on the pulse and the others on the pause.
TEST_F(MeasurementTest, TimeSlotsDeliverOnePowerPerSlot)
{
    Quiet(8e-3, 0.004, 0.001);
    ASSERT_EQ(d().tvqpxz_chan_mode(vi_, 1, 2), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_tslot_configureTimeSlot(vi_, 1, 6, 0.001), TVQPXZ_SUCCESS);
    Measure();
    const std::vector<double> slots = Buffer();
    const std::vector<double> expected{8e-3, 0, 0, 0, 8e-3, 0};
    // Fatal, because the loop indexes both vectors by the same k.
    ASSERT_EQ(slots.size(), expected.size());
    for (std::size_t k = 0; k < slots.size(); ++k)
        EXPECT_NEAR(slots[k], expected[k], 1e-15) << k;

    // Two 2 ms slots: the first half on; excluding its last millisecond leaves only the pulse.
    ASSERT_EQ(d().tvqpxz_tslot_configureTimeSlot(vi_, 1, 2, 0.002), TVQPXZ_SUCCESS);
    Measure();
    auto two = Buffer();
    ASSERT_EQ(two.size(), 2u);
    // The first slot holds 1 ms at 8 mW and 1 ms at nothing, so 4 mW on average. The second covers
    // 2 to 4 ms, where the signal is off.
    EXPECT_NEAR(two[0], 4e-3, 1e-15);
    EXPECT_NEAR(two[1], 0, 1e-15);
    ASSERT_EQ(d().tvqpxz_timing_configureExclude(vi_, 1, 0, 0.001), TVQPXZ_SUCCESS);
    Measure();
    two = Buffer();
    EXPECT_NEAR(two[0], 8e-3, 1e-15);

    // Explicit slot powers repeat over the slots; the single reading is the averaging slot.
    const double powers[] = {1e-3, 2e-3, 4e-4};
    ASSERT_EQ(sim().qpxsim_SetSlotPowers("101", powers, 3), 0);
    ASSERT_EQ(d().tvqpxz_tslot_configureTimeSlot(vi_, 1, 5, 0.001), TVQPXZ_SUCCESS);
    // Slots are numbered from 1 here: slot 2 gives the second power, 2 mW, as the single reading.
    // Counting from 0 would give 0.4 mW.
    ASSERT_EQ(d().tvqpxz_avg_setSlot(vi_, 1, 2), TVQPXZ_SUCCESS);
    Measure();
    EXPECT_EQ(Buffer(), (std::vector<double>{1e-3, 2e-3, 4e-4, 1e-3, 2e-3}));
    EXPECT_EQ(Reading(), 2e-3);
}

TEST_F(MeasurementTest, ScopeTraceHasTheRequestedPointsOverTheRequestedTime)
{
    Quiet(1e-3, 0.004, 0.002);  // 2 ms on, 2 ms off
    ASSERT_EQ(d().tvqpxz_chan_mode(vi_, 1, 4), TVQPXZ_SUCCESS);
    // 8 points over 8 ms lie 1 ms apart. The offset of half a millisecond puts them in the middle
    // of each step, away from the edges of the pulse, where the result would hang on rounding.
    ASSERT_EQ(d().tvqpxz_scope_setPoints(vi_, 1, 8), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_scope_setTime(vi_, 1, 0.008), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_scope_setOffsetTime(vi_, 1, 0.0005), TVQPXZ_SUCCESS);  // points at 0.5, 1.5, ... ms
    Measure();
    EXPECT_EQ(Buffer(), (std::vector<double>{1e-3, 1e-3, 0, 0, 1e-3, 1e-3, 0, 0}));

    // The driver never writes past the capacity it is given.
    std::vector<double> values(6, -1.0);
    std::int32_t count = 0;
    // The trace has 8 points but room is given for 5, so the count tells how many were written,
    // not how many exist. The sixth element is the guard. The same trace was fetched just before,
    // so fetching does not use it up.
    ASSERT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 5, values.data(), &count), TVQPXZ_SUCCESS);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(values[5], -1.0);
    EXPECT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 0, values.data(), &count), TVQPXZ_ERROR_PARAMETER3);
    EXPECT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 5, nullptr, &count), TVQPXZ_ERROR_PARAMETER4);
    EXPECT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 5, values.data(), nullptr), TVQPXZ_ERROR_PARAMETER5);
}

// In buffered mode the number of values follows the buffer size setting, and a constant signal
// makes them all equal.
TEST_F(MeasurementTest, BufferedModeDeliversItsBufferSize)
{
    Quiet(3e-4);
    ASSERT_EQ(d().tvqpxz_chan_mode(vi_, 1, 1), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_chan_setContAvBufferSize(vi_, 1, 50), TVQPXZ_SUCCESS);
    Measure();
    EXPECT_EQ(Buffer(), std::vector<double>(50, 3e-4));

    // A buffer larger than the viewer's 1024 values fills exactly those and says so.
    ASSERT_EQ(d().tvqpxz_chan_setContAvBufferSize(vi_, 1, 2000), TVQPXZ_SUCCESS);
    Measure();
    // One element more than the capacity passed below, to catch a write past it.
    std::vector<double> values(1025, -1.0);
    std::int32_t count = 0;
    ASSERT_EQ(d().tvqpxz_meass_fetchBufferMeasurement(vi_, 1, 1024, values.data(), &count), TVQPXZ_SUCCESS);
    EXPECT_EQ(count, 1024);
    EXPECT_EQ(values[1023], 3e-4);
    EXPECT_EQ(values[1024], -1.0);
}

// Every source is tried with a software trigger first: single and hold start on it, external and
// internal ignore it. The last three parts then start a measurement by the external input, by the
// signal level and at once.
TEST_F(MeasurementTest, TriggerSourcesDecideWhenTheMeasuringTimeStarts)
{
    ManualCount(10);
    Quiet(1e-4);
    struct Case {
        std::int32_t source;
        bool softwareStarts;
    } cases[] = {{TVQPXZ_TRIGGER_SINGLE, true}, {TVQPXZ_TRIGGER_HOLD, true}, {TVQPXZ_TRIGGER_EXTERNAL, false}, {TVQPXZ_TRIGGER_INTERNAL, false}};
    // 1 mW is above the signal of 0.1 mW, so the internal source has nothing to trigger on until
    // the signal is raised further down.
    ASSERT_EQ(d().tvqpxz_trigger_setLevel(vi_, 1, 1e-3), TVQPXZ_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(d().tvqpxz_trigger_setSource(vi_, 1, c.source), TVQPXZ_SUCCESS);
        ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
        // A minute passes without completion, so the 10 ms have not even begun. The trigger is
        // then accepted with success for every source, including those that ignore it.
        clock_.Advance(60000);
        EXPECT_FALSE(Complete(vi_, 1));
        ASSERT_EQ(d().tvqpxz_meass_sendSoftwareTrigger(vi_, 1), TVQPXZ_SUCCESS);
        clock_.Advance(10);
        EXPECT_EQ(Complete(vi_, 1), c.softwareStarts);
    }

    // The external input and a signal reaching the level start the measuring time when seen.
    ASSERT_EQ(d().tvqpxz_trigger_setSource(vi_, 1, TVQPXZ_TRIGGER_EXTERNAL), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    ASSERT_EQ(sim().qpxsim_SetExternalTrigger("101", 1), 0);
    // No time has passed since the input was set, so the full 10 ms are still ahead: pending at 9
    // ms, complete at 10.
    EXPECT_FALSE(Complete(vi_, 1));
    clock_.Advance(9);
    EXPECT_FALSE(Complete(vi_, 1));
    clock_.Advance(1);
    EXPECT_TRUE(Complete(vi_, 1));

    ASSERT_EQ(d().tvqpxz_trigger_setSource(vi_, 1, TVQPXZ_TRIGGER_INTERNAL), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    clock_.Advance(500);
    EXPECT_FALSE(Complete(vi_, 1));
    // 2 mW crosses the 1 mW level. The 500 ms spent waiting do not count, and the measurement
    // needs its 10 ms from here.
    ASSERT_EQ(sim().qpxsim_SetSignal("101", 2e-3, 0, 0), 0);
    EXPECT_FALSE(Complete(vi_, 1));
    clock_.Advance(10);
    EXPECT_TRUE(Complete(vi_, 1));
    EXPECT_NEAR(Reading(), 2e-3, 1e-15);

    // Immediate: a software trigger changes nothing.
    ASSERT_EQ(d().tvqpxz_trigger_setSource(vi_, 1, TVQPXZ_TRIGGER_IMMEDIATE), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    // Half of the 10 ms. If the software trigger started the time over, the next 5 ms would not be
    // enough.
    clock_.Advance(5);
    ASSERT_EQ(d().tvqpxz_meass_sendSoftwareTrigger(vi_, 1), TVQPXZ_SUCCESS);
    clock_.Advance(5);
    EXPECT_TRUE(Complete(vi_, 1));
}

// The start call takes no channel. Both channels begin together but finish by their own counts, at
// 10 ms and at 30 ms.
TEST_F(MeasurementTest, OneInitiateStartsEveryChannelOfTheSession)
{
    ASSERT_EQ(d().tvqpxz_AddSensor(vi_, 2, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_SUCCESS);
    // The helpers serve serial 101 and channel 1, so signal, noise and count of the second sensor
    // are set by hand.
    ASSERT_EQ(sim().qpxsim_SetSignal("7", 5e-6, 0, 0), 0);
    ASSERT_EQ(sim().qpxsim_SetNoise("7", 0, 0), 0);
    ManualCount(10);
    ASSERT_EQ(d().tvqpxz_avg_setAutoEnabled(vi_, 2, 0), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_avg_setCount(vi_, 2, 30), TVQPXZ_SUCCESS);
    ASSERT_EQ(d().tvqpxz_chans_initiate(vi_), TVQPXZ_SUCCESS);
    clock_.Advance(10);
    EXPECT_TRUE(Complete(vi_, 1));
    EXPECT_FALSE(Complete(vi_, 2));
    // 10 ms and 20 ms make the 30 ms of channel 2; polling channel 1 in between did not disturb
    // it.
    clock_.Advance(20);
    EXPECT_TRUE(Complete(vi_, 2));
    double value = 0;
    ASSERT_EQ(d().tvqpxz_meass_fetchMeasurement(vi_, 2, &value), TVQPXZ_SUCCESS);
    EXPECT_EQ(value, 5e-6);
}

}  // namespace
}  // namespace qpxtest
