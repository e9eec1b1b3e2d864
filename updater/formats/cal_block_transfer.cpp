/*
 * Moves a calibration block between the sensor and a file, in either direction. Incoming records
 * enter through OnBlockRecord, which sends the first three to OnStart and the later ones to
 * OnData; the start records collect in start_ until the total length is known and buffer_ can be
 * sized. received_ doubles as the offset the next record must have, so a gap or a repeat cancels
 * the read. For an upload, Start sends a text header and starts the pacing, each tick calls
 * SendNextChunk, and OnResponse judges the result and ends the transfer.
 */
#include "formats/cal_block_transfer.h"

#include <algorithm>
#include <cstring>

#include "mfc/format.h"
#include "usb/sensor_device.h"

namespace updater {

using fenwold::SensorRecord;
using namespace calblock;

namespace {

std::uint32_t LittleEndian16(const std::uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

}  // namespace

// Leaves cancelled_ as it is, so late records of a cancelled read are still dropped until record 0
// arrives. readRequested_ stays true until that record, which lets OnStart tell a lost first
// record from other faults.
void CalBlockReceiver::Request()
{
    readRequested_ = true;
    lastIndex_ = 0;
}

void CalBlockReceiver::Cancel(Step& step, const std::string& what)
{
    cancelled_ = true;
    receiving_ = false;
    buffer_.clear();
    step.error = what + "\r\nDownload " + cancelledWord_;
}

CalBlockReceiver::Step CalBlockReceiver::OnBlockRecord(const SensorRecord& record)
{
    const std::uint32_t index = record.U16(kRecordIndexOffset);
    // The count byte could claim up to 255 bytes; the clamp keeps the later copies within the
    // record's nine data bytes.
    const std::uint32_t count = std::min<std::uint32_t>(record.bytes[kRecordCountOffset], kRecordDataSize);
    const std::uint8_t* data = record.bytes.data() + kRecordDataOffset;
    // Index 0 starts a new read whatever came before; a cancelled read drops the rest of its
    // records until then.
    if (index == 0)
        return OnStart(index, count, data);
    if (cancelled_)
        return {};
    // receiving_ is set by the second record but buffer_ is filled by the third, so the third
    // still goes to OnStart.
    if (receiving_ && !buffer_.empty())
        return OnData(index, count, data);
    return OnStart(index, count, data);
}

CalBlockReceiver::Step CalBlockReceiver::OnStart(std::uint32_t index, std::uint32_t count, const std::uint8_t* data)
{
    Step step;
    if (index == 0) {
        total_ = 0;
        received_ = 0;
        readRequested_ = false;
        receiving_ = false;
        cancelled_ = false;
        buffer_.clear();
        step.progress = 0;
        if (count != kRecordDataSize) {
            Cancel(step, "Download initialization failed");
            return step;
        }
        std::memset(start_, 0, sizeof start_);
        std::memcpy(start_, data, kRecordDataSize);
        received_ = kRecordDataSize;
        return step;
    }
    if (index == kRecordDataSize) {
        if (readRequested_) {
            Cancel(step, "First binary block missing");
            return step;
        }
        if (received_ != kRecordDataSize || count != kRecordDataSize) {
            Cancel(step, "Download initialization failed");
            return step;
        }
        receiving_ = true;
        received_ = 2 * kRecordDataSize;
        std::memcpy(start_ + kRecordDataSize, data, kRecordDataSize);
        // Bytes 16 and 17 end the second record while 18 and 19 open the third, so just the low
        // half is known here.
        total_ = LittleEndian16(start_ + kTotalLengthOffset);
        return step;
    }
    // The third start record may be short only in a block that ends in it; it must still
    // carry the high half of the length.
    if (index == 2 * kRecordDataSize && receiving_ && received_ == 2 * kRecordDataSize && count >= kMinTotal - index) {
        std::memcpy(start_ + 2 * kRecordDataSize, data, count);
        total_ |= LittleEndian16(start_ + kTotalLengthOffset + 2) << 16;
        if (total_ < kMinTotal || total_ > kMaxTotal) {
            Cancel(step, "Filelength <= 0");
            return step;
        }
        // A short third record must end the block: with a count of 2 it reaches byte 20, so a
        // total of 21 is refused.
        if (count < kRecordDataSize && total_ > index + count) {
            Cancel(step, "Download initialization failed");
            return step;
        }
        received_ = index + count;
        lastIndex_ = index;
        // Room for the whole start area even when the block is shorter than it.
        buffer_.assign(std::max(total_, kStartSize) + 1, 0);
        std::memcpy(buffer_.data(), start_, kStartSize);
        step.progress = static_cast<int>(std::min(received_, total_) * 100ull / total_);
        if (received_ >= total_)
            Complete(step);
        return step;
    }
    Cancel(step, "Download initialization failed");
    return step;
}

CalBlockReceiver::Step CalBlockReceiver::OnData(std::uint32_t index, std::uint32_t count, const std::uint8_t* data)
{
    Step step;
    count = std::min(count, total_ - received_);
    // Record offsets wrap at 65536, so they are raised until they no longer run backwards. After
    // 65529 the next full record carries 2, which becomes 65538, the value received_ has by then.
    while (index < lastIndex_)
        index += 0x10000;
    lastIndex_ = index;
    // A lost record puts index above received_, a repeated one below it. Equality, with count cut
    // to what is left, also keeps the copy inside buffer_.
    if (index != received_) {
        Cancel(step, "Block(s) missing");
        return step;
    }
    std::memcpy(buffer_.data() + index, data, count);
    received_ += count;
    step.progress = static_cast<int>(received_ * 100ull / total_);
    if (received_ >= total_)
        Complete(step);
    return step;
}

void CalBlockReceiver::Complete(Step& step)
{
    receiving_ = false;
    step.completed = true;
}

std::vector<std::uint8_t> CalBlockReceiver::Block() const
{
    if (buffer_.empty())
        return {};
    // A 20-byte block can arrive in three full records, making received_ 27, so total_ sets the
    // limit; buffer_ itself is longer than the block.
    const std::uint32_t size = std::min(received_, total_);
    return {buffer_.begin(), buffer_.begin() + size};
}

void CalBlockReceiver::Finish()
{
    buffer_.clear();
    receiving_ = false;
}

bool WriteBlockFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    CParamFile file;
    file.SetPath(path);
    if (!file.OpenWrite(true, true))
        return false;
    const bool written = file.Write(bytes.data(), bytes.size());
    file.Close();
    return written;
}

// The first digit tells how many length digits follow: 12345 gives "CAL:DATA #512345".
std::string CalBlockUploader::Header(std::uint32_t length)
{
    const std::string digits = std::to_string(length);
    return "CAL:DATA #" + std::to_string(digits.size()) + digits;
}

bool CalBlockUploader::WaitWhileWriting()
{
    return device_->WaitWhileWriting(kWriteTimeoutMs);
}

// Waits for the previous write before starting the next, so that writes do not overlap. Either
// failure ends the upload and is reported here, so callers just return.
bool CalBlockUploader::Write(const std::uint8_t* data, std::uint32_t count)
{
    if (!WaitWhileWriting()) {
        Stop();
        host_.error("Write timeout !");
        return false;
    }
    if (device_->StartWriteThread(data, count) == 0) {
        Stop();
        host_.error("Operation failed!");
        return false;
    }
    return true;
}

bool CalBlockUploader::Start(CParamFile& file)
{
    Stop();
    if (device_ == nullptr || !file.Open(true, true))
        return false;
    file_ = &file;
    length_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.GetLength(), 0xFFFFFFFFu));
    sent_ = 0;
    if (length_ == 0) {
        Stop();
        host_.error("File is empty !");
        return false;
    }
    // Set before the header goes out, so a failed header makes Stop() call stopPacing although
    // startPacing has not run; the host must accept that.
    active_ = true;
    stopwatch_.Start();
    const std::string header = Header(length_);
    if (!Write(reinterpret_cast<const std::uint8_t*>(header.data()), static_cast<std::uint32_t>(header.size())))
        return false;
    if (!WaitWhileWriting()) {
        Stop();
        host_.error("Write timeout !");
        return false;
    }
    host_.startPacing(kPacingMs);
    return true;
}

