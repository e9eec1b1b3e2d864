#pragma once
// The settings archive's byte format: little-endian integers, IEEE floats, length-prefixed
// strings and the fixed records of types.h, each written field by field.
//
// String prefix: one byte when the length is below 255; otherwise 0xFF and a 16-bit length
// when it is below 0xFFFE; otherwise 0xFF, 0xFFFF and a 32-bit length.
//
// Nothing throws. A loading archive checks every read against the bytes that are left and
// every string length against them before it allocates; the first failure marks the archive
// failed, every later read fails too and yields zeros or empty texts, so a loader can read
// on without care and decide at the end with IsOk() whether to keep what it read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mfc/file.h"
#include "mfc/types.h"

namespace mfc {

class CArchive {
public:
    enum Mode { store = 0, load = 1 };
    static constexpr std::size_t kDefaultBufferSize = 4096;

    // Over an open file, from its current position.
    CArchive(CFile* file, Mode mode, std::size_t bufferSize = kDefaultBufferSize);
    // Storing into memory.
    explicit CArchive(std::vector<std::uint8_t>& sink);
    // Loading from memory; the bytes must outlive the archive.
    CArchive(const std::uint8_t* data, std::size_t size);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return mode_ == store; }
    bool IsLoading() const { return mode_ == load; }
    bool IsOk() const { return !failed_; }
    // For a loader that finds a value no writer produces.
    void MarkDamaged() { failed_ = true; }
    // Writes what is buffered; returns IsOk(). Later writes fail.
    bool Close();
    // Loading in one piece. A loader reads into scratch values and hands Commit what takes
    // them over. Normally that runs at once when the archive is still sound; with deferred
    // commits on, it waits for CommitDeferred, which runs every held commit in order only
    // when the whole archive read cleanly and drops them all otherwise. Commit targets must
    // outlive the archive's CommitDeferred.
    void SetDeferredCommit(bool on) { deferred_ = on; }
    void Commit(std::function<void()> apply);
    bool CommitDeferred();

    // Bytes a loading archive has not yet handed out.
    std::uint64_t Remaining() const;

    // Raw bytes. Read is all or nothing: on failure the buffer is zeroed.
    void Write(const void* data, std::size_t count);
    bool Read(void* data, std::size_t count);

    void WriteString(std::string_view text);
    bool ReadString(std::string& text);

    CArchive& operator<<(std::uint8_t v);
    CArchive& operator<<(std::int8_t v);
    CArchive& operator<<(std::uint16_t v);
    CArchive& operator<<(std::int16_t v);
    CArchive& operator<<(std::uint32_t v);
    CArchive& operator<<(std::int32_t v);
    CArchive& operator<<(std::uint64_t v);
    CArchive& operator<<(std::int64_t v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(std::string_view v) { WriteString(v); return *this; }
    CArchive& operator<<(const std::string& v) { WriteString(v); return *this; }
    CArchive& operator<<(const char* v) { WriteString(v != nullptr ? v : ""); return *this; }

    CArchive& operator>>(std::uint8_t& v);
    CArchive& operator>>(std::int8_t& v);
    CArchive& operator>>(std::uint16_t& v);
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(std::uint32_t& v);
    CArchive& operator>>(std::int32_t& v);
    CArchive& operator>>(std::uint64_t& v);
    CArchive& operator>>(std::int64_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& v) { ReadString(v); return *this; }

private:
    void WriteLe(std::uint64_t v, std::size_t bytes);
    std::uint64_t ReadLe(std::size_t bytes);
    bool Refill();
    void FlushBuffer();

    Mode mode_;
    bool failed_ = false;
    bool closed_ = false;
    bool deferred_ = false;
    std::vector<std::function<void()>> commits_;
    CFile* file_ = nullptr;
    std::vector<std::uint8_t>* sink_ = nullptr;
    std::size_t bufferSize_ = kDefaultBufferSize;
    std::vector<std::uint8_t> buffer_;
    // Loading: the bytes at hand are data_[pos_, end_); fileLeft_ more wait in the file.
    const std::uint8_t* data_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t fileLeft_ = 0;
};

// Each stores or loads by the archive's direction. A load changes the record at once, and
// only when the whole record was read and the archive is still sound; a loader points them
// at its scratch values.
void SerializeRect(CArchive& ar, RECT& rect);                        // 16 bytes
void SerializePlacement(CArchive& ar, WINDOWPLACEMENT& placement);  // 44 bytes
void SerializeFont(CArchive& ar, LOGFONT& font);                    // 60 bytes; a loaded face
                                                                    // name is always terminated

}  // namespace mfc
