#include "core.h"

#include "platform/sensordriver/qpxcontrol2.h"
#include "platform/sensordriver/simcontrol.h"
#include "platform/sensordriver/simparse.h"
#include "platform/sensordriver/tvqpxz.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qpxsim {

namespace {

// ---- settings -------------------------------------------------------------------------------

enum SettingId : int {
    kAvgEnabled, kAvgAutoEnabled, kAvgAutoType, kAvgAutoResolution, kAvgAutoMaxTime, kAvgSlot,
    kAvgAutoRatio, kAvgCount, kAvgTerminal, kCorrFrequency, kCorrOffsetEnabled, kCorrOffset,
    kCorrSParam, kGammaEnabled, kGammaMagnitude, kGammaPhase, kDutyEnabled, kDuty, kRangeAuto,
    kRangeCrossover, kRange, kSampling, kContinuous, kTriggerSource, kTriggerSlope, kTriggerDelay,
    kTriggerCount, kTriggerLevel, kTriggerHysteresis, kTriggerHoldoff, kMode, kBuffered,
    kAperture, kSmoothing, kBufferSize, kTimeSlot, kExclude, kBurstTolerance, kScopeAvgEnabled,
    kScopeAutoEnabled, kScopeAutoType, kScopeAutoResolution, kScopeAutoMaxTime, kScopeAutoRatio,
    kScopeCount, kScopeTerminal, kScopePoints, kScopeTime, kScopeOffset, kScopeRealtime,
    kSettingCount
};

struct ArgSpec {
    const char* name;
    double min;
    double max;
    double initial;
};

struct SettingSpec {
    SettingId id;
    const char* function;
    int argc;
    ArgSpec args[2];
};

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

using Settings = std::array<std::array<double, 2>, kSettingCount>;

Settings DefaultSettings()
{
    Settings s{};
    for (const auto& spec : kSettings)
        s[spec.id] = {spec.args[0].initial, spec.args[1].initial};
    return s;
}

const SettingSpec* FindSetting(std::string_view function)
{
    for (const auto& spec : kSettings)
        if (function == spec.function)
            return &spec;
    return nullptr;
}

struct ModelInfo {
    std::string_view model;
    double minHz;
    double maxHz;
};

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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Quote(const char* text)
{
    return text ? "\"" + std::string(text) + "\"" : std::string("NULL");
}

// Copies text into a caller buffer of size bytes, cut to leave room for the NUL.
void CopyText(char* buffer, std::size_t size, std::string_view text)
{
    if (!buffer || size == 0)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string HexStatus(std::int32_t status)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(status));
    return buffer;
}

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

std::string ParameterMessage(int parameter, const std::string& detail)
{
    return "Parameter " + std::to_string(parameter) + " out of range: " + detail;
}

// ---- world ----------------------------------------------------------------------------------

struct Signal {
    double powerW = 1e-3;
    double periodS = 0;
    double widthS = 0;
    std::vector<double> slotPowersW;
    double relativeNoise = 0.01;
    double floorW = 1e-10;
    bool externalTrigger = false;

    bool Pulsed() const { return periodS > 0 && widthS > 0 && widthS < periodS; }
    // Integral of the on-state over [0, t), in seconds.
    double OnTime(double t) const
    {
        const double cycles = std::floor(t / periodS);
        return cycles * widthS + std::min(t - cycles * periodS, widthS);
    }
    double PowerAt(double t) const
    {
        if (!Pulsed())
            return powerW;
        return t - std::floor(t / periodS) * periodS < widthS ? powerW : 0.0;
    }
    double AverageOver(double a, double b) const
    {
        if (!Pulsed())
            return powerW;
        if (b <= a)
            return PowerAt(a);
        return powerW * (OnTime(b) - OnTime(a)) / (b - a);
    }
    double Average() const { return Pulsed() ? powerW * widthS / periodS : powerW; }
    double Peak() const
    {
        double peak = powerW;
        for (double p : slotPowersW)
            peak = std::max(peak, p);
        return peak;
    }
};

struct Error {
    std::int32_t status = 0;
    std::string message;
};

struct Measurement {
    enum class State { Idle, Pending, Complete } state = State::Idle;
    Settings snapshot{};
    std::uint64_t startMs = 0;
    bool triggered = false;
    std::uint64_t triggerMs = 0;
    std::uint64_t durationMs = 1;
    std::int32_t count = 1;
    std::vector<double> values;
    double single = 0;
};

struct Channel {
    std::string resource;
    std::string model;
    std::string serial;
    std::string name;
    Settings settings = DefaultSettings();
    Measurement measurement;
    bool zeroing = false;
    std::uint64_t zeroEndMs = 0;
};

struct Session {
    std::map<std::int32_t, Channel> channels;
    std::optional<Error> last;
    std::deque<Error> queue;
};

struct Fault {
    std::string function;
    std::int32_t channel = 0;
    std::int32_t status = 0;
    std::string message;
    std::int32_t remaining = 0;  // 0: until cleared
};

struct LoggedCall {
    std::string text;
    std::int32_t status = 0;
};

