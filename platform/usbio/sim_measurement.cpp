// The sensor's average-power measurement: its set-up commands and queries, timed readings and
// zeroing, and the debug requests its application answers.

#include "sim_state.h"

#include "platform/clock.h"
#include "platform/ascii.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace usbio {

namespace {

using State = SimulatedSensor::State;

// Answered for an argument that can't be read at all: no finite number, an unknown word or switch,
// or a resolution that isn't whole.
constexpr std::uint8_t kErrorParameter = 134;

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    // Copying the bytes is the defined way to see a float's bit pattern; reading it through a cast
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Lower case without trailing blanks.
std::string Lower(std::string text)
{
    text = platform::AsciiLower(text);
    // isspace is undefined for negative values, so a char above 127 has to go through unsigned
    // char first.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// A number in range, or the error the sensor answers: 134 for no number, 129 above, 130 below.
bool TakeNumber(State& s, const SimCommandCall& c, double low, double high, double& value)
{
    char* end = nullptr;
    // value is overwritten even when the number is then refused, so callers pass a local and store
    // it only on true.
    value = std::strtod(c.argument.c_str(), &end);
    std::uint8_t error = 0;
    // The finite test comes before the range tests: "nan" would pass both comparisons, and "inf"
    // or "1e999" would otherwise count as above the maximum instead of as no number.
    if (c.argument.empty() || end == c.argument.c_str() || !std::isfinite(value))
        error = kErrorParameter;
    else if (value > high)
        error = kSimErrorOverMax;
    else if (value < low)
        error = kSimErrorUnderMin;
    if (error != 0)
        s.Ack(error, c.group, c.index);
    return error == 0;
}

// One of the words (short forms taken as SCPI does: the word's start of at least three letters),
// its position in the list; -1 after refusing it.
int TakeWord(State& s, const SimCommandCall& c, std::initializer_list<const char*> words)
{
    // With {"resolution", "nsratio"}, "res" gives 0 and "NSRatio" gives 1, while "re" is too short
    // and "resx" is not a start of the word. The first match wins, so the words of one list must
    // differ within their first three letters.
    const std::string given = Lower(c.argument);
    int position = 0;
    for (const char* word : words) {
        const std::string full = word;
        if (given.size() >= std::min<std::size_t>(3, full.size()) && full.compare(0, given.size(), given) == 0)
            return position;
        ++position;
    }
    s.Ack(kErrorParameter, c.group, c.index);
    return -1;
}

// Takes on, off, 1 or 0 in any case. On refusal value keeps what it had, so a caller may pass the
// setting itself.
bool TakeSwitch(State& s, const SimCommandCall& c, bool& value)
{
    const std::string given = Lower(c.argument);
    if (given == "on" || given == "1")
        value = true;
    else if (given == "off" || given == "0")
        value = false;
    else {
        s.Ack(kErrorParameter, c.group, c.index);
        return false;
    }
    return true;
}

void Reply(State& s, char kind, const SimCommandCall& c, std::uint32_t word)
{
    // Answers carry error 0 and the command's own group and index, with the 32-bit value from byte
    // 4 on. The kind letter tells the receiver how to read it: 'L' float bits, 'N' a number, 'M' a
    // switch or code.
    SensorRecordBytes r = MakeSimRecord(kind, 0, c.group, c.index);
    PutU32(&r[4], word);
    s.Push(r);
}

void ReplyFloat(State& s, const SimCommandCall& c, double value)
{
    Reply(s, 'L', c, FloatBits(static_cast<float>(value)));
}

void SetFunction(State& s, const SimCommandCall& c)
{
    // The quotes are part of the argument and must be sent. Nothing is stored, because this is the
    // one function accepted.
    if (Lower(c.argument) != "\"pow:avg\"")
        s.Ack(kErrorParameter, c.group, c.index);
}

void SetFrequency(State& s, const SimCommandCall& c)
{
    double v;
    // The frequency lives in State itself, not in Settings, so ResetMeasurement leaves it alone.
    if (TakeNumber(s, c, kSimFrequencyMin, kSimFrequencyMax, v))
        s.frequency = static_cast<float>(v);
}

void SetOffset(State& s, const SimCommandCall& c)
{
    double v;
    if (TakeNumber(s, c, kSimOffsetMin, kSimOffsetMax, v))
        s.settings.offset = static_cast<float>(v);
}

void QueryOffset(State& s, const SimCommandCall& c) { ReplyFloat(s, c, s.settings.offset); }

void SetAperture(State& s, const SimCommandCall& c)
{
    double v;
    if (TakeNumber(s, c, kSimApertureMin, kSimApertureMax, v))
        s.settings.aperture = static_cast<float>(v);
}

void QueryAperture(State& s, const SimCommandCall& c) { ReplyFloat(s, c, s.settings.aperture); }

void SetResolution(State& s, const SimCommandCall& c)
{
    double v;
    if (!TakeNumber(s, c, kSimResolutionMin, kSimResolutionMax, v))
        return;
    // TakeNumber has already checked the range, so a fraction such as 3.5 within it is refused
    // here, and the cast below drops nothing.
    if (v != std::floor(v))
        s.Ack(kErrorParameter, c.group, c.index);
    else
        s.settings.resolution = static_cast<std::uint32_t>(v);
}

void QueryResolution(State& s, const SimCommandCall& c) { Reply(s, 'N', c, s.settings.resolution); }

// The setting is a template argument, so each instance is a plain function whose address fits the
// handler field of the command table.
template <bool State::Settings::*member>
void SetSwitch(State& s, const SimCommandCall& c)
{
    // The result can be ignored: a refused argument has been answered and has left the setting as
    // it was.
    TakeSwitch(s, c, s.settings.*member);
}

template <bool State::Settings::*member>
void QuerySwitch(State& s, const SimCommandCall& c)
{
    Reply(s, 'M', c, s.settings.*member ? 1 : 0);
}

// Unlike the other switches, this one reports on as 2, not 1.
void QueryCountAuto(State& s, const SimCommandCall& c) { Reply(s, 'M', c, s.settings.countAuto ? 2 : 0); }

template <std::uint32_t State::Settings::*member>
void QueryCode(State& s, const SimCommandCall& c)
{
    Reply(s, 'M', c, s.settings.*member);
}

void SetTcon(State& s, const SimCommandCall& c)
{
    // The word's position is the code that is stored and later sent by QueryCode, so the order of
    // the list matters: moving is 0, repeat is 1.
    if (const int w = TakeWord(s, c, {"moving", "repeat"}); w >= 0)
        s.settings.tcon = static_cast<std::uint32_t>(w);
}

void SetAutoType(State& s, const SimCommandCall& c)
{
    if (const int w = TakeWord(s, c, {"resolution", "nsratio"}); w >= 0)
        s.settings.autoType = static_cast<std::uint32_t>(w);
}

void SetSlope(State& s, const SimCommandCall& c)
{
    if (const int w = TakeWord(s, c, {"positive", "negative"}); w >= 0)
        s.settings.slope = static_cast<std::uint32_t>(w);
}

void SetSource(State& s, const SimCommandCall& c)
{
    // "imm" gives 1, the value Settings starts with; "bus" gives 4.
    if (const int w = TakeWord(s, c, {"hold", "immediate", "internal", "external", "bus"}); w >= 0)
        s.settings.source = static_cast<std::uint32_t>(w);
}

std::uint64_t Now() { return platform::CurrentClock().NowMs(); }

void Measure(State& s, const SimCommandCall& c)
{
    // A second start is refused while a measurement or a zeroing runs; the one under way keeps its
    // end time.
    if (s.busy != State::Busy::None) {
        s.Ack(kSimErrorBusy, c.group, c.index);
        return;
    }
    // The aperture is in seconds and applies once per averaged reading: 0.02 s with a count of 16
    // makes 320 ms. A count below 1 is taken as 1. Only the end time is set here; Tick sends the
    // reading once it is reached.
    const double ms = static_cast<double>(s.settings.aperture) * 1000.0 * std::max(1, s.averageCount);
    s.busy = State::Busy::Measuring;
    s.busyUntilMs = Now() + static_cast<std::uint64_t>(std::llround(ms));
}

void Zero(State& s, const SimCommandCall& c)
{
    if (Lower(c.argument) != "once") {
        s.Ack(kErrorParameter, c.group, c.index);
        return;
    }
    s.busy = State::Busy::Zeroing;
    // No answer yet: Tick sends the 'R' with the zeroing's result when this time is reached.
    s.busyUntilMs = Now() + kSimZeroMs;
}

void Abort(State& s, const SimCommandCall&)
{
    // The end time may stay as it is, since Tick looks at busy first. The work that was stopped
    // sends no record.
    s.busy = State::Busy::None;
}

// Commands that work are not acknowledged; a refused one gets an 'R' with its error, group and
// index.
constexpr SimCommandEntry kMeasurementCommands[] = {
    {"ABORt", false, 9, 1, Abort},
    {"INITiate:IMMediate", false, 9, 3, Measure},
    {"CALibration:ZERO:AUTO", false, 1, 2, Zero},
    {"SENSe:FUNCtion", false, 3, 10, SetFunction},
    {"SENSe:FREQuency", false, 3, 9, SetFrequency},
    {"SENSe:CORRection:OFFSet", false, 3, 6, SetOffset},
    {"SENSe:CORRection:OFFSet", true, 3, 6, QueryOffset},
    {"SENSe:CORRection:OFFSet:STATe", false, 3, 7, SetSwitch<&State::Settings::offsetOn>},
    {"SENSe:CORRection:OFFSet:STATe", true, 3, 7, QuerySwitch<&State::Settings::offsetOn>},
    {"SENSe:POWer:AVG:APERture", false, 4, 1, SetAperture},
    {"SENSe:POWer:AVG:APERture", true, 4, 1, QueryAperture},
    {"SENSe:POWer:AVG:BUFFer:STATe", false, 4, 3, SetSwitch<&State::Settings::bufferOn>},
    {"SENSe:POWer:AVG:BUFFer:STATe", true, 4, 3, QuerySwitch<&State::Settings::bufferOn>},
    {"SENSe:AVERage:STATe", false, 3, 4, SetSwitch<&State::Settings::averagingOn>},
    {"SENSe:AVERage:STATe", true, 3, 4, QuerySwitch<&State::Settings::averagingOn>},
    {"SENSe:AVERage:TCONtrol", false, 3, 5, SetTcon},
    {"SENSe:AVERage:TCONtrol", true, 3, 5, QueryCode<&State::Settings::tcon>},
    {"SENSe:AVERage:COUNt:AUTO", false, 3, 2, SetSwitch<&State::Settings::countAuto>},
    {"SENSe:AVERage:COUNt:AUTO", true, 3, 2, QueryCountAuto},
    {"SENSe:AVERage:COUNt:AUTO:TYPE", false, 3, 22, SetAutoType},
    {"SENSe:AVERage:COUNt:AUTO:TYPE", true, 3, 22, QueryCode<&State::Settings::autoType>},
    {"SENSe:AVERage:COUNt:AUTO:RESolution", false, 3, 19, SetResolution},
    {"SENSe:AVERage:COUNt:AUTO:RESolution", true, 3, 19, QueryResolution},
    {"SENSe:RANGe:AUTO", false, 3, 13, SetSwitch<&State::Settings::rangeAuto>},
    {"SENSe:RANGe:AUTO", true, 3, 13, QuerySwitch<&State::Settings::rangeAuto>},
    {"TRIGger:SLOPe", false, 9, 13, SetSlope},
    {"TRIGger:SLOPe", true, 9, 13, QueryCode<&State::Settings::slope>},
    {"TRIGger:SOURce", false, 9, 14, SetSource},
    {"TRIGger:SOURce", true, 9, 14, QueryCode<&State::Settings::source>},
};

}  // namespace

std::span<const SimCommandEntry> SimMeasurementCommands()
{
    // The table is static, so the span stays valid for the whole run of the program.
    return kMeasurementCommands;
}

void SimulatedSensor::State::ResetMeasurement()
{
    // Drops work under way without a record. The simulated power, the noise generator and the
    // debug answers are kept.
    settings = Settings{};
    busy = Busy::None;
}

double SimulatedSensor::State::Reading(std::uint64_t nowMs)
{
    constexpr double kTwoPi = 6.283185307179586;
    // The remainder is taken on integers, so the phase stays exact however large the clock value
    // grows. A quarter into the period the sine is 1 and the level is powerW * (1 + drift).
    const double phase = kTwoPi * static_cast<double>(nowMs % kSimDriftPeriodMs) / static_cast<double>(kSimDriftPeriodMs);
    const double level = measurement.powerW * (1.0 + measurement.drift * std::sin(phase));
    // The top 53 bits of the generator as a number in [-1, 1): the same on every library.
    const double uniform = static_cast<double>(noiseSource() >> 11) * 0x1.0p-52 - 1.0;
    // Averaging narrows the noise by the square root of the count: a noise of 0.04 with 16
    // averages leaves 0.01. Each reading draws one number from the generator, so the results
    // depend on the seed and on how many readings came before.
    const double spread = measurement.noise / std::sqrt(static_cast<double>(std::max(1, averageCount)));
    return level * (1.0 + spread * uniform);
}

bool SimulatedSensor::State::Tick(std::uint64_t nowMs)
{
    // The end time itself counts as due. Work due while the sensor is removed or in its boot
    // loader stays pending rather than being dropped.
    if (busy == Busy::None || nowMs < busyUntilMs || removed || mode != Mode::Application)
        return false;
    if (busy == Busy::Zeroing) {
        busy = Busy::None;
        // Group 1, index 2 are those of CALibration:ZERO:AUTO in the command table. Zeroing is
        // confirmed even when its error is 0.
        Ack(measurement.zeroError, 1, 2);
        return true;
    }
    busy = Busy::None;
    SensorRecordBytes r = MakeSimRecord('E', 0, 0, 0);  // state byte 0: idle again
    PutU32(&r[4], FloatBits(static_cast<float>(Reading(nowMs))));
    Push(r);
    return true;
}

void SimulatedSensor::Clocking::Tick(std::uint64_t nowMs)
{
    // Held to the end, so the sensor cannot be detached in the middle of a tick. The order is this
    // mutex first, then the state's.
    std::lock_guard lock(mutex);
    if (state == nullptr)
        return;
    State::Completions done;
    {
        std::lock_guard stateLock(state->mutex);
        if (state->Tick(nowMs))
            state->Deliver(done);
    }
    // Transfers are finished after the state's mutex is released; Deliver only collected them.
    State::Finish(done);
}

// A virtual clock tells the sensor itself; on any other clock a thread looks every few ms
// once timed work was first asked for.
void SimulatedSensor::WakeOnRealClock()
{
    if (dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock()) != nullptr)
        return;
    {
        // This lock must end before the clocking mutex is taken: Clocking::Tick takes the two in
        // the opposite order, and holding both here could deadlock.
        std::lock_guard lock(state_->mutex);
        if (state_->busy == State::Busy::None)
            return;
    }
    std::lock_guard lock(clocking_->mutex);
    // One thread serves the sensor from the first timed work on; none is started once stopping has
    // begun.
    if (clocking_->thread.joinable() || clocking_->stop)
        return;
    // The thread holds a bare pointer, so it must be joined before the Clocking object goes away.
    Clocking* c = clocking_.get();
    c->thread = std::thread([c] {
        std::unique_lock lock(c->mutex);
        while (!c->stop) {
            // Waking early does no harm, as Tick compares the time itself. A result can come about
            // 5 ms after it is due.
            c->stopped.wait_for(lock, std::chrono::milliseconds(5));
            if (c->stop)
                break;
            // Tick locks the same mutex, which is not recursive, so it has to be free during the
            // call.
            lock.unlock();
            c->Tick(platform::CurrentClock().NowMs());
            lock.lock();
        }
    });
}

