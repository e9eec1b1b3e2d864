/*
 * Builds the simulated sensor's descriptors, takes the bytes written to its OUT pipe and hands its
 * 16-byte records to the reads waiting on the IN pipe. Written bytes go to the boot loader, to a
 * running block upload or, line by line, to the command handler. State is guarded by one mutex,
 * and methods of State expect the caller to hold it. Transfers that are due are collected under
 * that lock in a Completions list and signalled by Finish after it is released. Handles carry the
 * generation they were opened under, so leaving the bus makes them stale. The list of sensors to
 * simulate is parsed here too.
 */
#include "sim_state.h"

#include "usbio/descriptors.h"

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
    // A separator at the very end leaves start equal to the text's size; that round sees an empty
    // entry and skips it. With no separator left, end is the size and start moves past it, which
    // ends the loop.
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
        // At least one character is not a blank here, so the search from the back finds one as
        // well.
        entry = entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
        const std::size_t colon = entry.find(':');
        // Skips an entry without a colon, with an empty model, or with nothing after the first
        // colon.
        if (colon == std::string::npos || colon == 0 || colon + 1 >= entry.size())
            continue;
        SimSensorSpec spec;
        spec.model = entry.substr(0, colon);
        std::string rest = entry.substr(colon + 1);
        // "QPX-W83:100001:Lab:2" gives model "QPX-W83", serial "100001" and product "Lab:2": only
        // the first two colons divide the entry.
        const std::size_t second = rest.find(':');
        if (second != std::string::npos) {
            spec.product = rest.substr(second + 1);
            rest = rest.substr(0, second);
        }
        // "QPX-W83::Lab" gets past the earlier test, but its serial number is empty.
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
    // Only a variable that is not set gives the default sensor. One that is set but has no valid
    // entry gives an empty list, hence no sensor.
    if (value == nullptr)
        return {SimSensorSpec{}};  // without hardware there is still one sensor to talk to
    return ParseSimList(value);
}

// ---------------------------------------------------------------------------------------------
// The simulated sensor: descriptors and pipes

namespace {

namespace desc = descriptor;

constexpr std::size_t kLineLimit = kSimLineLimit;  // of a longer line only this much is held
constexpr std::size_t kLongStringLength = 120;  // longer than any text field of the updater
constexpr std::size_t kBlockHeaderLimit = 64;   // "CALIBRATION:DATA #9123456789" and some blanks

// Indexes of the device's string descriptors.
constexpr std::uint8_t kStringManufacturer = 1;
constexpr std::uint8_t kStringProduct = 2;
constexpr std::uint8_t kStringSerial = 3;

std::vector<std::uint8_t> Make(const desc::Layout& layout)
{
    // The buffer has the layout's full length and starts as zeros, so the callers put only the
    // fields that need a value.
    std::vector<std::uint8_t> d(layout.length);
    desc::Begin(layout, d.data());
    return d;
}

void Append(std::vector<std::uint8_t>& block, const std::vector<std::uint8_t>& descriptor)
{
    block.insert(block.end(), descriptor.begin(), descriptor.end());
}

// A test's settings and what it reads back go through the state's lock, as the transfers do.
template <class Field, class Value>
void Store(SimulatedSensor::State& state, Field SimulatedSensor::State::*field, Value&& value)
{
    std::lock_guard lock(state.mutex);
    state.*field = std::forward<Value>(value);
}

template <class Field>
Field Load(SimulatedSensor::State& state, Field SimulatedSensor::State::*field)
{
    std::lock_guard lock(state.mutex);
    // The copy is made before the lock is released, so the caller gets a consistent snapshot, also
    // of containers that a writing thread is extending.
    return state.*field;
}

}  // namespace

std::vector<std::uint8_t> SimulatedSensor::State::DeviceDescriptor() const
{
    const auto& l = desc::kDevice;
    std::vector<std::uint8_t> d = Make(l);
    desc::Put(l["bcdUSB"], d.data(), 0x0200);
    desc::Put(l["bMaxPacketSize0"], d.data(), 64);
    desc::Put(l["idVendor"], d.data(), kSimVendorId);
    // The product id follows the running mode, so after a change of mode the host sees a different
    // device of the same vendor.
    desc::Put(l["idProduct"], d.data(), mode == Mode::BootLoader ? kSimBootProductId : kSimProductId);
    desc::Put(l["bcdDevice"], d.data(), 0x0100);
    desc::Put(l["iManufacturer"], d.data(), kStringManufacturer);
    desc::Put(l["iProduct"], d.data(), kStringProduct);
    desc::Put(l["iSerialNumber"], d.data(), kStringSerial);
    desc::Put(l["bNumConfigurations"], d.data(), 1);
    return d;
}

