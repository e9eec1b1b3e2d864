// Sessions, channels, settings, errors, fault injection, call log, zeroing, self test and
// information entries of the simulated driver, loaded by name.
#include "sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace qpxtest {
namespace {

using Functions = platform::sensordriver::DriverFunctions;

// Drives the simulated driver through its function table, d(), and checks the effects from outside
// through the qpxsim_ control functions, sim(), which count sessions, inject faults, unplug
// sensors and read back the call log. A typical test opens a session whose channel 1 is the sensor
// with serial 101, makes calls, and compares the returned status together with the message text or
// stored setting that belongs to it. Recorded failures and logged calls pile up from one call to
// the next, so the order of calls inside a test matters, and tests that count log entries clear
// the log first. Zeroing is timed by advancing clock_ in milliseconds, without real waiting.
class DriverTest : public SimTest {};

// Two init calls give two independent sessions, not two channels of one. The session count and the
// handles are checked separately, because distinct numbers alone would not show that close
// released anything.
TEST_F(DriverTest, EachInitOpensItsOwnSessionAndCloseEndsOnlyThatOne)
{
    const std::int32_t a = Open("USB::0xb7a::0x016::101");
    const std::int32_t b = Open("USB::0xb7a::0x021::7");
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 2);

    EXPECT_EQ(d().tvqpxz_close(a), TVQPXZ_SUCCESS);
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 1);
    // The same call is made on both handles. It fails on the closed one at parameter 1 and
    // succeeds on the other, so closing a left b's session and its channel 1 untouched.
    EXPECT_EQ(d().tvqpxz_avg_setCount(a, 1, 8), TVQPXZ_ERROR_PARAMETER1);
    EXPECT_EQ(d().tvqpxz_avg_setCount(b, 1, 8), TVQPXZ_SUCCESS);
    // A closed handle is never handed out again.
    const std::int32_t c = Open("USB::0xb7a::0x016::101");
    // The same sensor is opened again on purpose. If its old number came back, a caller still
    // holding the stale handle would silently act on the new session.
    EXPECT_NE(c, a);
}

// A failed init must set the handle to 0, leave no session behind and still make its message
// readable. The table covers an unknown serial, a known serial under the wrong id, a wrong vendor
// part, and malformed, empty and null names.
TEST_F(DriverTest, InitFailuresLeaveNoSessionAndAZeroHandle)
{
    // The message is matched as a part of the text, so a row stays valid if the driver adds detail
    // around it.
    struct Case {
        const char* resource;
        std::int32_t status;
        const char* message;
    } cases[] = {
        {"USB::0xb7a::0x016::999", TVQPXZ_ERROR_RESOURCE_NOT_FOUND, "Sensor not found"},
        {"USB::0xb7a::0x021::101", TVQPXZ_ERROR_RESOURCE_NOT_FOUND, "Sensor not found"},  // serial of a W83, id of a W30
        {"USB::0xb7b::0x016::101", TVQPXZ_ERROR_RESOURCE_NOT_FOUND, "Sensor not found"},
        {"QPX-W63;", TVQPXZ_ERROR_INVALID_RESOURCE, "Invalid resource name"},
        {"", TVQPXZ_ERROR_INVALID_RESOURCE, "Invalid resource name"},
        {nullptr, TVQPXZ_ERROR_INVALID_RESOURCE, "Invalid resource name"},
    };
    for (const auto& c : cases) {
        // Starts at a value init has to overwrite. With 0 here, an init that never touched its
        // output would pass the check below.
        std::int32_t vi = 777;
        // The fallback text is needed because streaming a null character pointer is undefined
        // behaviour, and one row passes null.
        EXPECT_EQ(d().tvqpxz_init(c.resource, 1, 1, &vi), c.status) << (c.resource ? c.resource : "null");
        EXPECT_EQ(vi, 0);
        // There is no session to ask after a failed init, so the message is looked up with handle
        // 0.
        EXPECT_NE(Message(0, c.status).find(c.message), std::string::npos) << Message(0, c.status);
    }
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 0);
    // The resource is a valid one here and in the next call, so the bad argument alone can cause
    // the failure: a null handle pointer is parameter 4, a flag of 2 is parameter 2.
    EXPECT_EQ(d().tvqpxz_init("USB::0xb7a::0x016::101", 1, 1, nullptr), TVQPXZ_ERROR_PARAMETER4);
    std::int32_t vi = 0;
    EXPECT_EQ(d().tvqpxz_init("USB::0xb7a::0x016::101", 2, 1, &vi), TVQPXZ_ERROR_PARAMETER2);
}

