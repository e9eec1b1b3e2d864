// The test-only control interface: plugging sensors, shaping their signals, injecting faults
// and reading back the call log.
#include "world.h"

using qpxsim::TheWorld;

namespace {

// Runs f on the one shared world while holding its mutex, which lets tests change signals while
// another thread is inside a driver call. The plain auto return type copies the result, so no
// reference into the world outlives the lock.
template <typename F>
auto Locked(F&& f)
{
    auto& w = TheWorld();
    std::lock_guard lock(w.mutex);
    return f(w);
}

// Positions run from 0 to 4095. The upper bound limits how far qpxsim_Plug can grow the device
// vector.
bool ValidPosition(std::int32_t position) { return position >= 0 && position < 4096; }

// Keeps the rule that trailing empty positions do not count. With sensors at 0 and 2, unplugging 2
// also drops the empty position 1 and leaves a length of 1.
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

// Function and context change under one lock, so no driver call can pair the new function with the
// old context. The context must stay valid for as long as the source is installed.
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
    // Replaces the whole list, and a null list is read as an empty one. Open sessions are not
    // closed here; their channels keep their own copy of the sensor's identity.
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
        // Plugging beyond the end fills the gap with empty positions: position 5 on a list of two
        // gives six entries, with 2 to 4 not present. An occupied position is simply overwritten.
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
        // The entry is cleared rather than erased, because erasing it would shift later sensors to
        // other positions. Unplugging an empty position inside the list succeeds.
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

// Affects the texts of QpxGetDeviceInfo: while on, they are padded with blanks and carry no
// terminating zero.
void qpxsim_SetUnterminatedTexts(int32_t on)
{
    Locked([&](auto& w) {
        w.unterminated = on != 0;
        return 0;
    });
}

int32_t qpxsim_SetSignal(const char* serialNumber, double powerW, double pulsePeriodS, double pulseWidthS)
{
    // Written as negated comparisons so that NaN is refused along with negative values.
    if (!serialNumber || !(powerW >= 0) || !(pulsePeriodS >= 0) || !(pulseWidthS >= 0))
        return -1;
    // Only the serial number is needed, so a signal can be shaped before its sensor is plugged in.
    // Slot powers, noise and trigger input keep their values.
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
    // A count of 0 removes the explicit slot powers, and in that case powersW may be null.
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
    // Faults are appended, so several can be pending for the same function. Any times value of 0
    // or less is stored as 0, the mark for "until cleared".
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

// Returns the full text length without the terminator, even when the buffer is too small. A call
// with a null buffer therefore asks for the length, and a buffer of that length plus one holds
// everything.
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

// An index outside the log also gives 0, the same as a logged success, so compare the index with
// qpxsim_CallCount first.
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

// Reads back what a driver setter stored, addressed by the setter's own name and a zero-based
// argument number: for tvqpxz_tslot_configureTimeSlot, 0 is the count and 1 the width. These are
// the channel's current settings, which a running measurement may not be using yet.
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
