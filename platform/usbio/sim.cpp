#include "usbio/sim.h"

#include "platform/clock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace usbio {

// ---------------------------------------------------------------------------------------------
// Sensor list from the environment

std::vector<SimSensorSpec> ParseSimList(const std::string& text)
{
    std::vector<SimSensorSpec> sensors;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        // Trim blanks around the entry.
        const auto first = entry.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= entry.size())
            continue;
        SimSensorSpec spec;
        spec.model = entry.substr(0, colon);
        std::string rest = entry.substr(colon + 1);
        const std::size_t second = rest.find(':');
        if (second != std::string::npos) {
            spec.product = rest.substr(second + 1);
            rest = rest.substr(0, second);
        }
        if (rest.empty())
            continue;
        spec.serialNumber = rest;
        sensors.push_back(spec);
    }
    return sensors;
}

std::vector<SimSensorSpec> SimListFromEnvironment()
{
    const char* value = std::getenv("QPX_USB_SIM");
    if (value == nullptr)
        return {SimSensorSpec{}};  // without hardware there is still one sensor to talk to
    return ParseSimList(value);
}

// ---------------------------------------------------------------------------------------------
// The simulated sensor

namespace {

SensorRecordBytes MakeRecord(char kind, std::uint8_t error, std::uint8_t group, std::uint8_t index)
{
    SensorRecordBytes r{};
    r[0] = static_cast<std::uint8_t>(kind);
    r[1] = error;
    r[2] = group;
    r[3] = index;
    return r;
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

constexpr std::uint8_t kErrorUnknownCommand = 137;
constexpr std::uint8_t kErrorParameter = 134;
constexpr std::size_t kLineLimit = kSimLineLimit;  // of a longer line only this much is held
constexpr std::size_t kCommandLogLimit = kSimCommandLogLimit;
constexpr std::size_t kLongStringLength = 120;  // longer than any text field of the updater
constexpr std::size_t kRecordLimit = 65536;     // the sensor's output buffer

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

struct SimulatedSensor::State {
    struct Pending {
        int handleId;
        Transfer* transfer;
    };
    using Completions = std::vector<std::pair<Transfer*, std::pair<Status, std::uint32_t>>>;

    mutable std::mutex mutex;
    Mode mode = Mode::Application;
    std::uint32_t generation = 0;
    bool configured = false;
    bool removed = false;
    bool reenumerate = false;
    int openHandles = 0;
    Status descriptorFault = 0;
    Status controlFault = 0;
    Status resetFault = 0;
    bool tooManyInterfaces = false;
    bool longStrings = false;
    bool silent = false;
    std::uint32_t writeDelayMs = 0;
    bool recordTraffic = true;
    std::function<void(std::uint32_t)> writeHook;
    std::map<std::uint8_t, bool> stalled;
    std::map<int, std::uint8_t> bindings;  // handle id -> endpoint
    std::deque<Pending> pendingReads;
    std::deque<SensorRecordBytes> records;
    std::string lineBuffer;
    std::vector<std::uint8_t> received;
    std::vector<std::string> commands;
    std::vector<std::uint32_t> writeSizes;
    std::uint32_t writeCount = 0;
    std::vector<SimVendorRequest> vendorRequests;
    int resets = 0;
    float frequency = 1.0e9f;
    std::int32_t averageCount = 16;

    std::vector<std::uint8_t> DeviceDescriptor() const
    {
        std::vector<std::uint8_t> d(18, 0);
        d[0] = 18;
        d[1] = 1;
        PutU16(&d[2], 0x0200);
        d[7] = 64;
        PutU16(&d[8], kSimVendorId);
        PutU16(&d[10], mode == Mode::BootLoader ? kSimBootProductId : kSimProductId);
        PutU16(&d[12], 0x0100);
        d[14] = 1;
        d[15] = 2;
        d[16] = 3;
        d[17] = 1;
        return d;
    }

    std::vector<std::uint8_t> ConfigurationDescriptor() const
    {
        const std::uint8_t interfaces = tooManyInterfaces ? 6 : 1;
        std::vector<std::uint8_t> d;
        auto add = [&d](std::initializer_list<std::uint8_t> bytes) { d.insert(d.end(), bytes); };
        add({9, 2, 0, 0, interfaces, 1, 0, 0x80, 50});
        for (std::uint8_t i = 0; i < interfaces; ++i) {
            add({9, 4, i, 0, 2, 0xFF, 0, 0, 0});
            if (i == 0)
                add({9, 0x21, 0x0B, 0xFF, 0x00, 0x00, 0x10, 0x10, 0x01});  // DFU functional: 4096 bytes, 1.10
            add({7, 5, static_cast<std::uint8_t>(kSimInEndpoint + i * 2), 2, kSimMaxPacketSize, 0, 0});
            add({7, 5, static_cast<std::uint8_t>(kSimOutEndpoint + i * 2), 2, kSimMaxPacketSize, 0, 0});
        }
        PutU16(&d[2], static_cast<std::uint16_t>(d.size()));
        return d;
    }

    std::string StringText(std::uint8_t index, const SimSensorSpec& spec) const
    {
        std::string text;
        switch (index) {
        case 1: text = kSimManufacturer; break;
        case 2: text = mode == Mode::BootLoader ? spec.product + " Boot" : spec.product; break;
        case 3: text = spec.serialNumber; break;
        default: return {};
        }
        if (longStrings && text.size() < kLongStringLength)
            text += std::string(kLongStringLength - text.size(), 'L');
        // A string descriptor holds at most 126 characters after its two header bytes.
        return text.substr(0, 126);
    }

    static void Finish(Completions& done)
    {
        for (auto& [transfer, result] : done)
            transfer->Complete(result.first, result.second);
        done.clear();
    }

    bool Stalled(std::uint8_t endpoint) const
    {
        auto it = stalled.find(endpoint);
        return it != stalled.end() && it->second;
    }

    // Hands queued records to pending reads, oldest read first; each read gets whole records.
    void Deliver(Completions& done)
    {
        while (!pendingReads.empty()) {
            Pending& p = pendingReads.front();
            const std::uint32_t capacity = p.transfer->Length() / 16;
            if (capacity == 0) {
                done.push_back({p.transfer, {kStatusDataOverrun, 0}});
                pendingReads.pop_front();
                continue;
            }
            if (records.empty())
                break;
            std::uint32_t n = 0;
            while (n < capacity && !records.empty()) {
                std::memcpy(p.transfer->Data() + n * 16, records.front().data(), 16);
                records.pop_front();
                ++n;
            }
            done.push_back({p.transfer, {kSuccess, n * 16}});
            pendingReads.pop_front();
        }
    }

    void Cancel(int handleId, Status status, Completions& done)
    {
        for (auto it = pendingReads.begin(); it != pendingReads.end();) {
            if (handleId < 0 || it->handleId == handleId) {
                done.push_back({it->transfer, {status, 0}});
                it = pendingReads.erase(it);
            } else {
                ++it;
            }
        }
    }

    void Ack(std::uint8_t error, std::uint8_t group, std::uint8_t index)
    {
        Push(MakeRecord('R', error, group, index));
    }

    // Records beyond the output buffer are lost, as on the device when nobody reads.
    void Push(const SensorRecordBytes& record)
    {
        if (records.size() < kRecordLimit)
            records.push_back(record);
    }

    void Command(const std::string& line, const SimSensorSpec& spec)
    {
        if (recordTraffic && commands.size() < kCommandLogLimit)
            commands.push_back(line);
        if (silent)
            return;
        const std::size_t blank = line.find(' ');
        const std::string head = Upper(line.substr(0, blank));
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        auto header = [&head](const char* name) { return head == name; };

        if (header("*IDN?")) {
            const std::string text = spec.model + "," + spec.serialNumber;
            for (std::size_t i = 0, chunk = 0; i < text.size(); i += 10, ++chunk) {
                SensorRecordBytes r = MakeRecord('T', 0, 11, 3);
                PutU16(&r[4], static_cast<std::uint16_t>(chunk));
                const std::string part = text.substr(i, 10);
                std::memcpy(&r[6], part.data(), part.size());
                Push(r);
            }
            Ack(0, 11, 3);
        } else if (header("*RST")) {
            frequency = 1.0e9f;
            averageCount = 16;
            Ack(0, 11, 1);
        } else if (header("*TRG")) {
            Ack(0, 11, 2);
        } else if (header("*TST")) {
            Ack(0, 11, 4);
        } else if (header("SYST:INIT")) {
            Ack(0, 8, 2);
        } else if (header("ABOR")) {
            Ack(0, 9, 1);
        } else if (header("SENS:FREQ?")) {
            SensorRecordBytes r = MakeRecord('L', 0, 3, 9);
            PutU32(&r[4], FloatBits(frequency));
            Push(r);
        } else if (header("SENS:FREQ")) {
            char* end = nullptr;
            const double value = std::strtod(argument.c_str(), &end);
            if (argument.empty() || end == argument.c_str() || value <= 0) {
                Ack(kErrorParameter, 3, 9);
            } else {
                frequency = static_cast<float>(value);
                Ack(0, 3, 9);
            }
        } else if (header("SENS:AVER:COUN?")) {
            SensorRecordBytes r = MakeRecord('N', 0, 3, 1);
            PutU32(&r[4], static_cast<std::uint32_t>(averageCount));
            Push(r);
        } else if (header("SENS:AVER:COUN")) {
            char* end = nullptr;
            const long value = std::strtol(argument.c_str(), &end, 10);
            if (argument.empty() || end == argument.c_str() || value < 1 || value > 65536) {
                Ack(kErrorParameter, 3, 1);
            } else {
                averageCount = static_cast<std::int32_t>(value);
                Ack(0, 3, 1);
            }
        } else if (header("INIT:IMM")) {
            Ack(0, 9, 3);
            SensorRecordBytes r = MakeRecord('A', 0, 0, 0);
            PutU32(&r[4], FloatBits(1.0e-3f));
            PutU32(&r[8], 0xFFFFFFFF);
            PutU32(&r[12], 0xFFFFFFFF);
            Push(r);
        } else {
            Ack(kErrorUnknownCommand, 0, 0);
        }
    }

    // Raw bytes from the OUT pipe: text lines end with a line feed (carriage returns on either
    // side are dropped); anything else is kept as data. Only the first kLineLimit bytes of a line
    // are held: longer "lines" are binary data that went a while without a line feed.
    void Consume(const std::uint8_t* data, std::uint32_t length, const SimSensorSpec& spec)
    {
        if (recordTraffic)
            received.insert(received.end(), data, data + length);
        const std::uint8_t* position = data;
        const std::uint8_t* const end = data + length;
        while (position < end) {
            if (lineBuffer.empty()) {
                // Commands end "\n\r": the carriage return leads the next line.
                while (position < end && *position == '\r')
                    ++position;
                if (position == end)
                    break;
            }
            const auto* feed = static_cast<const std::uint8_t*>(std::memchr(position, '\n', end - position));
            const std::uint8_t* const stop = feed ? feed : end;
            const std::size_t room = kLineLimit - lineBuffer.size();
            lineBuffer.append(reinterpret_cast<const char*>(position),
                              std::min(room, static_cast<std::size_t>(stop - position)));
            if (feed == nullptr)
                break;
            position = feed + 1;
            std::string line;
            line.swap(lineBuffer);
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                Command(line, spec);
        }
    }
};

SimulatedSensor::SimulatedSensor(SimSensorSpec spec) : spec_(std::move(spec)), state_(std::make_unique<State>())
{
    if (spec_.product.empty())
        spec_.product = spec_.model;
}

SimulatedSensor::~SimulatedSensor()
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        state_->Cancel(-1, kStatusDeviceRemoved, done);
    }
    State::Finish(done);
}

