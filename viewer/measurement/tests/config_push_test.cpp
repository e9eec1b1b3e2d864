// The configuration push: the calls, their order, their trace lines and their status checks.
#include "window_driver_fixture.h"

#include "measurement/config_push.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"

namespace measurementtest {
namespace {

using drivertest::Sim;
using drivertest::WithHandle;
using windowstest::WindowDriverTest;
using sentavo::ApplySensorSettings;
using sentavo::Sensors;
using Names = std::vector<std::string>;

// The left operand is taken by value and extended, so chains such as kReset + kCorrectionsOff +
// kRangeAuto build a new list and leave the shared constants unchanged.
Names operator+(Names a, const Names& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Function names of a call log.
Names FunctionNames(const std::vector<std::string>& calls)
{
    // A logged call reads like "tvqpxz_chan_mode(1, 2, 0)", and the text before the first bracket
    // is kept. An entry without a bracket is kept whole, because find then returns npos and substr
    // takes everything.
    Names names;
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

// How a push traced one call, judged by its first opening line and the closing line after it.
enum class Traced {
    Usual,             // "name(  args ) STARTING" ... "name -> FINISHED"
    SpacedName,        // "name ( args ) STARTING", a space before the bracket
    BareName,          // the opening line is the bare name
    RepeatsArguments,  // the closing line repeats the arguments: "name(  args ) FINISHED"
    Not,               // no line at all
};

// Judges only the first opening line it finds for the function. The name may stand anywhere in a
// line, because a channel header can come before it; what follows the name decides the shape. A
// function that is sent twice but traced once is therefore judged by its traced call.
Traced TraceShape(const std::vector<std::string>& trace, const std::string& function)
{
    for (auto line = trace.begin(); line != trace.end(); ++line) {
        const std::size_t at = line->find(function);
        if (at == std::string::npos)
            continue;
        // Examples of the text after the name: nothing for "tvqpxz_trigger_setDelay", " ( ..." for
        // the max-time call of the resolution branch, and "(  ..." for a usual call.
        const std::string rest = line->substr(at + function.size());
        if (rest.empty())
            return Traced::BareName;
        if (rest.rfind(" (", 0) == 0)
            return Traced::SpacedName;
        // Searching for tvqpxz_corr_setOffset also hits tvqpxz_corr_setOffsetEnabled, where the
        // rest starts with "Enabled" and the line is passed over. A closing line such as "name ->
        // FINISHED" is passed over too, as its rest starts with " ->".
        if (rest.rfind("(", 0) != 0)
            continue;  // a longer name that starts with this one
        // The closing line is looked for only after the opening one. A bracket right after the
        // name means that the arguments are repeated, provided the line ends in ") FINISHED"; a
        // blank after the name is the usual "name -> FINISHED".
        for (auto closing = line + 1; closing != trace.end(); ++closing) {
            if (closing->find(function + "(") != std::string::npos)
                return closing->ends_with(") FINISHED") ? Traced::RepeatsArguments : Traced::Usual;
            if (closing->find(function + " ") != std::string::npos)
                return Traced::Usual;
        }
        // An opening line with no later line for the same function also counts as Usual, so this
        // result alone does not prove that a closing line was written.
        return Traced::Usual;
    }
    return Traced::Not;
}

// The lists from here to kScopeTail are the building blocks of the expected call sequences, each
// in sending order. These two calls open each push in this file; setEnabled is sent with averaging
// off as well, carrying 0.
const Names kReset = {"tvqpxz_chan_reset", "tvqpxz_avg_setEnabled"};
// Switching the corrections off still takes five calls. The frequency is sent regardless of its
// switch, and the offset, gamma and duty cycle switches are sent as 0 without the value calls that
// follow them when they are on.
const Names kCorrectionsOff = {"tvqpxz_chan_setCorrectionFrequency", "tvqpxz_corr_setOffsetEnabled",
                               "tvqpxz_corr_setSParamDeviceEnabled", "tvqpxz_chan_setSourceGammaCorrEnabled",
                               "tvqpxz_corr_setDutyCycleEnabled"};
// The last two calls do not depend on the range choice: with a fixed range they still follow,
// after setAutoEnabled and setRange.
const Names kRangeAuto = {"tvqpxz_range_setAutoEnabled", "tvqpxz_range_setCrossoverLevel",
                          "tvqpxz_chan_setSamplingFrequency", "tvqpxz_chan_setInitContinuousEnabled"};
// Sending order, which differs from the order in the settings record: the delay goes out before
// the count, while the record holds the count first.
const Names kTrigger = {"tvqpxz_trigger_setSource", "tvqpxz_trigger_setSlope", "tvqpxz_trigger_setDelay",
                        "tvqpxz_trigger_setCount", "tvqpxz_trigger_setLevel", "tvqpxz_trigger_setHysteresis",
                        "tvqpxz_trigger_setHoldoff"};
// The buffering call follows the mode call in each mode tested here. In buffered mode the same
// function is sent a second time right after it, which is why that expected list names it twice.
const Names kModeHead = {"tvqpxz_chan_mode", "tvqpxz_chan_setContAvBufferedEnabled"};
const Names kContAv = {"tvqpxz_chan_setContAvAperture", "tvqpxz_chan_setContAvSmoothingEnabled"};
// These five calls end a scope push whatever the scope averaging type is, even an unknown one.
const Names kScopeTail = {"tvqpxz_scope_setAverageTerminalControl", "tvqpxz_scope_setPoints", "tvqpxz_scope_setTime",
                          "tvqpxz_scope_setOffsetTime", "tvqpxz_scope_setRealtimeEnabled"};

// Runs the push against the simulated driver with one sensor on channel 2. The channel is the
// index plus one, so the tests edit Sensors[1], call ApplySensorSettings(1) and expect 2 as the
// channel argument.
class ConfigPushTest : public WindowDriverTest {
protected:
    void SetUp() override
    {
        WindowDriverTest::SetUp();
        vi_ = OpenDirectly();
        ASSERT_EQ(d().tvqpxz_AddSensor(vi_, 2, "USB::0xb7a::0x021::7", 1, 1), 0);
        // Drops the calls logged while opening the session and adding the sensor, so that the
        // first TakeCalls in a test starts with the push.
        TakeCalls();
        Sensors[1].Settings = Plain();
    }

    // Averaging off, corrections off, automatic range, immediate trigger, ContAv: values the
    // simulated sensor accepts.
    static sentavo::SensorSettings Plain()
    {
        sentavo::SensorSettings s;
        // The groups are filled by position. Here: enable, type, resolution, noise ratio, manual
        // count, maximum time, slot, moving. The resolution, the ratio and the count can all be
        // set at once because the type picks which of them is sent.
        s.Averaging = {false, 0, 3, 0.01, 16, 4, 1, false};
        // By position: frequency switch and value, offset switch and value, gamma switch,
        // magnitude and phase, duty cycle switch and value, S-parameter switch. The values stay
        // filled in while the switches are off, so a call sent by mistake would carry a plausible
        // number.
        s.Correction = {false, 1e9, false, 0, false, 0, 0, false, 50, false};
        s.Advanced = {true, 0, 1, true, false};
        // By position: source, slope, count, delay, level, hysteresis, holdoff. The level is in
        // dBm; the driver gets it in watts.
        s.Trigger = {3, 0, 1, 0, -30, 0, 0};
        s.Modes.Mode = 0;
        s.Modes.ContAVAper = 0.02;
        s.Modes.BuffAVBuffer = 100;
        s.Modes.TSlotCount = 8;
        s.Modes.TSlotWidth = 0.0005;
        s.Modes.TSlotExclStop = 0.0001;
        s.Modes.BurstAVDropTol = 0.0001;
        s.Modes.ScopePoints = 312;
        s.Modes.ScopeTime = 0.01;
        s.Modes.ScopeAVGNormVal = 3;
        s.Modes.ScopeAVGSNVal = 0.1;
        s.Modes.ScopeAVGManCount = 4;
        s.Modes.ScopeAVGMaxSetTime = 2;
        return s;
    }

    std::string H(const std::string& text) const { return WithHandle(text, vi_); }
    // A trace line under the push's channel header.
    std::string Headed(const std::string& text) const
    {
        // The header is the handle and the channel, filled with blanks to 20 characters, then one
        // more blank. A handle of 1 gives "1, 2" and 16 blanks. A 32-bit number takes at most 11
        // characters, so resize only pads here and never cuts.
        std::string header = std::to_string(vi_) + ", 2";
        header.resize(20, ' ');
        return header + " " + H(text);
    }

    // Row 2 belongs to sensor 2, as row 0 holds the headings, and column 3 is the one headed
    // "Status".
    ui::Grid::CellLook StatusCell() { return sentavo::StatusForm->ResultGrid.Look(2, 3); }
    std::string StatusCellText() { return sentavo::StatusForm->ResultGrid.TextMatrix(2, 3); }

    std::int32_t vi_ = 0;
};

// The reference case: averaging, all corrections and smoothing are on, so the optional value calls
// appear as well. The trace and the call log are compared whole, which catches a missing, extra or
// moved call that a search for single entries would let through.
TEST_F(ConfigPushTest, FullRecordSendsEveryCallInOrderWithItsTraceLines)
{
    sentavo::SensorSettings& s = Sensors[1].Settings;
    // The resolution of 2.5 is chosen to tell the two logs apart: the trace shows the stored 2.5,
    // while the driver receives the rounded 2.
    s.Averaging = {true, 0, 2.5, 0.01, 16, 4, 2, false};
    s.Correction = {true, 1e9, true, 1.5, true, 0.1, 45, true, 50, true};
    s.Advanced = {true, -5, 1, true, false};
    // The level of -30 dBm is 10^(-30/10) = 0.001 mW, so the driver call and the trace both show
    // 1e-06 W.
    s.Trigger = {3, 1, 2, 0.001, -30, 0.5, 0.002};
    s.Modes.ContAvSmooth = true;
    // Both flags are raised first; otherwise finding them down after the push would prove nothing.
    Sensors[1].SettingsModified = true;
    sentavo::SettingsDirty = true;

    ApplySensorSettings(1);

    // The 60 lines are an opening and a closing line for 30 calls. The two reset lines have no
    // channel header, because the push sets its header only after the reset.
    EXPECT_EQ(TakeTrace(), (Names{
                               H("tvqpxz_chan_reset({h}, 2) STARTING"),
                               "tvqpxz_chan_reset -> FINISHED",
                               Headed("tvqpxz_avg_setEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_avg_setEnabled -> FINISHED"),
                               Headed("tvqpxz_avg_setAutoEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_avg_setAutoEnabled -> FINISHED"),
                               Headed("tvqpxz_avg_setAutoType(  {h},  2, 0) STARTING"),
                               Headed("tvqpxz_avg_setAutoType -> FINISHED"),
                               Headed("tvqpxz_avg_setAutoResolution(  {h},  2,  2.5 ) STARTING"),
                               Headed("tvqpxz_avg_setAutoResolution -> FINISHED"),
                               Headed("tvqpxz_avg_setAutoMaxMeasuringTime ( {h},  2,  4 ) STARTING"),
                               Headed("tvqpxz_avg_setAutoMaxMeasuringTime  -> FINISHED"),
                               Headed("tvqpxz_avg_setTerminalControl(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_avg_setTerminalControl -> FINISHED"),
                               Headed("tvqpxz_chan_setCorrectionFrequency(  {h},  2,  1000000000 ) STARTING"),
                               Headed("tvqpxz_chan_setCorrectionFrequency -> FINISHED"),
                               Headed("tvqpxz_corr_setOffsetEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_corr_setOffsetEnabled -> FINISHED"),
                               Headed("tvqpxz_corr_setOffset(  {h},  2,  1.5 ) STARTING"),
                               Headed("tvqpxz_corr_setOffset -> FINISHED"),
                               Headed("tvqpxz_corr_setSParamDeviceEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_corr_setSParamDeviceEnabled(  {h},  2,  1 ) FINISHED"),
                               Headed("tvqpxz_chan_setSourceGammaCorrEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_chan_setSourceGammaCorrEnabled -> FINISHED"),
                               Headed("tvqpxz_chan_setSourceGammaMagnitude(  {h},  2,  .1 ) STARTING"),
                               Headed("tvqpxz_chan_setSourceGammaMagnitude -> FINISHED"),
                               Headed("tvqpxz_chan_setSourceGammaPhase(  {h},  2,  45 ) STARTING"),
                               Headed("tvqpxz_chan_setSourceGammaPhase -> FINISHED"),
                               Headed("tvqpxz_corr_setDutyCycleEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_corr_setDutyCycleEnabled -> FINISHED"),
                               Headed("tvqpxz_corr_setDutyCycle(  {h},  2,  50 ) STARTING"),
                               Headed("tvqpxz_corr_setDutyCycle -> FINISHED"),
                               Headed("tvqpxz_range_setAutoEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_range_setAutoEnabled -> FINISHED"),
                               Headed("tvqpxz_range_setCrossoverLevel(  {h},  2, -5 ) STARTING"),
                               Headed("tvqpxz_range_setCrossoverLevel -> FINISHED"),
                               Headed("tvqpxz_chan_setSamplingFrequency(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_chan_setSamplingFrequency -> FINISHED"),
                               Headed("tvqpxz_chan_setInitContinuousEnabled(  {h},  2,  0 ) STARTING"),
                               Headed("tvqpxz_chan_setInitContinuousEnabled -> FINISHED"),
                               Headed("tvqpxz_trigger_setSource(  {h},  2,  3 ) STARTING"),
                               Headed("tvqpxz_trigger_setSource -> FINISHED"),
                               Headed("tvqpxz_trigger_setSlope(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_trigger_setSlope -> FINISHED"),
                               Headed("tvqpxz_trigger_setDelay"),
                               Headed("tvqpxz_trigger_setDelay -> FINISHED"),
                               Headed("tvqpxz_trigger_setCount(  {h},  2,  2 ) STARTING"),
                               Headed("tvqpxz_trigger_setCount -> FINISHED"),
                               Headed("tvqpxz_trigger_setLevel(  {h},  2,  1E-06 ) STARTING"),
                               Headed("tvqpxz_trigger_setLevel -> FINISHED"),
                               Headed("tvqpxz_trigger_setHysteresis(  {h},  2,  .5 ) STARTING"),
                               Headed("tvqpxz_trigger_setHysteresis -> FINISHED"),
                               Headed("tvqpxz_trigger_setHoldoff(  {h},  2,  .002 ) STARTING"),
                               Headed("tvqpxz_trigger_setHoldoff -> FINISHED"),
                               Headed("tvqpxz_chan_mode(  {h},  2,  0 ) STARTING"),
                               Headed("tvqpxz_chan_mode -> FINISHED"),
                               Headed("tvqpxz_chan_setContAvAperture(  {h},  2,  .02 ) STARTING"),
                               Headed("tvqpxz_chan_setContAvAperture -> FINISHED"),
                               Headed("tvqpxz_chan_setContAvSmoothingEnabled(  {h},  2,  1 ) STARTING"),
                               Headed("tvqpxz_chan_setContAvSmoothingEnabled -> FINISHED"),
                           }));
    // There are 31 calls against 30 traced ones: the call that switches buffering off after the
    // mode call is in this log only. The number formats differ too, with 1e+09 here and 1000000000
    // in the trace.
    EXPECT_EQ(TakeCalls(), (Names{
                               H("tvqpxz_chan_reset({h}, 2)"),
                               H("tvqpxz_avg_setEnabled({h}, 2, 1)"),
                               H("tvqpxz_avg_setAutoEnabled({h}, 2, 1)"),
                               H("tvqpxz_avg_setAutoType({h}, 2, 0)"),
                               H("tvqpxz_avg_setAutoResolution({h}, 2, 2)"),
                               H("tvqpxz_avg_setAutoMaxMeasuringTime({h}, 2, 4)"),
                               H("tvqpxz_avg_setTerminalControl({h}, 2, 1)"),
                               H("tvqpxz_chan_setCorrectionFrequency({h}, 2, 1e+09)"),
                               H("tvqpxz_corr_setOffsetEnabled({h}, 2, 1)"),
                               H("tvqpxz_corr_setOffset({h}, 2, 1.5)"),
                               H("tvqpxz_corr_setSParamDeviceEnabled({h}, 2, 1)"),
                               H("tvqpxz_chan_setSourceGammaCorrEnabled({h}, 2, 1)"),
                               H("tvqpxz_chan_setSourceGammaMagnitude({h}, 2, 0.1)"),
                               H("tvqpxz_chan_setSourceGammaPhase({h}, 2, 45)"),
                               H("tvqpxz_corr_setDutyCycleEnabled({h}, 2, 1)"),
                               H("tvqpxz_corr_setDutyCycle({h}, 2, 50)"),
                               H("tvqpxz_range_setAutoEnabled({h}, 2, 1)"),
                               H("tvqpxz_range_setCrossoverLevel({h}, 2, -5)"),
                               H("tvqpxz_chan_setSamplingFrequency({h}, 2, 1)"),
                               H("tvqpxz_chan_setInitContinuousEnabled({h}, 2, 0)"),
                               H("tvqpxz_trigger_setSource({h}, 2, 3)"),
                               H("tvqpxz_trigger_setSlope({h}, 2, 1)"),
                               H("tvqpxz_trigger_setDelay({h}, 2, 0.001)"),
                               H("tvqpxz_trigger_setCount({h}, 2, 2)"),
                               H("tvqpxz_trigger_setLevel({h}, 2, 1e-06)"),
                               H("tvqpxz_trigger_setHysteresis({h}, 2, 0.5)"),
                               H("tvqpxz_trigger_setHoldoff({h}, 2, 0.002)"),
                               H("tvqpxz_chan_mode({h}, 2, 0)"),
                               H("tvqpxz_chan_setContAvBufferedEnabled({h}, 2, 0)"),
                               H("tvqpxz_chan_setContAvAperture({h}, 2, 0.02)"),
                               H("tvqpxz_chan_setContAvSmoothingEnabled({h}, 2, 1)"),
                           }));
    for (int i = 0; i < sim().qpxsim_CallCount(); ++i)
        EXPECT_EQ(sim().qpxsim_CallStatus(i), 0) << Sim().Call(i);

    // A push without errors: the panel is clear, the marker gone, the flags down.
    EXPECT_TRUE(Sensors[1].StatusText.empty());
    EXPECT_FALSE(sentavo::StatusMessageShown);
    EXPECT_EQ(StatusCellText(), "");
    EXPECT_EQ(StatusCell().back, 0xFFFFFFu);
    EXPECT_FALSE(Sensors[1].SettingsModified);
    EXPECT_FALSE(sentavo::SettingsDirty);
    EXPECT_FALSE(sentavo::ConfigPushActive);
    // The header is gone after the push.
    sentavo::DebugTrace().OutputDebug("after");
    // A header left behind by the push would stand in front of "after", so the bare word shows
    // that it was removed.
    EXPECT_EQ(TakeTrace(), Names{"after"});
}

// Each row changes Plain in one respect and lists the full sequence of function names, so the
// table shows which setting adds, drops or replaces which calls. Arguments are left to the other
// tests.
TEST_F(ConfigPushTest, SettingsDecideWhichCallsAreSent)
{
    using Settings = sentavo::SensorSettings;
    struct Case {
        const char* what;
        // The second argument is the sensor's logical name, since the name also decides how far
        // the push goes.
        std::function<void(Settings&, std::string&)> change;
        Names expected;
    };
    // The part after kReset when nothing is changed: corrections off, automatic range, trigger,
    // and the ContAv calls of mode 0. Cases that only touch averaging reuse it as it stands.
    const Names plainTail = kCorrectionsOff + kRangeAuto + kTrigger + kModeHead + kContAv;
    const Case cases[] = {
        {"averaging off", [](Settings&, std::string&) {}, kReset + plainTail},
        {"by resolution",
         [](Settings& s, std::string&) { s.Averaging.Enable = true; },
         kReset +
             Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setAutoType", "tvqpxz_avg_setAutoResolution",
                   "tvqpxz_avg_setAutoMaxMeasuringTime", "tvqpxz_avg_setTerminalControl"} +
             plainTail},
        {"by resolution, time slot",
         [](Settings& s, std::string&) {
             // In time slot mode one more averaging call, setSlot, goes between the maximum time
             // and the terminal control. At the end the two time slot calls replace those of
             // ContAv.
             s.Averaging.Enable = true;
             s.Modes.Mode = 2;
         },
         kReset +
             Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setAutoType", "tvqpxz_avg_setAutoResolution",
                   "tvqpxz_avg_setAutoMaxMeasuringTime", "tvqpxz_avg_setSlot", "tvqpxz_avg_setTerminalControl"} +
             kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_tslot_configureTimeSlot", "tvqpxz_timing_configureExclude"}},
        {"by noise ratio, time slot",
         [](Settings& s, std::string&) {
             // Type 1 differs from type 0 in a single name: setAutoNoiseSignalRatio takes the
             // place of setAutoResolution.
             s.Averaging.Enable = true;
             s.Averaging.Mode = 1;
             s.Modes.Mode = 2;
         },
         kReset +
             Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setAutoType", "tvqpxz_avg_setAutoNoiseSignalRatio",
                   "tvqpxz_avg_setAutoMaxMeasuringTime", "tvqpxz_avg_setSlot", "tvqpxz_avg_setTerminalControl"} +
             kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_tslot_configureTimeSlot", "tvqpxz_timing_configureExclude"}},
        {"by noise ratio, burst",
         [](Settings& s, std::string&) {
             // Burst mode gets no setSlot call although averaging is on, which ties that call to
             // the time slot mode and not to averaging as such.
             s.Averaging.Enable = true;
             s.Averaging.Mode = 1;
             s.Modes.Mode = 3;
         },
         kReset +
             Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setAutoType", "tvqpxz_avg_setAutoNoiseSignalRatio",
                   "tvqpxz_avg_setAutoMaxMeasuringTime", "tvqpxz_avg_setTerminalControl"} +
             kCorrectionsOff + kRangeAuto + kTrigger + kModeHead + Names{"tvqpxz_chan_setBurstDropoutTolerance"}},
        {"manual count",
         [](Settings& s, std::string&) {
             // A manual count needs neither a type nor a maximum time: setAutoEnabled is sent to
             // switch automatic averaging off, and the count follows.
             s.Averaging.Enable = true;
             s.Averaging.Mode = 2;
         },
         kReset + Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setCount", "tvqpxz_avg_setTerminalControl"} +
             plainTail},
        {"unknown averaging type",
         [](Settings& s, std::string&) {
             // Type 5 matches none of the averaging branches, so only the calls around them
             // remain: setEnabled before and the terminal control after.
             s.Averaging.Enable = true;
             s.Averaging.Mode = 5;
         },
         kReset + Names{"tvqpxz_avg_setTerminalControl"} + plainTail},
        {"every correction on",
         [](Settings& s, std::string&) {
             // The offset and duty cycle switches are each followed by one value call, the gamma
             // switch by two. The S-parameter call stays a single call whether it is on or off.
             s.Correction = {true, 1e9, true, 1, true, 0.1, 2, true, 50, true};
         },
         kReset +
             Names{"tvqpxz_chan_setCorrectionFrequency", "tvqpxz_corr_setOffsetEnabled", "tvqpxz_corr_setOffset",
                   "tvqpxz_corr_setSParamDeviceEnabled", "tvqpxz_chan_setSourceGammaCorrEnabled",
                   "tvqpxz_chan_setSourceGammaMagnitude", "tvqpxz_chan_setSourceGammaPhase",
                   "tvqpxz_corr_setDutyCycleEnabled", "tvqpxz_corr_setDutyCycle"} +
             kRangeAuto + kTrigger + kModeHead + kContAv},
        {"fixed range",
         [](Settings& s, std::string&) { s.Advanced.RangeAuto = false; },
         kReset + kCorrectionsOff +
             Names{"tvqpxz_range_setAutoEnabled", "tvqpxz_range_setRange", "tvqpxz_chan_setSamplingFrequency",
                   "tvqpxz_chan_setInitContinuousEnabled"} +
             kTrigger + kModeHead + kContAv},
        {"name holding W83 in any case",
         [](Settings& s, std::string& name) {
             // A name containing W83 ends the push after the corrections, so no range, trigger or
             // mode call follows. Averaging is on here to show that this earlier part is still
             // sent in full. The lower-case name proves that case is ignored.
             s.Averaging.Enable = true;
             s.Averaging.Mode = 2;
             // The row after this one uses "QPX-83", which holds 83 without the W. That push goes
             // one step further, through the range and sampling calls, and stops before the
             // trigger.
             name = "my w83 sensor";
         },
         kReset + Names{"tvqpxz_avg_setAutoEnabled", "tvqpxz_avg_setCount", "tvqpxz_avg_setTerminalControl"} +
             kCorrectionsOff},
        {"name holding 83 only", [](Settings&, std::string& name) { name = "QPX-83"; },
         kReset + kCorrectionsOff + kRangeAuto},
        {"buffered", [](Settings& s, std::string&) { s.Modes.Mode = 1; },
         kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_chan_setContAvBufferedEnabled", "tvqpxz_chan_setContAvBufferSize"}},

        {"scope by resolution", [](Settings& s, std::string&) { s.Modes.Mode = 4; },
         kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_scope_setAverageEnabled", "tvqpxz_scope_setAutoEnabled", "tvqpxz_scope_setAutoType",
                   "tvqpxz_scope_setAutoResolution", "tvqpxz_scope_setAutoMaxMeasuringTime"} +
             kScopeTail},
        {"scope by noise ratio",
         [](Settings& s, std::string&) {
             // In scope mode the scope has averaging settings of its own. Averaging.Enable is
             // still false here, so the ordinary averaging calls are absent while the scope ones
             // are sent.
             s.Modes.Mode = 4;
             s.Modes.ScopeAvgMode = 1;
         },
         kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_scope_setAverageEnabled", "tvqpxz_scope_setAutoEnabled", "tvqpxz_scope_setAutoType",
                   "tvqpxz_scope_setAutoNoiseSignalRatio", "tvqpxz_scope_setAutoMaxMeasuringTime"} +
             kScopeTail},
        {"scope manual count",
         [](Settings& s, std::string&) {
             // As with ordinary averaging, the manual type replaces the type, value and maximum
             // time calls with a single count call.
             s.Modes.Mode = 4;
             s.Modes.ScopeAvgMode = 2;
         },
         kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead +
             Names{"tvqpxz_scope_setAverageEnabled", "tvqpxz_scope_setAutoEnabled", "tvqpxz_scope_setAverageCount"} +
             kScopeTail},
        {"scope, unknown averaging type",
         [](Settings& s, std::string&) {
             // An unknown scope type skips the branch but not the rest: setAverageEnabled is sent
             // before the choice, and the five calls of kScopeTail after it.
             s.Modes.Mode = 4;
             s.Modes.ScopeAvgMode = 3;
         },
         kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead + Names{"tvqpxz_scope_setAverageEnabled"} +
             kScopeTail},
    };
    for (const Case& c : cases) {
        // The settings and the name are both put back for each row, because a row may change
        // either one and the W83 name would cut short all pushes after it.
        Sensors[1].Settings = Plain();
        Sensors[1].LogicalName = "S2";
        c.change(Sensors[1].Settings, Sensors[1].LogicalName);
        TakeCalls();
        ApplySensorSettings(1);
        const std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(FunctionNames(calls), c.expected) << c.what;
        // A right sequence is not enough: each call must also have been accepted. The position in
        // the log links a call to its status.
        for (std::size_t i = 0; i < calls.size(); ++i)
            EXPECT_EQ(sim().qpxsim_CallStatus(static_cast<std::int32_t>(i)), 0) << c.what << ": " << calls[i];
        EXPECT_TRUE(Sensors[1].StatusText.empty()) << c.what << ": " << Sensors[1].StatusText;
    }

