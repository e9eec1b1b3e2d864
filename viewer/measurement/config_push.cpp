/*
 * Brings one driver channel in line with one entry of the Sensors table. ApplySensorSettings
 * counts the push as active and builds a Push, whose Run resets the channel, sends averaging and
 * corrections, and then range, trigger and mode as far as the sensor's name allows. Settings and
 * session handle are read again for each call, because a status check in between may reopen the
 * session. The checks' reports are expected in the entry's StatusText: Run empties it before the
 * checked calls and looks at it after them. A failed status does not by itself end the sequence,
 * so later groups still go out.
 */
#include "measurement/config_push.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "trace/debug_if.h"
#include "controls/flex_grid_macros.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"
#include "conversions/power_calc.h"
#include "driver/driver_session.h"
#include "windows/message_panel.h"
#include "conversions/string_op.h"
#include "windows/viewer_forms.h"
#include "platform/ascii.h"
#include "controls/palette.h"

namespace sentavo {

namespace {

using runtime::Str;
using runtime::StrTrim;

// The activity bar of a running measurement is written to this column too, so the mark and the bar
// replace each other in the same cell.
constexpr std::int32_t kStatusColumn = 3;
constexpr runtime::Integer kHeaderWidth = 20;
// Goes out when the frequency correction is off, since that setting is expressed by a fixed
// frequency and not by a separate switch call.
constexpr double kDefaultCorrectionFrequency = 50000000.0;

// Driver arguments the settings translate to.
constexpr std::int32_t kAutoTypeResolution = 0;  // the length follows the wanted resolution
constexpr std::int32_t kAutoTypeNoiseRatio = 1;  // the length follows the wanted noise content
constexpr std::int32_t kTerminalMoving = 0;      // a moving average over the last results
constexpr std::int32_t kTerminalRepeat = 1;      // each result averages a fresh block
// The stored FreqHigh flag selects between these two: set gives 1, clear gives 2.
constexpr std::int32_t kSamplingF1 = 1;
constexpr std::int32_t kSamplingF2 = 2;

// Number of pushes now on the call stack. ApplySensorSettings raises it on entry and its guard
// lowers it on exit, so 2 means that a push was started from within another one.
int pushDepth = 0;

std::int16_t Flag(bool on)
{
    return on ? 1 : 0;
}

// Stored resolutions go out as whole numbers, a half to the even neighbour.
std::int32_t Rounded(double value)
{
    // NaN has to be caught first: it compares false with 0, so the last line would turn it into
    // the largest number.
    if (std::isnan(value))
        return 0;
    // An empty result is taken as out of range and replaced by the nearer limit: 3e9 becomes
    // 2147483647 and -3e9 becomes -2147483648. In range, 2.5 gives 2 and 3.5 gives 4.
    if (std::optional<runtime::Long> rounded = runtime::ToLong(value))
        return *rounded;
    return value < 0 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
}

// Groups a push leaves out when the sensor's logical name holds a text, in any letter case: the
// thermal sensors are known by their model number in the name.
struct NameRule {
    // Searched for in the upper-cased name, so a text with lower-case letters here would not
    // match.
    const char* holds;
    bool skipsRange;
    bool skipsTriggerAndMode;
};
// The rules add up, and a name may meet more than one. "w83-a" holds both "W83" and "83" and so
// loses range, trigger and mode, while "x83" meets just the second rule and keeps its range.
constexpr NameRule kNameRules[] = {
    {"W83", true, false},  // the thermal sensor has no range paths
    {"83", false, true},   // thermal sensors measure the continuous average only
};

// Entry 0 stands in grid row 1, below the heading row. The refresh is requested at once because
// the push goes straight on to driver calls and does not itself return to the event loop before
// the mark is cleared again.
void MarkRow(Integer index, const std::string& text, ui::Color colour)
{
    ui::Grid& grid = StatusForm->ResultGrid;
    FlexGridMacros::GridSetCell(grid, static_cast<Integer>(index + 1), kStatusColumn, text, 4, true, false, colour);
    grid.Refresh();
}

// One push of entry index; the trace and check helpers keep the call tables readable.
class Push {
public:
    // The index addresses the Sensors table and the channel addresses the driver, one higher:
    // entry 0 is channel 1. The index must lie inside the table, or the at() lookups throw
    // std::out_of_range.
    explicit Push(Integer index)
        : index_(index), channel_(index + 1), driver_(Tvqpxz()), trace_(DebugTrace())
    {
    }