std::vector<std::uint8_t> SimulatedSensor::DeviceDescriptor() const
{
    std::lock_guard lock(state_->mutex);
    return state_->DeviceDescriptor();
}

std::vector<std::uint8_t> SimulatedSensor::ConfigurationDescriptor() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ConfigurationDescriptor();
}

std::string SimulatedSensor::StringText(std::uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    return state_->StringText(index, spec_);
}

void SimulatedSensor::SetDescriptorFault(Status status)
{
    std::lock_guard lock(state_->mutex);
    state_->descriptorFault = status;
}

void SimulatedSensor::SetTooManyInterfaces(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->tooManyInterfaces = on;
}

void SimulatedSensor::SetLongStrings(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->longStrings = on;
}

void SimulatedSensor::SetControlFault(Status status)
{
    std::lock_guard lock(state_->mutex);
    state_->controlFault = status;
}

void SimulatedSensor::SetResetFault(Status status)
{
    std::lock_guard lock(state_->mutex);
    state_->resetFault = status;
}

void SimulatedSensor::SetPipeStall(std::uint8_t endpoint, bool on)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        state_->stalled[endpoint] = on;
        if (on && (endpoint & 0x80)) {
            for (const auto& [handle, bound] : state_->bindings)
                if (bound == endpoint)
                    state_->Cancel(handle, kStatusStallPid, done);
        }
    }
    State::Finish(done);
}