std::vector<std::uint8_t> SimulatedSensor::State::ConfigurationDescriptor() const
{
    // Six interfaces with two pipes each serve the fault that must overflow the host's tables;
    // otherwise there is one interface.
    const std::uint8_t interfaces = tooManyInterfaces ? 6 : 1;
    std::vector<std::uint8_t> block = Make(desc::kConfiguration);
    const auto& c = desc::kConfiguration;
    desc::Put(c["bNumInterfaces"], block.data(), interfaces);
    desc::Put(c["bConfigurationValue"], block.data(), 1);
    desc::Put(c["bmAttributes"], block.data(), 0x80);
    // The USB unit is 2 mA, so 50 announces 100 mA.
    desc::Put(c["MaxPower"], block.data(), 50);
    for (std::uint8_t i = 0; i < interfaces; ++i) {
        std::vector<std::uint8_t> f = Make(desc::kInterface);
        desc::Put(desc::kInterface["bInterfaceNumber"], f.data(), i);
        desc::Put(desc::kInterface["bNumEndpoints"], f.data(), 2);
        desc::Put(desc::kInterface["bInterfaceClass"], f.data(), 0xFF);
        Append(block, f);
        if (i == 0) {
            // Detach and upload allowed, 4096-byte transfers, version 1.10.
            std::vector<std::uint8_t> dfu = Make(desc::kDfuFunctional);
            // Bits 0, 1 and 3 of the DFU attributes: download, upload and detaching by itself. Bit
            // 2, manifestation tolerant, stays clear.
            desc::Put(desc::kDfuFunctional["bmAttributes"], dfu.data(), 0x0B);
            desc::Put(desc::kDfuFunctional["wDetachTimeOut"], dfu.data(), 0xFF);
            desc::Put(desc::kDfuFunctional["wTransferSize"], dfu.data(), 0x1000);
            desc::Put(desc::kDfuFunctional["bcdDFUVersion"], dfu.data(), 0x0110);
            Append(block, dfu);
        }
        for (const std::uint8_t endpoint : {kSimInEndpoint, kSimOutEndpoint}) {
            std::vector<std::uint8_t> e = Make(desc::kEndpoint);
            // Two addresses further for each interface, with the direction bit untouched:
            // interface 0 has 0x81 and 0x01, interface 5 has 0x8B and 0x0B.
            desc::Put(desc::kEndpoint["bEndpointAddress"], e.data(), static_cast<std::uint8_t>(endpoint + i * 2));
            desc::Put(desc::kEndpoint["bmAttributes"], e.data(), 2);  // bulk
            desc::Put(desc::kEndpoint["wMaxPacketSize"], e.data(), kSimMaxPacketSize);
            Append(block, e);
        }
    }
    // Known only once everything is appended, so it is filled in last. With the standard
    // descriptor lengths one interface gives 9 + 9 + 9 + 7 + 7 = 41 bytes.
    desc::Put(c["wTotalLength"], block.data(), static_cast<unsigned>(block.size()));
    return block;
}

std::string SimulatedSensor::State::StringText(std::uint8_t index, const SimSensorSpec& spec) const
{
    std::string text;
    switch (index) {
    case kStringManufacturer: text = kSimManufacturer; break;
    // The product text is already filled in by the constructor, which falls back to the model.
    case kStringProduct: text = mode == Mode::BootLoader ? spec.product + " Boot" : spec.product; break;
    case kStringSerial: text = spec.serialNumber; break;
    default: return {};
    }
    if (longStrings && text.size() < kLongStringLength)
        text += std::string(kLongStringLength - text.size(), 'L');
    // Cut after the padding, so the lengthened texts also stay within what a string descriptor
    // carries.
    return text.substr(0, desc::kStringMaxCharacters);
}