// One session holds several sensors under channel numbers chosen by the caller. Settings belong to
// a channel, and a channel number is valid only once a sensor has been added to it.
TEST_F(DriverTest, AddSensorAddsChannelsToTheSession)
{
    const std::int32_t vi = Open();
    // Channels need not be consecutive: the viewer adds position 2 without position 1.
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 3, "USB::0xb7a::0x003::55", 1, 1), TVQPXZ_SUCCESS);
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 3, 32), TVQPXZ_SUCCESS);
    EXPECT_EQ(Setting(vi, 3, "tvqpxz_avg_setCount"), 32);
    EXPECT_EQ(Setting(vi, 1, "tvqpxz_avg_setCount"), 4);  // channel 1 keeps its own

    // Channel 2 lies in the gap between 1 and 3. It is refused although a higher channel exists,
    // so validity goes by membership and not by a highest channel number.
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 2, 32), TVQPXZ_ERROR_PARAMETER2);
    EXPECT_NE(Message(vi, TVQPXZ_ERROR_PARAMETER2).find("channel 2 is not in session"), std::string::npos);

    // The same sensor again starts the channel afresh; another sensor on a used channel fails.
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 3, "USB::0xb7a::0x003::55", 1, 1), TVQPXZ_SUCCESS);
    // The count was 32 before the sensor was added again; 4 is the power-on value that channel 1
    // still shows above.
    EXPECT_EQ(Setting(vi, 3, "tvqpxz_avg_setCount"), 4);
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 3, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_ERROR_PARAMETER2);
    // Channel 0 and the channel after the maximum test both ends of the number range, with a
    // sensor that could otherwise be added.
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 0, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_ERROR_PARAMETER2);
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, TVQPXZ_MAX_CHANNEL + 1, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_ERROR_PARAMETER2);
    // Channel 2 is free and in range, so the unknown serial 8 is what fails, and it gives a
    // resource error instead of a parameter error.
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x021::8", 1, 1), TVQPXZ_ERROR_RESOURCE_NOT_FOUND);
}

// Runs setters of different argument types, flags, integers and doubles, and reads the stored
// arguments back through the simulator. The setters run one after another on the same channel, so
// the reset at the end has real changes to undo.
TEST_F(DriverTest, SettingsAreStoredAndReadBack)
{
    const std::int32_t vi = Open();
    // The function name is also the key under which the stored arguments are read, so it must
    // match the function called in the lambda. The expected values first and second are the
    // arguments after the handle and channel.
    struct Case {
        const char* function;
        std::function<std::int32_t(const Functions&, std::int32_t)> call;
        double first;
        double second;
    } cases[] = {
        {"tvqpxz_avg_setEnabled", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setEnabled(h, 1, 0); }, 0, 0},
        {"tvqpxz_avg_setAutoType", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setAutoType(h, 1, 1); }, 1, 0},
        {"tvqpxz_avg_setAutoMaxMeasuringTime", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setAutoMaxMeasuringTime(h, 1, 2.5); }, 2.5, 0},
        {"tvqpxz_chan_setCorrectionFrequency", [](const Functions& f, std::int32_t h) { return f.tvqpxz_chan_setCorrectionFrequency(h, 1, 1.8e9); }, 1.8e9, 0},
        {"tvqpxz_corr_setOffset", [](const Functions& f, std::int32_t h) { return f.tvqpxz_corr_setOffset(h, 1, -20.5); }, -20.5, 0},
        {"tvqpxz_trigger_setLevel", [](const Functions& f, std::int32_t h) { return f.tvqpxz_trigger_setLevel(h, 1, 1e-6); }, 1e-6, 0},
        {"tvqpxz_trigger_setSource", [](const Functions& f, std::int32_t h) { return f.tvqpxz_trigger_setSource(h, 1, 0); }, 0, 0},
        {"tvqpxz_chan_mode", [](const Functions& f, std::int32_t h) { return f.tvqpxz_chan_mode(h, 1, 4); }, 4, 0},
        {"tvqpxz_tslot_configureTimeSlot", [](const Functions& f, std::int32_t h) { return f.tvqpxz_tslot_configureTimeSlot(h, 1, 12, 0.0005); }, 12, 0.0005},
        {"tvqpxz_timing_configureExclude", [](const Functions& f, std::int32_t h) { return f.tvqpxz_timing_configureExclude(h, 1, 1e-5, 2e-5); }, 1e-5, 2e-5},
        {"tvqpxz_scope_setPoints", [](const Functions& f, std::int32_t h) { return f.tvqpxz_scope_setPoints(h, 1, 1024); }, 1024, 0},
        {"tvqpxz_scope_setRealtimeEnabled", [](const Functions& f, std::int32_t h) { return f.tvqpxz_scope_setRealtimeEnabled(h, 1, 1); }, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(d(), vi), TVQPXZ_SUCCESS) << c.function;
        // Compared exactly: the driver has to hand back the same double it was given, with no
        // rounding or change of unit on the way.
        EXPECT_EQ(Setting(vi, 1, c.function, 0), c.first) << c.function;
        // The two configure functions take a pair of values. For the other rows second is just a
        // filler 0 and is not compared.
        if (std::string(c.function).find("configure") != std::string::npos) {
            EXPECT_EQ(Setting(vi, 1, c.function, 1), c.second) << c.function;
        }
    }

    // A channel reset brings back the power-on values.
    EXPECT_EQ(d().tvqpxz_chan_reset(vi, 1), TVQPXZ_SUCCESS);
    // The table left mode 4, 12 time slots and 1.8 GHz behind, so 0, 8 and 50 MHz can come only
    // from the reset.
    EXPECT_EQ(Setting(vi, 1, "tvqpxz_chan_mode"), 0);
    EXPECT_EQ(Setting(vi, 1, "tvqpxz_tslot_configureTimeSlot", 0), 8);
    EXPECT_EQ(Setting(vi, 1, "tvqpxz_chan_setCorrectionFrequency"), 50e6);
}