void SimulatedSensor::SetWriteDelay(std::uint32_t ms)
{
    std::lock_guard lock(state_->mutex);
    state_->writeDelayMs = ms;
}

void SimulatedSensor::SetWriteHook(std::function<void(std::uint32_t)> hook)
{
    std::lock_guard lock(state_->mutex);
    state_->writeHook = std::move(hook);
}

void SimulatedSensor::SetRecordTraffic(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->recordTraffic = on;
}

void SimulatedSensor::SetSilent(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->silent = on;
}

std::vector<std::uint8_t> SimulatedSensor::ReceivedBytes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

std::vector<std::string> SimulatedSensor::ReceivedCommands() const
{
    std::lock_guard lock(state_->mutex);
    return state_->commands;
}

std::vector<std::uint32_t> SimulatedSensor::WriteSizes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->writeSizes;
}

std::vector<SimVendorRequest> SimulatedSensor::VendorRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->vendorRequests;
}

int SimulatedSensor::ResetCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->resets;
}

SimulatedSensor::Mode SimulatedSensor::RunMode() const
{
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

bool SimulatedSensor::IsConfigured() const
{
    std::lock_guard lock(state_->mutex);
    return state_->configured;
}

std::size_t SimulatedSensor::PendingReads() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pendingReads.size();
}

