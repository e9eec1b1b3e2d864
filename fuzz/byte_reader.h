#pragma once
// Takes a fuzz input apart into the choices and texts a target plays through; past the end
// every byte reads as 0, so a short input still makes a whole (short) run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qpx_fuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }
    // A length byte, then up to that many bytes.
    std::string Text()
    {
        const std::size_t n = std::min<std::size_t>(Byte(), size_ - std::min(at_, size_));
        std::string text(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return text;
    }
    // Up to count bytes, fewer at the end of the input.
    std::string Bytes(std::size_t count)
    {
        const std::size_t n = std::min(count, size_ - std::min(at_, size_));
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return bytes;
    }
    std::string Rest() { return Bytes(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace qpx_fuzz
