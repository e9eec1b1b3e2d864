// The measurement model: how long a measurement takes, when it triggers and what it reads.
#include "world.h"

namespace qpxsim {

namespace {

// Settings hold doubles throughout; the mode is a small whole number, so the cast loses nothing.
int ModeOf(const Settings& s) { return static_cast<int>(s[kMode][0]); }

// Milliseconds one averaging step takes in the given mode.
double StepMs(const Settings& s)
{
    switch (ModeOf(s)) {
    // One step is a pass over all slots: 8 slots of 0.001 s take 8 ms.
    case TVQPXZ_MODE_TIMESLOT: return s[kTimeSlot][0] * s[kTimeSlot][1] * 1000.0;
    // A sweep shorter than 1 ms still counts as 1 ms, which also bounds the step count derived
    // from the time limit.
    case TVQPXZ_MODE_SCOPE: return std::max(s[kScopeTime][0] * 1000.0, 1.0);
    default: return 1.0;
    }
}

}  // namespace

// Decides in a fixed order: realtime scope and disabled averaging give 1, manual averaging gives
// the set count, and only then is a count derived from resolution or noise and capped by the time
// limit.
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
        // Each resolution step quadruples the count, which halves the noise: 1 gives 4, 3 gives
        // 64.
        n = std::pow(4.0, s[scope ? kScopeAutoResolution : kAvgAutoResolution][0]);
    } else {
        // Power below the floor is raised to it, so the floor adds a relative noise of at most 1.
        // With both at zero the division is skipped.
        const double p = std::max(signal.Average(), signal.floorW);
        const double single = p > 0 ? std::hypot(signal.relativeNoise, signal.floorW / p) : signal.relativeNoise;
        // The small allowance keeps an exact square (0.01 / 0.001 -> 100) from rounding up.
        n = std::ceil(std::pow(single / s[scope ? kScopeAutoRatio : kAvgAutoRatio][0], 2.0) - 1e-9);
    }
    const double maxTime = s[scope ? kScopeAutoMaxTime : kAvgAutoMaxTime][0];
    // The maximum time as whole steps, at least one: 4 s at 8 ms per step allows 500.
    const double limit = std::max(1.0, std::floor(maxTime * 1000.0 / StepMs(s)));
    // The negated test matters because NaN fails any comparison, so n < 1.0 would let it reach the
    // cast. A noise-free signal gives 0 and also ends here.
    if (!(n >= 1.0))  // also NaN from a signal without power and noise
        return 1;
    return static_cast<std::int32_t>(std::min(n, limit));
}

// Buffered mode takes 1 ms per buffer entry and ignores count. A negative trigger delay adds
// nothing, and the result is at least 1 ms. For example, 64 passes of 8 ms with a 0.5 s delay give
// 1012 ms.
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

namespace {

// An offset of 10 dB multiplies by 10, and a duty cycle of 25 % multiplies by 4. The settings
// table's minimum duty cycle of 0.001 keeps the divisor above zero.
double CorrectionFactor(const Settings& s)
{
    double factor = 1.0;
    if (s[kCorrOffsetEnabled][0] != 0)
        factor *= std::pow(10.0, s[kCorrOffset][0] / 10.0);
    if (s[kDutyEnabled][0] != 0)
        factor /= s[kDuty][0] / 100.0;
    return factor;
}

// Relative and floor noise add as squares and shrink with the root of count, so 100 averages leave
// a tenth. Results near the floor can be negative. Each call draws from the shared generator, so
// call order affects the values.
double Noisy(World& w, const Signal& signal, double powerW, std::int32_t count)
{
    const double sd = std::hypot(signal.relativeNoise * powerW, signal.floorW) / std::sqrt(static_cast<double>(count));
    std::normal_distribution<double> normal(0.0, 1.0);
    return powerW + sd * normal(w.rng);
}

// Works from the snapshot in the measurement, not the channel's live settings, while the signal is
// read as it stands at completion.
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
                // Listed slot powers repeat when there are more slots than entries, and the
                // exclusion times play no part.
                p = signal.slotPowersW[static_cast<std::size_t>(k) % signal.slotPowersW.size()];
            } else {
                double a = k * width + s[kExclude][0];
                double b = (k + 1) * width - s[kExclude][1];
                // Exclusions that use up the slot are dropped and the full slot is averaged.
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
            // Points start at the offset and stop one step short of the end: 100 points over 0.01
            // s lie 0.1 ms apart, the last at 9.9 ms.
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
        // The slot setting counts from 1. A number past the last slot selects the last one: slot
        // 20 of 8 reads index 7.
        const std::size_t slot = static_cast<std::size_t>(s[kAvgSlot][0]) - 1;
        m.single = m.values[std::min(slot, m.values.size() - 1)];
    } else {
        double sum = 0;
        for (double v : m.values)
            sum += v;
        m.single = sum / static_cast<double>(m.values.size());
    }
}

}  // namespace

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
    // Measuring time runs from the first call that finds the trigger ready, so a channel nobody
    // polls does not progress.
    if (!m.triggered && TriggerReady(w, channel)) {
        m.triggered = true;
        m.triggerMs = now;
    }
    if (m.triggered && now >= m.triggerMs + m.durationMs) {
        // Leaving Pending makes later calls return early, so the noise is drawn once and repeated
        // fetches see the same values.
        m.state = Measurement::State::Complete;
        ComputeReadings(w, channel);
    }
}

// Advances first, so a caller that never polled still gets a finished measurement; on success the
// values are filled in.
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

}  // namespace qpxsim
