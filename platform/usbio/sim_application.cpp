// The vendor requests the sensor's application answers: its name and device information, and
// the switch to the boot loader.

#include "sim_state.h"

#include <algorithm>
#include <cstring>

namespace usbio {

namespace {

using State = SimulatedSensor::State;
namespace br = boot_request;

namespace di = device_info;

// The answer, zero-padded to the length asked for; with an answer limit only that many bytes
// arrive, and the rest of the caller's buffer is left as it was.
void Answer(SimVendorCall& call, const std::vector<std::uint8_t>& bytes, std::uint32_t limit)
{
    const std::uint32_t sent = limit != 0 ? std::min(call.outSize, limit) : call.outSize;
    std::memset(call.out, 0, sent);
    std::memcpy(call.out, bytes.data(), std::min<std::size_t>(sent, bytes.size()));
    call.returned = sent;
}

std::vector<std::uint8_t> Text(const std::string& text, std::size_t width)
{
    return std::vector<std::uint8_t>(text.begin(), text.begin() + std::min(width, text.size()));
}

}  // namespace

// Shared with the boot loader, which answers with its own name.
Status SimDeviceName(State& s, const SimSensorSpec& spec, SimVendorCall& call)
{
    if (call.record.index != di::kName)
        return kStatusStallPid;
    const std::string name = s.mode == SimulatedSensor::Mode::BootLoader ? "Boot " + spec.model : spec.model;
    Answer(call, std::vector<std::uint8_t>(name.begin(), name.end()), 0);
    return kSuccess;
}

namespace {

Status DeviceInfo(State& s, const SimSensorSpec& spec, SimVendorCall& call)
{
    const SimDeviceInfo& info = s.deviceInfo;
    std::vector<std::uint8_t> bytes;
    switch (call.record.index) {
    case di::kMasks:
        bytes.resize(di::kMasksLength);
        PutU32(bytes.data(), info.permissionMask);
        PutU32(bytes.data() + 4, info.refuseMask);
        break;
    case di::kHardwareVersion: bytes = Text(info.hardwareVersion, di::kTextLength); break;
    case di::kHardwareVariant: bytes = Text(info.hardwareVariant, di::kTextLength); break;
    case di::kHardwareSubvariant: bytes = Text(info.hardwareSubvariant, di::kTextLength); break;
    default: return SimDeviceName(s, spec, call);
    }
    Answer(call, bytes, s.deviceInfoAnswerLimit);
    return kSuccess;
}

Status StartBootLoader(State& s, const SimSensorSpec&, SimVendorCall& call)
{
    if (call.record.index != br::kStartIndex)  // the boot loader of the sensor itself
        return kStatusStallPid;
    const SimBootFaults& faults = s.bootFaults;
    switch (faults.arrival) {
    case SimBootArrival::Ignored: return kSuccess;
    case SimBootArrival::AtOnce: call.bus = BusEvent::LeaveAndReturn; break;
    case SimBootArrival::Gone:
    case SimBootArrival::HeldBack: call.bus = BusEvent::Leave; break;
    }
    s.EnterBootLoader();
    if (faults.arrival == SimBootArrival::Gone)
        s.removed = true;  // never answers again
    return faults.leaveBusStatus;
}

constexpr SimRequestEntry kApplicationRequests[] = {
    {true, br::kDeviceInfo, DeviceInfo},
    {false, br::kStartBootLoader, StartBootLoader},
    {false, br::kReset, SimDebugOut},
    {false, br::kDeviceClear, SimDebugOut},
    {true, br::kDownloadStatus, SimDebugIn},
    {true, br::kPhaseStatus, SimDebugIn},
};

}  // namespace

SimVendorHandler FindApplicationRequest(bool in, std::uint8_t request)
{
    return FindSimRequest(kApplicationRequests, in, request);
}

}  // namespace usbio