// Call this without the state's lock: completing a transfer wakes its owner, who may submit again
// at once and needs that lock. Clearing the list keeps a second call from completing a transfer
// twice.
void SimulatedSensor::State::Finish(Completions& done)
{
    for (auto& [transfer, result] : done)
        transfer->Complete(result.first, result.second);
    done.clear();
}

bool SimulatedSensor::State::Stalled(std::uint8_t endpoint) const
{
    // Looked up with find, so asking about an endpoint that was never set adds no entry; it counts
    // as not stalled.
    auto it = stalled.find(endpoint);
    return it != stalled.end() && it->second;
}

// Hands queued records to pending reads, oldest read first; each read gets whole records.
void SimulatedSensor::State::Deliver(Completions& done)
{
    while (!pendingReads.empty()) {
        Pending& p = pendingReads.front();
        // Only whole records are handed out: a read of 100 bytes has room for 6 records, 96 bytes.
        // Below 16 bytes nothing fits, and the read fails at once even when no record is waiting,
        // so it cannot block the reads behind it.
        const std::uint32_t capacity = p.transfer->Length() / 16;
        if (capacity == 0) {
            done.push_back({p.transfer, {kStatusDataOverrun, 0}});
            pendingReads.pop_front();
            continue;
        }
        if (records.empty())
            break;
        std::uint32_t n = 0;
        // A read does not wait to be filled: with three records queued, a 64-byte read completes
        // with 48 bytes.
        while (n < capacity && !records.empty()) {
            std::memcpy(p.transfer->Data() + n * 16, records.front().data(), 16);
            records.pop_front();
            ++n;
        }
        done.push_back({p.transfer, {kSuccess, n * 16}});
        pendingReads.pop_front();
    }
}

void SimulatedSensor::State::Cancel(int handleId, Status status, Completions& done)
{
    for (auto it = pendingReads.begin(); it != pendingReads.end();) {
        // A negative id means every handle. The read leaves the queue as it enters the list, so a
        // later Deliver cannot complete it again.
        if (handleId < 0 || it->handleId == handleId) {
            done.push_back({it->transfer, {status, 0}});
            it = pendingReads.erase(it);
        } else {
            ++it;
        }
    }
}

// Raw bytes from the OUT pipe: text lines end with a line feed (carriage returns on either
// side are dropped); anything else is kept as data. Only the first kLineLimit bytes of a line
// are held: longer "lines" are binary data that went a while without a line feed.
void SimulatedSensor::State::Consume(const std::uint8_t* data, std::uint32_t length, const SimSensorSpec& spec)
{
    // Recorded before the mode is looked at, so image bytes for the boot loader are kept too.
    if (recordTraffic)
        received.insert(received.end(), data, data + length);
    // The boot loader takes the image from the pipe, not command lines.
    if (mode == Mode::BootLoader) {
        TakeImageBytes(data, length);
        return;
    }
    const std::uint8_t* position = data;
    const std::uint8_t* const end = data + length;
    while (position < end) {
        if (upload.active) {
            // The upload may end in the middle of this write; the bytes it did not take go through
            // the loop again as commands. Each call must take something or end the upload, or the
            // loop would not finish.
            position += TakeUploadBytes(position, static_cast<std::size_t>(end - position));
            continue;
        }
        if (lineBuffer.empty()) {
            // Commands end "\n\r": the carriage return leads the next line.
            while (position < end && *position == '\r')
                ++position;
            if (position == end)
                break;
        }
        // Without a line feed the rest of this write is an unfinished line, which stays in
        // lineBuffer for the next write to continue.
        const auto* feed = static_cast<const std::uint8_t*>(std::memchr(position, '\n', end - position));
        const std::uint8_t* const stop = feed ? feed : end;
        // A calibration block header has no line end: it is recognised as soon as its digit
        // count is complete, and the block's raw bytes follow.
        if (std::memchr(position, '#', stop - position) != nullptr || lineBuffer.find('#') != std::string::npos) {
            // Goes byte by byte, since the header may be complete after any of them and a line
            // feed further on may belong to the block's raw data. Looking for '#' in lineBuffer as
            // well covers a header split over two writes.
            bool started = false;
            while (position < stop && lineBuffer.size() < kLineLimit) {
                lineBuffer.push_back(static_cast<char>(*position++));
                // Only the first 64 bytes are tried as a header; a longer text containing '#' is
                // treated as an ordinary line.
                if (lineBuffer.size() <= kBlockHeaderLimit && StartUpload(lineBuffer)) {
                    lineBuffer.clear();
                    started = true;
                    break;
                }
            }
            // The position is now just behind the header, so the block's first raw byte is the
            // next one looked at.
            if (started)
                continue;
            // Drops what did not fit into the line limit; otherwise the position is already there.
            position = stop;
        } else {
            // With 4090 bytes held and 20 arriving, 6 are appended and 14 dropped. The line still
            // ends at its line feed and is run with the bytes that were kept.
            const std::size_t room = kLineLimit - lineBuffer.size();
            lineBuffer.append(reinterpret_cast<const char*>(position),
                              std::min(room, static_cast<std::size_t>(stop - position)));
        }
        if (feed == nullptr)
            break;
        position = feed + 1;
        std::string line;
        // Empties lineBuffer before the command runs, so the next line starts afresh.
        line.swap(lineBuffer);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            Command(line, spec);
    }
}