    // A mode the sensor does not know: the driver refuses it, and nothing follows the mode calls.
    Sensors[1].Settings = Plain();
    Sensors[1].Settings.Modes.Mode = 9;
    TakeCalls();
    ApplySensorSettings(1);
    Names names = FunctionNames(TakeCalls());
    // After a failure the log also holds calls whose names start with tvqpxz_error_. They are
    // taken out to leave the configuration calls; the clean pushes above need no such step.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return name.rfind("tvqpxz_error_", 0) == 0; }),
                names.end());
    EXPECT_EQ(names, kReset + kCorrectionsOff + kRangeAuto + kTrigger + kModeHead);
    // A report is the label, a line break, two blanks, the driver's text and another line break.
    // The refused mode call is the only failure, so there is one report.
    EXPECT_EQ(Sensors[1].StatusText, "Mode\r\n  Parameter 3 out of range: measurement mode 9 (allowed 0 to 4)\r\n");
}

// Checks the arguments that are not simply the stored values. Single calls are searched for, since
// their order is covered by the tests above.
TEST_F(ConfigPushTest, ValuesAreConvertedAsTheDriverTakesThem)
{
    sentavo::SensorSettings& s = Sensors[1].Settings;
    s.Correction.Freq = false;
    s.Advanced.FreqHigh = false;
    s.Averaging.Enable = true;
    s.Averaging.Moving = true;
    ApplySensorSettings(1);
    const std::vector<std::string> calls = TakeCalls();
    // The position does not matter here, so a lookup in the whole log is enough; H puts the
    // session handle into the expected text first.
    auto has = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), H(call)) != calls.end(); };
    // With the frequency switch off a value is still sent: 50000000 and not the 1e9 kept in the
    // record.
    EXPECT_TRUE(has("tvqpxz_chan_setCorrectionFrequency({h}, 2, 5e+07)"));
    // FreqHigh selects between two codes: 1 when it is true, as in Plain, and 2 when it is false.
    EXPECT_TRUE(has("tvqpxz_chan_setSamplingFrequency({h}, 2, 2)"));
    // The flag is inverted on its way to the driver: moving averaging sends 0, and without it the
    // argument is 1.
    EXPECT_TRUE(has("tvqpxz_avg_setTerminalControl({h}, 2, 0)"));
    EXPECT_TRUE(has("tvqpxz_trigger_setLevel({h}, 2, 1e-06)"));
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(),
                        Headed("tvqpxz_chan_setCorrectionFrequency(  {h},  2,  50000000 ) STARTING")),
              trace.end());
}