constexpr std::size_t kQueueLimit = 32;
constexpr std::size_t kCallLogLimit = 100000;  // a long run on the simulation must not grow without end
constexpr std::uint32_t kDefaultZeroMs = 4000;
constexpr std::uint64_t kDefaultSeed = 0x5eed;

struct World {
    std::mutex mutex;
    std::vector<DeviceSlot> devices;
    std::vector<DeviceSlot> snapshot;
    bool snapshotTaken = false;
    bool unterminated = false;
    std::map<std::string, Signal> signals;
    std::vector<Fault> faults;
    std::deque<LoggedCall> calls;
    QpxSimClockFn clock = nullptr;
    void* clockContext = nullptr;
    std::uint32_t zeroMs = kDefaultZeroMs;
    std::mt19937_64 rng{kDefaultSeed};
    std::map<std::int32_t, Session> sessions;
    std::int32_t nextHandle = 1001;
    std::optional<Error> processLast;

    World() { ResetLocked(); }

    void ResetLocked()
    {
        devices.clear();
        snapshot.clear();
        snapshotTaken = false;
        unterminated = false;
        signals.clear();
        faults.clear();
        calls.clear();
        zeroMs = kDefaultZeroMs;
        rng.seed(kDefaultSeed);
        sessions.clear();
        processLast.reset();
        if (const char* env = std::getenv("QPX_SIM_SENSORS")) {
            std::vector<std::string> problems;
            devices = ParseSensorList(env, &problems);
            for (const auto& problem : problems)
                std::fprintf(stderr, "QPX_SIM_SENSORS: %s\n", problem.c_str());
        }
    }

    std::uint64_t NowMs()
    {
        if (clock)
            return clock(clockContext);
        static const auto start = std::chrono::steady_clock::now();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    Signal& SignalOf(const std::string& serial) { return signals[serial]; }

    bool Attached(const Channel& channel) const
    {
        return std::any_of(devices.begin(), devices.end(), [&](const DeviceSlot& d) {
            return d.present && d.model == channel.model && d.serial == channel.serial;
        });
    }

    Session* FindSession(std::int32_t vi)
    {
        const auto it = sessions.find(vi);
        return it == sessions.end() ? nullptr : &it->second;
    }

    // Records a failure for error_message and error_query; returns status.
    std::int32_t Fail(std::int32_t vi, std::int32_t status, std::string message)
    {
        if (message.empty()) {
            const char* generic = GenericMessage(status);
            message = generic ? generic : "Sensor driver error " + HexStatus(status);
        }
        Error error{status, std::move(message)};
        if (Session* session = FindSession(vi)) {
            session->last = error;
            session->queue.push_back(error);
            if (session->queue.size() > kQueueLimit)
                session->queue.pop_front();
        } else {
            processLast = error;
        }
        return status;
    }

    std::optional<Fault> TakeFault(std::string_view function, std::int32_t channel)
    {
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            if (it->function != function || (it->channel != 0 && it->channel != channel))
                continue;
            Fault fault = *it;
            if (it->remaining > 0 && --it->remaining == 0)
                faults.erase(it);
            return fault;
        }
        return std::nullopt;
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

// Runs one logged entry point under the world's lock: injected faults first, then body.
std::int32_t Run(std::string_view function, std::int32_t vi, std::int32_t channel, std::string args,
                 const std::function<std::int32_t(World&)>& body)
{
    World& w = TheWorld();
    std::lock_guard lock(w.mutex);
    std::int32_t status;
    if (auto fault = w.TakeFault(function, channel))
        status = w.Fail(vi, fault->status, fault->message);
    else
        status = body(w);
    w.calls.push_back({std::string(function) + "(" + args + ")", status});
    if (w.calls.size() > kCallLogLimit)
        w.calls.pop_front();
    return status;
}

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
    if (!w.Attached(it->second)) {
        status = w.Fail(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED,
                        "Sensor disconnected: " + it->second.model + " S/N " + it->second.serial + " on channel " +
                            std::to_string(channel) + " is no longer attached");
        return nullptr;
    }
    status = TVQPXZ_SUCCESS;
    return &it->second;
}

// Run for an entry point that works on one channel of a session: the session and channel are
// resolved (or their failure recorded) before body runs.
std::int32_t RunOnChannel(std::string_view function, std::int32_t vi, std::int32_t ch, std::string args,
                          const std::function<std::int32_t(World&, Channel&)>& body)
{
    return Run(function, vi, ch, std::move(args), [&](World& w) {
        std::int32_t status;
        Channel* channel = Resolve(w, vi, ch, status);
        return channel ? body(w, *channel) : status;
    });
}

// ---- measurement model ----------------------------------------------------------------------

int ModeOf(const Settings& s) { return static_cast<int>(s[kMode][0]); }

// Milliseconds one averaging step takes in the given mode.
double StepMs(const Settings& s)
{
    switch (ModeOf(s)) {
    case TVQPXZ_MODE_TIMESLOT: return s[kTimeSlot][0] * s[kTimeSlot][1] * 1000.0;
    case TVQPXZ_MODE_SCOPE: return std::max(s[kScopeTime][0] * 1000.0, 1.0);
    default: return 1.0;
    }
}

std::int32_t AveragingCount(const Settings& s, const Signal& signal)
{
    const bool scope = ModeOf(s) == TVQPXZ_MODE_SCOPE;
    if (scope && s[kScopeRealtime][0] != 0)
        return 1;
    if (s[scope ? kScopeAvgEnabled : kAvgEnabled][0] == 0)
        return 1;
    if (s[scope ? kScopeAutoEnabled : kAvgAutoEnabled][0] == 0)
        return static_cast<std::int32_t>(s[scope ? kScopeCount : kAvgCount][0]);
    double n;
    if (s[scope ? kScopeAutoType : kAvgAutoType][0] == 0) {
        n = std::pow(4.0, s[scope ? kScopeAutoResolution : kAvgAutoResolution][0]);
    } else {
        const double p = std::max(signal.Average(), signal.floorW);
        const double single = p > 0 ? std::hypot(signal.relativeNoise, signal.floorW / p) : signal.relativeNoise;
        // The small allowance keeps an exact square (0.01 / 0.001 -> 100) from rounding up.
        n = std::ceil(std::pow(single / s[scope ? kScopeAutoRatio : kAvgAutoRatio][0], 2.0) - 1e-9);
    }
    const double maxTime = s[scope ? kScopeAutoMaxTime : kAvgAutoMaxTime][0];
    const double limit = std::max(1.0, std::floor(maxTime * 1000.0 / StepMs(s)));
    if (!(n >= 1.0))  // also NaN from a signal without power and noise
        return 1;
    return static_cast<std::int32_t>(std::min(n, limit));
}

std::uint64_t MeasuringMs(const Settings& s, std::int32_t count)
{
    double ms;
    switch (ModeOf(s)) {
    case TVQPXZ_MODE_BUFFERED_CONTAV: ms = s[kBufferSize][0]; break;
    default: ms = count * StepMs(s); break;
    }
    ms += std::max(0.0, s[kTriggerDelay][0]) * 1000.0;
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(ms - 1e-9)));
}