// Books a write on the pipe's time line and returns the milliseconds the writer has to wait for
// its end. Called under the state's lock, as it moves that time line.
std::uint32_t SimulatedSensor::State::PipeTime(std::uint32_t length)
{
    if (bandwidth == 0)
        return 0;
    // The pipe keeps its own time line in microseconds, so many short writes add up to the
    // bandwidth although the clock counts whole milliseconds.
    // The host controller keeps the writer's next transfers queued, so a writer a little late
    // (a sleep that overshot) finds the pipe still streaming; only a longer gap idles it.
    constexpr std::uint64_t kQueuedUs = 5000;
    const std::uint64_t nowMs = platform::CurrentClock().NowMs();
    if (pipeBusyUntilUs + kQueuedUs < nowMs * 1000) {
        pipeBusyUntilUs = nowMs * 1000;  // the pipe was idle
        pipeCarry = 0;
    }
    // The remainder is carried over so that rounding does not speed up the pipe: at 300000 bytes
    // per second, three 64-byte writes take 213, 213 and 214 us, exactly 640 in all. The 64-bit
    // product is needed from 4295 bytes on, where 32 bits would overflow.
    const std::uint64_t scaled = std::uint64_t{length} * 1000000 + pipeCarry;
    pipeBusyUntilUs += scaled / bandwidth;
    pipeCarry = scaled % bandwidth;
    const std::uint64_t endMs = pipeBusyUntilUs / 1000;
    // An end within the current millisecond gives no wait, but the time stays booked: at 1000 ms,
    // an end at 1000640 us returns 0, and later writes that push it to 1001000 us return 1.
    return endMs > nowMs ? static_cast<std::uint32_t>(endMs - nowMs) : 0;
}

void SimulatedSensor::State::LeaveBus(BusEvent event, Completions& done)
{
    // Handles opened earlier keep the old number, so their next Submit answers
    // kStatusDeviceRemoved even if the sensor is back on the bus by then.
    ++generation;
    configured = false;
    bindings.clear();
    Cancel(-1, kStatusDeviceRemoved, done);
    busEvent = event;
    // Only a plain Leave keeps the sensor off the bus until ReturnToBus; with LeaveAndReturn it
    // counts as present again at once. The event waits in busEvent for TakeBusChange.
    offBus = event == BusEvent::Leave;
}

SimulatedSensor::SimulatedSensor(SimSensorSpec spec)
    : spec_(std::move(spec)), state_(std::make_unique<State>()), clocking_(std::make_shared<Clocking>())
{
    if (spec_.product.empty())
        spec_.product = spec_.model;
    clocking_->state = state_.get();
    // The clock's observer holds only a weak reference, so it does not keep the timing object
    // alive. While a tick runs, the locked reference keeps that object from being destroyed.
    std::weak_ptr<Clocking> weak = clocking_;
    clocking_->observerId = platform::AddTimeObserver([weak](std::uint64_t now) {
        if (auto c = weak.lock())
            c->Tick(now);
    });
}