// Rounding shows in two places, averaging and scope averaging, and both must treat a half alike.
// The trace must show the number as stored, so a trace line alone does not tell what the sensor
// received.
TEST_F(ConfigPushTest, ResolutionsAreRoundedHalfToEvenAndTracedAsStored)
{
    struct Case {
        double stored;
        const char* sent;
        // Starts with a blank that belongs to the number format, which is why the finished line
        // has two blanks after the last comma.
        const char* traced;
    };
    // The halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves up
    // would send 3 for the first value, and cutting off the fraction would send 3 for the second.
    // The 1.4 is an ordinary value that becomes 1.
    for (const Case c : {Case{2.5, "2", " 2.5"}, Case{3.5, "4", " 3.5"}, Case{1.4, "1", " 1.4"}}) {
        sentavo::SensorSettings& s = Sensors[1].Settings;
        s = Plain();
        s.Averaging.Enable = true;
        s.Averaging.NormVal = c.stored;
        // Scope mode with averaging enabled makes one push send both resolution calls, so both are
        // checked in the same round.
        s.Modes.Mode = 4;
        s.Modes.ScopeAVGNormVal = c.stored;
        TakeCalls();
        TakeTrace();
        ApplySensorSettings(1);
        const std::vector<std::string> calls = TakeCalls();
        const std::vector<std::string> trace = TakeTrace();
        for (const char* function : {"tvqpxz_avg_setAutoResolution", "tvqpxz_scope_setAutoResolution"}) {
            const std::string call = H(std::string(function) + "({h}, 2, " + c.sent + ")");
            EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
            const std::string line = Headed(std::string(function) + "(  {h},  2, " + c.traced + " ) STARTING");
            EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line;
        }
    }
}