std::uint32_t SimulatedSensor::Generation() const
{
    std::lock_guard lock(state_->mutex);
    return state_->generation;
}

void SimulatedSensor::QueueRecord(const SensorRecordBytes& record)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->removed)
            return;
        state_->Push(record);
        state_->Deliver(done);
    }
    State::Finish(done);
}

void SimulatedSensor::SendKeepAlive()
{
    QueueRecord(MakeRecord('z', 0, 0, 0));
}

Status SimulatedSensor::Control(int handleId, std::uint32_t generation, std::uint32_t code,
                                const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                                std::uint32_t outSize, std::uint32_t* bytesReturned)
{
    std::uint32_t returned = 0;
    State::Completions done;
    Status status = kSuccess;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (s.removed || generation != s.generation) {
            status = kStatusDeviceRemoved;
        } else {
            switch (code) {
            case kIoctlGetDescriptor: {
                if (inSize < DescriptorRequest::kSize) {
                    status = kStatusInputBufferTooSmall;
                    break;
                }
                if (s.descriptorFault != 0) {
                    status = s.descriptorFault;
                    break;
                }
                const DescriptorRequest request = DescriptorRequest::Read(in);
                std::vector<std::uint8_t> descriptor;
                if (request.type == 1) {
                    descriptor = s.DeviceDescriptor();
                } else if (request.type == 2 && request.index == 0) {
                    descriptor = s.ConfigurationDescriptor();
                } else if (request.type == 3) {
                    if (request.index == 0) {
                        descriptor = {4, 3, 0x09, 0x04};
                    } else {
                        const std::string text = s.StringText(request.index, spec_);
                        if (!text.empty()) {
                            descriptor.assign(2 + 2 * text.size(), 0);
                            descriptor[0] = static_cast<std::uint8_t>(std::min<std::size_t>(descriptor.size(), 255));
                            descriptor[1] = 3;
                            for (std::size_t i = 0; i < text.size(); ++i)
                                descriptor[2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
                        }
                    }
                }
                if (descriptor.empty()) {
                    status = kStatusStallPid;
                    break;
                }
                returned = std::min<std::uint32_t>(outSize, static_cast<std::uint32_t>(descriptor.size()));
                std::memcpy(out, descriptor.data(), returned);
                break;
            }
            case kIoctlGetStatus:
                if (inSize < kGetStatusRequestSize) {
                    status = kStatusInputBufferTooSmall;
                } else if (outSize < 2) {
                    status = kStatusOutputBufferTooSmall;
                } else {
                    PutU16(out, 0x0000);
                    returned = 2;
                }
                break;
            case kIoctlGetConfiguration:
                if (outSize < 1) {
                    status = kStatusOutputBufferTooSmall;
                } else {
                    out[0] = s.configured ? 1 : 0;
                    returned = 1;
                }
                break;
            case kIoctlSetConfiguration: {
                if (inSize < SetConfigurationRecord::kSize) {
                    status = kStatusInputBufferTooSmall;
                    break;
                }
                const SetConfigurationRecord record = SetConfigurationRecord::Read(in);
                if (s.configured)
                    status = kStatusAlreadyConfigured;
                else if (record.configurationIndex != 0 || record.numberOfInterfaces == 0 ||
                         record.numberOfInterfaces > SetConfigurationRecord::kMaxInterfaces)
                    status = kStatusInvalidParameter;
                else
                    s.configured = true;
                break;
            }
            case kIoctlUnconfigure:
                if (!s.bindings.empty())
                    status = 0xE0001007;  // open pipes
                else if (!s.configured)
                    status = kStatusNotConfigured;
                else
                    s.configured = false;
                break;
            case kIoctlClassOrVendorInRequest:
            case kIoctlClassOrVendorOutRequest: {
                if (inSize < VendorRequestRecord::kSize) {
                    status = kStatusInputBufferTooSmall;
                    break;
                }
                const VendorRequestRecord r = VendorRequestRecord::Read(in);
                const bool isIn = code == kIoctlClassOrVendorInRequest;
                s.vendorRequests.push_back({isIn, r.request, r.value, r.index, isIn ? outSize : 0});
                if (s.controlFault != 0) {
                    status = s.controlFault;
                    break;
                }
                if (r.type != 2 || r.recipient != 0 || (r.flags == VendorRequestRecord::kFlagOut) != !isIn) {
                    status = kStatusStallPid;
                    break;
                }
                if (isIn) {
                    if (r.request == 6 && r.index == 5) {
                        // The device name, zero-padded.
                        const std::string name = s.mode == Mode::BootLoader ? "Boot " + spec_.model : spec_.model;
                        std::memset(out, 0, outSize);
                        returned = std::min<std::uint32_t>(outSize, static_cast<std::uint32_t>(name.size()));
                        std::memcpy(out, name.data(), returned);
                        returned = outSize;
                    } else {
                        status = kStatusStallPid;
                    }
                } else if (r.request == 0 && r.index == 1 && s.mode == Mode::Application) {
                    s.mode = Mode::BootLoader;
                    s.reenumerate = true;
                } else if (r.request == 1 && r.index == 1 && r.value == 1 && s.mode == Mode::BootLoader) {
                    s.mode = Mode::Application;
                    s.reenumerate = true;
                } else {
                    status = kStatusStallPid;
                }
                if (s.reenumerate) {
                    // The device leaves the bus: everything pending on it ends.
                    ++s.generation;
                    s.configured = false;
                    s.bindings.clear();
                    s.Cancel(-1, kStatusDeviceRemoved, done);
                }
                break;
            }
            case kIoctlGetConfigurationInfo: {
                if (outSize < ConfigurationInfo::kSize) {
                    status = kStatusOutputBufferTooSmall;
                    break;
                }
                ConfigurationInfo info;
                if (s.configured) {
                    const std::uint32_t interfaces = s.tooManyInterfaces ? 40 : 1;
                    info.numberOfInterfaces = interfaces;
                    info.numberOfPipes = interfaces * 2;
                    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(interfaces, 32); ++i) {
                        InterfaceInfo& f = info.interfaces[i];
                        f.interfaceNumber = static_cast<std::uint8_t>(i);
                        f.interfaceClass = 0xFF;
                        f.numberOfPipes = 2;
                    }
                    for (std::uint32_t p = 0; p < std::min<std::uint32_t>(interfaces * 2, 32); ++p) {
                        PipeInfo& f = info.pipes[p];
                        f.pipeType = 2;  // bulk
                        f.maximumTransferSize = 4096;
                        f.maximumPacketSize = kSimMaxPacketSize;
                        const std::uint8_t pair = static_cast<std::uint8_t>((p / 2) * 2);
                        f.endpointAddress = static_cast<std::uint8_t>(p % 2 == 0 ? kSimInEndpoint + pair
                                                                                 : kSimOutEndpoint + pair);
                        f.interfaceNumber = static_cast<std::uint8_t>(p / 2);
                    }
                }
                info.Write(out);
                returned = ConfigurationInfo::kSize;
                break;
            }
            case kIoctlResetDevice:
                if (s.resetFault != 0) {
                    status = s.resetFault;
                } else {
                    ++s.resets;
                    s.lineBuffer.clear();
                }
                break;
            case kIoctlBindPipe: {
                if (inSize < 1) {
                    status = kStatusInputBufferTooSmall;
                    break;
                }
                const std::uint8_t endpoint = in[0];
                const bool exists = endpoint == kSimInEndpoint || endpoint == kSimOutEndpoint;
                if (!s.configured)
                    status = kStatusNotConfigured;
                else if (s.bindings.count(handleId))
                    status = kStatusPipeAlreadyBound;
                else if (!exists)
                    status = kStatusPipeNotFound;
                else
                    s.bindings[handleId] = endpoint;
                break;
            }
            case kIoctlUnbindPipe:
                if (s.bindings.erase(handleId) == 0)
                    status = kStatusNotBound;
                else
                    s.Cancel(handleId, kStatusCancelled, done);
                break;
            case kIoctlPipeFollowUp:
                if (!s.bindings.count(handleId))
                    status = kStatusNotBound;
                break;
            case kIoctlAbortPipe:
                if (!s.bindings.count(handleId))
                    status = kStatusNotBound;
                else
                    s.Cancel(handleId, kStatusCancelled, done);
                break;
            default:
                status = kStatusNotSupported;
                break;
            }
        }
    }
    State::Finish(done);
    if (bytesReturned)
        *bytesReturned = returned;
    return status;
}