SimulatedSensor::~SimulatedSensor()
{
    // The order matters: first no new ticks, then the state pointer is cleared under the lock,
    // then the thread is woken and joined. Only after that are the pending reads ended, so that
    // nobody goes on waiting for a sensor that is gone.
    platform::RemoveTimeObserver(clocking_->observerId);
    {
        std::lock_guard lock(clocking_->mutex);
        clocking_->state = nullptr;
        clocking_->stop = true;
    }
    clocking_->stopped.notify_all();
    // Joined after the lock above is released, since a thread that needs this mutex to see the
    // stop flag could not end otherwise.
    if (clocking_->thread.joinable())
        clocking_->thread.join();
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

void SimulatedSensor::SetDescriptorFault(Status status) { Store(*state_, &State::descriptorFault, status); }
void SimulatedSensor::SetTooManyInterfaces(bool on) { Store(*state_, &State::tooManyInterfaces, on); }
void SimulatedSensor::SetLongStrings(bool on) { Store(*state_, &State::longStrings, on); }
void SimulatedSensor::SetControlFault(Status status) { Store(*state_, &State::controlFault, status); }
void SimulatedSensor::SetResetFault(Status status) { Store(*state_, &State::resetFault, status); }

void SimulatedSensor::SetPipeStall(std::uint8_t endpoint, bool on)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        state_->stalled[endpoint] = on;
        // Bit 0x80 marks an IN endpoint. Its waiting reads fail now, as a stall would end them;
        // writes are not queued, so for an OUT pipe the flag affects only later submits.
        if (on && (endpoint & 0x80)) {
            for (const auto& [handle, bound] : state_->bindings)
                if (bound == endpoint)
                    state_->Cancel(handle, kStatusStallPid, done);
        }
    }
    State::Finish(done);
}

void SimulatedSensor::SetWriteDelay(std::uint32_t ms) { Store(*state_, &State::writeDelayMs, ms); }

void SimulatedSensor::SetWriteHook(std::function<void(std::uint32_t)> hook)
{
    std::lock_guard lock(state_->mutex);
    state_->writeHook = std::move(hook);
}

void SimulatedSensor::SetRecordTraffic(bool on) { Store(*state_, &State::recordTraffic, on); }
void SimulatedSensor::SetSilent(bool on) { Store(*state_, &State::silent, on); }
std::vector<std::uint8_t> SimulatedSensor::ReceivedBytes() const { return Load(*state_, &State::received); }
std::vector<std::string> SimulatedSensor::ReceivedCommands() const { return Load(*state_, &State::commands); }
std::vector<std::uint32_t> SimulatedSensor::WriteSizes() const { return Load(*state_, &State::writeSizes); }
std::vector<SimVendorRequest> SimulatedSensor::VendorRequests() const { return Load(*state_, &State::vendorRequests); }
int SimulatedSensor::ResetCount() const { return Load(*state_, &State::resets); }
SimulatedSensor::Mode SimulatedSensor::RunMode() const { return Load(*state_, &State::mode); }
bool SimulatedSensor::IsConfigured() const { return Load(*state_, &State::configured); }

std::size_t SimulatedSensor::PendingReads() const
{
    std::lock_guard lock(state_->mutex);
    // Reads the size under the lock instead of copying the whole queue as Load would.
    return state_->pendingReads.size();
}

std::uint32_t SimulatedSensor::Generation() const { return Load(*state_, &State::generation); }

void SimulatedSensor::QueueRecord(const SensorRecordBytes& record)
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        // After removal the record is dropped. Otherwise it goes to a waiting read at once or
        // stays queued for the next one.
        if (state_->removed)
            return;
        state_->Push(record);
        state_->Deliver(done);
    }
    State::Finish(done);
}