void SimulatedSensor::SetMeasurement(const SimMeasurement& measurement)
{
    std::lock_guard lock(state_->mutex);
    state_->measurement = measurement;
    // Seeding again restarts the noise, so the same seed repeats the same sequence. A measurement
    // already running reads with the new values when it ends.
    state_->noiseSource.seed(measurement.seed);
}

void SimulatedSensor::SetDebugAnswer(std::uint8_t request, std::uint16_t index,
                                     const std::array<std::uint8_t, 8>& bytes)
{
    std::lock_guard lock(state_->mutex);
    // Setting the same request and index again replaces the earlier answer.
    state_->debugAnswers[{request, index}] = bytes;
}

// The debug requests: OUT 1 and OUT 8 taken, IN 4 and IN 5 answering their 8 bytes.
Status SimDebugOut(State&, const SimSensorSpec&, SimVendorCall& call)
{
    // Accepted without changing any state; a value or index other than 0 stalls.
    return call.record.value == 0 && call.record.index == 0 ? kSuccess : kStatusStallPid;
}

Status SimDebugIn(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    const std::uint8_t request = call.record.request;
    const std::uint16_t index = call.record.index;
    // Request 4 has the indexes 1 and 2, request 5 has 1 to 4; index 0 and anything higher stall.
    if (index < 1 || index > (request == 4 ? 2 : 4))
        return kStatusStallPid;
    // An index in range that was given no answer returns eight zero bytes.
    std::array<std::uint8_t, 8> bytes{};
    if (auto it = s.debugAnswers.find({request, index}); it != s.debugAnswers.end())
        bytes = it->second;
    // A smaller buffer gets only the first bytes: with room for 4, 4 are copied and reported as
    // returned.
    const std::uint32_t sent = std::min<std::uint32_t>(call.outSize, 8);
    std::memcpy(call.out, bytes.data(), sent);
    call.returned = sent;
    return kSuccess;
}

}  // namespace usbio
