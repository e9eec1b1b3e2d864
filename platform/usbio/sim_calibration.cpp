// The sensor's calibration-block and service commands: reading and writing its calibration data
// block, and the service mode that reports its target descriptor.

#include "sim_state.h"

#include "platform/clock.h"

#include <tessolin/tessolin.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace usbio {

namespace {

using State = SimulatedSensor::State;

// Serves reads and writes of the calibration data block and the locked service descriptor,
// answering with 'B' data records and an 'R' confirmation. A write takes two steps: StartUpload
// recognises the text header and arms the upload state, then TakeUploadBytes collects the binary
// bytes, has them checked and replaces the stored block only if they pass. Block and descriptor
// are built on first use and then kept in the state. The State methods and handlers take no lock
// themselves, while the public SimulatedSensor methods lock the mutex around them.
constexpr std::uint8_t kGroupCalibration = 1;
constexpr std::uint8_t kIndexCalibrationData = 1;
constexpr std::uint8_t kGroupService = 10;
constexpr std::uint8_t kIndexUnlock = 4;
constexpr std::uint8_t kIndexDescriptor = 30;

constexpr std::uint8_t kErrorGeneral = 1;
constexpr std::uint8_t kErrorLocked = 3;
constexpr std::uint8_t kErrorChecksum = 10;
constexpr std::uint8_t kErrorParameter = 134;
constexpr std::uint8_t kErrorTimeout = 160;

// Data starts at byte 7 of a record, so a full one occupies bytes 7 to 15.
constexpr std::size_t kBytesPerRecord = 9;

// A small but complete data set: three abso/refl frequencies and a through connection as its
// S-parameters.
std::vector<std::uint8_t> MakeBlock(const SimSensorSpec& spec)
{
    CTessolin set;
    set.SetSensorName(spec.model);
    set.SetSerialNumber(spec.serialNumber);
    set.SetStockNumber("1138.2000.02");
    set.SetCalDate(MEAS_T{0}, "2026-01-15");
    set.SetCalLab(MEAS_T{0}, "Tavrek Cal Lab");
    set.SetCalEng(MEAS_T{0}, "KR");
    set.SetSpdMnemonic("none");
    set.SetChannelNumber(1);
    set.SetRefTemperature(296.15f);
    set.SetRefFrequency(50.0e6f);
    set.SetMinPower(1.0e-10f);
    set.SetMaxPower(0.2f);
    set.SetMinPowerPadded(1.0e-10f);
    set.SetMaxPowerPadded(0.2f);
    set.SetIntPolyDescr(0x0201);
    // The three entries must agree with the point number and the loop bound below, as the loop
    // indexes this array directly.
    const float frequencies[] = {50.0e6f, 1.0e9f, 18.0e9f};
    set.SetAbsoReflCalPointNumber(3, 0);
    for (std::uint32_t f = 0; f < 3; ++f) {
        set.SetAbsoReflFreq(f, frequencies[f]);
        set.SetAbsoCFMagn(f, 0, 0, 1 << 30);
        set.SetAbsoCFSigma(f, 0, 0, 0.01f);
        set.SetReflReal(f, 0, 0.02f * static_cast<float>(f));
        set.SetReflSigma(f, 0, 0.005f);
    }
    set.SetSParaCalPointNumber(2);
    for (std::uint32_t p = 0; p < 2; ++p) {
        set.SetSParaFreq(p, p == 0 ? 1.0e9f : 18.0e9f);
        set.SetSParaReal(p, S_PARA_TYPE_T{1}, 1.0f);
        set.SetSParaReal(p, S_PARA_TYPE_T{2}, 1.0f);
    }
    return set.WriteBuffer();
}

// Lays out 32 bytes: the 15-character name at 0, a zero at 15, the total length at 16 to 19, and a
// counting pattern from 20 on, which runs from 0xB4 to 0xBF. SendBlock patches the length at the
// same place.
std::vector<std::uint8_t> MakeDescriptor()
{
    std::vector<std::uint8_t> d(32, 0);
    const char name[] = "TVR_TARGET_DESC";
    std::memcpy(d.data(), name, sizeof name - 1);
    PutU32(&d[16], static_cast<std::uint32_t>(d.size()));
    for (std::size_t i = 20; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(0xA0 + i);
    return d;
}

// The data records go out first, so the confirmation tells the reader that the block is complete.
void ReadBlock(State& s, const SimCommandCall& c)
{
    s.SendBlock(s.Block(c.spec), 0);
    s.Confirm(0, c.group, c.index);
}

// A block header that came with a line end, or a malformed one: no block follows.
void WriteBlockText(State& s, const SimCommandCall& c)
{
    s.Confirm(kErrorParameter, c.group, c.index);
}

// The argument must match as exact text. "0000" locks the service mode again, and a wrong code
// leaves the present lock state as it was.
void Unlock(State& s, const SimCommandCall& c)
{
    if (c.argument == kSimServiceCode) {
        s.serviceUnlocked = true;
    } else if (c.argument == "0000") {
        s.serviceUnlocked = false;
    } else {
        s.Confirm(kErrorParameter, c.group, c.index);
        return;
    }
    s.Confirm(0, c.group, c.index);
}

void ReadDescriptor(State& s, const SimCommandCall& c)
{
    // While locked, the refusal is the whole answer and no data record precedes it.
    if (!s.serviceUnlocked) {
        s.Confirm(kErrorLocked, c.group, c.index);
        return;
    }
    // The fault raises only the announced length; the bytes sent stay the same, so the data ends
    // that many bytes early for the reader.
    s.SendBlock(s.Descriptor(), s.calibrationFaults.descriptorShortBy);
    s.Confirm(0, c.group, c.index);
}

constexpr SimCommandEntry kCalibrationCommands[] = {
    {"CALibration:DATA", true, kGroupCalibration, kIndexCalibrationData, ReadBlock},
    {"CALibration:DATA", false, kGroupCalibration, kIndexCalibrationData, WriteBlockText},
    {"SERVice:UNLock", false, kGroupService, kIndexUnlock, Unlock},
    {"SERVice:TDES", true, kGroupService, kIndexDescriptor, ReadDescriptor},
};

// Turns the library's exception into a confirmation code: 0 for a good block, a code of its own
// for a bad checksum, and the general error for the library's other errors.
std::uint8_t CheckBlock(const std::vector<std::uint8_t>& block)
{
    try {
        CTessolin().ValidateBuffer(block);
        return 0;
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        return e.type == ERR_BAD_CHECKSUM ? kErrorChecksum : kErrorGeneral;
    }
}

}  // namespace

std::span<const SimCommandEntry> SimCalibrationCommands()
{
    return kCalibrationCommands;
}

// Empty means not built yet, so storing an empty block brings the default back on the next call.
// The reference points into the state and sees later replacements.
const std::vector<std::uint8_t>& SimulatedSensor::State::Block(const SimSensorSpec& spec)
{
    if (calibrationBlock.empty())
        calibrationBlock = MakeBlock(spec);
    return calibrationBlock;
}

const std::vector<std::uint8_t>& SimulatedSensor::State::Descriptor()
{
    if (targetDescriptor.empty())
        targetDescriptor = MakeDescriptor();
    return targetDescriptor;
}

// Applies the confirmation fault, which Ack does not: the record is queued now, kept until
// ReleaseConfirmations, or dropped.
void SimulatedSensor::State::Confirm(std::uint8_t error, std::uint8_t group, std::uint8_t index)
{
    const SensorRecordBytes r = MakeSimRecord('R', error, group, index);
    switch (calibrationFaults.confirmation) {
    case SimConfirmation::Normal: Push(r); break;
    case SimConfirmation::HeldBack: heldConfirmations.push_back(r); break;
    case SimConfirmation::Missing: break;
    }
}

// Cuts the bytes into numbered records. A 32-byte descriptor goes out as 9, 9, 9 and 5 bytes at
// offsets 0, 9, 18 and 27.
void SimulatedSensor::State::SendBlock(const std::vector<std::uint8_t>& bytes, std::size_t announcedExtra)
{
    // A copy, because the length may be patched below and the stored block must not change.
    std::vector<std::uint8_t> sent = bytes;
    if (announcedExtra != 0 && sent.size() >= 20)
        PutU32(&sent[16], static_cast<std::uint32_t>(GetU32(&sent[16]) + announcedExtra));
    std::vector<SensorRecordBytes> reply;
    for (std::size_t offset = 0; offset < sent.size(); offset += kBytesPerRecord) {
        const std::size_t n = std::min(kBytesPerRecord, sent.size() - offset);
        SensorRecordBytes r = MakeSimRecord('B', 0, 0, 0);
        // The record has only 16 bits for the offset, so it starts over at 0 after 65535 in a
        // longer block.
        PutU16(&r[4], static_cast<std::uint16_t>(offset & 0xFFFF));
        r[6] = static_cast<std::uint8_t>(n);
        std::memcpy(&r[7], sent.data() + offset, n);
        reply.push_back(r);
        // Fires at most once, since the added record moves the count past the limit. With 3, it
        // becomes the fourth record; with 0 it never appears, as the reply already holds a record
        // here.
        if (reply.size() == calibrationFaults.keepAliveAfterRecords)
            reply.push_back(MakeSimRecord('z', 0, 0, 0));
    }
    // Runs on the complete reply before any of it is queued.
    if (calibrationFaults.replyFilter)
        calibrationFaults.replyFilter(reply);
    for (const SensorRecordBytes& r : reply)
        Push(r);
}

// Returns false, with nothing changed, for a line that is not a well-formed block header.
// "CAL:DATA #3256" announces three digits and a length of 256 bytes.
bool SimulatedSensor::State::StartUpload(const std::string& line)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos || !SimHeaderMatches("CALibration:DATA", line.substr(0, blank)))
        return false;
    const std::string rest = line.substr(blank + 1);
    if (rest.size() < 3 || rest[0] != '#' || rest[1] < '1' || rest[1] > '9')
        return false;
    const std::size_t digits = static_cast<std::size_t>(rest[1] - '0');
    // The line must end with the last length digit. At most nine digits are possible, so the
    // length cannot overflow.
    if (rest.size() != 2 + digits)
        return false;
    std::uint64_t length = 0;
    for (std::size_t i = 2; i < rest.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(rest[i])))
            return false;
        length = length * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    }
    if (recordTraffic && commands.size() < kSimCommandLogLimit)
        commands.push_back(line);
    upload = SimBlockUpload{};
    upload.active = true;
    upload.expected = length;
    // The pause limit counts from the header until the first bytes arrive.
    upload.lastMs = platform::CurrentClock().NowMs();
    // No bytes will follow an empty block, so it is completed here; otherwise it would stay open.
    if (length == 0)
        TakeUploadBytes(nullptr, 0);
    return true;
}

