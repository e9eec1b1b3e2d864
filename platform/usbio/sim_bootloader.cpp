// The sensor's boot loader: it takes the download parameters and the image from the OUT pipe,
// checks size and checksum against the announced ones, then erases, programs and manifests.
// Its answers are worked out from the clock whenever it is asked.

#include "sim_state.h"

#include "platform/clock.h"

#include <utility>

namespace usbio {

Status SimDeviceName(SimulatedSensor::State& s, const SimSensorSpec& spec, SimVendorCall& call);

namespace {

using State = SimulatedSensor::State;
namespace br = boot_request;

constexpr std::uint8_t kDownloadBusy = 0;
constexpr std::uint8_t kDownloadDone = 1;
constexpr std::uint8_t kDownloadFailed = 2;
constexpr std::uint8_t kPhaseRunning = 0;
constexpr std::uint8_t kPhaseFinished = 1;
constexpr std::uint8_t kPhaseFailed = 255;

// The checksum the boot loader expects: reflected CRC-32 of polynomial 0xEDB88320, started at
// all ones, not inverted at the end. Bit by bit: the sensor has time, and it stays independent
// of the updater's table-driven one.
std::uint32_t ImageChecksum(const std::vector<std::uint8_t>& image)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : image) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

std::uint32_t Parameter32(const State& s, std::uint16_t low, std::uint16_t high)
{
    auto get = [&s](std::uint16_t index) -> std::uint32_t {
        auto it = s.boot.parameters.find(index);
        return it == s.boot.parameters.end() ? 0 : it->second;
    };
    return get(low) | (get(high) << 16);
}

bool SkipsErase(const State& s)
{
    auto it = s.boot.parameters.find(br::kMode);
    return it != s.boot.parameters.end() && (it->second & 0xFF) == br::kModeNoErase;
}

std::uint64_t Now()
{
    return platform::CurrentClock().NowMs();
}

void AnswerByte(SimVendorCall& call, std::uint8_t value)
{
    if (call.outSize == 0)
        return;
    std::fill(call.out, call.out + call.outSize, std::uint8_t{0});
    call.out[0] = value;
    call.returned = call.outSize;
}

// Where the phases stand, from the clock: the end of each phase in ms after the start.
struct Phases {
    std::uint64_t eraseEnd;
    std::uint64_t programEnd;
    std::uint64_t manifestEnd;
};

Phases PhaseEnds(const State& s)
{
    const SimBootTiming& t = s.bootTiming;
    const std::uint64_t erase = SkipsErase(s) ? 0 : t.eraseMs;
    const std::uint64_t program = SkipsErase(s) ? 0 : t.programMs;
    return {erase, erase + program, erase + program + t.manifestMs};
}

Status Parameter(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    s.boot.parameters[call.record.index] = call.record.value;
    return kSuccess;
}

Status Download(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    SimBootLoader& boot = s.boot;
    if (call.record.index == br::kDownloadStart) {
        boot.receiving = true;
        boot.image.clear();
        // Room for the announced size at once: a buffer grown by doubling would hold up to
        // twice the image while it is copied on.
        boot.image.reserve(Parameter32(s, br::kSizeLow, br::kSizeHigh));
        boot.statusAsked = false;
        boot.started = false;
        boot.flashed = false;
        return kSuccess;
    }
    if (call.record.index == br::kDownloadAccepted) {
        boot.receiving = false;
        boot.started = true;
        boot.startMs = Now();
        return kSuccess;
    }
    return kStatusStallPid;
}

// Busy answers for a while from the first ask, as a sensor still busy with its buffers.
bool StillBusy(State& s)
{
    SimBootLoader& boot = s.boot;
    if (!boot.statusAsked) {
        boot.statusAsked = true;
        boot.firstStatusMs = Now();
    }
    return Now() - boot.firstStatusMs < s.bootFaults.busyMs;
}

Status DownloadStatus(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    const std::vector<std::uint8_t>& image = s.DownloadedImage();
    std::uint8_t answer = kDownloadBusy;
    if (call.record.index == br::kStatusDownload) {
        const std::uint32_t size = Parameter32(s, br::kSizeLow, br::kSizeHigh);
        if (s.bootFaults.downloadFails || image.size() > size)
            answer = kDownloadFailed;
        else if (StillBusy(s) || image.size() < size)
            answer = kDownloadBusy;
        else
            answer = kDownloadDone;
    } else if (call.record.index == br::kStatusChecksum) {
        const bool match = !s.bootFaults.crcMismatch && ImageChecksum(image) == Parameter32(s, br::kCrcLow, br::kCrcHigh);
        answer = StillBusy(s) ? kDownloadBusy : match ? kDownloadDone : kDownloadFailed;
    } else {
        return kStatusStallPid;
    }
    AnswerByte(call, answer);
    return kSuccess;
}

Status PhaseStatus(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    SimBootLoader& boot = s.boot;
    const std::uint16_t index = call.record.index;
    if (index != br::kStatusErase && index != br::kStatusProgram && index != br::kStatusProgress &&
        index != br::kStatusManifest)
        return kStatusStallPid;
    const Phases ends = PhaseEnds(s);
    const std::uint64_t elapsed = boot.started ? Now() - boot.startMs : 0;
    if (boot.started && s.bootFaults.vanishDuringErase && elapsed < ends.eraseEnd) {
        // Gone mid-erase: this request is not answered, and nothing after it.
        boot.vanished = true;
        s.removed = true;
        call.bus = BusEvent::Leave;
        return kStatusDeviceNotResponding;
    }
    if (index == br::kStatusProgress) {
        std::uint8_t percent = 0;
        if (s.bootFaults.progressAnswer != 0)
            percent = s.bootFaults.progressAnswer;
        else if (boot.started)
            percent = static_cast<std::uint8_t>(ends.manifestEnd == 0 ? 100
                                                                      : std::min<std::uint64_t>(elapsed, ends.manifestEnd) *
                                                                            100 / ends.manifestEnd);
        AnswerByte(call, percent);
        return kSuccess;
    }
    const std::uint64_t end = index == br::kStatusErase     ? ends.eraseEnd
                              : index == br::kStatusProgram ? ends.programEnd
                                                            : ends.manifestEnd;
    // A failed phase leaves the later ones failed too: the boot loader stops there.
    const std::uint16_t failing = s.bootFaults.failingPhase;
    std::uint8_t answer = kPhaseRunning;
    if (boot.started && elapsed >= end)
        answer = failing != 0 && failing <= index ? kPhaseFailed : kPhaseFinished;
    if (answer == kPhaseFinished && index == br::kStatusManifest && !boot.flashed) {
        boot.flashed = true;
        // Programmed by handing the buffer over, not by copying it.
        s.flashedImage = std::move(boot.image);
        boot.image = {};
        ++s.flashCount;
    }
    AnswerByte(call, answer);
    return kSuccess;
}

// Value 1 index 1 starts the application; value 0 index 0 is the final reset, which reports
// the leave-bus fault as the boot-loader start does.
Status Reset(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    const bool startApplication =
        call.record.value == br::kResetStartsApplication && call.record.index == br::kStartIndex;
    const bool finalReset = call.record.value == 0 && call.record.index == 0;
    if (!startApplication && !finalReset)
        return kStatusStallPid;
    s.LeaveBootLoader();
    call.bus = BusEvent::LeaveAndReturn;
    return finalReset ? s.bootFaults.leaveBusStatus : kSuccess;
}

constexpr SimRequestEntry kBootLoaderRequests[] = {
    {false, br::kReset, Reset},
    {false, br::kParameter, Parameter},
    {false, br::kDownload, Download},
    {true, br::kDownloadStatus, DownloadStatus},
    {true, br::kPhaseStatus, PhaseStatus},
    {true, br::kDeviceInfo, SimDeviceName},
};

}  // namespace

SimVendorHandler FindBootLoaderRequest(bool in, std::uint8_t request)
{
    return FindSimRequest(kBootLoaderRequests, in, request);
}

void SimulatedSensor::State::TakeImageBytes(const std::uint8_t* data, std::uint32_t length)
{
    // Bytes outside a download are dropped, as the boot loader has nowhere to put them.
    if (boot.receiving)
        boot.image.insert(boot.image.end(), data, data + length);
}

const std::vector<std::uint8_t>& SimulatedSensor::State::DownloadedImage() const
{
    return boot.flashed ? flashedImage : boot.image;
}

void SimulatedSensor::State::EnterBootLoader()
{
    mode = Mode::BootLoader;
    boot.parameters.clear();
    boot.receiving = false;
    boot.started = false;
    boot.statusAsked = false;
    lineBuffer.clear();
}

void SimulatedSensor::State::LeaveBootLoader()
{
    mode = Mode::Application;
    boot.receiving = false;
    boot.started = false;
}

}  // namespace usbio