// Replays a full configuration on two sensor models. The setters' return values are dropped at the
// call and checked afterwards from the call log, which keeps the sequence readable and lets a
// failure name the exact call with its arguments.
TEST_F(DriverTest, EverySettingOfTheViewerDefaultRecordIsAccepted)
{
    // The values a configuration push sends for a default settings record, in every branch.
    const std::int32_t vi = Open();
    ASSERT_EQ(d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x003::55", 1, 1), TVQPXZ_SUCCESS);
    for (std::int32_t ch : {1, 2}) {
        SCOPED_TRACE(ch);
        // Without this the count of 65 below would also include the opening calls and, for channel
        // 2, the whole pass over channel 1.
        sim().qpxsim_ClearCalls();
        const auto& f = d();
        f.tvqpxz_chan_reset(vi, ch);
        f.tvqpxz_avg_setEnabled(vi, ch, 1);
        f.tvqpxz_avg_setAutoEnabled(vi, ch, 1);
        f.tvqpxz_avg_setAutoType(vi, ch, 0);
        f.tvqpxz_avg_setAutoResolution(vi, ch, 3);
        f.tvqpxz_avg_setAutoMaxMeasuringTime(vi, ch, 4);
        f.tvqpxz_avg_setSlot(vi, ch, 4);
        f.tvqpxz_avg_setAutoType(vi, ch, 1);
        f.tvqpxz_avg_setAutoNoiseSignalRatio(vi, ch, 0.1);
        f.tvqpxz_avg_setAutoEnabled(vi, ch, 0);
        f.tvqpxz_avg_setCount(vi, ch, 4);
        f.tvqpxz_avg_setTerminalControl(vi, ch, 0);
        f.tvqpxz_chan_setCorrectionFrequency(vi, ch, 50000000.0);
        f.tvqpxz_corr_setOffsetEnabled(vi, ch, 1);
        f.tvqpxz_corr_setOffset(vi, ch, 0);
        f.tvqpxz_corr_setOffsetEnabled(vi, ch, 0);
        f.tvqpxz_corr_setSParamDeviceEnabled(vi, ch, 0);
        f.tvqpxz_chan_setSourceGammaCorrEnabled(vi, ch, 1);
        f.tvqpxz_chan_setSourceGammaMagnitude(vi, ch, 1);
        f.tvqpxz_chan_setSourceGammaPhase(vi, ch, 0);
        f.tvqpxz_chan_setSourceGammaCorrEnabled(vi, ch, 0);
        f.tvqpxz_corr_setDutyCycleEnabled(vi, ch, 1);
        f.tvqpxz_corr_setDutyCycle(vi, ch, 1);
        f.tvqpxz_corr_setDutyCycleEnabled(vi, ch, 0);
        f.tvqpxz_range_setAutoEnabled(vi, ch, 1);
        f.tvqpxz_range_setCrossoverLevel(vi, ch, 0);
        f.tvqpxz_range_setAutoEnabled(vi, ch, 0);
        f.tvqpxz_range_setRange(vi, ch, 2);
        f.tvqpxz_chan_setSamplingFrequency(vi, ch, 2);
        f.tvqpxz_chan_setSamplingFrequency(vi, ch, 1);
        f.tvqpxz_chan_setInitContinuousEnabled(vi, ch, 0);
        f.tvqpxz_trigger_setSource(vi, ch, 3);
        f.tvqpxz_trigger_setSlope(vi, ch, 0);
        f.tvqpxz_trigger_setDelay(vi, ch, 0);
        f.tvqpxz_trigger_setCount(vi, ch, 1);
        f.tvqpxz_trigger_setLevel(vi, ch, 1e-6);  // -30 dBm
        f.tvqpxz_trigger_setHysteresis(vi, ch, 0);
        f.tvqpxz_trigger_setHoldoff(vi, ch, 0);
        // Adds four log entries, for modes 1 to 4. Mode 0 is set further down, so that the
        // continuous average settings at the end are sent in that mode.
        for (std::int32_t mode = 1; mode <= 4; ++mode)
            f.tvqpxz_chan_mode(vi, ch, mode);
        f.tvqpxz_chan_setContAvBufferedEnabled(vi, ch, 1);
        f.tvqpxz_chan_setContAvBufferSize(vi, ch, 100);
        f.tvqpxz_chan_setContAvBufferedEnabled(vi, ch, 0);
        f.tvqpxz_tslot_configureTimeSlot(vi, ch, 8, 0.001);
        f.tvqpxz_timing_configureExclude(vi, ch, 0, 0);
        f.tvqpxz_chan_setBurstDropoutTolerance(vi, ch, 0.0001);
        f.tvqpxz_scope_setAverageEnabled(vi, ch, 1);
        f.tvqpxz_scope_setAutoEnabled(vi, ch, 1);
        f.tvqpxz_scope_setAutoType(vi, ch, 0);
        f.tvqpxz_scope_setAutoResolution(vi, ch, 3);
        f.tvqpxz_scope_setAutoMaxMeasuringTime(vi, ch, 4);
        f.tvqpxz_scope_setAutoType(vi, ch, 1);
        f.tvqpxz_scope_setAutoNoiseSignalRatio(vi, ch, 0.1);
        f.tvqpxz_scope_setAutoEnabled(vi, ch, 0);
        f.tvqpxz_scope_setAverageCount(vi, ch, 4);
        f.tvqpxz_scope_setAverageTerminalControl(vi, ch, 0);
        f.tvqpxz_scope_setPoints(vi, ch, 312);
        f.tvqpxz_scope_setTime(vi, ch, 0.01);
        f.tvqpxz_scope_setOffsetTime(vi, ch, 0);
        f.tvqpxz_scope_setRealtimeEnabled(vi, ch, 0);
        f.tvqpxz_chan_mode(vi, ch, 0);
        f.tvqpxz_chan_setContAvAperture(vi, ch, 0.1);
        f.tvqpxz_chan_setContAvSmoothingEnabled(vi, ch, 1);
        // 38 calls before the mode loop, 4 in it and 23 after it make 65. Adding or removing a
        // call above means changing this number. The check is fatal because the loop below would
        // otherwise vouch for an incomplete sequence.
        ASSERT_EQ(sim().qpxsim_CallCount(), 65);
        for (std::int32_t i = 0; i < sim().qpxsim_CallCount(); ++i)
            EXPECT_EQ(sim().qpxsim_CallStatus(i), TVQPXZ_SUCCESS) << Sim().Call(i) << ": " << Message(vi, sim().qpxsim_CallStatus(i));
    }
}

// A refused setting must do three things: return the status of the offending parameter, describe
// the value in its message, and leave the stored value as it was.
TEST_F(DriverTest, OutOfRangeSettingsFailNamingTheParameterAndKeepTheOldValue)
{
    const std::int32_t vi = Open();  // a QPX-W83: 9 kHz to 6 GHz
    EXPECT_EQ(d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_SUCCESS);  // a QPX-W30: up to 33 GHz
    // The rows include values just outside a range, such as 1025 scope points, and a NaN. NaN
    // compares false with both limits, so a check that merely asks whether a value is too small or
    // too large would let it through.
    struct Case {
        const char* function;
        std::function<std::int32_t(const Functions&, std::int32_t)> call;
        std::int32_t status;
        const char* message;
    } cases[] = {
        {"tvqpxz_avg_setCount", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setCount(h, 1, 0); },
         TVQPXZ_ERROR_PARAMETER3, "Parameter 3 out of range: averaging count 0"},
        {"tvqpxz_avg_setEnabled", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setEnabled(h, 1, -1); },
         TVQPXZ_ERROR_PARAMETER3, "Parameter 3 out of range: averaging enabled flag -1"},
        {"tvqpxz_scope_setPoints", [](const Functions& f, std::int32_t h) { return f.tvqpxz_scope_setPoints(h, 1, 1025); },
         TVQPXZ_ERROR_PARAMETER3, "Parameter 3 out of range: scope points 1025"},
        {"tvqpxz_chan_mode", [](const Functions& f, std::int32_t h) { return f.tvqpxz_chan_mode(h, 1, 5); },
         TVQPXZ_ERROR_PARAMETER3, "measurement mode 5"},
        {"tvqpxz_trigger_setSource", [](const Functions& f, std::int32_t h) { return f.tvqpxz_trigger_setSource(h, 1, -1); },
         TVQPXZ_ERROR_PARAMETER3, "trigger source -1"},
        {"tvqpxz_chan_setCorrectionFrequency", [](const Functions& f, std::int32_t h) { return f.tvqpxz_chan_setCorrectionFrequency(h, 1, 18e9); },
         TVQPXZ_ERROR_PARAMETER3, "correction frequency 1.8e+10 (allowed 9000 to 6e+09 for QPX-W83)"},
        {"tvqpxz_tslot_configureTimeSlot", [](const Functions& f, std::int32_t h) { return f.tvqpxz_tslot_configureTimeSlot(h, 1, 8, 0.5); },
         TVQPXZ_ERROR_PARAMETER4, "Parameter 4 out of range: time slot width 0.5"},
        {"tvqpxz_tslot_configureTimeSlot", [](const Functions& f, std::int32_t h) { return f.tvqpxz_tslot_configureTimeSlot(h, 1, 0, 0.001); },
         TVQPXZ_ERROR_PARAMETER3, "Parameter 3 out of range: time slot count 0"},
        {"tvqpxz_corr_setDutyCycle", [](const Functions& f, std::int32_t h) { return f.tvqpxz_corr_setDutyCycle(h, 1, 0); },
         TVQPXZ_ERROR_PARAMETER3, "duty cycle 0"},
        {"tvqpxz_avg_setAutoMaxMeasuringTime", [](const Functions& f, std::int32_t h) { return f.tvqpxz_avg_setAutoMaxMeasuringTime(h, 1, std::nan("")); },
         TVQPXZ_ERROR_PARAMETER3, "maximum measuring time nan"},
    };
    for (const auto& c : cases) {
        // Read before the call instead of being written as a constant, so the row does not depend
        // on the power-on value.
        const double before = Setting(vi, 1, c.function, 0);
        EXPECT_EQ(c.call(d(), vi), c.status) << c.function;
        // Has to be read straight after the failing call. Many rows share the status for parameter
        // 3, and the next failure with that status replaces this message.
        EXPECT_NE(Message(vi, c.status).find(c.message), std::string::npos) << Message(vi, c.status);
        // Argument 0 is the one compared, which for the time slot rows is the slot count. Had the
        // NaN been stored, this would fail too, since NaN equals nothing.
        EXPECT_EQ(Setting(vi, 1, c.function, 0), before) << c.function;
    }
    // The frequency range follows the model.
    EXPECT_EQ(d().tvqpxz_chan_setCorrectionFrequency(vi, 2, 18e9), TVQPXZ_SUCCESS);
    // Range limits themselves are accepted.
    EXPECT_EQ(d().tvqpxz_scope_setPoints(vi, 1, 1), TVQPXZ_SUCCESS);
    EXPECT_EQ(d().tvqpxz_avg_setAutoResolution(vi, 1, 4), TVQPXZ_SUCCESS);
}