// Pins the exact trace text of the two averaging types that the full record test does not use.
TEST_F(ConfigPushTest, NoiseRatioAndManualAveragingTraceLines)
{
    sentavo::SensorSettings& s = Sensors[1].Settings;
    // The slot of 2 and moving averaging are set to values that show up in the log: setSlot gets 2
    // and the terminal control gets 0.
    s.Averaging = {true, 1, 3, 0.01, 16, 4, 2, true};
    s.Modes.Mode = 2;
    ApplySensorSettings(1);
    std::vector<std::string> trace = TakeTrace();
    // Only the resolution branch spaces the max-time call oddly; the noise-ratio branch traces it as usual.
    EXPECT_EQ(Names(trace.begin() + 4, trace.begin() + 16),
              (Names{
                  Headed("tvqpxz_avg_setAutoEnabled(  {h},  2,  1 ) STARTING"),
                  Headed("tvqpxz_avg_setAutoEnabled -> FINISHED"),
                  Headed("tvqpxz_avg_setAutoType(  {h},  2, 1 ) STARTING"),
                  Headed("tvqpxz_avg_setAutoType -> FINISHED"),
                  Headed("tvqpxz_avg_setAutoNoiseSignalRatio(  {h},  2,  .01 ) STARTING"),
                  Headed("tvqpxz_avg_setAutoNoiseSignalRatio -> FINISHED"),
                  Headed("tvqpxz_avg_setAutoMaxMeasuringTime(  {h},  2,  4 ) STARTING"),
                  Headed("tvqpxz_avg_setAutoMaxMeasuringTime -> FINISHED"),
                  Headed("tvqpxz_avg_setSlot(  {h},  2,  2 ) STARTING"),
                  Headed("tvqpxz_avg_setSlot -> FINISHED"),
                  Headed("tvqpxz_avg_setTerminalControl(  {h},  2,  0 ) STARTING"),
                  Headed("tvqpxz_avg_setTerminalControl -> FINISHED"),
              }));
    const std::vector<std::string> calls = TakeCalls();
    // The same six calls in the call log, which has one entry per call: two are skipped and the
    // next six are compared.
    EXPECT_EQ(Names(calls.begin() + 2, calls.begin() + 8),
              (Names{H("tvqpxz_avg_setAutoEnabled({h}, 2, 1)"), H("tvqpxz_avg_setAutoType({h}, 2, 1)"),
                     H("tvqpxz_avg_setAutoNoiseSignalRatio({h}, 2, 0.01)"),
                     H("tvqpxz_avg_setAutoMaxMeasuringTime({h}, 2, 4)"), H("tvqpxz_avg_setSlot({h}, 2, 2)"),
                     H("tvqpxz_avg_setTerminalControl({h}, 2, 0)")}));

    // Only the type changes, and the time slot mode stays set. The next four lines are then the
    // two calls of the manual branch, with setAutoEnabled now carrying 0.
    s.Averaging.Mode = 2;
    ApplySensorSettings(1);
    trace = TakeTrace();
    EXPECT_EQ(Names(trace.begin() + 4, trace.begin() + 8),
              (Names{
                  Headed("tvqpxz_avg_setAutoEnabled(  {h},  2,  0 ) STARTING"),
                  Headed("tvqpxz_avg_setAutoEnabled -> FINISHED"),
                  Headed("tvqpxz_avg_setCount(  {h},  2,  16 ) STARTING"),
                  Headed("tvqpxz_avg_setCount -> FINISHED"),
              }));
}

