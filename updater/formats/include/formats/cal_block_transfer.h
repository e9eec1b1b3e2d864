#pragma once
// The sensor's calibration block moved as a whole, shared by the calibration and S-parameter
// dialogs: the receiver that puts the 'B' records of "cal:data?" (or "service:tdes?") back
// together, and the uploader that sends a block file as "CAL:DATA #<d><N>" and its chunks.
//
// A block arrives as 9-byte records at their byte offset (mod 65536); bytes 16..19 hold the
// block's total length. The receiver insists on the three start records in turn and on every
// later record following the one before it, so a lost record cancels the read instead of
// leaving a hole in a backup.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/param_file.h"
#include "text/stopwatch.h"
#include "usb/sensor_records.h"

namespace fenwold {
class CUsbSensorDevice;
}

namespace updater {

// Where the block's fields lie in 'B' records and in the block itself.
namespace calblock {
inline constexpr std::size_t kRecordIndexOffset = 4;  // 16-bit block offset, mod 65536
inline constexpr std::size_t kRecordCountOffset = 6;
inline constexpr std::size_t kRecordDataOffset = 7;
inline constexpr std::uint32_t kRecordDataSize = 9;
inline constexpr std::uint32_t kTotalLengthOffset = 16;  // 32-bit little-endian total length
inline constexpr std::uint32_t kStartSize = 27;          // the three start records
inline constexpr std::uint32_t kMinTotal = 20;           // a block must hold its own length field
inline constexpr std::uint32_t kMaxTotal = 0x20000;
inline constexpr std::uint32_t kChunkSize = 4096;
}  // namespace calblock

class CalBlockReceiver {
public:
    // The two dialogs spell "cancelled" differently; everything else is shared.
    explicit CalBlockReceiver(std::string cancelledWord = "cancelled") : cancelledWord_(std::move(cancelledWord)) {}

    // What one record did.
    struct Step {
        std::string error;  // a message for the "Error" box, or empty
        int progress = -1;  // a new progress position, or -1
        bool completed = false;  // the whole block is in Block()
    };

    // A read was sent: no block has started yet.
    void Request();
    // One 'B' record.
    Step OnBlockRecord(const fenwold::SensorRecord& record);

    bool ReadRequested() const { return readRequested_; }
    bool Receiving() const { return receiving_; }
    bool Cancelled() const { return cancelled_; }
    bool HasBuffer() const { return !buffer_.empty(); }
    std::uint32_t Received() const { return received_; }
    std::uint32_t Total() const { return total_; }
    // The bytes received so far (the whole block once completed).
    std::vector<std::uint8_t> Block() const;
    // Ends the read: no buffer, not receiving.
    void Finish();
    void Cancel(Step& step, const std::string& what);

private:
    Step OnStart(std::uint32_t index, std::uint32_t count, const std::uint8_t* data);
    Step OnData(std::uint32_t index, std::uint32_t count, const std::uint8_t* data);
    void Complete(Step& step);

    std::string cancelledWord_;
    bool readRequested_ = false;
    bool receiving_ = false;
    bool cancelled_ = false;
    std::uint32_t received_ = 0;
    std::uint32_t total_ = 0;
    std::uint32_t lastIndex_ = 0;
    std::uint8_t start_[calblock::kStartSize] = {};
    std::vector<std::uint8_t> buffer_;
};

// Writes bytes to a new file; false (and the file object's message) when it cannot be made.
bool WriteBlockFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Sends a block file: the header on the block writer, then a chunk of up to 4096 bytes per
// pacing tick. The owner supplies the timer, the progress bar and the message boxes.
class CalBlockUploader {
public:
    struct Host {
        std::function<void(std::uint32_t ms)> startPacing;
        std::function<void()> stopPacing;
        std::function<void(int)> setProgress;
        std::function<void(const std::string&)> error;  // caption "Error", error icon
    };
    static constexpr std::uint32_t kWriteTimeoutMs = 4000;
    static constexpr std::uint32_t kPacingMs = 100;

    CalBlockUploader(fenwold::CUsbSensorDevice*& device, CStopwatch& stopwatch, Host host)
        : device_(device), stopwatch_(stopwatch), host_(std::move(host))
    {
    }

    // Opens the file (its object reports an open failure) and sends the header; false (with
    // its message shown) on failure.
    bool Start(CParamFile& file);
    // One pacing tick: the next chunk. True when the file is done (its last, short read).
    bool SendNextChunk(int progressWhenDone);
    // The sensor's answer while uploading; the message to show and whether it was a success.
    bool OnResponse(const fenwold::SensorRecord& record, std::string& message);
    // Stops the chunks and closes the file.
    void Stop();

    bool Active() const { return active_; }
    std::uint32_t Sent() const { return sent_; }
    std::uint32_t Length() const { return length_; }
    // The header text for a length: "CAL:DATA #<digits><length>".
    static std::string Header(std::uint32_t length);

private:
    bool WaitWhileWriting();
    bool Write(const std::uint8_t* data, std::uint32_t count);

    fenwold::CUsbSensorDevice*& device_;
    CStopwatch& stopwatch_;
    Host host_;
    CParamFile* file_ = nullptr;
    bool active_ = false;
    std::uint32_t sent_ = 0;
    std::uint32_t length_ = 0;
};

}  // namespace updater