// The handle has to be checked before anything else. On a live session some of these calls would
// give another error, such as a fetch with no measurement started, but here parameter 1 must win.
TEST_F(DriverTest, ClosedOrUnknownHandleFailsWithParameterOneOutOfRange)
{
    const std::int32_t closed = Open();
    ASSERT_EQ(d().tvqpxz_close(closed), TVQPXZ_SUCCESS);
    // Valid targets for the output parameters, so that a null pointer is not what the calls below
    // fail on.
    double value = 0;
    std::int16_t flag = 0;
    std::int32_t count = 0;
    char text[TVQPXZ_TEXT_BUFFER];
    // Each entry leaves the handle open and fills in otherwise usable arguments. A function added
    // to the driver that takes a handle can be covered by one more entry.
    const std::vector<std::function<std::int32_t(std::int32_t)>> calls = {
        [&](std::int32_t h) { return d().tvqpxz_close(h); },
        [&](std::int32_t h) { return d().tvqpxz_AddSensor(h, 2, "USB::0xb7a::0x021::7", 1, 1); },
        [&](std::int32_t h) { return d().tvqpxz_chan_reset(h, 1); },
        [&](std::int32_t h) { return d().tvqpxz_avg_setCount(h, 1, 8); },
        [&](std::int32_t h) { return d().tvqpxz_tslot_configureTimeSlot(h, 1, 8, 0.001); },
        [&](std::int32_t h) { return d().tvqpxz_chans_initiate(h); },
        [&](std::int32_t h) { return d().tvqpxz_meass_sendSoftwareTrigger(h, 1); },
        [&](std::int32_t h) { return d().tvqpxz_chan_isMeasurementComplete(h, 1, &flag); },
        [&](std::int32_t h) { return d().tvqpxz_meass_fetchMeasurement(h, 1, &value); },
        [&](std::int32_t h) { return d().tvqpxz_avg_getCount(h, 1, &count); },
        [&](std::int32_t h) { return d().tvqpxz_meass_fetchBufferMeasurement(h, 1, 1, &value, &count); },
        [&](std::int32_t h) { return d().tvqpxz_chan_zero(h, 1); },
        [&](std::int32_t h) { return d().tvqpxz_chan_isZeroComplete(h, 1, &flag); },
        [&](std::int32_t h) { return d().tvqpxz_chan_selfTest(h, 1, text); },
        [&](std::int32_t h) { return d().tvqpxz_chan_infosCount(h, 1, &count); },
        [&](std::int32_t h) { return d().tvqpxz_chan_infoHeader(h, 1, 0, 256, text); },
    };
    // Covers a handle that was once valid, zero, a negative number and one that was not opened
    // here: 4 handles times 16 functions gives 64 calls.
    for (std::int32_t handle : {closed, 0, -5, 424242}) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i](handle), TVQPXZ_ERROR_PARAMETER1) << "call " << i << " handle " << handle;
            // The first letter is left out so that the text matches with a capital or a small p.
            EXPECT_NE(Message(handle, TVQPXZ_ERROR_PARAMETER1).find("arameter 1 out of range"), std::string::npos);
        }
    }
}

