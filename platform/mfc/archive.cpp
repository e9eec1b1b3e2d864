/*
 * Turns numbers, strings and a few window records into a little-endian byte stream and back, over
 * a file, a growing byte vector or a block of memory. The typed operators go through WriteLe and
 * ReadLe to Write and Read, which deal with buffering and the end of the data. Any error sets
 * failed_, which the code here never resets, so a caller may chain many operations and test once
 * at the end. Stored bytes may wait in the buffer until Close, or the destructor, flushes them.
 */
#include "mfc/archive.h"

#include <algorithm>
#include <cstring>

namespace mfc {

CArchive::CArchive(CFile* file, Mode mode, std::size_t bufferSize)
    : mode_(mode), file_(file), bufferSize_(bufferSize == 0 ? kDefaultBufferSize : bufferSize)
{
    if (file_ == nullptr || !file_->IsOpen()) {
        failed_ = true;
        return;
    }
    if (mode_ == load) {
        // Loading starts at the file's current position, so fileLeft_ counts only the bytes behind
        // it that are not yet in the buffer.
        const std::uint64_t length = file_->GetLength();
        const std::uint64_t position = file_->GetPosition();
        fileLeft_ = length > position ? length - position : 0;
        buffer_.resize(bufferSize_);
        data_ = buffer_.data();
    } else {
        // Storing appends to the buffer, so it must start empty with only its capacity set aside.
        // Loading needs real elements to read into.
        buffer_.reserve(bufferSize_);
    }
}

// The sink is kept by address and must outlive the archive's writes. Bytes go straight into it,
// without the buffer.
CArchive::CArchive(std::vector<std::uint8_t>& sink) : mode_(store), sink_(&sink) {}

// The block is read in place and must stay valid while loading. Null data counts as empty whatever
// size says.
CArchive::CArchive(const std::uint8_t* data, std::size_t size)
    : mode_(load), data_(data), end_(data == nullptr ? 0 : size)
{
}

// The result of Close is lost here. A caller who must know whether the last buffered bytes reached
// the file calls Close itself.
CArchive::~CArchive()
{
    Close();
}

bool CArchive::Close()
{
    if (!closed_) {
        if (mode_ == store)
            FlushBuffer();
        closed_ = true;
    }
    return !failed_;
}

// Runs apply at once, or holds it for CommitDeferred while deferred_ is set. After a failure it is
// dropped.
void CArchive::Commit(std::function<void()> apply)
{
    if (failed_ || !apply)
        return;
    if (deferred_)
        commits_.push_back(std::move(apply));
    else
        apply();
}

bool CArchive::CommitDeferred()
{
    // Taking the list out first empties it on failure too, and lets an apply call Commit without
    // changing the vector being walked.
    std::vector<std::function<void()>> held;
    held.swap(commits_);
    if (failed_)
        return false;
    for (auto& apply : held)
        apply();
    return true;
}

// With 6 unread bytes in the buffer and 20 still in the file this gives 26.
std::uint64_t CArchive::Remaining() const
{
    if (mode_ != load)
        return 0;
    return static_cast<std::uint64_t>(end_ - pos_) + fileLeft_;
}

void CArchive::FlushBuffer()
{
    if (file_ != nullptr && !buffer_.empty()) {
        if (!failed_ && !file_->Write(buffer_.data(), buffer_.size()))
            failed_ = true;
        buffer_.clear();
    }
}

void CArchive::Write(const void* data, std::size_t count)
{
    if (mode_ != store || closed_) {
        failed_ = true;
        return;
    }
    if (failed_ || count == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (sink_ != nullptr) {
        sink_->insert(sink_->end(), bytes, bytes + count);
        return;
    }
    // Older bytes must leave first to keep the order. With a 100-byte buffer holding 80, a write
    // of 30 flushes the 80 and then buffers the 30.
    if (buffer_.size() + count > bufferSize_)
        FlushBuffer();
    // A block that fills the buffer by itself skips it. The buffer is empty by now, since any
    // earlier bytes would have pushed the sum past bufferSize_.
    if (count >= bufferSize_) {
        if (!file_->Write(bytes, count))
            failed_ = true;
        return;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

bool CArchive::Refill()
{
    if (file_ == nullptr || fileLeft_ == 0)
        return false;
    // The minimum is taken in 64 bits, so a file longer than size_t can hold is not cut before the
    // comparison.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize_, fileLeft_));
    const std::size_t got = file_->Read(buffer_.data(), want);
    if (got == 0) {
        // The file shrank under us.
        fileLeft_ = 0;
        return false;
    }
    // Read may return less than was asked, so only the bytes that arrived are counted off.
    fileLeft_ -= got;
    pos_ = 0;
    end_ = got;
    return true;
}

bool CArchive::Read(void* data, std::size_t count)
{
    auto* out = static_cast<std::uint8_t*>(data);
    if (mode_ != load || closed_)
        failed_ = true;
    // A request larger than what is left fails before anything is copied, so the position does not
    // move.
    if (!failed_ && count > Remaining())
        failed_ = true;
    // A failed read hands out zeros, so callers do not go on with uninitialised bytes.
    if (failed_) {
        if (count != 0)
            std::memset(out, 0, count);
        return false;
    }
    std::size_t done = 0;
    // Each round copies what the buffer has. For 10 bytes with 4 buffered it copies 4, refills,
    // and copies the other 6 if the refill brought that many.
    while (done < count) {
        if (pos_ == end_ && !Refill()) {
            failed_ = true;
            std::memset(out, 0, count);
            return false;
        }
        const std::size_t n = std::min(count - done, end_ - pos_);
        std::memcpy(out + done, data_ + pos_, n);
        pos_ += n;
        done += n;
    }
    return true;
}

// Low byte first on every platform: 0x1234 in two bytes is stored as 34 12. bytes must not exceed
// 8, the size of b.
void CArchive::WriteLe(std::uint64_t v, std::size_t bytes)
{
    std::uint8_t b[8];
    for (std::size_t i = 0; i < bytes; ++i)
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    Write(b, bytes);
}

std::uint64_t CArchive::ReadLe(std::size_t bytes)
{
    std::uint8_t b[8] = {};
    if (!Read(b, bytes))
        return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
}

// The length prefix grows with the text: 254 is stored as FE, 300 as FF 2C 01. From 65534 on it is
// FF FF FF and four length bytes, because FFFE and FFFF are kept out of the two-byte form.
void CArchive::WriteString(std::string_view text)
{
    const std::size_t n = text.size();
    if (n < 0xFF) {
        *this << static_cast<std::uint8_t>(n);
    } else if (n < 0xFFFE) {
        *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(n);
    } else if (n <= 0xFFFFFFFFu) {
        *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFF)
              << static_cast<std::uint32_t>(n);
    } else {
        failed_ = true;  // no length prefix can say this
        return;
    }
    Write(text.data(), n);
}

bool CArchive::ReadString(std::string& text)
{
    text.clear();
    std::uint64_t length = ReadLe(1);
    if (length == 0xFF) {
        length = ReadLe(2);
        if (length == 0xFFFF)
            length = ReadLe(4);
        else if (length == 0xFFFE)
            failed_ = true;  // a marker this format never writes
    }
    // The length is checked against the bytes left before resize, so a damaged prefix cannot ask
    // for a huge string.
    if (failed_ || length > Remaining()) {
        failed_ = true;
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    if (!Read(text.data(), text.size())) {
        text.clear();
        return false;
    }
    return true;
}

CArchive& CArchive::operator<<(std::uint8_t v) { WriteLe(v, 1); return *this; }
CArchive& CArchive::operator<<(std::int8_t v) { WriteLe(static_cast<std::uint8_t>(v), 1); return *this; }
CArchive& CArchive::operator<<(std::uint16_t v) { WriteLe(v, 2); return *this; }
CArchive& CArchive::operator<<(std::int16_t v) { WriteLe(static_cast<std::uint16_t>(v), 2); return *this; }
CArchive& CArchive::operator<<(std::uint32_t v) { WriteLe(v, 4); return *this; }
CArchive& CArchive::operator<<(std::int32_t v) { WriteLe(static_cast<std::uint32_t>(v), 4); return *this; }
CArchive& CArchive::operator<<(std::uint64_t v) { WriteLe(v, 8); return *this; }
CArchive& CArchive::operator<<(std::int64_t v) { WriteLe(static_cast<std::uint64_t>(v), 8); return *this; }

CArchive& CArchive::operator<<(float v)
{
    // The bit pattern is copied, not converted, so the value comes back exactly, including
    // negative zero.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

// A failed read stores 0 in v and the chain goes on, so only IsOk tells a stored 0 from an error.
CArchive& CArchive::operator>>(std::uint8_t& v) { v = static_cast<std::uint8_t>(ReadLe(1)); return *this; }
CArchive& CArchive::operator>>(std::int8_t& v) { v = static_cast<std::int8_t>(ReadLe(1)); return *this; }
CArchive& CArchive::operator>>(std::uint16_t& v) { v = static_cast<std::uint16_t>(ReadLe(2)); return *this; }
CArchive& CArchive::operator>>(std::int16_t& v) { v = static_cast<std::int16_t>(ReadLe(2)); return *this; }
CArchive& CArchive::operator>>(std::uint32_t& v) { v = static_cast<std::uint32_t>(ReadLe(4)); return *this; }
CArchive& CArchive::operator>>(std::int32_t& v) { v = static_cast<std::int32_t>(ReadLe(4)); return *this; }
CArchive& CArchive::operator>>(std::uint64_t& v) { v = ReadLe(8); return *this; }
CArchive& CArchive::operator>>(std::int64_t& v) { v = static_cast<std::int64_t>(ReadLe(8)); return *this; }

CArchive& CArchive::operator>>(float& v)
{
    const auto bits = static_cast<std::uint32_t>(ReadLe(4));
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    const std::uint64_t bits = ReadLe(8);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

namespace {

// Both branches must name the fields in the same order, since the stream holds no field names. The
// other field functions below follow the same rule.
void RectFields(CArchive& ar, RECT& r)
{
    if (ar.IsStoring())
        ar << r.left << r.top << r.right << r.bottom;
    else
        ar >> r.left >> r.top >> r.right >> r.bottom;
}

void PointFields(CArchive& ar, POINT& p)
{
    if (ar.IsStoring())
        ar << p.x << p.y;
    else
        ar >> p.x >> p.y;
}

void PlacementFields(CArchive& ar, WINDOWPLACEMENT& p)
{
    if (ar.IsStoring())
        ar << p.length << p.flags << p.showCmd;
    else
        ar >> p.length >> p.flags >> p.showCmd;
    PointFields(ar, p.minPosition);
    PointFields(ar, p.maxPosition);
    RectFields(ar, p.normalPosition);
}

void FontFields(CArchive& ar, LOGFONT& f)
{
    if (ar.IsStoring()) {
        ar << f.height << f.width << f.escapement << f.orientation << f.weight << f.italic
           << f.underline << f.strikeOut << f.charSet << f.outPrecision << f.clipPrecision
           << f.quality << f.pitchAndFamily;
        // The whole array is stored, not just the name, so its size is part of the format.
        ar.Write(f.faceName, sizeof f.faceName);
    } else {
        ar >> f.height >> f.width >> f.escapement >> f.orientation >> f.weight >> f.italic
           >> f.underline >> f.strikeOut >> f.charSet >> f.outPrecision >> f.clipPrecision
           >> f.quality >> f.pitchAndFamily;
        ar.Read(f.faceName, sizeof f.faceName);
        // The stored bytes need not hold a terminator, so one is forced to keep later string reads
        // inside the array.
        f.faceName[sizeof f.faceName - 1] = '\0';
    }
}

// Loads into a scratch copy and keeps it only when the archive is still sound.
template <typename T, typename Fields>
void SerializeRecord(CArchive& ar, T& record, Fields fields)
{
    if (ar.IsStoring()) {
        fields(ar, record);
        return;
    }
    T scratch{};
    fields(ar, scratch);
    if (ar.IsOk())
        record = scratch;
}

}  // namespace

void SerializeRect(CArchive& ar, RECT& rect) { SerializeRecord(ar, rect, RectFields); }
void SerializePlacement(CArchive& ar, WINDOWPLACEMENT& placement) { SerializeRecord(ar, placement, PlacementFields); }
void SerializeFont(CArchive& ar, LOGFONT& font) { SerializeRecord(ar, font, FontFields); }

}  // namespace mfc