bool CalBlockUploader::SendNextChunk(int progressWhenDone)
{
    if (!active_ || file_ == nullptr || !file_->IsOpen())
        return true;
    std::uint8_t chunk[kChunkSize];
    const std::size_t count = file_->Read(chunk, sizeof chunk);
    if (count > 0) {
        if (!Write(chunk, static_cast<std::uint32_t>(count)))
            return true;
        sent_ += static_cast<std::uint32_t>(count);
        stopwatch_.Start();
        host_.setProgress(static_cast<int>(sent_ * 100ull / length_));
    }
    // A short read marks the end of the file. 8192 bytes take two full chunks and a third tick
    // that reads nothing. active_ stays set, since the sensor's answer is still to come.
    if (count < kChunkSize) {
        file_->Close();
        host_.stopPacing();
        host_.setProgress(progressWhenDone);
        return true;
    }
    return false;
}

bool CalBlockUploader::OnResponse(const SensorRecord& record, std::string& message)
{
    const bool allSent = sent_ == length_;
    Stop();
    stopwatch_.Stop();
    if (!fenwold::CStatusQueue::ResultText(record, message))
        return false;
    // A confirmation before the whole block went out means the sensor took something else.
    if (!allSent) {
        message = "Operation failed!";
        return false;
    }
    return true;
}

void CalBlockUploader::Stop()
{
    if (file_ != nullptr && file_->IsOpen())
        file_->Close();
    file_ = nullptr;
    if (active_)
        host_.stopPacing();
    active_ = false;
}

}  // namespace updater
