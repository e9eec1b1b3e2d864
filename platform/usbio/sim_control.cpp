// The simulated sensor's I/O controls: one handler per control, chosen from a table, with the
// device's lock and the completions of ended transfers handled once around them.

#include "sim_state.h"

#include "usbio/descriptors.h"

#include <algorithm>
#include <cstring>

namespace usbio {

namespace {

using State = SimulatedSensor::State;

// Dispatches I/O control codes through a table to handlers that work on the shared sensor state.
// Control holds the mutex while a handler runs, and turns away calls to a removed device or from
// another generation. Handlers put ended transfers in the call's completion list, which Control
// finishes once the lock is released. A pipe can be bound only after the device is configured, and
// the device can be unconfigured only when no binding is left. Vendor requests pass on to the boot
// loader's or the application's own table, depending on the mode.
struct ControlCall {
    int handleId;
    const SimSensorSpec& spec;
    const std::uint8_t* in;
    std::uint32_t inSize;
    std::uint8_t* out;
    std::uint32_t outSize;
    std::uint32_t returned = 0;
    State::Completions& done;
};

using ControlHandler = Status (*)(State&, ControlCall&);

// An empty result means there is no such string, which GetDescriptor turns into a stall. Each
// character becomes two bytes, the second left zero, so "AB" is stored as 'A', 0, 'B', 0 after the
// header.
std::vector<std::uint8_t> StringDescriptor(const State& s, std::uint8_t index, const SimSensorSpec& spec)
{
    namespace desc = descriptor;
    constexpr std::uint8_t kLanguageList = 0;  // string index 0 lists the languages
    if (index == kLanguageList)
        return {4, desc::kTypeString, 0x09, 0x04};  // US English only
    const std::string text = s.StringText(index, spec);
    if (text.empty())
        return {};
    std::vector<std::uint8_t> d(desc::kStringHeaderSize + 2 * text.size(), 0);
    // The length field is a single byte, so it is capped: 127 characters would need 256 and report
    // 255.
    desc::Put(desc::kString["bLength"], d.data(), static_cast<unsigned>(std::min<std::size_t>(d.size(), 255)));
    desc::Put(desc::kString["bDescriptorType"], d.data(), desc::kTypeString);
    for (std::size_t i = 0; i < text.size(); ++i)
        d[desc::kStringHeaderSize + 2 * i] = static_cast<std::uint8_t>(text[i]);
    return d;
}

Status GetDescriptor(State& s, ControlCall& c)
{
    if (c.inSize < DescriptorRequest::kSize)
        return kStatusInputBufferTooSmall;
    // The fault takes effect only for a request long enough to be read; a short one still gets the
    // size error.
    if (s.descriptorFault != 0)
        return s.descriptorFault;
    const DescriptorRequest request = DescriptorRequest::Read(c.in);
    std::vector<std::uint8_t> d;
    if (request.type == descriptor::kTypeDevice)
        d = s.DeviceDescriptor();
    else if (request.type == descriptor::kTypeConfiguration && request.index == 0)
        d = s.ConfigurationDescriptor();
    else if (request.type == descriptor::kTypeString)
        d = StringDescriptor(s, request.index, c.spec);
    // Unknown types, configurations other than the first and missing strings all arrive here
    // empty.
    if (d.empty())
        return kStatusStallPid;
    // A short buffer is no error: the caller gets the beginning, and can read the length there and
    // ask again.
    c.returned = std::min<std::uint32_t>(c.outSize, static_cast<std::uint32_t>(d.size()));
    std::memcpy(c.out, d.data(), c.returned);
    return kSuccess;
}

Status GetStatus(State&, ControlCall& c)
{
    if (c.inSize < kGetStatusRequestSize)
        return kStatusInputBufferTooSmall;
    if (c.outSize < 2)
        return kStatusOutputBufferTooSmall;
    PutU16(c.out, 0x0000);
    c.returned = 2;
    return kSuccess;
}

Status GetConfiguration(State& s, ControlCall& c)
{
    if (c.outSize < 1)
        return kStatusOutputBufferTooSmall;
    c.out[0] = s.configured ? 1 : 0;
    c.returned = 1;
    return kSuccess;
}

Status SetConfiguration(State& s, ControlCall& c)
{
    if (c.inSize < SetConfigurationRecord::kSize)
        return kStatusInputBufferTooSmall;
    const SetConfigurationRecord record = SetConfigurationRecord::Read(c.in);
    // Checked before the record's contents, so a second attempt gets this answer even with invalid
    // values.
    if (s.configured)
        return kStatusAlreadyConfigured;
    // Only configuration index 0 exists, and the interface count must lie between 1 and the
    // record's maximum.
    if (record.configurationIndex != 0 || record.numberOfInterfaces == 0 ||
        record.numberOfInterfaces > SetConfigurationRecord::kMaxInterfaces)
        return kStatusInvalidParameter;
    s.configured = true;
    return kSuccess;
}

Status Unconfigure(State& s, ControlCall&)
{
    // Bindings must be removed first; otherwise handles would stay bound to pipes of a device
    // without a configuration.
    if (!s.bindings.empty())
        return kStatusOpenPipes;
    if (!s.configured)
        return kStatusNotConfigured;
    s.configured = false;
    return kSuccess;
}

Status VendorRequest(State& s, ControlCall& c, bool isIn)
{
    if (c.inSize < VendorRequestRecord::kSize)
        return kStatusInputBufferTooSmall;
    const VendorRequestRecord r = VendorRequestRecord::Read(c.in);
    // Logged ahead of the faults and checks, so refused requests show up too. An OUT request is
    // logged with length 0.
    s.vendorRequests.push_back({isIn, r.request, r.value, r.index, isIn ? c.outSize : 0});
    if (s.controlFault != 0)
        return s.controlFault;
    // A fault for one request is keyed by direction, request and index; the general control fault
    // above takes precedence.
    if (auto fault = s.requestFaults.find({isIn, {r.request, r.index}}); fault != s.requestFaults.end())
        return fault->second;
    // Only vendor requests to the device itself pass, and the direction flag must agree with the
    // control code used.
    if (r.type != 2 || r.recipient != 0 || (r.flags == VendorRequestRecord::kFlagOut) != !isIn)
        return kStatusStallPid;
    // The mode is looked at on each request, so one that the application answers may stall in the
    // boot loader.
    const SimVendorHandler handler = s.mode == SimulatedSensor::Mode::BootLoader
                                         ? FindBootLoaderRequest(isIn, r.request)
                                         : FindApplicationRequest(isIn, r.request);
    if (handler == nullptr)
        return kStatusStallPid;
    SimVendorCall call{r, c.out, c.outSize};
    const Status status = handler(s, c.spec, call);
    c.returned = call.returned;
    // Handlers only note the bus event; it is carried out here, whatever status they return,
    // because the completion list is at hand.
    if (call.bus != BusEvent::None)
        s.LeaveBus(call.bus, c.done);
    return status;
}

Status VendorIn(State& s, ControlCall& c)
{
    return VendorRequest(s, c, true);
}

Status VendorOut(State& s, ControlCall& c)
{
    return VendorRequest(s, c, false);
}

Status GetConfigurationInfo(State& s, ControlCall& c)
{
    if (c.outSize < ConfigurationInfo::kSize)
        return kStatusOutputBufferTooSmall;
    ConfigurationInfo info;
    if (s.configured) {
        // The fault announces 40 interfaces and 80 pipes, while the minimum in both loops keeps
        // the writes inside the fixed arrays.
        const std::uint32_t interfaces = s.tooManyInterfaces ? 40 : 1;
        info.numberOfInterfaces = interfaces;
        info.numberOfPipes = interfaces * 2;
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(interfaces, ConfigurationInfo::kMaxInterfaces); ++i) {
            InterfaceInfo& f = info.interfaces[i];
            f.interfaceNumber = static_cast<std::uint8_t>(i);
            f.interfaceClass = 0xFF;
            f.numberOfPipes = 2;
        }
        for (std::uint32_t p = 0; p < std::min<std::uint32_t>(interfaces * 2, ConfigurationInfo::kMaxPipes); ++p) {
            PipeInfo& f = info.pipes[p];
            f.pipeType = 2;  // bulk
            f.maximumTransferSize = 4096;
            f.maximumPacketSize = kSimMaxPacketSize;
            // Two pipes share an interface, IN first. Pipes 2 and 3 belong to interface 1, with
            // both endpoint addresses raised by 2.
            const std::uint8_t pair = static_cast<std::uint8_t>((p / 2) * 2);
            f.endpointAddress = static_cast<std::uint8_t>(p % 2 == 0 ? kSimInEndpoint + pair : kSimOutEndpoint + pair);
            f.interfaceNumber = static_cast<std::uint8_t>(p / 2);
        }
    }
    info.Write(c.out);
    c.returned = ConfigurationInfo::kSize;
    return kSuccess;
}

Status ResetDevice(State& s, ControlCall&)
{
    // A failing reset changes nothing and is not counted.
    if (s.resetFault != 0)
        return s.resetFault;
    ++s.resets;
    // A half-received line or block is dropped, so the next bytes start afresh. Configuration and
    // bindings survive the reset.
    s.lineBuffer.clear();
    s.upload = {};
    return kSuccess;
}

Status BindPipe(State& s, ControlCall& c)
{
    if (c.inSize < 1)
        return kStatusInputBufferTooSmall;
    const std::uint8_t endpoint = c.in[0];
    if (!s.configured)
        return kStatusNotConfigured;
    // A handle holds one pipe at a time and must unbind before it can take another.
    if (s.bindings.count(c.handleId))
        return kStatusPipeAlreadyBound;
    // Only the first interface's two endpoints can be bound, even when the configuration lists
    // more.
    if (endpoint != kSimInEndpoint && endpoint != kSimOutEndpoint)
        return kStatusPipeNotFound;
    s.bindings[c.handleId] = endpoint;
    return kSuccess;
}

Status UnbindPipe(State& s, ControlCall& c)
{
    if (s.bindings.erase(c.handleId) == 0)
        return kStatusNotBound;
    // The handle's pending transfers end as cancelled; they are collected here and finished after
    // the lock is released.
    s.Cancel(c.handleId, kStatusCancelled, c.done);
    return kSuccess;
}

// Changes nothing; the answer depends only on whether the handle is bound.
Status PipeFollowUp(State& s, ControlCall& c)
{
    return s.bindings.count(c.handleId) ? kSuccess : kStatusNotBound;
}

Status AbortPipe(State& s, ControlCall& c)
{
    if (!s.bindings.count(c.handleId))
        return kStatusNotBound;
    // Unlike unbinding, this keeps the binding, so the handle can go on using its pipe.
    s.Cancel(c.handleId, kStatusCancelled, c.done);
    return kSuccess;
}

struct ControlEntry {
    std::uint32_t code;
    ControlHandler handler;
};

constexpr ControlEntry kControls[] = {
    {kIoctlGetDescriptor, GetDescriptor},
    {kIoctlGetStatus, GetStatus},
    {kIoctlGetConfiguration, GetConfiguration},
    {kIoctlSetConfiguration, SetConfiguration},
    {kIoctlUnconfigure, Unconfigure},
    {kIoctlClassOrVendorInRequest, VendorIn},
    {kIoctlClassOrVendorOutRequest, VendorOut},
    {kIoctlGetConfigurationInfo, GetConfigurationInfo},
    {kIoctlResetDevice, ResetDevice},
    {kIoctlBindPipe, BindPipe},
    {kIoctlUnbindPipe, UnbindPipe},
    {kIoctlPipeFollowUp, PipeFollowUp},
    {kIoctlAbortPipe, AbortPipe},
};

}  // namespace

Status SimulatedSensor::Control(int handleId, std::uint32_t generation, std::uint32_t code, const std::uint8_t* in,
                                std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                                std::uint32_t* bytesReturned)
{
    State::Completions done;
    ControlCall call{handleId, spec_, in, inSize, out, outSize, 0, done};
    // This stays the answer when the table has no entry for the code.
    Status status = kStatusNotSupported;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        // A call carrying an older generation is treated like one to a removed device, even if a
        // sensor is present now.
        if (s.removed || generation != s.generation) {
            status = kStatusDeviceRemoved;
        } else {
            const auto* entry = std::find_if(std::begin(kControls), std::end(kControls),
                                             [code](const ControlEntry& e) { return e.code == code; });
            if (entry != std::end(kControls))
                status = entry->handler(s, call);
        }
    }
    // Must stay outside the locked scope, so that finishing transfers does not run under the
    // mutex.
    State::Finish(done);
    // The count is optional for the caller and is written on failure too, as 0 unless the handler
    // set it.
    if (bytesReturned)
        *bytesReturned = call.returned;
    return status;
}

}  // namespace usbio