// Returns how many of the bytes belong to the block. With 256 expected, 250 taken and 10 offered,
// it takes 6 and leaves 4 to the caller.
std::size_t SimulatedSensor::State::TakeUploadBytes(const std::uint8_t* data, std::size_t length)
{
    const std::uint64_t nowMs = platform::CurrentClock().NowMs();
    // Measured from the last bytes, not from the header, so a long block may take any time as long
    // as no single gap reaches the limit.
    if (nowMs - upload.lastMs >= kSimBlockPauseMs) {
        // The rest of a block never came: what arrives now is something else.
        upload = SimBlockUpload{};
        if (!silent)
            Confirm(kErrorTimeout, kGroupCalibration, kIndexCalibrationData);
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, upload.expected - upload.taken));
    // Bytes past the storage limit are counted but not kept, so the end of the block is still
    // found. The inner minimum keeps the subtraction from wrapping below zero.
    const std::size_t kept = static_cast<std::size_t>(
        std::min<std::uint64_t>(n, kSimBlockLimit - std::min(kSimBlockLimit, upload.taken)));
    if (kept != 0)
        upload.bytes.insert(upload.bytes.end(), data, data + kept);
    upload.taken += n;
    upload.lastMs = nowMs;
    if (upload.taken == upload.expected) {
        // The two counts differ when the storage limit cut the block, which is then refused
        // without a check.
        const bool whole = upload.bytes.size() == upload.taken;
        // Moved out first, because resetting the upload would discard the bytes.
        std::vector<std::uint8_t> block = std::move(upload.bytes);
        upload = SimBlockUpload{};
        const std::uint8_t error = whole ? CheckBlock(block) : kErrorGeneral;
        if (error == 0)
            calibrationBlock = std::move(block);
        // A silent sensor still stores a good block; only the confirmation is withheld.
        if (!silent)
            Confirm(error, kGroupCalibration, kIndexCalibrationData);
    }
    return n;
}

