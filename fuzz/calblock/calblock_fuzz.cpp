// Feeds arbitrary 16-byte records to the calibration block receiver the two block dialogs
// share: whatever arrives, a read either completes with a block that holds its own length or
// is cancelled with a message, and nothing is written outside the buffer.
#include "formats/cal_block_transfer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace updater;
    CalBlockReceiver receiver;
    receiver.Request();
    for (std::size_t offset = 0; offset + fenwold::SensorRecord::kSize <= size; offset += fenwold::SensorRecord::kSize) {
        const fenwold::SensorRecord record = fenwold::SensorRecord::FromBytes(data + offset);
        // The dialogs hand over 'B' records only; an answer ends the read.
        if (record.Kind() != 'B') {
            if (record.Kind() == 'R')
                receiver.Finish();
            continue;
        }
        const CalBlockReceiver::Step step = receiver.OnBlockRecord(record);
        if (step.progress > 100)
            __builtin_trap();
        if (!step.error.empty() && !receiver.Cancelled())
            __builtin_trap();
        if (step.completed) {
            const std::vector<std::uint8_t> block = receiver.Block();
            if (block.size() != receiver.Total() || block.size() < calblock::kMinTotal ||
                block.size() > calblock::kMaxTotal)
                __builtin_trap();
            std::uint32_t total = 0;
            for (int i = 0; i < 4; ++i)
                total |= static_cast<std::uint32_t>(block[calblock::kTotalLengthOffset + i]) << (8 * i);
            if (total != block.size())
                __builtin_trap();
            receiver.Finish();
        }
        if (receiver.Received() > receiver.Total() + calblock::kStartSize)
            __builtin_trap();
    }
    return 0;
}