// The same two failures are read in two ways. The message lookup goes by status and gives the
// latest one, while the error queue gives them in the order they happened.
TEST_F(DriverTest, ErrorMessageAndErrorQueryReportTheFailures)
{
    const std::int32_t vi = Open();
    // Both failures carry the same status on purpose, so that their texts alone can tell them
    // apart.
    ASSERT_EQ(d().tvqpxz_avg_setCount(vi, 1, 0), TVQPXZ_ERROR_PARAMETER3);
    ASSERT_EQ(d().tvqpxz_chan_mode(vi, 1, 9), TVQPXZ_ERROR_PARAMETER3);
    // The message is that of the latest failure with that status.
    EXPECT_NE(Message(vi, TVQPXZ_ERROR_PARAMETER3).find("measurement mode 9"), std::string::npos);
    // A status without a recorded failure still has its table text.
    EXPECT_EQ(Message(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED), "Sensor disconnected");
    EXPECT_EQ(Message(vi, 0), "No error");

    char text[TVQPXZ_TEXT_BUFFER];
    // An unknown status makes the lookup itself return a negative value, yet the buffer is filled,
    // so a caller that ignores the return value still has text to show.
    EXPECT_LT(d().tvqpxz_error_message(vi, 12345, text), 0);
    EXPECT_NE(std::string(text).find("Unknown status code 12345"), std::string::npos);

    // The queue hands the failures back oldest first, then reports no error.
    std::int32_t code = 0;
    // Reading takes the entry out of the queue: the first query gives averaging count 0, the
    // second measurement mode 9. The failed lookup of 12345 above is not queued, otherwise the
    // third query could not report no error.
    ASSERT_EQ(d().tvqpxz_error_query(vi, &code, text), TVQPXZ_SUCCESS);
    EXPECT_EQ(code, TVQPXZ_ERROR_PARAMETER3);
    EXPECT_NE(std::string(text).find("averaging count 0"), std::string::npos);
    ASSERT_EQ(d().tvqpxz_error_query(vi, &code, text), TVQPXZ_SUCCESS);
    EXPECT_NE(std::string(text).find("measurement mode 9"), std::string::npos);
    ASSERT_EQ(d().tvqpxz_error_query(vi, &code, text), TVQPXZ_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text, "No error");
    // Querying a session that does not exist is a failure of the query itself.
    EXPECT_LT(d().tvqpxz_error_query(0, &code, text), 0);
}