Status SimulatedSensor::Submit(int handleId, std::uint32_t generation, Transfer& transfer, bool write)
{
    State::Completions done;
    std::uint32_t delay = 0;
    std::function<void(std::uint32_t)> hook;
    std::uint32_t writeNumber = 0;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (s.removed || generation != s.generation)
            return kStatusDeviceRemoved;
        auto bound = s.bindings.find(handleId);
        if (bound == s.bindings.end())
            return kStatusNotBound;
        const std::uint8_t endpoint = bound->second;
        if (((endpoint & 0x80) != 0) == write)
            return kStatusInvalidDirection;
        if (s.Stalled(endpoint)) {
            done.push_back({&transfer, {kStatusStallPid, 0}});
        } else if (write) {
            writeNumber = s.writeCount++;
            if (s.recordTraffic)
                s.writeSizes.push_back(transfer.Length());
            hook = s.writeHook;
            s.Consume(transfer.Data(), transfer.Length(), spec_);
            delay = s.writeDelayMs;
            if (delay == 0)
                done.push_back({&transfer, {kSuccess, transfer.Length()}});
            s.Deliver(done);
        } else {
            s.pendingReads.push_back({handleId, &transfer});
            s.Deliver(done);
        }
    }
    State::Finish(done);
    if (delay != 0) {
        platform::Sleep(delay);
        transfer.Complete(kSuccess, transfer.Length());
    }
    if (hook)
        hook(writeNumber);
    return kErrorIoPending;
}

