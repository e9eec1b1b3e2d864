#pragma once
// The checksum announced to the sensor before an image download: the reflected CRC-32 of
// polynomial 0xEDB88320, started at 0xFFFFFFFF and never inverted at the end (the bitwise
// complement of the common CRC-32 of the same bytes).

#include <cstddef>
#include <cstdint>

namespace updater {

class CParamFile;

// The two ways the block form works, open to tests: sixteen table look-ups per 16 bytes, and
// carry-less multiplication where the processor has it (falling back to the first).
namespace crc32_detail {
std::uint32_t Sliced(std::uint32_t value, const std::uint8_t* data, std::size_t length);
std::uint32_t Folded(std::uint32_t value, const std::uint8_t* data, std::size_t length);
}  // namespace crc32_detail

class CCrc32 {
public:
    CCrc32() { Reset(); }
    virtual ~CCrc32() = default;

    void Reset() { value = 0xFFFFFFFF; }
    void Update(std::uint8_t byte);
    // The same as updating with each byte in turn, many bytes per step.
    void Update(const std::uint8_t* data, std::size_t length);
    std::uint32_t Value() const { return value; }

    // Resets, then runs over the open file from offset (from its start) to its end.
    std::uint32_t OverFile(CParamFile& file, std::uint64_t offset);

private:
    std::uint32_t value;
};

}  // namespace updater
