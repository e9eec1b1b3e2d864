/*
 * Cuts incoming sensor bytes into fixed-size records, queues them until a caller takes them as
 * text or moves them to the status store, and times the sensor's answers. Decode and MoveToStatus
 * empty the same queue, so a record goes to one of them only. The decoder has its own lock, taken
 * after the queue has been read. The response time runs from HandOver to the first record that is
 * no keep-alive.
 */
#include "usb/record_queue.h"

#include <vector>

namespace fenwold {

std::uint32_t RecordQueue::Arrive(const std::uint8_t* data, std::uint32_t bytes)
{
    // A partial record at the end is dropped: with 16-byte records, 40 bytes give 2.
    const std::uint32_t count = bytes / SensorRecord::kSize;
    for (std::uint32_t i = 0; i < count; ++i)
        records_.AddTail(SensorRecord::FromBytes(data + i * SensorRecord::kSize));
    return count;
}

std::size_t RecordQueue::Decode(std::string& text)
{
    text.clear();
    const std::size_t queued = records_.GetCount();
    if (queued == 0)
        return 0;
    std::vector<SensorRecord> taken(queued);
    // The buffer has room for the records counted above; one that arrives in between waits for the
    // next call.
    const std::size_t n = records_.TakeMany(taken.data(), taken.size());
    std::lock_guard lock(decoderLock_);
    decoder_.DecodeRecords(taken.data(), n);
    return decoder_.TakeText(text);
}

std::size_t RecordQueue::MoveToStatus()
{
    const std::size_t queued = records_.GetCount();
    std::vector<SensorRecord> taken(queued);
    const std::size_t n = queued == 0 ? 0 : records_.TakeMany(taken.data(), taken.size());
    std::lock_guard lock(decoderLock_);
    // Also runs with n at 0, so the last count does not keep the number of an earlier move.
    decoder_.StoreRecords(taken.data(), n);
    return n;
}

std::size_t RecordQueue::StatusCount() const
{
    std::lock_guard lock(decoderLock_);
    return decoder_.GetLastCount();
}

bool RecordQueue::PopStatus(SensorRecord& record)
{
    std::lock_guard lock(decoderLock_);
    return decoder_.Records().PopHead(record);
}

void RecordQueue::Clear()
{
    records_.RemoveAll();
    std::lock_guard lock(decoderLock_);
    decoder_.Records().RemoveAll();
}

void ResponseClock::HandOver()
{
    std::lock_guard lock(lock_);
    responseWatch_.Start();
    responseArmed_ = true;
    // The time of the command before is withdrawn, so ResponseMs fails until a new answer comes.
    responseValid_ = false;
}

void ResponseClock::Sent()
{
    std::lock_guard lock(lock_);
    idleWatch_.Start();
}

void ResponseClock::Arrived(const std::uint8_t* data, std::uint32_t count)
{
    std::lock_guard lock(lock_);
    idleWatch_.Start();
    // Keep-alives come whether or not anything was asked; only an answer ends the wait.
    for (std::uint32_t i = 0; i < count && responseArmed_; ++i) {
        if (data[i * SensorRecord::kSize] != SensorRecord::kKeepAliveKind) {
            responseMs_ = responseWatch_.Elapsed();
            responseArmed_ = false;
            responseValid_ = true;
        }
    }
}

std::uint32_t ResponseClock::IdleMs()
{
    std::lock_guard lock(lock_);
    return idleWatch_.Elapsed();
}

bool ResponseClock::ResponseMs(std::uint32_t& ms) const
{
    std::lock_guard lock(lock_);
    if (!responseValid_)
        return false;
    ms = responseMs_;
    return true;
}

}  // namespace fenwold
