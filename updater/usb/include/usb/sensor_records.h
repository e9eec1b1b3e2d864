#pragma once
// The 16-byte records the sensor sends on its IN endpoint, the lock-guarded list in which they
// wait between the reader thread and the user interface, the status queue that turns them into
// text, the decoder, and the sensor's name tables.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace fenwold {

// One record as it came over the wire. Byte 0 is the kind letter, byte 1 the error code (or a
// level for kind 'e'), byte 2 the state code or command group, byte 3 the command index, and
// bytes 4 to 15 hold three little-endian 32-bit words.
struct SensorRecord {
    static constexpr std::size_t kSize = 16;
    static constexpr std::uint32_t kUndefined = 0xFFFFFFFF;
    // The kind of the records the sensor sends unasked to show it is alive.
    static constexpr std::uint8_t kKeepAliveKind = 'z';

    std::array<std::uint8_t, kSize> bytes{};

    static SensorRecord FromBytes(const std::uint8_t* data);
    void ToBytes(std::uint8_t* data) const;

    std::uint8_t Kind() const { return bytes[0]; }
    std::uint8_t ErrorCode() const { return bytes[1]; }
    std::uint8_t State() const { return bytes[2]; }
    std::uint8_t Group() const { return bytes[2]; }
    std::uint8_t Index() const { return bytes[3]; }
    std::uint16_t U16(std::size_t offset) const;
    std::int16_t I16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::uint32_t Word(std::size_t offset) const;
    std::int32_t SignedWord(std::size_t offset) const { return static_cast<std::int32_t>(Word(offset)); }
    float Float(std::size_t offset) const;

    friend bool operator==(const SensorRecord&, const SensorRecord&) = default;
};

// A list shared by one producer thread and one taker. Each append and each pop holds the lock
// for one element; the count is read without the lock, so a taker never sees more elements
// than it can pop.
template <typename T>
class CLockedList {
public:
    CLockedList() = default;
    ~CLockedList() { RemoveAll(); }
    CLockedList(const CLockedList&) = delete;
    CLockedList& operator=(const CLockedList&) = delete;

    void AddTail(const T& element)
    {
        std::lock_guard lock(mutex_);
        AddTailLocked(element);
    }

    void AddRecords(const T* elements, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            AddTail(elements[i]);
    }

    std::size_t GetCount() const { return count_.load(std::memory_order_acquire); }

    bool PopHead(T& place)
    {
        std::lock_guard lock(mutex_);
        return PopHeadLocked(place);
    }

    std::size_t TakeMany(T* elements, std::size_t maximum)
    {
        const std::size_t n = std::min(maximum, GetCount());
        std::size_t taken = 0;
        while (taken < n) {
            std::lock_guard lock(mutex_);
            if (!PopHeadLocked(elements[taken]))
                break;
            ++taken;
        }
        return taken;
    }

    void RemoveAll()
    {
        std::lock_guard lock(mutex_);
        items_.clear();
        count_.store(0, std::memory_order_release);
    }

private:
    void AddTailLocked(const T& element)
    {
        items_.push_back(element);
        count_.store(items_.size(), std::memory_order_release);
    }

    bool PopHeadLocked(T& place)
    {
        if (items_.empty())
            return false;
        place = items_.front();
        items_.pop_front();
        count_.store(items_.size(), std::memory_order_release);
        return true;
    }

    mutable std::mutex mutex_;
    std::list<T> items_;
    std::atomic<std::size_t> count_{0};
};

// Name tables of the sensor.
const char* ErrorName(std::uint8_t code);
const char* StateName(std::uint8_t code);
// The command that group and index name, or nullptr when the group has no such entry.
const char* CommandName(std::uint32_t group, std::uint32_t index);

// Records handed over for evaluation, and the text lines made from them. The text side is used
// on the user-interface thread only.
class CStatusQueue {
public:
    static constexpr std::size_t kLineBufferSize = 500;

    // Formats at most 499 characters and appends them as one line.
    void AddLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties text, appends every line in order, empties the list; returns the length.
    std::size_t TakeText(std::string& text);
    void StoreRecords(const SensorRecord* records, std::size_t count);
    std::size_t GetLastCount() const { return lastCount_; }
    CLockedList<SensorRecord>& Records() { return records_; }

    // "Operation successful !" and true for error code 0, else the error's name and false.
    static bool ResultText(const SensorRecord& record, std::string& text);
    static const char* ErrorName(std::uint8_t code) { return fenwold::ErrorName(code); }
    static const char* StateName(std::uint8_t code) { return fenwold::StateName(code); }
    static const char* CommandName(std::uint32_t group, std::uint32_t index)
    {
        return fenwold::CommandName(group, index);
    }

private:
    CLockedList<SensorRecord> records_;
    std::vector<std::string> lines_;
    std::string text_;
    std::size_t lastCount_ = 0;
};

// Writes one text line per record, ended "\r\n".
class CSensorMessageDecoder : public CStatusQueue {
public:
    void DecodeRecord(const SensorRecord& record);
    void DecodeRecords(const SensorRecord* records, std::size_t count);
};

}  // namespace fenwold