// Covers the mode calls whose trace lines show fewer arguments than the driver receives, and the
// complete block of scope lines.
TEST_F(ConfigPushTest, TimeSlotAndScopeCallsHaveTheirOwnTraceLines)
{
    sentavo::SensorSettings& s = Sensors[1].Settings;
    s.Modes.Mode = 2;
    s.Modes.TSlotCount = 4;
    s.Modes.TSlotWidth = 0.0005;
    s.Modes.TSlotExclStart = 0.00002;
    s.Modes.TSlotExclStop = 0.0001;
    ApplySensorSettings(1);
    std::vector<std::string> trace = TakeTrace();
    // The last six lines are three traced calls. The untraced buffering call lies between the mode
    // call and the time slot call, and leaves no gap here.
    const Names slotLines(trace.end() - 6, trace.end());
    EXPECT_EQ(slotLines, (Names{
                             Headed("tvqpxz_chan_mode(  {h},  2,  2 ) STARTING"),
                             Headed("tvqpxz_chan_mode -> FINISHED"),
                             Headed("tvqpxz_tslot_configureTimeSlot(  {h},  2,  .0005 ) STARTING"),
                             Headed("tvqpxz_tslot_configureTimeSlot -> FINISHED"),
                             Headed("tvqpxz_timing_configureExclude(  {h},  2,  .0001 ) STARTING"),
                             Headed("tvqpxz_timing_configureExclude -> FINISHED"),
                         }));
    const std::vector<std::string> calls = TakeCalls();
    // The trace shows only the width of the time slots and only the end of the excluded time. The
    // calls carry the slot count of 4 and the start of 2e-05 as well, so these two values can be
    // checked only here.
    EXPECT_EQ(Names(calls.end() - 2, calls.end()),
              (Names{H("tvqpxz_tslot_configureTimeSlot({h}, 2, 4, 5e-04)"),
                     H("tvqpxz_timing_configureExclude({h}, 2, 2e-05, 1e-04)")}));

    // s refers to the stored record, so this assignment clears the time slot values before the
    // scope part begins.
    s = Plain();
    s.Modes.Mode = 4;
    s.Modes.ScopeAvgMode = 2;
    s.Modes.ScopeAVGMoving = true;
    s.Modes.ScopeRealtime = true;
    ApplySensorSettings(1);
    trace = TakeTrace();
    // Sixteen lines for eight calls: three for manual scope averaging and the five of the scope
    // tail. The lines of the mode call come before this range.
    EXPECT_EQ(Names(trace.end() - 16, trace.end()),
              (Names{
                  Headed("tvqpxz_scope_setAverageEnabled(  {h},  2,  0 ) STARTING"),
                  Headed("tvqpxz_scope_setAverageEnabled -> FINISHED"),
                  Headed("tvqpxz_scope_setAutoEnabled(  {h},  2,  0 ) STARTING"),
                  Headed("tvqpxz_scope_setAutoEnabled -> FINISHED"),
                  Headed("tvqpxz_scope_setAverageCount(  {h},  2,  4 ) STARTING"),
                  Headed("tvqpxz_scope_setAverageCount -> FINISHED"),
                  Headed("tvqpxz_scope_setAverageTerminalControl(  {h},  2,  0,  0,  1 ) STARTING"),
                  Headed("tvqpxz_scope_setAverageTerminalControl -> FINISHED"),
                  Headed("tvqpxz_scope_setPoints(  {h},  2,  312 ) STARTING"),
                  Headed("tvqpxz_scope_setPoints -> FINISHED"),
                  Headed("tvqpxz_scope_setTime(  {h},  2,  .01 ) STARTING"),
                  Headed("tvqpxz_scope_setTime -> FINISHED"),
                  Headed("tvqpxz_scope_setOffsetTime(  {h},  2,  0 ) STARTING"),
                  Headed("tvqpxz_scope_setOffsetTime -> FINISHED"),
                  Headed("tvqpxz_scope_setRealtimeEnabled(  {h},  2,  1 ) STARTING"),
                  Headed("tvqpxz_scope_setRealtimeEnabled -> FINISHED"),
              }));
    // Switching buffering off before the mode is neither traced nor checked.
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.find("setContAvBufferedEnabled") != std::string::npos; }),
              0);
}

