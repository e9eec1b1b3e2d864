#pragma once
// The simulation's state, shared by its parts: the settings a sensor keeps (one table row per
// setter), the attached sensors and open sessions, and the helpers every entry point runs
// through. All of it is guarded by World::mutex, which Run holds around an entry point's body.

#include "platform/sensordriver/simcontrol.h"
#include "platform/sensordriver/simparse.h"
#include "platform/sensordriver/tvqpxz.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qpxsim {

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

using Settings = std::array<std::array<double, 2>, kSettingCount>;

// Every setting at its power-on value.
Settings DefaultSettings();
// The table row of a setter by its exported name, or nullptr.
const SettingSpec* FindSetting(std::string_view function);

struct ModelInfo {
    std::string_view model;
    double minHz;
    double maxHz;
};

// The frequency range of a model; unknown models get a narrow default.
ModelInfo ModelOf(std::string_view model);

// ---- text helpers ---------------------------------------------------------------------------

std::string Num(double value);
std::string Quote(const char* text);
// Copies text into a caller buffer of size bytes, cut to leave room for the NUL.
void CopyText(char* buffer, std::size_t size, std::string_view text);
std::string HexStatus(std::int32_t status);
// The driver's own text for a status, or nullptr for one it has none for.
const char* GenericMessage(std::int32_t status);
std::string ParameterMessage(int parameter, const std::string& detail);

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

World& TheWorld();

// Runs one logged entry point under the world's lock: injected faults first, then body.
std::int32_t Run(std::string_view function, std::int32_t vi, std::int32_t channel, std::string args,
                 const std::function<std::int32_t(World&)>& body);
// The arguments of a logged call, comma-separated.
std::string Args(std::initializer_list<std::string> parts);
// Finds the session and channel or records the failure; returns nullptr on failure with
// status set.
Channel* Resolve(World& w, std::int32_t vi, std::int32_t channel, std::int32_t& status);
// Run for an entry point that works on one channel of a session: the session and channel are
// resolved (or their failure recorded) before body runs.
std::int32_t RunOnChannel(std::string_view function, std::int32_t vi, std::int32_t ch, std::string args,
                          const std::function<std::int32_t(World&, Channel&)>& body);

// ---- measurement model (measurement.cpp) ----------------------------------------------------

std::int32_t AveragingCount(const Settings& s, const Signal& signal);
std::uint64_t MeasuringMs(const Settings& s, std::int32_t count);
bool TriggerReady(World& w, const Channel& channel);
void Advance(World& w, Channel& channel);
std::int32_t Readings(World& w, std::int32_t vi, std::int32_t ch, Channel& channel);
std::vector<std::string> InfoEntries(const Channel& channel);

}  // namespace qpxsim