double CorrectionFactor(const Settings& s)
{
    double factor = 1.0;
    if (s[kCorrOffsetEnabled][0] != 0)
        factor *= std::pow(10.0, s[kCorrOffset][0] / 10.0);
    if (s[kDutyEnabled][0] != 0)
        factor /= s[kDuty][0] / 100.0;
    return factor;
}

double Noisy(World& w, const Signal& signal, double powerW, std::int32_t count)
{
    const double sd = std::hypot(signal.relativeNoise * powerW, signal.floorW) / std::sqrt(static_cast<double>(count));
    std::normal_distribution<double> normal(0.0, 1.0);
    return powerW + sd * normal(w.rng);
}

void ComputeReadings(World& w, Channel& channel)
{
    Measurement& m = channel.measurement;
    const Settings& s = m.snapshot;
    const Signal& signal = w.SignalOf(channel.serial);
    const double factor = CorrectionFactor(s);
    m.values.clear();
    switch (ModeOf(s)) {
    case TVQPXZ_MODE_BUFFERED_CONTAV:
        for (int i = 0; i < static_cast<int>(s[kBufferSize][0]); ++i)
            m.values.push_back(Noisy(w, signal, signal.Average(), m.count) * factor);
        break;
    case TVQPXZ_MODE_TIMESLOT: {
        const int slots = static_cast<int>(s[kTimeSlot][0]);
        const double width = s[kTimeSlot][1];
        for (int k = 0; k < slots; ++k) {
            double p;
            if (!signal.slotPowersW.empty()) {
                p = signal.slotPowersW[static_cast<std::size_t>(k) % signal.slotPowersW.size()];
            } else {
                double a = k * width + s[kExclude][0];
                double b = (k + 1) * width - s[kExclude][1];
                if (b <= a) {
                    a = k * width;
                    b = (k + 1) * width;
                }
                p = signal.AverageOver(a, b);
            }
            m.values.push_back(Noisy(w, signal, p, m.count) * factor);
        }
        break;
    }
    case TVQPXZ_MODE_BURST:
        m.values.push_back(Noisy(w, signal, signal.powerW, m.count) * factor);
        break;
    case TVQPXZ_MODE_SCOPE: {
        const int points = static_cast<int>(s[kScopePoints][0]);
        for (int i = 0; i < points; ++i) {
            const double t = s[kScopeOffset][0] + i * s[kScopeTime][0] / points;
            m.values.push_back(Noisy(w, signal, signal.PowerAt(t), m.count) * factor);
        }
        break;
    }
    default:
        m.values.push_back(Noisy(w, signal, signal.Average(), m.count) * factor);
        break;
    }
    if (ModeOf(s) == TVQPXZ_MODE_TIMESLOT) {
        const std::size_t slot = static_cast<std::size_t>(s[kAvgSlot][0]) - 1;
        m.single = m.values[std::min(slot, m.values.size() - 1)];
    } else {
        double sum = 0;
        for (double v : m.values)
            sum += v;
        m.single = sum / static_cast<double>(m.values.size());
    }
}