void SimulatedSensor::CancelHandle(int handleId, Status status)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        state_->Cancel(handleId, status, done);
    }
    State::Finish(done);
}

void SimulatedSensor::OpenHandle()
{
    std::lock_guard lock(state_->mutex);
    ++state_->openHandles;
}

void SimulatedSensor::CloseHandle(int handleId)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        s.Cancel(handleId, kStatusCancelled, done);
        s.bindings.erase(handleId);
        if (--s.openHandles <= 0) {
            // The driver drops the configuration with its last handle.
            s.openHandles = 0;
            s.configured = false;
        }
    }
    State::Finish(done);
}

void SimulatedSensor::MarkRemoved()
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        state_->removed = true;
        state_->configured = false;
        state_->Cancel(-1, kStatusDeviceRemoved, done);
    }
    State::Finish(done);
}

bool SimulatedSensor::IsRemoved() const
{
    std::lock_guard lock(state_->mutex);
    return state_->removed;
}

bool SimulatedSensor::TakeReenumeration()
{
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->reenumerate, false);
}

// ---------------------------------------------------------------------------------------------
// The simulated backend

struct SimBackend::Shared {
    struct Entry {
        std::shared_ptr<SimulatedSensor> sensor;
        int instance;
    };

    mutable std::mutex mutex;
    std::vector<Entry> entries;  // sorted by instance number
    Status enumerationStatus = kSuccess;
    std::uint16_t apiVersion = 0x141;
    int nextHandleId = 1;
    std::size_t openHandles = 0;