// Makes one call fail at a time and checks two rules: a failure is reported only where the push
// gives the call a label, and the number of calls sent afterwards stays the same either way.
TEST_F(ConfigPushTest, OnlyLabelledCallsAreCheckedAndAFailureDoesNotStopThePush)
{
    struct Case {
        const char* function;
        std::int32_t mode;
        std::int16_t scopeAveraging;
        // The label depends on the branch as well as on the function: setContAvBufferedEnabled is
        // unchecked in mode 0 but reports as "BufferedAV" in mode 1, and scope setAutoType is
        // checked for averaging by resolution only.
        const char* label;  // nullptr: not checked
    };
    const Case cases[] = {
        {"tvqpxz_chan_reset", 0, 0, nullptr},
        {"tvqpxz_avg_setEnabled", 0, 0, nullptr},
        {"tvqpxz_avg_setCount", 0, 0, "Average Count"},
        {"tvqpxz_corr_setSParamDeviceEnabled", 0, 0, "Correction S parameter"},
        {"tvqpxz_trigger_setLevel", 0, 0, "Trigger Level"},
        {"tvqpxz_chan_setContAvBufferedEnabled", 0, 0, nullptr},
        {"tvqpxz_chan_setContAvBufferedEnabled", 1, 0, "BufferedAV"},
        {"tvqpxz_timing_configureExclude", 2, 0, "Time Slot Exclude Configuration"},
        {"tvqpxz_scope_setAutoType", 4, 0, "Scope Average Type Normal"},
        {"tvqpxz_scope_setAutoType", 4, 1, nullptr},
        {"tvqpxz_scope_setPoints", 4, 0, nullptr},
    };
    for (const Case& c : cases) {
        sentavo::SensorSettings& s = Sensors[1].Settings;
        s = Plain();
        s.Averaging.Enable = true;
        // The manual count is set for all rows, because tvqpxz_avg_setCount is sent only with this
        // type.
        s.Averaging.Mode = 2;
        s.Modes.Mode = c.mode;
        s.Modes.ScopeAvgMode = c.scopeAveraging;
        ApplySensorSettings(1);
        // The push without a fault gives the count to compare with. It also empties the status
        // text of the row before, since a clean push clears the reports.
        const std::size_t callsWithout = TakeCalls().size();

        // Makes the named function on channel 2 fail with a negative status and this text, which
        // must then come back word for word in the report.
        Inject(c.function, 2, -1084620797, "Parameter 3 out of range: simulated", 0);
        ApplySensorSettings(1);
        // The fault has to go before the next row, whose first push must run without errors to
        // give a usable count.
        sim().qpxsim_ClearFaults();
        std::vector<std::string> calls = TakeCalls();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& call) { return call.rfind("tvqpxz_error_", 0) == 0; }),
                    calls.end());
        // The error calls are already removed, so equal counts mean that the push neither stopped
        // at the failure nor repeated anything.
        EXPECT_EQ(calls.size(), callsWithout) << c.function;
        if (c.label) {
            const std::string report = std::string(c.label) + "\r\n  Parameter 3 out of range: simulated\r\n";
            EXPECT_EQ(Sensors[1].StatusText, report) << c.function;
            // The report shown last keeps every character.
            EXPECT_EQ(sentavo::MDIMain->lblMeasAwait.Caption(), report + ": S2") << c.function;
            EXPECT_TRUE(sentavo::StatusMessageShown);
        } else {
            // An unlabelled call can fail without a trace in the status text or the panel. These
            // rows record that behaviour, so adding a check to such a call in the push means
            // changing its row here.
            EXPECT_EQ(Sensors[1].StatusText, "") << c.function;
            EXPECT_FALSE(sentavo::StatusMessageShown) << c.function;
        }
        TakeTrace();
    }
}