bool TriggerReady(World& w, const Channel& channel)
{
    const Settings& s = channel.measurement.snapshot;
    const Signal& signal = w.SignalOf(channel.serial);
    switch (static_cast<int>(s[kTriggerSource][0])) {
    case TVQPXZ_TRIGGER_IMMEDIATE: return true;
    case TVQPXZ_TRIGGER_EXTERNAL: return signal.externalTrigger;
    case TVQPXZ_TRIGGER_INTERNAL: return signal.Peak() >= s[kTriggerLevel][0];
    default: return false;  // single and hold wait for the software trigger
    }
}

// Brings a channel's measurement and zeroing up to the current time.
void Advance(World& w, Channel& channel)
{
    const std::uint64_t now = w.NowMs();
    if (channel.zeroing && now >= channel.zeroEndMs)
        channel.zeroing = false;
    Measurement& m = channel.measurement;
    if (m.state != Measurement::State::Pending)
        return;
    if (!m.triggered && TriggerReady(w, channel)) {
        m.triggered = true;
        m.triggerMs = now;
    }
    if (m.triggered && now >= m.triggerMs + m.durationMs) {
        m.state = Measurement::State::Complete;
        ComputeReadings(w, channel);
    }
}

std::int32_t Readings(World& w, std::int32_t vi, std::int32_t ch, Channel& channel)
{
    Advance(w, channel);
    switch (channel.measurement.state) {
    case Measurement::State::Idle:
        return w.Fail(vi, TVQPXZ_ERROR_NO_MEASUREMENT,
                      "No measurement data available: no measurement was started on channel " + std::to_string(ch));
    case Measurement::State::Pending:
        return w.Fail(vi, TVQPXZ_ERROR_MEASUREMENT_PENDING,
                      "Measurement not complete on channel " + std::to_string(ch));
    default:
        return TVQPXZ_SUCCESS;
    }
}

std::vector<std::string> InfoEntries(const Channel& channel)
{
    const ModelInfo info = ModelOf(channel.model);
    char pid[16];
    std::snprintf(pid, sizeof pid, "0x%03x", ProductIdOfModel(channel.model));
    return {
        "Manufacturer:Tavrek",
        "Model:" + channel.model,
        "Serial Number:" + channel.serial,
        "Product Id:" + std::string(pid),
        "Device Name:" + channel.name,
        "Firmware Version:2.14",
        "Hardware Version:3",
        "Minimum Frequency:" + Num(info.minHz) + " Hz",
        "Maximum Frequency:" + Num(info.maxHz) + " Hz",
        "Minimum Power:-70 dBm",
        "Maximum Power:20 dBm",
        "Calibration Date:2006-03-14",
    };
}

// Opens a channel on a sensor named by a resource string, or records why not.
std::int32_t AttachChannel(World& w, std::int32_t vi, const char* resource, Channel& out)
{
    const auto parsed = resource ? ParseResourceName(resource) : std::nullopt;
    if (!parsed)
        return w.Fail(vi, TVQPXZ_ERROR_INVALID_RESOURCE,
                      "Invalid resource name: " + Quote(resource) + " is not USB::0xb7a::<product id>::<serial number>");
    if (parsed->vendorId == kVendorId) {
        for (const auto& device : w.devices) {
            if (device.present && device.serial == parsed->serial && ProductIdOfModel(device.model) == parsed->productId) {
                out = Channel{};
                out.resource = resource;
                out.model = device.model;
                out.serial = device.serial;
                out.name = device.name;
                return TVQPXZ_SUCCESS;
            }
        }
    }
    return w.Fail(vi, TVQPXZ_ERROR_RESOURCE_NOT_FOUND, std::string("Sensor not found: no sensor attached as ") + resource);
}

std::int32_t CheckFlag(World& w, std::int32_t vi, int parameter, const char* what, std::int16_t value)
{
    if (value == 0 || value == 1)
        return TVQPXZ_SUCCESS;
    return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1 + parameter - 1,
                  ParameterMessage(parameter, std::string(what) + " " + std::to_string(value) + " (allowed 0 to 1)"));
}

std::int32_t NullArgument(World& w, std::int32_t vi, int parameter, const char* what)
{
    return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1 + parameter - 1, ParameterMessage(parameter, std::string(what) + " is a null pointer"));
}

void CopyDeviceText(const World& w, char* buffer, const std::string& text)
{
    if (w.unterminated) {
        std::memset(buffer, ' ', QPX_DEVICE_TEXT);
        std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), QPX_DEVICE_TEXT));
    } else {
        CopyText(buffer, QPX_DEVICE_TEXT, text);
    }
}

}  // namespace

// ---- driver entry points --------------------------------------------------------------------