    std::recursive_mutex notifyMutex;  // held while delivering, so a sink that is gone hears nothing
    std::map<std::uint32_t, std::pair<Guid, DeviceChangeSink*>> sinks;
    std::uint32_t nextSinkId = 1;

    static std::string PathOf(const SimulatedSensor& sensor)
    {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "\\\\?\\usb#vid_%04x&pid_%04x#", kSimVendorId, kSimProductId);
        return prefix + sensor.Spec().serialNumber + "#" + GuidText(kUsbioInterfaceGuid);
    }

    void Notify(std::uint32_t event, const std::string& path)
    {
        std::lock_guard lock(notifyMutex);
        // Copy, so a sink may unregister itself while it is told.
        const auto current = sinks;
        for (const auto& [id, registration] : current) {
            if (sinks.count(id) && registration.first == kUsbioInterfaceGuid)
                registration.second->OnDeviceChange(event, path);
        }
    }

    void Reenumerate(const std::shared_ptr<SimulatedSensor>& sensor)
    {
        const std::string path = PathOf(*sensor);
        Notify(kDeviceRemoveComplete, path);
        Notify(kDeviceArrival, path);
    }
};

namespace {

class SimHandle final : public DeviceHandle {
public:
    SimHandle(std::shared_ptr<SimBackend::Shared> shared, std::shared_ptr<SimulatedSensor> sensor, int id)
        : shared_(std::move(shared)), sensor_(std::move(sensor)), id_(id), generation_(sensor_->Generation())
    {
        sensor_->OpenHandle();
    }

    ~SimHandle() override
    {
        sensor_->CloseHandle(id_);
        std::lock_guard lock(shared_->mutex);
        --shared_->openHandles;
    }

    Status Ioctl(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                 std::uint32_t outSize, std::uint32_t* bytesReturned) override
    {
        if (code == kIoctlGetDriverInfo) {
            if (bytesReturned)
                *bytesReturned = 0;
            if (outSize < DriverInfo::kSize)
                return kStatusOutputBufferTooSmall;
            DriverInfo info;
            {
                std::lock_guard lock(shared_->mutex);
                info.apiVersion = shared_->apiVersion;
            }
            info.driverVersion = 0x0230;
            info.driverBuild = 1;
            info.flags = 0;
            info.Write(out);
            if (bytesReturned)
                *bytesReturned = DriverInfo::kSize;
            return kSuccess;
        }
        const Status status = sensor_->Control(id_, generation_, code, in, inSize, out, outSize, bytesReturned);
        if (sensor_->TakeReenumeration())
            shared_->Reenumerate(sensor_);
        return status;
    }

    Status SubmitRead(Transfer& transfer) override { return sensor_->Submit(id_, generation_, transfer, false); }
    Status SubmitWrite(Transfer& transfer) override { return sensor_->Submit(id_, generation_, transfer, true); }

    Status CancelIo() override
    {
        sensor_->CancelHandle(id_, kStatusCancelled);
        return kSuccess;
    }

private:
    std::shared_ptr<SimBackend::Shared> shared_;
    std::shared_ptr<SimulatedSensor> sensor_;
    int id_;
    std::uint32_t generation_;
};

}  // namespace