// Every call of the push: how its trace lines look and the label its failure is reported under
// (none: not checked). A row names the settings that make the push send the call.
TEST_F(ConfigPushTest, EachCallIsTracedInItsShapeAndReportsUnderItsOwnLabel)
{
    using Settings = sentavo::SensorSettings;
    // A plain function pointer is enough for apply, as the lambdas below capture nothing. The name
    // appears in the failure message.
    struct Setup {
        const char* name;
        void (*apply)(Settings&);
    };
    // A row is identified by function and settings together. tvqpxz_avg_setAutoEnabled, for
    // example, has one row each for resolution, noise ratio and manual count, and its label
    // changes from "Average Auto Enabled" to "Average Auto Disable".
    struct Case {
        const char* function;
        Setup setUp;
        Traced traced;
        const char* label;
    };
    // The setups that follow start from Plain and replace whole groups by position. In the
    // averaging group only the second value differs between the three types: 0, 1 or 2.
    const Setup normal = {"averaging by resolution", [](Settings& s) { s.Averaging = {true, 0, 3, 0.01, 16, 4, 1, false}; }};
    // The slot variants add the time slot mode, without which setSlot would not be sent.
    const Setup normalSlot = {"averaging by resolution, time slots", [](Settings& s) {
        s.Averaging = {true, 0, 3, 0.01, 16, 4, 1, false};
        s.Modes.Mode = sentavo::kModeTimeslot;
    }};
    const Setup noise = {"averaging by noise ratio", [](Settings& s) { s.Averaging = {true, 1, 3, 0.01, 16, 4, 1, false}; }};
    const Setup noiseSlot = {"averaging by noise ratio, time slots", [](Settings& s) {
        s.Averaging = {true, 1, 3, 0.01, 16, 4, 1, false};
        s.Modes.Mode = sentavo::kModeTimeslot;
    }};
    const Setup manual = {"manual averaging count", [](Settings& s) { s.Averaging = {true, 2, 3, 0.01, 16, 4, 1, false}; }};
    // Needed for the value calls of offset, gamma and duty cycle, and for the ON labels. The OFF
    // labels of the same switches are tested with the plain setup.
    const Setup correctionsOn = {"every correction on", [](Settings& s) { s.Correction = {true, 1e9, true, 1.5, true, 0.1, 45, true, 50, true}; }};
    // Changes nothing: averaging and corrections are off, the range is automatic and the mode is
    // ContAv. Most calls that do not depend on a branch are tested with it.
    const Setup plain = {"plain", [](Settings&) {}};
    const Setup rangeFixed = {"fixed range", [](Settings& s) { s.Advanced.RangeAuto = false; }};
    const Setup buffered = {"buffered ContAv", [](Settings& s) { s.Modes.Mode = sentavo::kModeBufferedContAv; }};
    const Setup slots = {"time slots", [](Settings& s) { s.Modes.Mode = sentavo::kModeTimeslot; }};
    const Setup burst = {"burst", [](Settings& s) { s.Modes.Mode = sentavo::kModeBurst; }};
    const Setup scopeNormal = {"scope averaging by resolution", [](Settings& s) { s.Modes.Mode = sentavo::kModeScope; }};
    const Setup scopeNoise = {"scope averaging by noise ratio", [](Settings& s) {
        s.Modes.Mode = sentavo::kModeScope;
        s.Modes.ScopeAvgMode = sentavo::kAverageByNoiseRatio;
    }};
    const Setup scopeManual = {"scope manual averaging count", [](Settings& s) {
        s.Modes.Mode = sentavo::kModeScope;
        s.Modes.ScopeAvgMode = sentavo::kAverageManualCount;
    }};
    // A new call in the push needs a row here with its trace shape and label. Three rows show the
    // exceptions in tracing: the max-time call with a space before the bracket, the S-parameter
    // call that repeats its arguments, and the trigger delay with its bare name. The row marked
    // Not is the buffering call outside buffered mode.
    const Case cases[] = {
        {"tvqpxz_chan_reset", plain, Traced::Usual, nullptr},
        {"tvqpxz_avg_setEnabled", normal, Traced::Usual, nullptr},
        {"tvqpxz_avg_setAutoEnabled", normal, Traced::Usual, "Average Auto Enabled"},
        {"tvqpxz_avg_setAutoType", normal, Traced::Usual, "Average Type Normal"},
        {"tvqpxz_avg_setAutoResolution", normal, Traced::Usual, "Average Resolution"},
        {"tvqpxz_avg_setAutoMaxMeasuringTime", normal, Traced::SpacedName, "Average Max MeasTime"},
        {"tvqpxz_avg_setSlot", normalSlot, Traced::Usual, "Average Time Slot"},
        {"tvqpxz_avg_setAutoEnabled", noise, Traced::Usual, "Average Auto Enabled"},
        {"tvqpxz_avg_setAutoType", noise, Traced::Usual, "Average Type SN"},
        {"tvqpxz_avg_setAutoNoiseSignalRatio", noise, Traced::Usual, "Average SN Value"},
        {"tvqpxz_avg_setAutoMaxMeasuringTime", noise, Traced::Usual, "Average Max MeasTime"},
        {"tvqpxz_avg_setSlot", noiseSlot, Traced::Usual, "Average Time Slot"},
        {"tvqpxz_avg_setAutoEnabled", manual, Traced::Usual, "Average Auto Disable"},
        {"tvqpxz_avg_setCount", manual, Traced::Usual, "Average Count"},
        {"tvqpxz_avg_setTerminalControl", manual, Traced::Usual, "Average Terminal Control"},
        {"tvqpxz_chan_setCorrectionFrequency", correctionsOn, Traced::Usual, "Correction Frequency"},
        {"tvqpxz_chan_setCorrectionFrequency", plain, Traced::Usual, "Correction Frequency"},
        {"tvqpxz_corr_setOffsetEnabled", correctionsOn, Traced::Usual, "Correction Offset ON"},
        {"tvqpxz_corr_setOffset", correctionsOn, Traced::Usual, "Correction Offset VALUE"},
        {"tvqpxz_corr_setOffsetEnabled", plain, Traced::Usual, "Correction Offset OFF"},
        {"tvqpxz_corr_setSParamDeviceEnabled", plain, Traced::RepeatsArguments, "Correction S parameter"},
        {"tvqpxz_chan_setSourceGammaCorrEnabled", correctionsOn, Traced::Usual, "Correction Gamma ON"},
        {"tvqpxz_chan_setSourceGammaMagnitude", correctionsOn, Traced::Usual, "Correction Gamma Amp"},
        {"tvqpxz_chan_setSourceGammaPhase", correctionsOn, Traced::Usual, "Correction Gamma Pha"},
        {"tvqpxz_chan_setSourceGammaCorrEnabled", plain, Traced::Usual, "Correction Gamma OFF"},
        {"tvqpxz_corr_setDutyCycleEnabled", correctionsOn, Traced::Usual, "Correction Duty Cycle ON"},
        {"tvqpxz_corr_setDutyCycle", correctionsOn, Traced::Usual, "Correction Duty Cycle Value"},
        {"tvqpxz_corr_setDutyCycleEnabled", plain, Traced::Usual, "Correction Duty Cycle OFF"},
        {"tvqpxz_range_setAutoEnabled", plain, Traced::Usual, "Range Auto ON"},
        {"tvqpxz_range_setCrossoverLevel", plain, Traced::Usual, "Range Crossover Level"},
        {"tvqpxz_range_setAutoEnabled", rangeFixed, Traced::Usual, "Range Auto OFF"},
        {"tvqpxz_range_setRange", rangeFixed, Traced::Usual, "Range Path Selection"},
        {"tvqpxz_chan_setSamplingFrequency", plain, Traced::Usual, "Sampling Frequency"},
        {"tvqpxz_chan_setInitContinuousEnabled", plain, Traced::Usual, "Continuous Mode"},
        {"tvqpxz_trigger_setSource", plain, Traced::Usual, "Trigger Source"},
        {"tvqpxz_trigger_setSlope", plain, Traced::Usual, "Trigger Slope"},
        {"tvqpxz_trigger_setDelay", plain, Traced::BareName, "Trigger Delay"},
        {"tvqpxz_trigger_setCount", plain, Traced::Usual, "Trigger Count"},
        {"tvqpxz_trigger_setLevel", plain, Traced::Usual, "Trigger Level"},
        {"tvqpxz_trigger_setHysteresis", plain, Traced::Usual, "Trigger Hysteresis"},
        {"tvqpxz_trigger_setHoldoff", plain, Traced::Usual, "Trigger HoldOff"},
        {"tvqpxz_chan_mode", plain, Traced::Usual, "Mode"},
        {"tvqpxz_chan_setContAvBufferedEnabled", plain, Traced::Not, nullptr},
        {"tvqpxz_chan_setContAvAperture", plain, Traced::Usual, "ContAV aperture"},
        {"tvqpxz_chan_setContAvSmoothingEnabled", plain, Traced::Usual, "ContAV smoothing"},
        {"tvqpxz_chan_setContAvBufferedEnabled", buffered, Traced::Usual, "BufferedAV"},
        {"tvqpxz_chan_setContAvBufferSize", buffered, Traced::Usual, "BufferedAV Size"},
        {"tvqpxz_tslot_configureTimeSlot", slots, Traced::Usual, "Time Slot Configuration"},
        {"tvqpxz_timing_configureExclude", slots, Traced::Usual, "Time Slot Exclude Configuration"},
        {"tvqpxz_chan_setBurstDropoutTolerance", burst, Traced::Usual, "Burst Dropout Tolerance"},
        {"tvqpxz_scope_setAverageEnabled", scopeNormal, Traced::Usual, "Scope Average"},
        {"tvqpxz_scope_setAutoEnabled", scopeNormal, Traced::Usual, "Scope Average Auto ON"},
        {"tvqpxz_scope_setAutoType", scopeNormal, Traced::Usual, "Scope Average Type Normal"},
        {"tvqpxz_scope_setAutoResolution", scopeNormal, Traced::Usual, "Scope Average Normal Resolution"},
        {"tvqpxz_scope_setAutoMaxMeasuringTime", scopeNormal, Traced::Usual, "Scope Average Max MeasTime"},
        {"tvqpxz_scope_setAutoEnabled", scopeNoise, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAutoType", scopeNoise, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAutoNoiseSignalRatio", scopeNoise, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAutoMaxMeasuringTime", scopeNoise, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAutoEnabled", scopeManual, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAverageCount", scopeManual, Traced::Usual, nullptr},
        {"tvqpxz_scope_setAverageTerminalControl", scopeNormal, Traced::Usual, nullptr},
        {"tvqpxz_scope_setPoints", scopeNormal, Traced::Usual, nullptr},
        {"tvqpxz_scope_setTime", scopeNormal, Traced::Usual, nullptr},
        {"tvqpxz_scope_setOffsetTime", scopeNormal, Traced::Usual, nullptr},
        {"tvqpxz_scope_setRealtimeEnabled", scopeNormal, Traced::Usual, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " with settings " + c.setUp.name);
        Settings& s = Sensors[1].Settings;
        s = Plain();
        c.setUp.apply(s);
        ApplySensorSettings(1);
        const std::vector<std::string> clean = FunctionNames(TakeCalls());
        // Without this check a row whose settings do not produce the call could pass unnoticed:
        // the injected fault would never strike, and an expected empty report would look right.
        ASSERT_NE(std::find(clean.begin(), clean.end(), c.function), clean.end()) << "not sent";
        ASSERT_EQ(Sensors[1].StatusText, "");
        // The shape is taken from the push without a fault. Taking the trace also empties it
        // before the second push.
        EXPECT_EQ(TraceShape(TakeTrace(), c.function), c.traced);

        // From here on the same settings are pushed again with only this function failing, so any
        // difference from the first push comes from the failure.
        Inject(c.function, 2, -1084620797, "Parameter 3 out of range: simulated", 0);
        ApplySensorSettings(1);
        sim().qpxsim_ClearFaults();
        Names sent = FunctionNames(TakeCalls());
        sent.erase(std::remove_if(sent.begin(), sent.end(),
                                  [](const std::string& f) { return f.rfind("tvqpxz_error_", 0) == 0; }),
                   sent.end());
        // Compares the names in order, which is stricter than a count: a call that was swapped for
        // another one would show up here.
        EXPECT_EQ(sent, clean) << "a failure changes nothing that follows";
        const std::string expected =
            c.label ? std::string(c.label) + "\r\n  Parameter 3 out of range: simulated\r\n" : std::string();
        // Exactly one report is expected, even in the buffered row, where the function is sent
        // twice: the first of the two calls has no label.
        EXPECT_EQ(Sensors[1].StatusText, expected);
        TakeTrace();
    }
}

// Follows one push with two failures from the inside and from the outside: what the windows show
// while it is running, what remains when it ends, and what the next clean push removes.
TEST_F(ConfigPushTest, FailuresCollectInThePanelWhileTheRowShowsTheMarker)
{
    sentavo::SensorSettings& s = Sensors[1].Settings;
    s.Averaging.Enable = true;
    s.Averaging.Mode = 2;
    s.Averaging.ManCount = 0;        // below the sensor's range
    s.Trigger.Count = 0;             // likewise
    // Must be gone afterwards; the exact comparison below would fail if the push added its reports
    // to old text.
    Sensors[1].StatusText = "an old report";

    ui::Grid::CellLook during{};
    std::string duringText;
    std::string duringCaption;
    // Runs when the push first lets the event loop work, which happens while it shows the report
    // of the first failure. The lambda writes to local variables by reference; that holds because
    // it runs before ApplySensorSettings returns.
    loop_->After(0, [&] {
        duringText = StatusCellText();
        during = StatusCell();
        duringCaption = sentavo::MDIMain->lblMeasAwait.Caption();
    });
    ApplySensorSettings(1);

    // These values were taken in the middle of the push. The status cell then holds the marker in
    // bold on its own background colour; after the push it is empty and white again.
    EXPECT_EQ(duringText, "CONF");
    EXPECT_EQ(during.back, 0x00FFFFu);
    EXPECT_TRUE(during.bold);
    EXPECT_EQ(during.alignment, 4);
    // Only the first report is there at this moment, because the trigger calls come later in the
    // sequence. The sensor's name closes the text.
    EXPECT_EQ(duringCaption,
              "Average Count\r\n  Parameter 3 out of range: averaging count 0 (allowed 1 to 65536)\r\n: S2");

    const std::string reports = "Average Count\r\n  Parameter 3 out of range: averaging count 0 (allowed 1 to 65536)\r\n"
                                "Trigger Count\r\n  Parameter 3 out of range: trigger count 0 (allowed 1 to 65535)\r\n";
    // Reports are appended in sending order, averaging before trigger, and both windows show the
    // whole collection with the name once at the end.
    EXPECT_EQ(Sensors[1].StatusText, reports);
    EXPECT_EQ(sentavo::MDIMain->lblMeasAwait.Caption(), reports + ": S2");
    EXPECT_EQ(sentavo::SetupForm->lblInputError.Caption(), reports + ": S2");
    // The page slid down once only.
    EXPECT_EQ(sentavo::SetupForm->GeneralFrame.TopTw(), 2945);
    EXPECT_EQ(StatusCellText(), "");
    EXPECT_EQ(StatusCell().back, 0xFFFFFFu);
    EXPECT_FALSE(sentavo::ConfigPushActive);

    // The next clean push empties the reports and hides the panel.
    s = Plain();
    ApplySensorSettings(1);
    EXPECT_EQ(Sensors[1].StatusText, "");
    EXPECT_FALSE(sentavo::StatusMessageShown);
    // Hiding the panel moves the frame back to where it was before the first failure, so that
    // repeated failing and clean pushes do not shift it step by step.
    EXPECT_EQ(sentavo::SetupForm->GeneralFrame.TopTw(), 1935);
}

// The reset is traced before the push sets its own header, so it carries whatever header was
// active. From the third line on, the header with handle and channel has replaced it.
TEST_F(ConfigPushTest, ResetCarriesTheHeaderSetBeforeThePush)
{
    sentavo::DebugTrace().DebugHeader("EARLIER");
    ApplySensorSettings(1);
    const std::vector<std::string> trace = TakeTrace();
    // Stops the test before the fixed positions below are read from a trace that is too short.
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], H("EARLIER tvqpxz_chan_reset({h}, 2) STARTING"));
    EXPECT_EQ(trace[1], "EARLIER tvqpxz_chan_reset -> FINISHED");
    // Plain has averaging off, so this call carries 0; the old header no longer appears in it.
    EXPECT_EQ(trace[2], Headed("tvqpxz_avg_setEnabled(  {h},  2,  0 ) STARTING"));
}

// ConfigPushActive must not be cleared by a push that ends inside another one, or code that asks
// the flag would take the outer push for finished while it is still sending.
TEST_F(ConfigPushTest, PushActiveHoldsUntilTheOutermostPushEnds)
{
    // A push entered from within another one's message panel.
    Sensors[1].Settings.Trigger.Count = 0;
    // Shows that the nested push really took place; without it a false activeAfterInner could also
    // mean that the callback never ran.
    bool innerRan = false;
    bool activeAfterInner = false;
    loop_->After(0, [&] {
        // The nested push goes to another sensor, Sensors[0], and runs to its end before the flag
        // is read. The outer push of Sensors[1] is still waiting in its message panel at that
        // point.
        ApplySensorSettings(0);
        innerRan = true;
        activeAfterInner = sentavo::ConfigPushActive;
    });
    ApplySensorSettings(1);
    EXPECT_TRUE(innerRan);
    EXPECT_TRUE(activeAfterInner);
    // The flag falls only when the outer call has returned.
    EXPECT_FALSE(sentavo::ConfigPushActive);
}

}  // namespace
}  // namespace measurementtest
