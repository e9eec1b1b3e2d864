// The settings table, the text helpers and the way every entry point runs: under the world's
// lock, faults first, logged afterwards.
#include "world.h"

#include <charconv>
#include <cstring>

namespace qpxsim {

// Bounds for on/off settings, which share the table's double values with the rest. A table row
// holds the setting's id, the exported setter name, the number of arguments, and for each argument
// a description, minimum, maximum and power-on value. The averaging resolution, for instance,
// accepts 1 to 4 and starts at 3.
constexpr double kFlagMin = 0, kFlagMax = 1;

// Power-on values and the ranges a simulated sensor accepts. The correction frequency range
// depends on the model (see ModelOf).
const SettingSpec kSettings[kSettingCount] = {
    {kAvgEnabled, "tvqpxz_avg_setEnabled", 1, {{"averaging enabled flag", kFlagMin, kFlagMax, 1}, {}}},
    {kAvgAutoEnabled, "tvqpxz_avg_setAutoEnabled", 1, {{"auto averaging flag", kFlagMin, kFlagMax, 1}, {}}},
    {kAvgAutoType, "tvqpxz_avg_setAutoType", 1, {{"auto averaging type", 0, 1, 0}, {}}},
    {kAvgAutoResolution, "tvqpxz_avg_setAutoResolution", 1, {{"averaging resolution", 1, 4, 3}, {}}},
    {kAvgAutoMaxTime, "tvqpxz_avg_setAutoMaxMeasuringTime", 1, {{"maximum measuring time", 0.001, 1000, 4}, {}}},
    {kAvgSlot, "tvqpxz_avg_setSlot", 1, {{"averaging time slot", 1, 128, 1}, {}}},
    {kAvgAutoRatio, "tvqpxz_avg_setAutoNoiseSignalRatio", 1, {{"noise to signal ratio", 0.0001, 1, 0.1}, {}}},
    {kAvgCount, "tvqpxz_avg_setCount", 1, {{"averaging count", 1, 65536, 4}, {}}},
    {kAvgTerminal, "tvqpxz_avg_setTerminalControl", 1, {{"terminal control", 0, 1, 1}, {}}},
    {kCorrFrequency, "tvqpxz_chan_setCorrectionFrequency", 1, {{"correction frequency", 0, 0, 50e6}, {}}},
    {kCorrOffsetEnabled, "tvqpxz_corr_setOffsetEnabled", 1, {{"offset enabled flag", kFlagMin, kFlagMax, 0}, {}}},
    {kCorrOffset, "tvqpxz_corr_setOffset", 1, {{"offset", -100, 100, 0}, {}}},
    {kCorrSParam, "tvqpxz_corr_setSParamDeviceEnabled", 1, {{"S-parameter device flag", kFlagMin, kFlagMax, 0}, {}}},
    {kGammaEnabled, "tvqpxz_chan_setSourceGammaCorrEnabled", 1, {{"source gamma flag", kFlagMin, kFlagMax, 0}, {}}},
    {kGammaMagnitude, "tvqpxz_chan_setSourceGammaMagnitude", 1, {{"source gamma magnitude", 0, 1, 0}, {}}},
    {kGammaPhase, "tvqpxz_chan_setSourceGammaPhase", 1, {{"source gamma phase", -360, 360, 0}, {}}},
    {kDutyEnabled, "tvqpxz_corr_setDutyCycleEnabled", 1, {{"duty cycle flag", kFlagMin, kFlagMax, 0}, {}}},
    {kDuty, "tvqpxz_corr_setDutyCycle", 1, {{"duty cycle", 0.001, 100, 100}, {}}},
    {kRangeAuto, "tvqpxz_range_setAutoEnabled", 1, {{"auto range flag", kFlagMin, kFlagMax, 1}, {}}},
    {kRangeCrossover, "tvqpxz_range_setCrossoverLevel", 1, {{"range crossover level", -20, 20, 0}, {}}},
    {kRange, "tvqpxz_range_setRange", 1, {{"range path", 0, 2, 2}, {}}},
    {kSampling, "tvqpxz_chan_setSamplingFrequency", 1, {{"sampling frequency", 1, 2, 1}, {}}},
    {kContinuous, "tvqpxz_chan_setInitContinuousEnabled", 1, {{"continuous measurement flag", kFlagMin, kFlagMax, 0}, {}}},
    {kTriggerSource, "tvqpxz_trigger_setSource", 1, {{"trigger source", 0, 4, TVQPXZ_TRIGGER_IMMEDIATE}, {}}},
    {kTriggerSlope, "tvqpxz_trigger_setSlope", 1, {{"trigger slope", 0, 1, 0}, {}}},
    {kTriggerDelay, "tvqpxz_trigger_setDelay", 1, {{"trigger delay", -0.01, 10, 0}, {}}},
    {kTriggerCount, "tvqpxz_trigger_setCount", 1, {{"trigger count", 1, 65535, 1}, {}}},
    {kTriggerLevel, "tvqpxz_trigger_setLevel", 1, {{"trigger level", 1e-10, 0.1, 1e-6}, {}}},
    {kTriggerHysteresis, "tvqpxz_trigger_setHysteresis", 1, {{"trigger hysteresis", 0, 10, 0}, {}}},
    {kTriggerHoldoff, "tvqpxz_trigger_setHoldoff", 1, {{"trigger holdoff", 0, 10, 0}, {}}},
    {kMode, "tvqpxz_chan_mode", 1, {{"measurement mode", 0, 4, TVQPXZ_MODE_CONTAV}, {}}},
    {kBuffered, "tvqpxz_chan_setContAvBufferedEnabled", 1, {{"buffered flag", kFlagMin, kFlagMax, 0}, {}}},
    {kAperture, "tvqpxz_chan_setContAvAperture", 1, {{"aperture", 1e-5, 100, 0.1}, {}}},
    {kSmoothing, "tvqpxz_chan_setContAvSmoothingEnabled", 1, {{"smoothing flag", kFlagMin, kFlagMax, 1}, {}}},
    {kBufferSize, "tvqpxz_chan_setContAvBufferSize", 1, {{"buffer size", 1, 8192, 100}, {}}},
    {kTimeSlot, "tvqpxz_tslot_configureTimeSlot", 2, {{"time slot count", 1, 128, 8}, {"time slot width", 1e-6, 0.1, 0.001}}},
    {kExclude, "tvqpxz_timing_configureExclude", 2, {{"exclusion start", 0, 0.1, 0}, {"exclusion stop", 0, 0.1, 0}}},
    {kBurstTolerance, "tvqpxz_chan_setBurstDropoutTolerance", 1, {{"burst dropout tolerance", 0, 0.01, 1e-4}, {}}},
    {kScopeAvgEnabled, "tvqpxz_scope_setAverageEnabled", 1, {{"scope averaging flag", kFlagMin, kFlagMax, 1}, {}}},
    {kScopeAutoEnabled, "tvqpxz_scope_setAutoEnabled", 1, {{"scope auto averaging flag", kFlagMin, kFlagMax, 1}, {}}},
    {kScopeAutoType, "tvqpxz_scope_setAutoType", 1, {{"scope auto averaging type", 0, 1, 0}, {}}},
    {kScopeAutoResolution, "tvqpxz_scope_setAutoResolution", 1, {{"scope averaging resolution", 1, 4, 3}, {}}},
    {kScopeAutoMaxTime, "tvqpxz_scope_setAutoMaxMeasuringTime", 1, {{"scope maximum measuring time", 0.001, 1000, 4}, {}}},
    {kScopeAutoRatio, "tvqpxz_scope_setAutoNoiseSignalRatio", 1, {{"scope noise to signal ratio", 0.0001, 1, 0.1}, {}}},
    {kScopeCount, "tvqpxz_scope_setAverageCount", 1, {{"scope averaging count", 1, 65536, 4}, {}}},
    {kScopeTerminal, "tvqpxz_scope_setAverageTerminalControl", 1, {{"scope terminal control", 0, 1, 1}, {}}},
    {kScopePoints, "tvqpxz_scope_setPoints", 1, {{"scope points", 1, 1024, 312}, {}}},
    {kScopeTime, "tvqpxz_scope_setTime", 1, {{"scope time", 1e-5, 10, 0.01}, {}}},
    {kScopeOffset, "tvqpxz_scope_setOffsetTime", 1, {{"scope offset time", -10, 10, 0}, {}}},
    {kScopeRealtime, "tvqpxz_scope_setRealtimeEnabled", 1, {{"scope realtime flag", kFlagMin, kFlagMax, 0}, {}}},
};

// Places each row's initial values by its id, so the result does not depend on the order of the
// table. The array starts out zeroed.
Settings DefaultSettings()
{
    Settings s{};
    for (const auto& spec : kSettings)
        s[spec.id] = {spec.args[0].initial, spec.args[1].initial};
    return s;
}

// Exact match on the exported function name, or nullptr if no row has it. The pointer leads into
// the static table and stays valid for the life of the library.
const SettingSpec* FindSetting(std::string_view function)
{
    for (const auto& spec : kSettings)
        if (function == spec.function)
            return &spec;
    return nullptr;
}

// The model name must match exactly; another name gets 1 MHz to 6 GHz instead of an error. In that
// case the returned model text refers to the argument, so it must not outlive the caller's string.
ModelInfo ModelOf(std::string_view model)
{
    static constexpr ModelInfo kModels[] = {
        {"QPX-W30", 10e6, 33e9}, {"QPX-W40", 10e6, 40e9}, {"QPX-W63", 10e6, 6e9}, {"QPX-W65", 10e6, 8e9},
        {"QPX-W67", 10e6, 18e9}, {"QPX-W69", 10e6, 33e9}, {"QPX-W83", 9e3, 6e9},  {"QPX-W86", 9e3, 18e9},
    };
    for (const auto& info : kModels)
        if (info.model == model)
            return info;
    return {model, 1e6, 6e9};
}

// ---- text helpers ---------------------------------------------------------------------------

std::string Num(double value)
{
    char buffer[64];
    // Gives the shortest text that reads back as the same double, whatever the locale. to_chars
    // writes no terminator, so the string is built from the end pointer it returns.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Quote(const char* text)
{
    // A null pointer appears as NULL without quotes, which tells it apart from the text "NULL".
    // Building a std::string from it directly would be undefined.
    return text ? "\"" + std::string(text) + "\"" : std::string("NULL");
}

// Copies text into a caller buffer of size bytes, cut to leave room for the NUL.
void CopyText(char* buffer, std::size_t size, std::string_view text)
{
    // A size of 0 has to stop here, because size - 1 would wrap to a huge length. With size 4,
    // "sensor" becomes "sen".
    if (!buffer || size == 0)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string HexStatus(std::int32_t status)
{
    char buffer[16];
    // The cast gives %X the unsigned type it expects, so a negative status prints as its bit
    // pattern: -1 becomes 0xFFFFFFFF. Ten characters and the terminator fit the buffer.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(status));
    return buffer;
}

// Returns fixed text for known codes and nullptr for the rest, so callers must test the result
// before using it as a string.
const char* GenericMessage(std::int32_t status)
{
    switch (status) {
    case TVQPXZ_SUCCESS: return "No error";
    case TVQPXZ_ERROR_PARAMETER1: return "Parameter 1 out of range";
    case TVQPXZ_ERROR_PARAMETER2: return "Parameter 2 out of range";
    case TVQPXZ_ERROR_PARAMETER3: return "Parameter 3 out of range";
    case TVQPXZ_ERROR_PARAMETER4: return "Parameter 4 out of range";
    case TVQPXZ_ERROR_PARAMETER5: return "Parameter 5 out of range";
    case TVQPXZ_ERROR_RESOURCE_NOT_FOUND: return "Sensor not found";
    case TVQPXZ_ERROR_INVALID_RESOURCE: return "Invalid resource name";
    case TVQPXZ_ERROR_SENSOR_DISCONNECTED: return "Sensor disconnected";
    case TVQPXZ_ERROR_NO_MEASUREMENT: return "No measurement data available";
    case TVQPXZ_ERROR_MEASUREMENT_PENDING: return "Measurement not complete";
    case TVQPXZ_ERROR_ZERO_IN_PROGRESS: return "Zeroing in progress";
    case TVQPXZ_ERROR_UNKNOWN_STATUS: return "Unknown status code";
    default: return nullptr;
    }
}

// Starts with the same wording as GenericMessage and adds the cause. Parameters count from 1 in
// the order of the C function, so the handle is 1 and the channel is 2, as Resolve uses them.
std::string ParameterMessage(int parameter, const std::string& detail)
{
    return "Parameter " + std::to_string(parameter) + " out of range: " + detail;
}

World& TheWorld()
{
    // Built on the first call, and the language guarantees that threads arriving together see a
    // single construction.
    static World world;
    return world;
}

// Runs one logged entry point under the world's lock: injected faults first, then body.
std::int32_t Run(std::string_view function, std::int32_t vi, std::int32_t channel, std::string args,
                 const std::function<std::int32_t(World&)>& body)
{
    World& w = TheWorld();
    // Held until the return, so the fault check, the body and the log entry form one step and the
    // log follows the order in which calls took effect. A body should use the World it is given
    // and not go back through Run, which would lock the same mutex again.
    std::lock_guard lock(w.mutex);
    std::int32_t status;
    // A fault replaces the body entirely: the body's state changes and output writes do not
    // happen, and the failure is recorded through Fail just as a genuine one would be.
    if (auto fault = w.TakeFault(function, channel))
        status = w.Fail(vi, fault->status, fault->message);
    else
        status = body(w);
    // Logged after the outcome is known, so failed and faulted calls appear with their status too.
    w.calls.push_back({std::string(function) + "(" + args + ")", status});
    // Each call adds one entry, so removing the single oldest one is enough to hold the log at
    // kCallLogLimit.
    if (w.calls.size() > kCallLogLimit)
        w.calls.pop_front();
    return status;
}

// Joins the parts for the call log: "3", "1" and "0.5" become "3, 1, 0.5". The separator depends
// on the text so far, so empty parts at the front leave no comma.
std::string Args(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

// Finds the session and channel or records the failure; returns nullptr on failure with
// status set.
Channel* Resolve(World& w, std::int32_t vi, std::int32_t channel, std::int32_t& status)
{
    // The checks run from the outside in, session, channel, then sensor, so the status names the
    // first thing that is wrong. Later checks rely on the earlier ones having passed.
    Session* session = w.FindSession(vi);
    if (!session) {
        status = w.Fail(vi, TVQPXZ_ERROR_PARAMETER1,
                        ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        return nullptr;
    }
    const auto it = session->channels.find(channel);
    if (it == session->channels.end()) {
        status = w.Fail(vi, TVQPXZ_ERROR_PARAMETER2,
                        ParameterMessage(2, "channel " + std::to_string(channel) + " is not in session " + std::to_string(vi)));
        return nullptr;
    }
    // A channel stays in its session after its sensor is detached, so attachment is tested afresh
    // on each call instead of being assumed from the lookup.
    if (!w.Attached(it->second)) {
        status = w.Fail(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED,
                        "Sensor disconnected: " + it->second.model + " S/N " + it->second.serial + " on channel " +
                            std::to_string(channel) + " is no longer attached");
        return nullptr;
    }
    status = TVQPXZ_SUCCESS;
    // Points into the session's channel map, so it holds only while that entry exists. Use it
    // under the world's lock and do not keep it after the call.
    return &it->second;
}

// Run for an entry point that works on one channel of a session: the session and channel are
// resolved (or their failure recorded) before body runs.
std::int32_t RunOnChannel(std::string_view function, std::int32_t vi, std::int32_t ch, std::string args,
                          const std::function<std::int32_t(World&, Channel&)>& body)
{
    // Because Run looks for faults before calling this lambda, an injected fault is reported even
    // when the handle or channel is invalid. Capturing by reference works since Run calls the
    // lambda before it returns.
    return Run(function, vi, ch, std::move(args), [&](World& w) {
        // Left unset here because Resolve assigns it on each of its paths. When no channel comes
        // back, the failure is already recorded and only the status needs passing on.
        std::int32_t status;
        Channel* channel = Resolve(w, vi, ch, status);
        return channel ? body(w, *channel) : status;
    });
}

}  // namespace qpxsim