SimBackend::SimBackend() : shared_(std::make_shared<Shared>()) {}

SimBackend::SimBackend(const std::vector<SimSensorSpec>& sensors) : SimBackend()
{
    for (const SimSensorSpec& spec : sensors)
        Attach(spec);
}

SimBackend::~SimBackend() = default;

std::shared_ptr<SimulatedSensor> SimBackend::Attach(const SimSensorSpec& spec)
{
    auto sensor = std::make_shared<SimulatedSensor>(spec);
    {
        std::lock_guard lock(shared_->mutex);
        // The lowest free instance number, as the driver hands them out.
        int instance = 0;
        auto it = shared_->entries.begin();
        while (it != shared_->entries.end() && it->instance == instance) {
            ++instance;
            ++it;
        }
        shared_->entries.insert(it, {sensor, instance});
    }
    shared_->Notify(kDeviceArrival, Shared::PathOf(*sensor));
    return sensor;
}

void SimBackend::Remove(const std::shared_ptr<SimulatedSensor>& sensor)
{
    {
        std::lock_guard lock(shared_->mutex);
        auto& entries = shared_->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.sensor == sensor; });
        if (it == entries.end())
            return;
        entries.erase(it);
    }
    sensor->MarkRemoved();
    shared_->Notify(kDeviceRemoveComplete, Shared::PathOf(*sensor));
}

std::shared_ptr<SimulatedSensor> SimBackend::Sensor(std::size_t position) const
{
    std::lock_guard lock(shared_->mutex);
    return position < shared_->entries.size() ? shared_->entries[position].sensor : nullptr;
}

std::size_t SimBackend::SensorCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->entries.size();
}

std::string SimBackend::InterfacePath(const std::shared_ptr<SimulatedSensor>& sensor) const
{
    return Shared::PathOf(*sensor);
}

int SimBackend::InstanceNumber(const std::shared_ptr<SimulatedSensor>& sensor) const
{
    std::lock_guard lock(shared_->mutex);
    for (const auto& e : shared_->entries)
        if (e.sensor == sensor)
            return e.instance;
    return -1;
}

void SimBackend::SetEnumerationStatus(Status status)
{
    std::lock_guard lock(shared_->mutex);
    shared_->enumerationStatus = status;
}

void SimBackend::SetApiVersion(std::uint16_t version)
{
    std::lock_guard lock(shared_->mutex);
    shared_->apiVersion = version;
}

std::size_t SimBackend::OpenHandleCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->openHandles;
}

Status SimBackend::EnumerateInterfaces(const Guid& guid, std::vector<std::string>& paths)
{
    paths.clear();
    std::lock_guard lock(shared_->mutex);
    if (shared_->enumerationStatus != kSuccess)
        return shared_->enumerationStatus;
    if (!(guid == kUsbioInterfaceGuid))
        return kSuccess;
    for (const auto& e : shared_->entries)
        paths.push_back(Shared::PathOf(*e.sensor));
    return kSuccess;
}

Status SimBackend::Open(const std::string& path, std::unique_ptr<DeviceHandle>& handle)
{
    handle.reset();
    std::shared_ptr<SimulatedSensor> sensor;
    int id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto& e : shared_->entries) {
            if (path == Shared::PathOf(*e.sensor) || path == NumberedDevicePath(e.instance)) {
                sensor = e.sensor;
                break;
            }
        }
        if (!sensor)
            return kErrorFileNotFound;
        id = shared_->nextHandleId++;
        ++shared_->openHandles;
    }
    handle = std::make_unique<SimHandle>(shared_, sensor, id);
    return kSuccess;
}

std::uint32_t SimBackend::RegisterNotification(const Guid& guid, DeviceChangeSink* sink)
{
    if (sink == nullptr)
        return 0;
    std::lock_guard lock(shared_->notifyMutex);
    const std::uint32_t id = shared_->nextSinkId++;
    shared_->sinks[id] = {guid, sink};
    return id;
}

void SimBackend::UnregisterNotification(std::uint32_t id)
{
    std::lock_guard lock(shared_->notifyMutex);
    shared_->sinks.erase(id);
}

}  // namespace usbio