// Losing one sensor must not end the session or affect its other channel, and plugging it in again
// must not require a new handle.
TEST_F(DriverTest, UnpluggedSensorFailsItsChannelOnly)
{
    const std::int32_t vi = Open();
    ASSERT_EQ(d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_SUCCESS);
    // Index 0 is the simulator's position for the sensor with serial 101. The same index is used
    // below to put it back.
    ASSERT_EQ(sim().qpxsim_Unplug(0), 0);
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 1, 8), TVQPXZ_ERROR_SENSOR_DISCONNECTED);
    // The message names model and serial, because the status alone does not tell which sensor of
    // the session is gone.
    EXPECT_NE(Message(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED).find("QPX-W83 S/N 101"), std::string::npos);
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 2, 8), TVQPXZ_SUCCESS);
    // The start covers the whole session, so it reports the missing sensor although channel 2 can
    // still be used.
    EXPECT_EQ(d().tvqpxz_chans_initiate(vi), TVQPXZ_ERROR_SENSOR_DISCONNECTED);
    clock_.Advance(1000);
    EXPECT_TRUE(Complete(vi, 2));
    // Plugged in again, the channel works again.
    ASSERT_EQ(sim().qpxsim_Plug(0, "QPX-W83", "101", ""), 0);
    // Works on the old session and channel without another AddSensor or reset.
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 1, 8), TVQPXZ_SUCCESS);
}

// A fault is given by function name, channel, status, message and number of hits. As used here,
// channel 0 matches any channel, a null message selects the table text, and 0 hits keeps the fault
// until it is cleared.
TEST_F(DriverTest, InjectedFaultsHitTheirFunctionAndChannel)
{
    const std::int32_t vi = Open();
    ASSERT_EQ(d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x021::7", 1, 1), TVQPXZ_SUCCESS);
    const std::int32_t status = TVQPXZ_ERROR_BASE + 0x77;
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_avg_setCount", 2, status, "Cannot read the USB descriptor", 1), 0);

    // The call on channel 1 comes first to show that a call which does not match goes through and
    // does not use up the single hit meant for channel 2.
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 1, 16), TVQPXZ_SUCCESS);
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 2, 16), status);
    EXPECT_EQ(Message(vi, status), "Cannot read the USB descriptor");
    EXPECT_EQ(Setting(vi, 2, "tvqpxz_avg_setCount"), 4);  // the failing call changed nothing
    EXPECT_EQ(d().tvqpxz_avg_setCount(vi, 2, 16), TVQPXZ_SUCCESS);  // once only

    // Any channel, until cleared; the message falls back to the status table.
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_chan_mode", 0, TVQPXZ_ERROR_PARAMETER3, nullptr, 0), 0);
    // Alternates between channels 1, 2 and 1. Mode 2 is a valid value, as the success after
    // clearing shows, so the fault is what makes these calls fail.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d().tvqpxz_chan_mode(vi, 1 + i % 2, 2), TVQPXZ_ERROR_PARAMETER3);
    // No value is named after the text, unlike in a genuine range failure, because the fault came
    // without a message.
    EXPECT_EQ(Message(vi, TVQPXZ_ERROR_PARAMETER3), "Parameter 3 out of range");
    sim().qpxsim_ClearFaults();
    EXPECT_EQ(d().tvqpxz_chan_mode(vi, 1, 2), TVQPXZ_SUCCESS);

    // A failing opening: no session, and the message is there without a handle.
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_init", 0, status, "USB descriptor request failed", 1), 0);
    std::int32_t handle = 55;
    EXPECT_EQ(d().tvqpxz_init("USB::0xb7a::0x016::101", 1, 1, &handle), status);
    EXPECT_EQ(Message(0, status), "USB descriptor request failed");
    // The one session counted is the one opened at the start of the test; the failed init added
    // none.
    EXPECT_EQ(sim().qpxsim_OpenSessionCount(), 1);
}

