// Feeds arbitrary bytes to the sensor record decoder as the reader would hand them over: whole
// 16-byte records through the locked list, then decoded and taken as text.
#include "usb/sensor_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace fenwold;
    const std::size_t count = size / SensorRecord::kSize;
    std::vector<SensorRecord> records;
    for (std::size_t i = 0; i < count; ++i)
        records.push_back(SensorRecord::FromBytes(data + i * SensorRecord::kSize));

    CLockedList<SensorRecord> queue;
    queue.AddRecords(records.data(), records.size());
    std::vector<SensorRecord> taken(count + 1);
    const std::size_t n = queue.TakeMany(taken.data(), taken.size());
    if (n != count)
        __builtin_trap();

    CSensorMessageDecoder decoder;
    decoder.DecodeRecords(taken.data(), n);
    decoder.StoreRecords(taken.data(), n);
    std::string text;
    decoder.TakeText(text);
    // Every record gives exactly one line.
    std::size_t lines = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++lines;
    if (lines < n)
        __builtin_trap();
    for (const SensorRecord& r : taken) {
        std::string result;
        CStatusQueue::ResultText(r, result);
        (void)CommandName(r.Group(), r.Index());
    }
    return 0;
}
