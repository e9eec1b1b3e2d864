#pragma once
// Calibration blocks and the records a sensor sends them in, built from the wire format: 'B'
// records with the 16-bit block offset at bytes 4-5, the count at 6 and up to 9 bytes from 7;
// the total length at block bytes 16..19.

#include <cstdint>
#include <string>
#include <vector>

#include "usb/sensor_records.h"

namespace calblocktest {

using Bytes = std::vector<std::uint8_t>;

// A block of size bytes whose length field says total (size when 0), the rest a pattern.
inline Bytes MakeBlock(std::uint32_t size, std::uint32_t total = 0)
{
    Bytes block(size);
    for (std::uint32_t i = 0; i < size; ++i)
        block[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    const std::uint32_t length = total != 0 ? total : size;
    for (int i = 0; i < 4 && 16u + i < size; ++i)
        block[16 + i] = static_cast<std::uint8_t>((length >> (8 * i)) & 0xFF);
    return block;
}

inline std::array<std::uint8_t, 16> BlockRecord(std::uint32_t offset, const std::uint8_t* data, std::uint32_t count)
{
    std::array<std::uint8_t, 16> r{};
    r[0] = 'B';
    r[4] = static_cast<std::uint8_t>(offset & 0xFF);
    r[5] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    r[6] = static_cast<std::uint8_t>(count);
    for (std::uint32_t i = 0; i < count && i < 9; ++i)
        r[7 + i] = data[i];
    return r;
}

// The block as the sensor sends it, 9 bytes a record.
inline std::vector<std::array<std::uint8_t, 16>> BlockRecords(const Bytes& block)
{
    std::vector<std::array<std::uint8_t, 16>> records;
    for (std::uint32_t offset = 0; offset < block.size(); offset += 9) {
        const std::uint32_t count = std::min<std::uint32_t>(9, static_cast<std::uint32_t>(block.size()) - offset);
        records.push_back(BlockRecord(offset, block.data() + offset, count));
    }
    return records;
}

inline std::array<std::uint8_t, 16> Response(std::uint8_t error = 0, std::uint8_t group = 1, std::uint8_t index = 1)
{
    std::array<std::uint8_t, 16> r{};
    r[0] = 'R';
    r[1] = error;
    r[2] = group;
    r[3] = index;
    return r;
}

inline fenwold::SensorRecord AsRecord(const std::array<std::uint8_t, 16>& bytes)
{
    return fenwold::SensorRecord::FromBytes(bytes.data());
}

}  // namespace calblocktest