// Callers pass a buffer without its size to these two functions, so the driver has to keep to the
// fixed length by itself, and must end the text even when it is cut.
TEST_F(DriverTest, LongMessagesAreCutToTheir256ByteBuffersWithANul)
{
    const std::int32_t vi = Open();
    const std::int32_t status = TVQPXZ_ERROR_BASE + 0x78;
    // 24 characters and 400 more make 424, well over the 255 that fit beside the terminating NUL.
    const std::string longMessage = "Parameter 1 out of range" + std::string(400, 'x');
    ASSERT_EQ(sim().qpxsim_InjectFault("tvqpxz_chan_zero", 0, status, longMessage.c_str(), 1), 0);
    ASSERT_EQ(d().tvqpxz_chan_zero(vi, 1), status);

    // The extra bytes are a guard area. They keep their fill character if the driver stays within
    // the buffer, and they turn an overrun into a failed check instead of damaged memory.
    char text[TVQPXZ_TEXT_BUFFER + 8];
    std::memset(text, '#', sizeof text);
    ASSERT_EQ(d().tvqpxz_error_message(vi, status, text), TVQPXZ_SUCCESS);
    EXPECT_EQ(std::string(text), longMessage.substr(0, 255));
    EXPECT_EQ(text[TVQPXZ_TEXT_BUFFER], '#');

    // Filled again because the text and NUL of the first call are still there and would hide a
    // query that wrote nothing.
    std::memset(text, '#', sizeof text);
    std::int32_t code = status;
    // The failure is still in the queue after error_message has shown it; looking up a message
    // does not consume the entry.
    ASSERT_EQ(d().tvqpxz_error_query(vi, &code, text), TVQPXZ_SUCCESS);
    EXPECT_EQ(code, status);
    EXPECT_EQ(std::string(text), longMessage.substr(0, 255));
    EXPECT_EQ(text[TVQPXZ_TEXT_BUFFER], '#');
}

// The log text is what other checks compare against, so its format is fixed here in full: strings
// are quoted, doubles are short, and output pointers are left out.
TEST_F(DriverTest, CallLogHoldsEveryCallWithItsArgumentsAndStatus)
{
    const std::int32_t vi = Open();
    const std::string h = std::to_string(vi);
    // Drops the init call, so that index 0 of the log is the AddSensor call below.
    sim().qpxsim_ClearCalls();
    d().tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x021::7", 1, 1);
    d().tvqpxz_tslot_configureTimeSlot(vi, 2, 8, 0.001);
    d().tvqpxz_trigger_setLevel(vi, 2, 1e-6);
    d().tvqpxz_avg_setEnabled(vi, 1, 1);
    d().tvqpxz_avg_setCount(vi, 1, 0);
    std::int16_t flag = 0;
    d().tvqpxz_chan_isMeasurementComplete(vi, 2, &flag);
    char text[TVQPXZ_TEXT_BUFFER];
    d().tvqpxz_chan_infoHeader(vi, 2, 3, 256, text);

    // The refused averaging count of 0 has its place in the list as well, at index 4, where its
    // failing status is checked afterwards. Completeness and header calls end with their last
    // input argument, with no trace of flag or text.
    const std::vector<std::string> expected = {
        "tvqpxz_AddSensor(" + h + ", 2, \"USB::0xb7a::0x021::7\", 1, 1)",
        "tvqpxz_tslot_configureTimeSlot(" + h + ", 2, 8, 0.001)",
        "tvqpxz_trigger_setLevel(" + h + ", 2, 1e-06)",
        "tvqpxz_avg_setEnabled(" + h + ", 1, 1)",
        "tvqpxz_avg_setCount(" + h + ", 1, 0)",
        "tvqpxz_chan_isMeasurementComplete(" + h + ", 2)",
        "tvqpxz_chan_infoHeader(" + h + ", 2, 3, 256)",
    };
    EXPECT_EQ(Sim().Calls(), expected);
    EXPECT_EQ(sim().qpxsim_CallStatus(0), TVQPXZ_SUCCESS);
    EXPECT_EQ(sim().qpxsim_CallStatus(4), TVQPXZ_ERROR_PARAMETER3);

    // Device-list calls are logged too; an index outside the log reads as nothing.
    sim().qpxsim_ClearCalls();
    Devices()->QpxLockDeviceList();
    // The whole log is compared, so this also shows that qpxsim_ClearCalls leaves no entry of its
    // own.
    EXPECT_EQ(Sim().Calls(), std::vector<std::string>{"QpxLockDeviceList()"});
    EXPECT_EQ(sim().qpxsim_CallText(5, text, sizeof text), -1);
}

// The log is bounded: once it is full, the oldest entries go, and the indices then count from the
// oldest one left.
TEST_F(DriverTest, CallLogKeepsOnlyTheLatestCalls)
{
    const std::int32_t vi = Open();
    sim().qpxsim_ClearCalls();
    const int limit = 100000;
    // Five calls too many, with counts running from 1 to 1000 and starting over. The entries for i
    // = 0 to 4 are dropped, so entry 0 is i = 5 with count 6, and the last is i = 100004 with
    // count 5.
    for (int i = 0; i < limit + 5; ++i)
        d().tvqpxz_avg_setCount(vi, 1, 1 + i % 1000);
    ASSERT_EQ(sim().qpxsim_CallCount(), limit);
    EXPECT_EQ(Sim().Call(0), "tvqpxz_avg_setCount(" + std::to_string(vi) + ", 1, 6)");
    EXPECT_EQ(Sim().Call(limit - 1), "tvqpxz_avg_setCount(" + std::to_string(vi) + ", 1, 5)");
}