void SimulatedSensor::SetCalibrationFaults(const SimCalibrationFaults& faults)
{
    std::lock_guard lock(state_->mutex);
    state_->calibrationFaults = faults;
}

// Queues the held records oldest first, through Push rather than Confirm, so a HeldBack setting
// still in force does not catch them again.
void SimulatedSensor::ReleaseConfirmations()
{
    State::Completions done;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        while (!s.heldConfirmations.empty()) {
            s.Push(s.heldConfirmations.front());
            s.heldConfirmations.pop_front();
        }
        s.Deliver(done);
    }
    // Finished only after the lock's scope has ended, so this work does not run under the mutex.
    State::Finish(done);
}

std::size_t SimulatedSensor::HeldConfirmations() const
{
    std::lock_guard lock(state_->mutex);
    return state_->heldConfirmations.size();
}

// Stored without the check an uploaded block goes through, so a test can plant any content.
void SimulatedSensor::SetCalibrationBlock(std::vector<std::uint8_t> block)
{
    std::lock_guard lock(state_->mutex);
    state_->calibrationBlock = std::move(block);
}

// Returns a copy made under the lock, since Block hands out a reference into the shared state.
std::vector<std::uint8_t> SimulatedSensor::CalibrationBlock() const
{
    std::lock_guard lock(state_->mutex);
    return state_->Block(spec_);
}

void SimulatedSensor::SetTargetDescriptor(std::vector<std::uint8_t> descriptor)
{
    std::lock_guard lock(state_->mutex);
    state_->targetDescriptor = std::move(descriptor);
}

std::vector<std::uint8_t> SimulatedSensor::TargetDescriptor() const
{
    std::lock_guard lock(state_->mutex);
    return state_->Descriptor();
}

bool SimulatedSensor::ServiceUnlocked() const
{
    std::lock_guard lock(state_->mutex);
    return state_->serviceUnlocked;
}

}  // namespace usbio