    void Run();

private:
    // Looked up at each use and not kept as a member: a reference held across a status check would
    // dangle if the table were resized meanwhile.
    const SensorEntry& Entry() const { return Sensors.at(static_cast<std::size_t>(index_)); }
    const SensorSettings& Settings() const { return Entry().Settings; }

    // A reopening inside a status check may give the session a new handle: read it per call.
    static std::int32_t Handle() { return InstrumentHandle; }
    // name( handle, channel   (the numbers in Str form)
    std::string Head(const char* name) const { return std::string(name) + "( " + Str(Handle()) + ", " + Str(channel_); }
    // The value arrives as a double, so flags, counts and real numbers share one trace form. A
    // caller that converts a value for the driver passes the unconverted one here.
    void Starting(const char* name, double traced)
    {
        trace_.OutputDebug(Head(name) + ", " + Str(traced) + " ) STARTING");
    }
    // Tells that the call came back, not that it succeeded: it is traced after a failed status as
    // well.
    void Finished(const char* name) { trace_.OutputDebug(std::string(name) + " -> FINISHED"); }
    // Takes the table index, not the channel number, so a failure on channel 3 is reported for
    // entry 2. The label is what tells one call from another in the report.
    void Check(std::int32_t status, const char* label) { CheckDriverStatus(status, index_, label); }

    // The usual shape: traced, called, checked under label, traced again.
    template <class Fn, class Value>
    void Send(const char* name, Fn fn, Value value, const char* label)
    {
        // The value's type is deduced from the argument and handed to the driver function
        // unchanged. That is why callers write std::int16_t{1} or std::int32_t{...}: the braces
        // fix the width and make the compiler refuse a narrowing conversion.
        Starting(name, static_cast<double>(value));
        const std::int32_t status = fn(Handle(), channel_, value);
        // Checked before the closing trace line, so whatever the check itself traces stands
        // between this call's STARTING and FINISHED.
        Check(status, label);
        Finished(name);
    }

    void Averaging();
    void Corrections();
    void Range();
    void Trigger();
    void Mode();
    void ScopeAveraging();

