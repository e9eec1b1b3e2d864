// The calibration block receiver: putting 'B' records back together, and every way a read is
// cancelled instead of leaving a hole in the block.

#include <gtest/gtest.h>

#include <functional>

#include "cal_block_records.h"
#include "formats/cal_block_transfer.h"

namespace {

using namespace calblocktest;
using updater::CalBlockReceiver;
using Records = std::vector<std::array<std::uint8_t, 16>>;

// What one read left behind. errors holds the messages in order, and lastProgress stays -1 when no
// step reported a progress.
struct Outcome {
    std::vector<std::string> errors;
    bool completed = false;
    Bytes block;
    int lastProgress = -1;
};

// Sends the records through one read. Request() comes first, so a receiver left over from an
// earlier read can be used again. Records after an error or a completion are still sent, so a
// second message would show up in errors.
Outcome Feed(CalBlockReceiver& receiver, const Records& records)
{
    Outcome out;
    receiver.Request();
    for (const auto& r : records) {
        const CalBlockReceiver::Step step = receiver.OnBlockRecord(AsRecord(r));
        if (!step.error.empty())
            out.errors.push_back(step.error);
        if (step.progress >= 0)
            out.lastProgress = step.progress;
        if (step.completed) {
            out.completed = true;
            // Copied at the moment of completion, so records that follow cannot alter what the
            // test compares.
            out.block = receiver.Block();
        }
    }
    return out;
}

TEST(CalBlockReceiver, WholeBlocksOfEverySizeComeBackByteForByte)
{
    // 20 is the smallest block that holds its own length; 27 ends with the start records;
    // 0x20000 wraps the 16-bit offset once.
    for (std::uint32_t size : {20u, 26u, 27u, 28u, 1000u, 4096u, 65535u, 65536u, 70001u, 0x20000u}) {
        SCOPED_TRACE(size);
        CalBlockReceiver receiver;
        // The length field equals size here. Past 65535 only the low 16 bits of the offset are
        // sent: offset 65529 is followed by 65538, which goes out as 2, and the receiver has to
        // place it after the first 64 KiB.
        const Bytes block = MakeBlock(size);
        const Outcome out = Feed(receiver, BlockRecords(block));
        EXPECT_TRUE(out.errors.empty());
        ASSERT_TRUE(out.completed);
        EXPECT_EQ(out.block, block);
        EXPECT_EQ(out.lastProgress, 100);
        EXPECT_FALSE(receiver.Receiving());
    }
}

TEST(CalBlockReceiver, BrokenReadsAreCancelledWithTheirMessage)
{
    const Bytes block = MakeBlock(100);
    // 100 bytes make 12 records at offsets 0, 9, 18 and so on to 99, the last with one byte. The
    // length at bytes 16 to 19 is split between the records at 9 and 18, so the first three are
    // needed before the total is known.
    const Records whole = BlockRecords(block);
    struct Case {
        const char* name;
        std::function<Records()> records;
        const char* error;
    };
    // The index in a case name is the block offset, not the position in the list: whole[5] has
    // offset 45.
    const Case cases[] = {
        {"index 9 before index 0", [&] { return Records{whole[1], whole[2], whole[3]}; },
         "First binary block missing\r\nDownload cancelled"},
        {"a data record without the start", [&] { return Records{whole[5]}; },
         "Download initialization failed\r\nDownload cancelled"},
        {"index 18 without index 9", [&] { return Records{whole[0], whole[2]}; },
         "Download initialization failed\r\nDownload cancelled"},
        {"a short start record",
         [&] { return Records{BlockRecord(0, block.data(), 5), whole[1], whole[2]}; },
         "Download initialization failed\r\nDownload cancelled"},
        {"total below 20", [] { return BlockRecords(MakeBlock(40, 19)); }, "Filelength <= 0\r\nDownload cancelled"},
        {"total 0xFFFFFFFF", [] { return BlockRecords(MakeBlock(40, 0xFFFFFFFF)); },
         "Filelength <= 0\r\nDownload cancelled"},
        {"total above 0x20000", [] { return BlockRecords(MakeBlock(40, 0x20001)); },
         "Filelength <= 0\r\nDownload cancelled"},
        {"a lost data record",
         [&] {
             Records r = whole;
             // Offset 54 now follows offset 36.
             r.erase(r.begin() + 5);
             return r;
         },
         "Block(s) missing\r\nDownload cancelled"},
        {"a repeated data record",
         [&] {
             Records r = whole;
             // Offset 36 now comes twice in a row.
             r.insert(r.begin() + 5, whole[4]);
             return r;
         },
         "Block(s) missing\r\nDownload cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalBlockReceiver receiver;
        const Outcome out = Feed(receiver, c.records());
        ASSERT_EQ(out.errors.size(), 1u);  // the rest of a cancelled read is dropped silently
        EXPECT_EQ(out.errors[0], c.error);
        EXPECT_FALSE(out.completed);
        EXPECT_TRUE(receiver.Cancelled());
        EXPECT_FALSE(receiver.HasBuffer());
    }
}

TEST(CalBlockReceiver, CountsAreClampedAndIndexZeroStartsAfresh)
{
    // The argument is the last word of each cancel message; the default receiver says "cancelled".
    CalBlockReceiver receiver("canceled");
    const Bytes block = MakeBlock(30);
    Records records = BlockRecords(block);
    // This record has offset 27 in a block of 30, so only 3 of its bytes may be stored.
    records[3][6] = 200;  // a count past the record and past the block
    Outcome out = Feed(receiver, Records{records[1]});
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0], "First binary block missing\r\nDownload canceled");
    // The same receiver, cancelled a moment ago, must take a full read with nothing left of the
    // failure.
    out = Feed(receiver, records);
    EXPECT_TRUE(out.errors.empty());
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.block, block);
}

TEST(CalBlockReceiver, AnAnnouncedLongerBlockKeepsWhatCame)
{
    // The length field announces 60 bytes but 45 are sent. The read stays open without an error,
    // and Block() has the 45 bytes received, not a buffer padded to 60.
    CalBlockReceiver receiver;
    const Bytes block = MakeBlock(45, 60);
    const Outcome out = Feed(receiver, BlockRecords(block));
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(receiver.Receiving());
    EXPECT_EQ(receiver.Block(), block);
}

TEST(CalBlockUploaderHeader, DigitsThenLength)
{
    // After the # comes one digit that counts the digits of the length, then the length: 1000 has
    // four digits, hence #4 and 1000.
    EXPECT_EQ(updater::CalBlockUploader::Header(1000), "CAL:DATA #41000");
    EXPECT_EQ(updater::CalBlockUploader::Header(7), "CAL:DATA #17");
    EXPECT_EQ(updater::CalBlockUploader::Header(131072), "CAL:DATA #6131072");
}

}  // namespace