TEST_F(DriverTest, ZeroingCompletesAfterItsDuration)
{
    const std::int32_t vi = Open();
    // Neither of the two valid answers, so the check for 1 shows that the flag was really written.
    std::int16_t flag = -1;
    EXPECT_EQ(d().tvqpxz_chan_isZeroComplete(vi, 1, &flag), TVQPXZ_SUCCESS);
    EXPECT_EQ(flag, 1);  // nothing to wait for

    ASSERT_EQ(d().tvqpxz_chan_zero(vi, 1), TVQPXZ_SUCCESS);
    d().tvqpxz_chan_isZeroComplete(vi, 1, &flag);
    EXPECT_EQ(flag, 0);
    // A measurement cannot be started while zeroing runs. The same call succeeds further down once
    // the time is up.
    EXPECT_EQ(d().tvqpxz_chans_initiate(vi), TVQPXZ_ERROR_ZERO_IN_PROGRESS);
    // 3999 ms and then 1 ms pin the default duration to exactly 4000 ms.
    clock_.Advance(3999);
    d().tvqpxz_chan_isZeroComplete(vi, 1, &flag);
    EXPECT_EQ(flag, 0);
    clock_.Advance(1);
    d().tvqpxz_chan_isZeroComplete(vi, 1, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(d().tvqpxz_chans_initiate(vi), TVQPXZ_SUCCESS);

    // Applies to the zeroing started next. With the default still in force, 250 ms would leave the
    // flag at 0.
    sim().qpxsim_SetZeroDuration(250);
    ASSERT_EQ(d().tvqpxz_chan_zero(vi, 1), TVQPXZ_SUCCESS);
    clock_.Advance(250);
    d().tvqpxz_chan_isZeroComplete(vi, 1, &flag);
    EXPECT_EQ(flag, 1);
}

TEST_F(DriverTest, SelfTestWritesAReportIntoTheBuffer)
{
    const std::int32_t vi = Open();
    char report[TVQPXZ_TEXT_BUFFER + 8];
    // Filled without a NUL, so the string read below ends where the driver ended it; the X behind
    // the buffer reveals a write past its end.
    std::memset(report, ' ', sizeof report);
    report[TVQPXZ_TEXT_BUFFER] = 'X';
    ASSERT_EQ(d().tvqpxz_chan_selfTest(vi, 1, report), TVQPXZ_SUCCESS);
    const std::string text(report);
    EXPECT_LT(text.size(), static_cast<std::size_t>(TVQPXZ_TEXT_BUFFER));
    EXPECT_NE(text.find("QPX-W83 S/N 101"), std::string::npos);
    EXPECT_NE(text.find("self test passed"), std::string::npos);
    EXPECT_EQ(report[TVQPXZ_TEXT_BUFFER], 'X');
    EXPECT_EQ(d().tvqpxz_chan_selfTest(vi, 1, nullptr), TVQPXZ_ERROR_PARAMETER3);
}

// Entries are addressed by index from 0 to count - 1, and each carries name and value in a single
// string.
TEST_F(DriverTest, InformationEntriesAreNameColonValue)
{
    const std::int32_t vi = Open();
    std::int32_t count = 0;
    ASSERT_EQ(d().tvqpxz_chan_infosCount(vi, 1, &count), TVQPXZ_SUCCESS);
    ASSERT_GT(count, 3);
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        char header[256];
        ASSERT_EQ(d().tvqpxz_chan_infoHeader(vi, 1, i, 256, header), TVQPXZ_SUCCESS);
        entries.emplace_back(header);
        // Exactly one colon, so a reader can split the entry there without a rule for colons
        // inside the value.
        EXPECT_EQ(std::count(entries.back().begin(), entries.back().end(), ':'), 1) << entries.back();
    }
    // Looked up by content, whatever their position; a missing entry is named in the failure
    // output.
    for (const char* want : {"Model:QPX-W83", "Serial Number:101", "Device Name:Power A", "Manufacturer:Tavrek", "Product Id:0x016"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), want), entries.end()) << want;

    // A short buffer gets the entry cut with its NUL; bad indices and sizes fail.
    char small[6] = "#####";
    // Index 1 holds "Model:QPX-W83". Six bytes leave room for five characters and the NUL, which
    // happens to end just before the colon.
    ASSERT_EQ(d().tvqpxz_chan_infoHeader(vi, 1, 1, 6, small), TVQPXZ_SUCCESS);
    EXPECT_STREQ(small, "Model");
    char header[256];
    // The count itself is the first index past the end. A size of 0 is refused because not even
    // the NUL would fit.
    EXPECT_EQ(d().tvqpxz_chan_infoHeader(vi, 1, count, 256, header), TVQPXZ_ERROR_PARAMETER3);
    EXPECT_EQ(d().tvqpxz_chan_infoHeader(vi, 1, -1, 256, header), TVQPXZ_ERROR_PARAMETER3);
    EXPECT_EQ(d().tvqpxz_chan_infoHeader(vi, 1, 0, 0, header), TVQPXZ_ERROR_PARAMETER4);
}

}  // namespace
}  // namespace qpxtest