void SimulatedSensor::SendKeepAlive()
{
    QueueRecord(MakeSimRecord('z', 0, 0, 0));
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
        // Checked first, so a stale handle learns that its device is gone rather than that its
        // pipe is not bound.
        if (s.removed || generation != s.generation)
            return kStatusDeviceRemoved;
        auto bound = s.bindings.find(handleId);
        if (bound == s.bindings.end())
            return kStatusNotBound;
        const std::uint8_t endpoint = bound->second;
        // True when the directions disagree: a write on 0x81 or a read on 0x01.
        if (((endpoint & 0x80) != 0) == write)
            return kStatusInvalidDirection;
        if (s.Stalled(endpoint)) {
            // The submit itself still returns pending; the stall arrives through the completion,
            // as from a real pipe.
            done.push_back({&transfer, {kStatusStallPid, 0}});
        } else if (write) {
            // Only writes that were not stalled get a number, so the hook counts 0, 1, 2 without
            // gaps.
            writeNumber = s.writeCount++;
            if (s.recordTraffic)
                s.writeSizes.push_back(transfer.Length());
            // Copied under the lock and called after it is released, so the hook may call the
            // sensor or replace itself.
            hook = s.writeHook;
            s.Consume(transfer.Data(), transfer.Length(), spec_);
            delay = s.writeDelayMs + s.PipeTime(transfer.Length());
            // A delayed write stays out of the list and is completed after the sleep below. The
            // sensor has already taken its bytes by then.
            if (delay == 0)
                done.push_back({&transfer, {kSuccess, transfer.Length()}});
            // Hands on the records that the commands in this write have just queued.
            s.Deliver(done);
        } else {
            s.pendingReads.push_back({handleId, &transfer});
            // With records already waiting, the read completes before Submit returns.
            s.Deliver(done);
        }
    }
    State::Finish(done);
    if (write)
        WakeOnRealClock();
    if (delay != 0) {
        // Sleeps on the writing thread without the lock, so other threads can submit reads and
        // receive records meanwhile.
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
        // Reads submitted through other handles stay queued.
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
        // Nothing here sets this back: Submit refuses from now on, and ReturnToBus has no effect.
        state_->removed = true;
        state_->configured = false;
        state_->Cancel(-1, kStatusDeviceRemoved, done);
    }
    State::Finish(done);
}

bool SimulatedSensor::IsRemoved() const { return Load(*state_, &State::removed); }

SimulatedSensor::BusChange SimulatedSensor::TakeBusChange()
{
    std::lock_guard lock(state_->mutex);
    // Reading the event clears it, so each change of the bus is reported to one caller only.
    return std::exchange(state_->busEvent, BusChange::None);
}

void SimulatedSensor::ReturnToBus()
{
    std::lock_guard lock(state_->mutex);
    // Only a sensor that is off the bus can return. The generation is left alone, since LeaveBus
    // has already raised it.
    if (!state_->offBus || state_->removed)
        return;
    state_->offBus = false;
    state_->busEvent = BusChange::Return;
}

bool SimulatedSensor::IsOffBus() const { return Load(*state_, &State::offBus); }
void SimulatedSensor::SetBandwidth(std::uint32_t bytesPerSecond) { Store(*state_, &State::bandwidth, bytesPerSecond); }
void SimulatedSensor::SetDeviceInfo(const SimDeviceInfo& info) { Store(*state_, &State::deviceInfo, info); }
void SimulatedSensor::SetDeviceInfoAnswerLimit(std::uint32_t bytes)
{
    Store(*state_, &State::deviceInfoAnswerLimit, bytes);
}

void SimulatedSensor::SetRequestFault(bool in, std::uint8_t request, std::uint16_t index, Status status)
{
    std::lock_guard lock(state_->mutex);
    // One fault for each combination of direction, request and index; setting it again replaces
    // the status.
    const auto key = std::make_pair(in, std::make_pair(request, index));
    if (status == kSuccess)
        state_->requestFaults.erase(key);
    else
        state_->requestFaults[key] = status;
}

void SimulatedSensor::SetBootFaults(const SimBootFaults& faults) { Store(*state_, &State::bootFaults, faults); }
void SimulatedSensor::SetBootTiming(const SimBootTiming& timing) { Store(*state_, &State::bootTiming, timing); }

std::map<std::uint16_t, std::uint16_t> SimulatedSensor::BootParameters() const
{
    std::lock_guard lock(state_->mutex);
    // The boot loader's values sit in a nested struct, which the member pointers of Load do not
    // reach, so the lock is taken here.
    return state_->boot.parameters;
}

std::vector<std::uint8_t> SimulatedSensor::BootImage() const
{
    std::lock_guard lock(state_->mutex);
    return state_->DownloadedImage();
}

std::size_t SimulatedSensor::ImageBytesHeld() const
{
    std::lock_guard lock(state_->mutex);
    // Counts capacity and not size, so memory that a buffer still reserves after being emptied
    // shows up as well.
    return state_->boot.image.capacity() + state_->flashedImage.capacity();
}

std::vector<std::uint8_t> SimulatedSensor::FlashedImage() const { return Load(*state_, &State::flashedImage); }
int SimulatedSensor::FlashCount() const { return Load(*state_, &State::flashCount); }

}  // namespace usbio