    Integer index_;
    // Fixed for the whole push, unlike the session handle, which Handle() fetches per call.
    std::int32_t channel_;
    const platform::sensordriver::DriverFunctions& driver_;
    DebugIf& trace_;
};

// The order matters: the reset must precede all settings, since coming later it would undo them,
// and the row's mark and the modified flag are cleared last.
void Push::Run()
{
    MarkRow(index_, "CONF", palette::kStatusConfiguring);

    // The reset goes out before this push sets its channel header, so it is traced under the
    // header of whatever ran before.
    const std::string pair = StrTrim(Handle()) + ", " + StrTrim(channel_);
    // Written out by hand because the text pair also serves as the header below. The status of the
    // reset is not looked at.
    trace_.OutputDebug("tvqpxz_chan_reset(" + pair + ") STARTING");
    driver_.tvqpxz_chan_reset(Handle(), channel_);
    trace_.OutputDebug("tvqpxz_chan_reset -> FINISHED");

    // Emptied before the first checked call, so that text found at the end stems from this push
    // and not from an earlier one.
    Sensors.at(static_cast<std::size_t>(index_)).StatusText.clear();

    // Handle 7 and channel 3 give "7, 3", filled up to 20 characters. Longer text is cut to the
    // same width, which keeps the trace column even.
    std::string header = StringOp::StrPadAlign(pair, kHeaderWidth, 0, " ");
    if (header.size() > static_cast<std::size_t>(kHeaderWidth))
        header.resize(static_cast<std::size_t>(kHeaderWidth));
    trace_.DebugHeader(header);

    // Switching averaging itself is not status-checked.
    const std::int16_t averaging = Flag(Settings().Averaging.Enable);
    // Sent for off as well as on. When it is off, Averaging() is skipped, and neither a count nor
    // the terminal control goes out.
    Starting("tvqpxz_avg_setEnabled", averaging);
    driver_.tvqpxz_avg_setEnabled(Handle(), channel_, averaging);
    Finished("tvqpxz_avg_setEnabled");

    if (Settings().Averaging.Enable)
        Averaging();
    Corrections();
    // Both start as true and a rule can just turn them off, so the order of the rules does not
    // affect the outcome.
    bool range = true;
    bool triggerAndMode = true;
    const std::string name = platform::AsciiUpper(Entry().LogicalName);
    for (const NameRule& rule : kNameRules) {
        if (name.find(rule.holds) != std::string::npos) {
            range = range && !rule.skipsRange;
            triggerAndMode = triggerAndMode && !rule.skipsTriggerAndMode;
        }
    }
    if (range)
        Range();
    // For a sensor left out here the measurement mode is not sent either, and with it go the
    // aperture, time-slot and scope settings that Mode() would send.
    if (triggerAndMode) {
        Trigger();
        Mode();
    }

    // Takes the channel header off again, so that later trace lines of other callers do not carry
    // it.
    trace_.DebugHeader("");

    SensorEntry& entry = Sensors.at(static_cast<std::size_t>(index_));
    if (!entry.StatusText.empty()) {
        // Every report was shortened when it was shown; the padding keeps the last one whole.
        entry.StatusText += "    ";
        ShowStatusMessage(true, index_, entry.StatusText, false);
    } else {
        std::string none;
        ShowStatusMessage(false, index_, none, false);
    }
    // Cleared even when calls were reported as failed. While it is set, the measurement loop skips
    // the sensor when polling and fetching and pushes its settings again each cycle, so leaving it
    // set after a failure would repeat the push endlessly. The entry is looked up afresh because
    // showing the message lies in between.
    Sensors.at(static_cast<std::size_t>(index_)).SettingsModified = false;
    MarkRow(index_, "", palette::kStatusPlain);
}

// Runs just when averaging is enabled. The automatic modes send the switch, the type, the target
// and the time limit in that order; the manual mode turns the automatic off and sends a count.
void Push::Averaging()
{
    // Taken from the stored settings, because the mode itself reaches the driver later, in Mode().
    // The slot number is sent for the automatic modes alone; a manual count needs none.
    const bool timeSlot = Settings().Modes.Mode == kModeTimeslot;
    switch (Settings().Averaging.Mode) {
    case kAverageByResolution: {
        Send("tvqpxz_avg_setAutoEnabled", driver_.tvqpxz_avg_setAutoEnabled, std::int16_t{1}, "Average Auto Enabled");
        // The 0 in this text is typed in and does not follow kAutoTypeResolution; the two have to
        // be changed together.
        trace_.OutputDebug(Head("tvqpxz_avg_setAutoType") +
                           ", 0) STARTING");
        Check(driver_.tvqpxz_avg_setAutoType(Handle(), channel_, kAutoTypeResolution), "Average Type Normal");
        Finished("tvqpxz_avg_setAutoType");
        const double resolution = Settings().Averaging.NormVal;
        // The trace shows the stored value and the driver gets the rounded one: 2.5 is traced as
        // 2.5 and sent as 2.
        Starting("tvqpxz_avg_setAutoResolution", resolution);
        Check(driver_.tvqpxz_avg_setAutoResolution(Handle(), channel_, Rounded(resolution)), "Average Resolution");
        Finished("tvqpxz_avg_setAutoResolution");
        // Traced with a space before the bracket and two before the arrow, unlike its peers.
        const double maxTime = Settings().Averaging.MaxSetTime;
        trace_.OutputDebug("tvqpxz_avg_setAutoMaxMeasuringTime (" + Str(Handle()) + ", " + Str(channel_) + ", " +
                           Str(maxTime) + " ) STARTING");
        Check(driver_.tvqpxz_avg_setAutoMaxMeasuringTime(Handle(), channel_, maxTime), "Average Max MeasTime");
        trace_.OutputDebug("tvqpxz_avg_setAutoMaxMeasuringTime  -> FINISHED");
        if (timeSlot)
            Send("tvqpxz_avg_setSlot", driver_.tvqpxz_avg_setSlot, std::int32_t{Settings().Averaging.SlotNum},
                 "Average Time Slot");
        break;
    }
    case kAverageByNoiseRatio:
        Send("tvqpxz_avg_setAutoEnabled", driver_.tvqpxz_avg_setAutoEnabled, std::int16_t{1}, "Average Auto Enabled");
        // As above, the 1 is part of the text and has to agree with kAutoTypeNoiseRatio.
        trace_.OutputDebug(Head("tvqpxz_avg_setAutoType") +
                           ", 1 ) STARTING");
        Check(driver_.tvqpxz_avg_setAutoType(Handle(), channel_, kAutoTypeNoiseRatio), "Average Type SN");
        Finished("tvqpxz_avg_setAutoType");
        // The noise ratio goes out as the stored real number, without the rounding that the
        // resolution gets.
        Send("tvqpxz_avg_setAutoNoiseSignalRatio", driver_.tvqpxz_avg_setAutoNoiseSignalRatio,
             Settings().Averaging.SNVal, "Average SN Value");
        Send("tvqpxz_avg_setAutoMaxMeasuringTime", driver_.tvqpxz_avg_setAutoMaxMeasuringTime,
             Settings().Averaging.MaxSetTime, "Average Max MeasTime");
        if (timeSlot)
            Send("tvqpxz_avg_setSlot", driver_.tvqpxz_avg_setSlot, std::int32_t{Settings().Averaging.SlotNum},
                 "Average Time Slot");
        break;
    case kAverageManualCount:
        Send("tvqpxz_avg_setAutoEnabled", driver_.tvqpxz_avg_setAutoEnabled, std::int16_t{0}, "Average Auto Disable");
        Send("tvqpxz_avg_setCount", driver_.tvqpxz_avg_setCount, std::int32_t{Settings().Averaging.ManCount},
             "Average Count");
        break;
    default:
        break;
    }
    // Stands after the switch, so it is sent for the manual and automatic modes alike, and also
    // for a mode value that matched no case.
    Send("tvqpxz_avg_setTerminalControl", driver_.tvqpxz_avg_setTerminalControl,
         Settings().Averaging.Moving ? kTerminalMoving : kTerminalRepeat, "Average Terminal Control");
}

// Each correction is sent in both states, on or off, so the channel's state follows from the
// settings and not from what it held before. The values of offset, gamma and duty cycle follow
// their switch, and are left out when it is off.
void Push::Corrections()
{
    if (Settings().Correction.Freq)
        Send("tvqpxz_chan_setCorrectionFrequency", driver_.tvqpxz_chan_setCorrectionFrequency,
             Settings().Correction.FreqVal, "Correction Frequency");
    else
        Send("tvqpxz_chan_setCorrectionFrequency", driver_.tvqpxz_chan_setCorrectionFrequency,
             kDefaultCorrectionFrequency, "Correction Frequency");

    if (Settings().Correction.Offset) {
        Send("tvqpxz_corr_setOffsetEnabled", driver_.tvqpxz_corr_setOffsetEnabled, std::int16_t{1},
             "Correction Offset ON");
        Send("tvqpxz_corr_setOffset", driver_.tvqpxz_corr_setOffset, Settings().Correction.OffsetVal,
             "Correction Offset VALUE");
    } else {
        Send("tvqpxz_corr_setOffsetEnabled", driver_.tvqpxz_corr_setOffsetEnabled, std::int16_t{0},
             "Correction Offset OFF");
    }

    // This call's closing trace line repeats its arguments instead of the usual arrow.
    const std::int16_t sParameters = Flag(Settings().Correction.SParaCor);
    Starting("tvqpxz_corr_setSParamDeviceEnabled", sParameters);
    // This correction has a switch but no value of its own here.
    Check(driver_.tvqpxz_corr_setSParamDeviceEnabled(Handle(), channel_, sParameters), "Correction S parameter");
    trace_.OutputDebug(Head("tvqpxz_corr_setSParamDeviceEnabled") + ", " + Str(sParameters) + " ) FINISHED");

    // Magnitude and phase describe one reflection coefficient together, so both are sent whenever
    // the correction is on.
    if (Settings().Correction.Gamma) {
        Send("tvqpxz_chan_setSourceGammaCorrEnabled", driver_.tvqpxz_chan_setSourceGammaCorrEnabled, std::int16_t{1},
             "Correction Gamma ON");
        Send("tvqpxz_chan_setSourceGammaMagnitude", driver_.tvqpxz_chan_setSourceGammaMagnitude,
             Settings().Correction.GammaAmp, "Correction Gamma Amp");
        Send("tvqpxz_chan_setSourceGammaPhase", driver_.tvqpxz_chan_setSourceGammaPhase,
             Settings().Correction.GammaPha, "Correction Gamma Pha");
    } else {
        Send("tvqpxz_chan_setSourceGammaCorrEnabled", driver_.tvqpxz_chan_setSourceGammaCorrEnabled, std::int16_t{0},
             "Correction Gamma OFF");
    }

    if (Settings().Correction.Duty) {
        Send("tvqpxz_corr_setDutyCycleEnabled", driver_.tvqpxz_corr_setDutyCycleEnabled, std::int16_t{1},
             "Correction Duty Cycle ON");
        Send("tvqpxz_corr_setDutyCycle", driver_.tvqpxz_corr_setDutyCycle, Settings().Correction.DutyVal,
             "Correction Duty Cycle Value");
    } else {
        Send("tvqpxz_corr_setDutyCycleEnabled", driver_.tvqpxz_corr_setDutyCycleEnabled, std::int16_t{0},
             "Correction Duty Cycle OFF");
    }
}

void Push::Range()
{
    // The two branches exclude each other: the crossover level matters while the sensor picks its
    // path itself, and a fixed path number matters when it does not.
    if (Settings().Advanced.RangeAuto) {
        Send("tvqpxz_range_setAutoEnabled", driver_.tvqpxz_range_setAutoEnabled, std::int16_t{1}, "Range Auto ON");
        Send("tvqpxz_range_setCrossoverLevel", driver_.tvqpxz_range_setCrossoverLevel, Settings().Advanced.RangeCross,
             "Range Crossover Level");
    } else {
        Send("tvqpxz_range_setAutoEnabled", driver_.tvqpxz_range_setAutoEnabled, std::int16_t{0}, "Range Auto OFF");
        Send("tvqpxz_range_setRange", driver_.tvqpxz_range_setRange, std::int32_t{Settings().Advanced.RangePath},
             "Range Path Selection");
    }
    Send("tvqpxz_chan_setSamplingFrequency", driver_.tvqpxz_chan_setSamplingFrequency,
         Settings().Advanced.FreqHigh ? kSamplingF1 : kSamplingF2, "Sampling Frequency");
    Send("tvqpxz_chan_setInitContinuousEnabled", driver_.tvqpxz_chan_setInitContinuousEnabled,
         Flag(Settings().Advanced.ContMeas), "Continuous Mode");
}

// Source and slope are passed on as the stored numbers without translation, so the settings must
// hold the driver's own codes.
void Push::Trigger()
{
    Send("tvqpxz_trigger_setSource", driver_.tvqpxz_trigger_setSource, std::int32_t{Settings().Trigger.Mode},
         "Trigger Source");
    Send("tvqpxz_trigger_setSlope", driver_.tvqpxz_trigger_setSlope, std::int32_t{Settings().Trigger.Slope},
         "Trigger Slope");
    // The delay's opening trace line is its bare name, without arguments.
    trace_.OutputDebug("tvqpxz_trigger_setDelay");
    Check(driver_.tvqpxz_trigger_setDelay(Handle(), channel_, Settings().Trigger.Delay), "Trigger Delay");
    Finished("tvqpxz_trigger_setDelay");
    Send("tvqpxz_trigger_setCount", driver_.tvqpxz_trigger_setCount, std::int32_t{Settings().Trigger.Count},
         "Trigger Count");
    // The level is stored in dBm but sent in watts: -20 dBm becomes 0.00001 W. The trace shows the
    // watts, since Send traces what it passes.
    Send("tvqpxz_trigger_setLevel", driver_.tvqpxz_trigger_setLevel,
         SpecialCalc::PowerdBmToW(Settings().Trigger.level), "Trigger Level");
    Send("tvqpxz_trigger_setHysteresis", driver_.tvqpxz_trigger_setHysteresis, Settings().Trigger.Hyster,
         "Trigger Hysteresis");
    Send("tvqpxz_trigger_setHoldoff", driver_.tvqpxz_trigger_setHoldoff, Settings().Trigger.HoldOff,
         "Trigger HoldOff");
}

void Push::Mode()
{
    // The mode goes first and the parameters that belong to it follow. Its stored number is passed
    // unchanged, so the kMode constants have to match the driver's codes.
    Send("tvqpxz_chan_mode", driver_.tvqpxz_chan_mode, std::int32_t{Settings().Modes.Mode}, "Mode");
    // Buffering goes off before every mode, neither traced nor checked; the buffered mode
    // switches it back on below.
    driver_.tvqpxz_chan_setContAvBufferedEnabled(Handle(), channel_, 0);

    switch (Settings().Modes.Mode) {
    case kModeContAv:
        Send("tvqpxz_chan_setContAvAperture", driver_.tvqpxz_chan_setContAvAperture, Settings().Modes.ContAVAper,
             "ContAV aperture");
        Send("tvqpxz_chan_setContAvSmoothingEnabled", driver_.tvqpxz_chan_setContAvSmoothingEnabled,
             Flag(Settings().Modes.ContAvSmooth), "ContAV smoothing");
        break;
    case kModeBufferedContAv:
        // Needed although the mode was just selected, because buffering was switched off a moment
        // ago for every mode. The buffer size follows the switch.
        Send("tvqpxz_chan_setContAvBufferedEnabled", driver_.tvqpxz_chan_setContAvBufferedEnabled, std::int16_t{1},
             "BufferedAV");
        Send("tvqpxz_chan_setContAvBufferSize", driver_.tvqpxz_chan_setContAvBufferSize,
             std::int32_t{Settings().Modes.BuffAVBuffer}, "BufferedAV Size");
        break;
    case kModeTimeslot: {
        const double width = Settings().Modes.TSlotWidth;
        // Just the width is traced; the slot count goes to the driver in the same call without
        // appearing in the trace.
        Starting("tvqpxz_tslot_configureTimeSlot", width);
        Check(driver_.tvqpxz_tslot_configureTimeSlot(Handle(), channel_, Settings().Modes.TSlotCount, width),
              "Time Slot Configuration");
        Finished("tvqpxz_tslot_configureTimeSlot");
        const double stop = Settings().Modes.TSlotExclStop;
        // Likewise the trace names the end of the excluded span and not its start.
        Starting("tvqpxz_timing_configureExclude", stop);
        Check(driver_.tvqpxz_timing_configureExclude(Handle(), channel_, Settings().Modes.TSlotExclStart, stop),
              "Time Slot Exclude Configuration");
        Finished("tvqpxz_timing_configureExclude");
        break;
    }
    case kModeBurst:
        Send("tvqpxz_chan_setBurstDropoutTolerance", driver_.tvqpxz_chan_setBurstDropoutTolerance,
             Settings().Modes.BurstAVDropTol, "Burst Dropout Tolerance");
        break;
    case kModeScope:
        Send("tvqpxz_scope_setAverageEnabled", driver_.tvqpxz_scope_setAverageEnabled,
             Flag(Settings().Modes.ScopeAVGEnable), "Scope Average");
        // Called whether scope averaging is on or off, unlike Averaging(), because it also sends
        // the trace's points, time and offset, which a scope measurement needs in either case.
        ScopeAveraging();
        break;
    default:
        break;
    }
}

// Scope averaging and trace: only the normal type is status-checked.
void Push::ScopeAveraging()
{
    // Same shape as Send without the status check: a failure of these calls adds no report to the
    // entry.
    auto unchecked = [this](const char* name, auto fn, auto value) {
        Starting(name, static_cast<double>(value));
        fn(Handle(), channel_, value);
        Finished(name);
    };
    switch (Settings().Modes.ScopeAvgMode) {
    case kAverageByResolution: {
        Send("tvqpxz_scope_setAutoEnabled", driver_.tvqpxz_scope_setAutoEnabled, std::int16_t{1},
             "Scope Average Auto ON");
        Send("tvqpxz_scope_setAutoType", driver_.tvqpxz_scope_setAutoType, kAutoTypeResolution,
             "Scope Average Type Normal");
        const double resolution = Settings().Modes.ScopeAVGNormVal;
        Starting("tvqpxz_scope_setAutoResolution", resolution);
        // Rounded as for normal averaging, while the trace line above keeps the stored fraction.
        Check(driver_.tvqpxz_scope_setAutoResolution(Handle(), channel_, Rounded(resolution)),
              "Scope Average Normal Resolution");
        Finished("tvqpxz_scope_setAutoResolution");
        Send("tvqpxz_scope_setAutoMaxMeasuringTime", driver_.tvqpxz_scope_setAutoMaxMeasuringTime,
             Settings().Modes.ScopeAVGMaxSetTime, "Scope Average Max MeasTime");
        break;
    }
    case kAverageByNoiseRatio:
        unchecked("tvqpxz_scope_setAutoEnabled", driver_.tvqpxz_scope_setAutoEnabled, std::int16_t{1});
        unchecked("tvqpxz_scope_setAutoType", driver_.tvqpxz_scope_setAutoType, kAutoTypeNoiseRatio);
        unchecked("tvqpxz_scope_setAutoNoiseSignalRatio", driver_.tvqpxz_scope_setAutoNoiseSignalRatio,
                  Settings().Modes.ScopeAVGSNVal);
        unchecked("tvqpxz_scope_setAutoMaxMeasuringTime", driver_.tvqpxz_scope_setAutoMaxMeasuringTime,
                  Settings().Modes.ScopeAVGMaxSetTime);
        break;
    case kAverageManualCount:
        unchecked("tvqpxz_scope_setAutoEnabled", driver_.tvqpxz_scope_setAutoEnabled, std::int16_t{0});
        unchecked("tvqpxz_scope_setAverageCount", driver_.tvqpxz_scope_setAverageCount,
                  std::int32_t{Settings().Modes.ScopeAVGManCount});
        break;
    default:
        break;
    }
    const std::int32_t terminal = Settings().Modes.ScopeAVGMoving ? kTerminalMoving : kTerminalRepeat;
    // The trailing 0 and 1 are fixed text of the trace; the driver call takes the terminal mode
    // alone.
    trace_.OutputDebug(Head("tvqpxz_scope_setAverageTerminalControl") + ", " + Str(terminal) + ", " + Str(0) + ", " +
                       Str(1) + " ) STARTING");
    driver_.tvqpxz_scope_setAverageTerminalControl(Handle(), channel_, terminal);
    Finished("tvqpxz_scope_setAverageTerminalControl");
    // From here on the trace geometry is sent, independent of the averaging mode chosen above.
    unchecked("tvqpxz_scope_setPoints", driver_.tvqpxz_scope_setPoints, std::int32_t{Settings().Modes.ScopePoints});
    unchecked("tvqpxz_scope_setTime", driver_.tvqpxz_scope_setTime, Settings().Modes.ScopeTime);
    unchecked("tvqpxz_scope_setOffsetTime", driver_.tvqpxz_scope_setOffsetTime, Settings().Modes.ScopeOffset);
    unchecked("tvqpxz_scope_setRealtimeEnabled", driver_.tvqpxz_scope_setRealtimeEnabled,
              Flag(Settings().Modes.ScopeRealtime));
}

}  // namespace

void ApplySensorSettings(Integer index)
{
    // Raised before any work, so that a push started from inside Run finds the depth already at 1
    // or more.
    ++pushDepth;
    ConfigPushActive = true;
    struct Leave {
        // A destructor does the cleanup so that it also happens when Run leaves by an exception,
        // such as an index outside the table.
        ~Leave()
        {
            // Lowered before it is tested: an inner push goes from 2 to 1 and leaves the flag set,
            // the outermost goes from 1 to 0 and clears it. SettingsDirty is cleared at each
            // level.
            --pushDepth;
            SettingsDirty = false;
            ConfigPushActive = pushDepth > 0;
        }
    } leave;
    Push(index).Run();
}

}  // namespace sentavo