std::int32_t Init(const char* resource, std::int16_t idQuery, std::int16_t reset, std::int32_t* handle)
{
    return Run("tvqpxz_init", 0, 1, Args({Quote(resource), Num(idQuery), Num(reset)}), [&](World& w) {
        if (!handle)
            return NullArgument(w, 0, 4, "instrument handle");
        *handle = 0;
        if (std::int32_t st = CheckFlag(w, 0, 2, "ID query flag", idQuery))
            return st;
        if (std::int32_t st = CheckFlag(w, 0, 3, "reset flag", reset))
            return st;
        Channel channel;
        if (std::int32_t st = AttachChannel(w, 0, resource, channel))
            return st;
        const std::int32_t vi = w.nextHandle++;
        w.sessions[vi].channels.emplace(1, std::move(channel));
        *handle = vi;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t AddSensor(std::int32_t vi, std::int32_t ch, const char* resource, std::int16_t idQuery, std::int16_t reset)
{
    return Run("tvqpxz_AddSensor", vi, ch, Args({Num(vi), Num(ch), Quote(resource), Num(idQuery), Num(reset)}), [&](World& w) {
        Session* session = w.FindSession(vi);
        if (!session)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        if (ch < 1 || ch > TVQPXZ_MAX_CHANNEL)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER2,
                          ParameterMessage(2, "channel " + std::to_string(ch) + " (allowed 1 to " + std::to_string(TVQPXZ_MAX_CHANNEL) + ")"));
        if (std::int32_t st = CheckFlag(w, vi, 4, "ID query flag", idQuery))
            return st;
        if (std::int32_t st = CheckFlag(w, vi, 5, "reset flag", reset))
            return st;
        Channel channel;
        if (std::int32_t st = AttachChannel(w, vi, resource, channel))
            return st;
        const auto existing = session->channels.find(ch);
        if (existing != session->channels.end() && existing->second.resource != channel.resource)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER2,
                          ParameterMessage(2, "channel " + std::to_string(ch) + " is already in use by " + existing->second.resource));
        session->channels[ch] = std::move(channel);  // the same sensor again starts afresh
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t Close(std::int32_t vi)
{
    return Run("tvqpxz_close", vi, 0, Num(vi), [&](World& w) {
        if (!w.sessions.erase(vi))
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t ErrorMessage(std::int32_t vi, std::int32_t status, char* message)
{
    return Run("tvqpxz_error_message", vi, 0, Args({Num(vi), Num(status)}), [&](World& w) -> std::int32_t {
        if (!message)
            return TVQPXZ_ERROR_PARAMETER3;
        const Session* session = w.FindSession(vi);
        std::string text;
        if (session && session->last && session->last->status == status)
            text = session->last->message;
        else if (w.processLast && w.processLast->status == status)
            text = w.processLast->message;
        else if (const char* generic = GenericMessage(status))
            text = generic;
        else {
            CopyText(message, TVQPXZ_TEXT_BUFFER, "Unknown status code " + std::to_string(status) + " (" + HexStatus(status) + ")");
            return TVQPXZ_ERROR_UNKNOWN_STATUS;
        }
        CopyText(message, TVQPXZ_TEXT_BUFFER, text);
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t ErrorQuery(std::int32_t vi, std::int32_t* code, char* message)
{
    return Run("tvqpxz_error_query", vi, 0, Args({Num(vi), code ? Num(*code) : "NULL"}), [&](World& w) -> std::int32_t {
        Session* session = w.FindSession(vi);
        if (!session)
            return TVQPXZ_ERROR_PARAMETER1;
        if (!code)
            return TVQPXZ_ERROR_PARAMETER2;
        if (!message)
            return TVQPXZ_ERROR_PARAMETER3;
        if (session->queue.empty()) {
            *code = 0;
            CopyText(message, TVQPXZ_TEXT_BUFFER, "No error");
        } else {
            *code = session->queue.front().status;
            CopyText(message, TVQPXZ_TEXT_BUFFER, session->queue.front().message);
            session->queue.pop_front();
        }
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t Initiate(std::int32_t vi)
{
    return Run("tvqpxz_chans_initiate", vi, 0, Num(vi), [&](World& w) {
        Session* session = w.FindSession(vi);
        if (!session)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER1, ParameterMessage(1, "no open session with handle " + std::to_string(vi)));
        std::int32_t first = TVQPXZ_SUCCESS;
        const std::uint64_t now = w.NowMs();
        for (auto& [ch, channel] : session->channels) {
            std::int32_t status = TVQPXZ_SUCCESS;
            Advance(w, channel);
            if (!w.Attached(channel))
                status = w.Fail(vi, TVQPXZ_ERROR_SENSOR_DISCONNECTED,
                                "Sensor disconnected: " + channel.model + " S/N " + channel.serial + " on channel " +
                                    std::to_string(ch) + " is no longer attached");
            else if (channel.zeroing)
                status = w.Fail(vi, TVQPXZ_ERROR_ZERO_IN_PROGRESS, "Zeroing in progress on channel " + std::to_string(ch));
            if (status != TVQPXZ_SUCCESS) {
                if (first == TVQPXZ_SUCCESS)
                    first = status;
                continue;
            }
            Measurement& m = channel.measurement;
            m = Measurement{};
            m.state = Measurement::State::Pending;
            m.snapshot = channel.settings;
            m.startMs = now;
            m.count = AveragingCount(m.snapshot, w.SignalOf(channel.serial));
            m.durationMs = MeasuringMs(m.snapshot, m.count);
            if (TriggerReady(w, channel)) {
                m.triggered = true;
                m.triggerMs = now;
            }
        }
        return first;
    });
}

std::int32_t SoftwareTrigger(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_meass_sendSoftwareTrigger", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        Advance(w, channel);
        Measurement& m = channel.measurement;
        const int source = static_cast<int>(m.snapshot[kTriggerSource][0]);
        if (m.state == Measurement::State::Pending && !m.triggered &&
            (source == TVQPXZ_TRIGGER_SINGLE || source == TVQPXZ_TRIGGER_HOLD)) {
            m.triggered = true;
            m.triggerMs = w.NowMs();
        }
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t IsMeasurementComplete(std::int32_t vi, std::int32_t ch, std::int16_t* complete)
{
    return RunOnChannel("tvqpxz_chan_isMeasurementComplete", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!complete)
            return NullArgument(w, vi, 3, "completion flag");
        Advance(w, channel);
        *complete = channel.measurement.state == Measurement::State::Pending ? 0 : 1;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t FetchMeasurement(std::int32_t vi, std::int32_t ch, double* value)
{
    return RunOnChannel("tvqpxz_meass_fetchMeasurement", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!value)
            return NullArgument(w, vi, 3, "value");
        if (std::int32_t st = Readings(w, vi, ch, channel))
            return st;
        *value = channel.measurement.single;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t AverageCount(std::int32_t vi, std::int32_t ch, std::int32_t* count)
{
    return RunOnChannel("tvqpxz_avg_getCount", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!count)
            return NullArgument(w, vi, 3, "count");
        const Measurement& m = channel.measurement;
        *count = m.state != Measurement::State::Idle ? m.count : AveragingCount(channel.settings, w.SignalOf(channel.serial));
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t FetchBuffer(std::int32_t vi, std::int32_t ch, std::int32_t capacity, double* values, std::int32_t* count)
{
    return RunOnChannel("tvqpxz_meass_fetchBufferMeasurement", vi, ch, Args({Num(vi), Num(ch), Num(capacity)}), [&](World& w, Channel& channel) {
        if (capacity < 1)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3, ParameterMessage(3, "buffer capacity " + std::to_string(capacity) + " (at least 1)"));
        if (!values)
            return NullArgument(w, vi, 4, "value buffer");
        if (!count)
            return NullArgument(w, vi, 5, "count");
        if (std::int32_t st = Readings(w, vi, ch, channel))
            return st;
        const auto& delivered = channel.measurement.values;
        const std::size_t n = std::min(delivered.size(), static_cast<std::size_t>(capacity));
        std::copy_n(delivered.begin(), n, values);
        *count = static_cast<std::int32_t>(n);
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t Zero(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_chan_zero", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        channel.measurement = Measurement{};
        channel.zeroing = true;
        channel.zeroEndMs = w.NowMs() + w.zeroMs;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t IsZeroComplete(std::int32_t vi, std::int32_t ch, std::int16_t* complete)
{
    return RunOnChannel("tvqpxz_chan_isZeroComplete", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!complete)
            return NullArgument(w, vi, 3, "completion flag");
        Advance(w, channel);
        *complete = channel.zeroing ? 0 : 1;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t SelfTest(std::int32_t vi, std::int32_t ch, char* report)
{
    return RunOnChannel("tvqpxz_chan_selfTest", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!report)
            return NullArgument(w, vi, 3, "report buffer");
        CopyText(report, TVQPXZ_TEXT_BUFFER,
                 channel.model + " S/N " + channel.serial +
                     " self test passed: supply ok, temperature ok, detector paths ok, zero offset ok");
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t InfosCount(std::int32_t vi, std::int32_t ch, std::int32_t* count)
{
    return RunOnChannel("tvqpxz_chan_infosCount", vi, ch, Args({Num(vi), Num(ch)}), [&](World& w, Channel& channel) {
        if (!count)
            return NullArgument(w, vi, 3, "count");
        *count = static_cast<std::int32_t>(InfoEntries(channel).size());
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t InfoHeader(std::int32_t vi, std::int32_t ch, std::int32_t index, std::int32_t bufferSize, char* header)
{
    return RunOnChannel("tvqpxz_chan_infoHeader", vi, ch, Args({Num(vi), Num(ch), Num(index), Num(bufferSize)}), [&](World& w, Channel& channel) {
        const auto entries = InfoEntries(channel);
        if (index < 0 || index >= static_cast<std::int32_t>(entries.size()))
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3,
                          ParameterMessage(3, "information index " + std::to_string(index) + " (allowed 0 to " +
                                                  std::to_string(entries.size() - 1) + ")"));
        if (bufferSize < 1)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER4, ParameterMessage(4, "buffer size " + std::to_string(bufferSize) + " (at least 1)"));
        if (!header)
            return NullArgument(w, vi, 5, "header buffer");
        CopyText(header, static_cast<std::size_t>(bufferSize), entries[static_cast<std::size_t>(index)]);
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t ChannelReset(std::int32_t vi, std::int32_t ch)
{
    return RunOnChannel("tvqpxz_chan_reset", vi, ch, Args({Num(vi), Num(ch)}), [&](World&, Channel& channel) {
        channel.settings = DefaultSettings();
        channel.measurement = Measurement{};
        channel.zeroing = false;
        return TVQPXZ_SUCCESS;
    });
}

std::int32_t Set(const char* function, std::int32_t vi, std::int32_t ch, std::initializer_list<double> values)
{
    std::vector<std::string> parts{Num(vi), Num(ch)};
    for (double v : values)
        parts.push_back(Num(v));
    std::string args;
    for (const auto& part : parts)
        args += (args.empty() ? "" : ", ") + part;
    return RunOnChannel(function, vi, ch, args, [&](World& w, Channel& channel) {
        const SettingSpec* spec = FindSetting(function);
        if (!spec || static_cast<int>(values.size()) != spec->argc)
            return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3, ParameterMessage(3, std::string("unknown setting ") + function));
        std::array<double, 2> stored = channel.settings[spec->id];
        int i = 0;
        for (double v : values) {
            const ArgSpec& arg = spec->args[i];
            double min = arg.min, max = arg.max;
            if (spec->id == kCorrFrequency) {
                const ModelInfo info = ModelOf(channel.model);
                min = info.minHz;
                max = info.maxHz;
            }
            if (!(v >= min && v <= max)) {
                std::string detail = std::string(arg.name) + " " + Num(v) + " (allowed " + Num(min) + " to " + Num(max);
                if (spec->id == kCorrFrequency)
                    detail += " for " + channel.model;
                return w.Fail(vi, TVQPXZ_ERROR_PARAMETER3 + i, ParameterMessage(3 + i, detail + ")"));
            }
            stored[static_cast<std::size_t>(i++)] = v;
        }
        channel.settings[spec->id] = stored;
        return TVQPXZ_SUCCESS;
    });
}

// ---- device list entry points ---------------------------------------------------------------

std::int32_t LockDeviceList()
{
    return Run("QpxLockDeviceList", 0, 0, "", [](World& w) {
        w.snapshot = w.devices;
        w.snapshotTaken = true;
        return 0;
    });
}

std::int32_t GetDeviceListLength(std::int32_t* length)
{
    return Run("QpxGetDeviceListLength", 0, 0, "", [&](World& w) {
        if (!length)
            return QPX_DEVICE_ERROR_ARGUMENT;
        *length = static_cast<std::int32_t>((w.snapshotTaken ? w.snapshot : w.devices).size());
        return 0;
    });
}

std::int32_t GetDeviceInfo(std::int32_t position, char* name, char* model, char* serial, std::int32_t* present)
{
    return Run("QpxGetDeviceInfo", 0, 0, Num(position), [&](World& w) {
        if (!name || !model || !serial || !present)
            return QPX_DEVICE_ERROR_ARGUMENT;
        const auto& list = w.snapshotTaken ? w.snapshot : w.devices;
        if (position < 0 || position >= static_cast<std::int32_t>(list.size()) || !list[static_cast<std::size_t>(position)].present) {
            name[0] = model[0] = serial[0] = '\0';
            *present = 0;
            return 0;
        }
        const DeviceSlot& slot = list[static_cast<std::size_t>(position)];
        CopyDeviceText(w, name, slot.name);
        CopyDeviceText(w, model, slot.model);
        CopyDeviceText(w, serial, slot.serial);
        *present = 1;
        return 0;
    });
}

std::int32_t CloseDeviceDriver()
{
    return Run("QpxCloseDriver", 0, 0, "", [](World& w) {
        w.snapshot.clear();
        w.snapshotTaken = false;
        return 0;
    });
}

}  // namespace qpxsim

// ---- control interface ----------------------------------------------------------------------

using qpxsim::TheWorld;

namespace {

template <typename F>
auto Locked(F&& f)
{
    auto& w = TheWorld();
    std::lock_guard lock(w.mutex);
    return f(w);
}

bool ValidPosition(std::int32_t position) { return position >= 0 && position < 4096; }

void TrimDevices(std::vector<qpxsim::DeviceSlot>& devices)
{
    while (!devices.empty() && !devices.back().present)
        devices.pop_back();
}

}  // namespace

extern "C" {

void qpxsim_Reset(void)
{
    Locked([](auto& w) {
        w.ResetLocked();
        return 0;
    });
}

void qpxsim_SetClockSource(QpxSimClockFn nowMs, void* context)
{
    Locked([&](auto& w) {
        w.clock = nowMs;
        w.clockContext = context;
        return 0;
    });
}

int32_t qpxsim_SetSensors(const char* list)
{
    return Locked([&](auto& w) {
        std::vector<std::string> problems;
        w.devices = qpxsim::ParseSensorList(list ? list : "", &problems);
        return static_cast<int32_t>(problems.size());
    });
}

int32_t qpxsim_Plug(int32_t position, const char* model, const char* serialNumber, const char* name)
{
    if (!ValidPosition(position) || !model || !*model || !serialNumber || !qpxsim::IsUsableSerial(serialNumber))
        return -1;
    return Locked([&](auto& w) {
        if (w.devices.size() <= static_cast<std::size_t>(position))
            w.devices.resize(static_cast<std::size_t>(position) + 1);
        w.devices[static_cast<std::size_t>(position)] = {true, model, serialNumber, name ? name : ""};
        return 0;
    });
}

int32_t qpxsim_Unplug(int32_t position)
{
    return Locked([&](auto& w) {
        if (!ValidPosition(position) || static_cast<std::size_t>(position) >= w.devices.size())
            return -1;
        w.devices[static_cast<std::size_t>(position)] = {};
        TrimDevices(w.devices);
        return 0;
    });
}

int32_t qpxsim_Rename(int32_t position, const char* name)
{
    return Locked([&](auto& w) {
        if (!ValidPosition(position) || static_cast<std::size_t>(position) >= w.devices.size() ||
            !w.devices[static_cast<std::size_t>(position)].present)
            return -1;
        w.devices[static_cast<std::size_t>(position)].name = name ? name : "";
        return 0;
    });
}

void qpxsim_SetUnterminatedTexts(int32_t on)
{
    Locked([&](auto& w) {
        w.unterminated = on != 0;
        return 0;
    });
}

int32_t qpxsim_SetSignal(const char* serialNumber, double powerW, double pulsePeriodS, double pulseWidthS)
{
    if (!serialNumber || !(powerW >= 0) || !(pulsePeriodS >= 0) || !(pulseWidthS >= 0))
        return -1;
    return Locked([&](auto& w) {
        auto& signal = w.SignalOf(serialNumber);
        signal.powerW = powerW;
        signal.periodS = pulsePeriodS;
        signal.widthS = pulseWidthS;
        return 0;
    });
}

int32_t qpxsim_SetSlotPowers(const char* serialNumber, const double* powersW, int32_t count)
{
    if (!serialNumber || count < 0 || (count > 0 && !powersW))
        return -1;
    return Locked([&](auto& w) {
        w.SignalOf(serialNumber).slotPowersW.assign(powersW, powersW + count);
        return 0;
    });
}

int32_t qpxsim_SetNoise(const char* serialNumber, double relative, double floorW)
{
    if (!serialNumber || !(relative >= 0) || !(floorW >= 0))
        return -1;
    return Locked([&](auto& w) {
        auto& signal = w.SignalOf(serialNumber);
        signal.relativeNoise = relative;
        signal.floorW = floorW;
        return 0;
    });
}

int32_t qpxsim_SetExternalTrigger(const char* serialNumber, int32_t on)
{
    if (!serialNumber)
        return -1;
    return Locked([&](auto& w) {
        w.SignalOf(serialNumber).externalTrigger = on != 0;
        return 0;
    });
}

void qpxsim_SetSeed(uint64_t seed)
{
    Locked([&](auto& w) {
        w.rng.seed(seed);
        return 0;
    });
}

void qpxsim_SetZeroDuration(uint32_t ms)
{
    Locked([&](auto& w) {
        w.zeroMs = ms;
        return 0;
    });
}

int32_t qpxsim_InjectFault(const char* function, int32_t channel, int32_t status, const char* message, int32_t times)
{
    if (!function || !*function || status == 0)
        return -1;
    return Locked([&](auto& w) {
        w.faults.push_back({function, channel, status, message ? message : "", times > 0 ? times : 0});
        return 0;
    });
}

void qpxsim_ClearFaults(void)
{
    Locked([](auto& w) {
        w.faults.clear();
        return 0;
    });
}

int32_t qpxsim_CallCount(void)
{
    return Locked([](auto& w) { return static_cast<int32_t>(w.calls.size()); });
}

int32_t qpxsim_CallText(int32_t index, char* buffer, int32_t size)
{
    return Locked([&](auto& w) {
        if (index < 0 || static_cast<std::size_t>(index) >= w.calls.size())
            return -1;
        const std::string& text = w.calls[static_cast<std::size_t>(index)].text;
        if (buffer && size > 0)
            qpxsim::CopyText(buffer, static_cast<std::size_t>(size), text);
        return static_cast<int32_t>(text.size());
    });
}

int32_t qpxsim_CallStatus(int32_t index)
{
    return Locked([&](auto& w) {
        if (index < 0 || static_cast<std::size_t>(index) >= w.calls.size())
            return 0;
        return w.calls[static_cast<std::size_t>(index)].status;
    });
}

void qpxsim_ClearCalls(void)
{
    Locked([](auto& w) {
        w.calls.clear();
        return 0;
    });
}

int32_t qpxsim_GetSetting(int32_t vi, int32_t channel, const char* function, int32_t argument, double* value)
{
    if (!function || !value)
        return -1;
    const qpxsim::SettingSpec* spec = qpxsim::FindSetting(function);
    if (!spec || argument < 0 || argument >= spec->argc)
        return -1;
    return Locked([&](auto& w) {
        qpxsim::Session* session = w.FindSession(vi);
        if (!session)
            return -1;
        const auto it = session->channels.find(channel);
        if (it == session->channels.end())
            return -1;
        *value = it->second.settings[spec->id][static_cast<std::size_t>(argument)];
        return 0;
    });
}

int32_t qpxsim_OpenSessionCount(void)
{
    return Locked([](auto& w) { return static_cast<int32_t>(w.sessions.size()); });
}

}  // extern "C"
