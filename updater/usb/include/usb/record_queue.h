#pragma once
// What the sensor sends, on its way to the dialogs: the records the reader queues, the status
// queue and text they are decoded into, and the clocks that run from the last hand-over of bytes
// (idle time, and the response time to the first answer after it).

#include "text/stopwatch.h"
#include "usb/sensor_records.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace fenwold {

class RecordQueue {
public:
    // Queues the whole records of a block the reader received; returns how many.
    std::uint32_t Arrive(const std::uint8_t* data, std::uint32_t bytes);
    std::size_t QueuedCount() const { return records_.GetCount(); }
    // Takes every queued record and decodes it into text; the text's length.
    std::size_t Decode(std::string& text);
    // Takes every queued record into the status queue; how many moved.
    std::size_t MoveToStatus();
    std::size_t StatusCount() const;
    bool PopStatus(SensorRecord& record);
    void Clear();

private:
    CLockedList<SensorRecord> records_;  // locks itself: the reader adds while a dialog takes
    // The decoder's status queue and text are read by the dialogs and, through a callback, by the
    // reader thread; one of them at a time works on it.
    mutable std::mutex decoderLock_;
    CSensorMessageDecoder decoder_;
};

class ResponseClock {
public:
    // Bytes leave for the sensor: the response time runs from here.
    void HandOver();
    // A command went out: the idle time runs from here.
    void Sent();
    // Records arrived: the idle time starts again, and the first answer that is not a
    // keep-alive stops the response time.
    void Arrived(const std::uint8_t* data, std::uint32_t count);
    std::uint32_t IdleMs();
    // False until an answer came after the last hand-over.
    bool ResponseMs(std::uint32_t& ms) const;

private:
    // The watches and the flags that say which of them counts change together.
    mutable std::mutex lock_;
    updater::CStopwatch idleWatch_;
    updater::CStopwatch responseWatch_;
    bool responseArmed_ = false;
    bool responseValid_ = false;
    std::uint32_t responseMs_ = 0;
};

}  // namespace fenwold
