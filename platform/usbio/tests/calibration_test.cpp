// The simulated sensor's command table: header forms, acknowledgements, the calibration block
// read and upload, service mode and the injectable faults.

#include "sim_fixture.h"

#include <tessolin/tessolin.h>

#include <cstring>

namespace usbio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds to the text fixture what block transfers need. A test sends command lines or raw bytes and
// drains the records that came back. Collect then joins the 'B' payloads again, and what it leaves
// in rest, such as the acknowledgement, is checked on its own. Header and OtherBlock build the two
// halves of an upload.
class SimCommands : public SimTextFixture {
protected:
    // The bytes of the 'B' records in order, checking each record's index; other records go
    // to rest.
    static Bytes Collect(const std::vector<Rec>& records, std::vector<Rec>* rest = nullptr)
    {
        Bytes bytes;
        for (const Rec& r : records) {
            if (r.kind != 'B') {
                if (rest)
                    rest->push_back(r);
                continue;
            }
            // The index is the payload's byte offset, low byte first, not a record number: with
            // full records it runs 0, 9, 18. It has 16 bits, so the size gathered so far is masked
            // before the comparison. EXPECT is used because gtest's ASSERT macros need a function
            // returning void.
            EXPECT_EQ(r.raw[4] | (r.raw[5] << 8), static_cast<int>(bytes.size() & 0xFFFF));
            EXPECT_LE(r.raw[6], 9);
            bytes.insert(bytes.end(), r.raw.begin() + 7, r.raw.begin() + 7 + r.raw[6]);
        }
        return bytes;
    }

    // A valid block of another sensor, with line ends inside its texts and data.
    static Bytes OtherBlock()
    {
        // An embedded "\r\n" would end a command line, so an upload of this block can succeed only
        // if the sensor counts bytes instead of looking for line ends.
        CTessolin set;
        set.SetSerialNumber("777\r\n");
        set.SetCalLab(MEAS_T{0}, "Lab\r\nTwo");
        set.SetAbsoReflCalPointNumber(1, 0);
        set.SetAbsoReflFreq(0, 1.0e9f);
        set.SetSParaCalPointNumber(1);
        set.SetSParaFreq(0, 2.0e9f);
        set.SetSParaReal(0, S_PARA_TYPE_T{1}, 0.5f);
        return set.WriteBuffer();
    }

    static std::string Header(std::size_t length, const std::string& head = "CAL:DATA")
    {
        // Definite-length form: '#', one digit giving the number of length digits, then the
        // length, so 300 bytes give "CAL:DATA #3300". The single count digit limits the length to
        // nine digits. No line end is added, because the next byte already belongs to the block.
        const std::string n = std::to_string(length);
        return head + " #" + std::to_string(n.size()) + n;
    }
};

TEST_F(SimCommands, HeadersTakeShortAndLongFormsInAnyCase)
{
    struct Case {
        const char* line;
        bool known;
    };
    // A word is known in its short or its full spelling. "FREQU" lies between the two and "SEN" is
    // shorter than the short one, so both are refused, as is a path that stops early or goes on
    // too far.
    const Case cases[] = {
        {"sens:freq 2e9", true},          {"SENSE:FREQUENCY 2e9", true}, {"Sense:Freq 2e9", true},
        {":sens:freq 2e9", true},         {"SENS:FREQU 2e9", false},     {"SEN:FREQ 2e9", false},
        {"sens:freq:x 2e9", false},       {"sens 2e9", false},           {"abort", true},
        {"ABOR", true},                   {"syst:initialize", true},     {"initiate:imm", true},  // answers later
        {"*trg", true},                   {"*rst", true},                {"*tst", true},
    };
    for (const Case& c : cases) {
        Send(std::string(c.line) + "\n\r");
        // The clock stands still in this loop, so the reading that "initiate:imm" starts cannot
        // turn up among the records of a later case.
        const std::vector<Rec> records = Drain();
        if (c.known) {
            EXPECT_TRUE(records.empty()) << c.line;  // working commands are not acknowledged
        } else {
            ASSERT_EQ(records.size(), 1u) << c.line;
            ExpectAck(records[0], 137, 0, 0);
        }
    }
    // The long form set it; the short query reads it.
    Send("sense:frequency 3e9\n\rSENS:FREQ?\n\r");
    const std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    float value;
    std::memcpy(&value, &records[0].raw[4], 4);
    EXPECT_EQ(value, 3.0e9f);
    // Errors are acknowledged with the command's group and index.
    Send("SENSe:AVERage:COUNt 0\n\r");
    // at(0) throws when no record came, which gtest reports as a failure; [0] on an empty vector
    // would be undefined.
    ExpectAck(Drain().at(0), 134, 3, 1);
}

TEST_F(SimCommands, CalibrationDataQuerySendsTheHeldValidBlock)
{
    const Bytes block = sensor->CalibrationBlock();
    ASSERT_GE(block.size(), 176u);
    CTessolin set;
    // Parsing the held block first shows that it has a serial and points in it, so the comparisons
    // below cannot pass on an empty reply.
    set.ParseBuffer(block);
    EXPECT_EQ(set.GetSerialNumber(), "100042");
    EXPECT_GT(set.GetAbsoReflFreqNumber(), 0u);
    EXPECT_GT(set.GetSParaCalPointNumber(), 0u);

    for (const char* query : {"cal:data?", "CALIBRATION:DATA?"}) {
        Send(std::string(query) + "\n\r");
        std::vector<Rec> rest;
        EXPECT_EQ(Collect(Drain(), &rest), block) << query;
        ASSERT_EQ(rest.size(), 1u);
        ExpectAck(rest[0], 0, 1, 1);
    }
}

TEST_F(SimCommands, LargeBlocksWrapTheirRecordIndex)
{
    // 131072 bytes take the 16-bit index past its end. Nine does not divide 65536, so the wrap
    // does not land on 0: after offset 65529 comes 65538, sent as 2.
    Bytes big(0x20000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    sensor->SetCalibrationBlock(big);
    Send("cal:data?\n\r");
    std::vector<Rec> rest;
    EXPECT_EQ(Collect(Drain(), &rest), big);  // indices checked modulo 65536
    ASSERT_EQ(rest.size(), 1u);
}

TEST_F(SimCommands, UploadTakesExactlyTheAnnouncedRawBytesAndValidatesThem)
{
    sensor->SetRecordTraffic(true);
    const Bytes original = sensor->CalibrationBlock();
    const Bytes other = OtherBlock();
    Bytes badChecksum = other;
    // One flipped bit leaves the size alone, so the upload still completes by its byte count and
    // fails in the validation, with error 10.
    badChecksum[badChecksum.size() - 8] ^= 1;
    Bytes notABlock(300, 'x');

    struct Case {
        const char* name;
        Bytes block;
        std::uint8_t error;
    };
    // The valid block must stay last: it replaces the held one, and the two refused cases before
    // it expect to find the old block untouched.
    const Case cases[] = {{"checksum", badChecksum, 10}, {"garbage", notABlock, 1}, {"valid", other, 0}};
    for (const Case& c : cases) {
        // The header is a write of its own without a line end; the bytes follow in chunks.
        Send(Header(c.block.size()));
        EXPECT_TRUE(Drain().empty());
        // Every block in the table has to be longer than 100 bytes for this split. The
        // acknowledgement is due after the last announced byte, not after a chunk.
        Send(Bytes(c.block.begin(), c.block.begin() + 100));
        Send(Bytes(c.block.begin() + 100, c.block.end()));
        const std::vector<Rec> records = Drain();
        ASSERT_EQ(records.size(), 1u) << c.name;
        ExpectAck(records[0], c.error, 1, 1);
        EXPECT_EQ(sensor->CalibrationBlock(), c.error == 0 ? other : original) << c.name;
    }
    EXPECT_FALSE(sensor->ServiceUnlocked());  // no unlock needed

    // Header and block in one write, in the long form and lower case; what follows is a command.
    std::string all = Header(original.size(), "calibration:data");
    all.append(original.begin(), original.end());
    all += "*idn?\n\r";
    Send(all);
    std::vector<Rec> rest;
    EXPECT_TRUE(Collect(Drain(), &rest).empty());
    ASSERT_EQ(rest.size(), 3u);
    ExpectAck(rest[0], 0, 1, 1);
    EXPECT_EQ(rest[1].kind, 'T');
    // The loop above left the other block in the sensor, so finding this one again proves that the
    // combined write was stored.
    EXPECT_EQ(sensor->CalibrationBlock(), original);
    const auto commands = sensor->ReceivedCommands();
    EXPECT_EQ(commands.back(), "*idn?");
    // The header is logged as a command of its own, without the block's bytes, and "*idn?"
    // directly after it.
    EXPECT_EQ(commands[commands.size() - 2], Header(original.size(), "calibration:data"));
}

TEST_F(SimCommands, ABlockCutShortIsDroppedWhenBytesComeAfterAPause)
{
    const Bytes original = sensor->CalibrationBlock();
    const Bytes other = OtherBlock();
    Send(Header(other.size()));
    Send(Bytes(other.begin(), other.begin() + 50));
    // The gap stays below the pause limit, so these ten bytes still continue the block, which now
    // has 60 of its bytes.
    clock.Advance(1999);
    Send(Bytes(other.begin() + 50, other.begin() + 60));  // still the block
    EXPECT_TRUE(Drain().empty());
    clock.Advance(kSimBlockPauseMs);
    Send("*idn?\n\r");
    const std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), 3u);
    // The late write first closes the unfinished upload with error 160 under the group and index
    // of "CAL:DATA". Its own bytes are then read as a command, which gives the 'T' record.
    ExpectAck(records[0], 160, 1, 1);
    EXPECT_EQ(records[1].kind, 'T');
    EXPECT_EQ(sensor->CalibrationBlock(), original);
    // A header that comes with a line end is refused, and nothing is taken as a block.
    Send("CAL:DATA\n\rCAL:DATA #x\n\r");
    const std::vector<Rec> refused = Drain();
    ASSERT_EQ(refused.size(), 2u);
    ExpectAck(refused[0], 134, 1, 1);
    ExpectAck(refused[1], 134, 1, 1);
}

TEST_F(SimCommands, ServiceModeGuardsTheTargetDescriptor)
{
    sensor->SetRecordTraffic(true);
    Send("service:tdes?\n\r");
    std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    ExpectAck(records[0], 3, 10, 30);

    // The calibration dialog's three lines in one write.
    Send("service:unlock 5817\nservice:tdes?\nservice:unlock 0000\n\r");
    // The log also holds the refused query from the start of the test, so just its end is
    // compared. Single "\n" characters separate the three lines here.
    const Bytes wire = sensor->ReceivedBytes();
    EXPECT_TRUE(std::string(wire.begin(), wire.end())
                    .ends_with("service:unlock 5817\nservice:tdes?\nservice:unlock 0000\n\r"));
    std::vector<Rec> rest;
    const Bytes descriptor = Collect(Drain(), &rest);
    EXPECT_EQ(descriptor, sensor->TargetDescriptor());
    ASSERT_GE(descriptor.size(), 27u);
    // The descriptor carries its own total length as a 32-bit value at offset 16; the size check
    // above keeps this read in bounds.
    EXPECT_EQ(GetU32(&descriptor[16]), descriptor.size());
    ASSERT_EQ(rest.size(), 3u);
    ExpectAck(rest[0], 0, 10, 4);
    ExpectAck(rest[1], 0, 10, 30);
    ExpectAck(rest[2], 0, 10, 4);
    EXPECT_FALSE(sensor->ServiceUnlocked());

    Send("SERV:UNL 1234\n\r");
    ExpectAck(Drain().at(0), 134, 10, 4);
    EXPECT_FALSE(sensor->ServiceUnlocked());

    // The variant announces more than it sends.
    SimCalibrationFaults faults;
    // The payload keeps its size and the length field grows by 40, so a reader that waits for the
    // announced count would wait for bytes that do not come.
    faults.descriptorShortBy = 40;
    sensor->SetCalibrationFaults(faults);
    Send("service:unlock 5817\nservice:tdes?\n\r");
    const Bytes shortOne = Collect(Drain());
    ASSERT_EQ(shortOne.size(), descriptor.size());
    EXPECT_EQ(GetU32(&shortOne[16]), descriptor.size() + 40);
}

TEST_F(SimCommands, ConfirmationsCanComeLateOrNeverAndKeepAlivesInterleave)
{
    const Bytes block = sensor->CalibrationBlock();
    SimCalibrationFaults faults;
    faults.confirmation = SimConfirmation::HeldBack;
    // The 'z' record arrives between 'B' records. Collect puts it in rest, and the data offsets
    // around it must run on without a gap.
    faults.keepAliveAfterRecords = 3;
    sensor->SetCalibrationFaults(faults);
    Send("cal:data?\n\r");
    std::vector<Rec> rest;
    EXPECT_EQ(Collect(Drain(), &rest), block);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].kind, 'z');
    EXPECT_EQ(sensor->HeldConfirmations(), 1u);
    sensor->ReleaseConfirmations();
    EXPECT_EQ(sensor->HeldConfirmations(), 0u);
    std::vector<Rec> late = Drain();
    ASSERT_EQ(late.size(), 1u);
    ExpectAck(late[0], 0, 1, 1);

    // Starting from a fresh value also clears the keep-alive setting. Missing differs from
    // HeldBack in that nothing is queued for a later release.
    faults = {};
    faults.confirmation = SimConfirmation::Missing;
    sensor->SetCalibrationFaults(faults);
    Send(Header(block.size()));
    Send(block);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(sensor->HeldConfirmations(), 0u);
}

TEST_F(SimCommands, AFilterRewritesBlockReplies)
{
    const Bytes block = sensor->CalibrationBlock();
    SimCalibrationFaults faults;
    // The filter works on the finished list of records. After the swap, erasing position 5 removes
    // offset 45, so offset 54 moves up into its place. Collect would fail on such a reply, hence
    // the direct look at raw[4] below.
    faults.replyFilter = [](std::vector<SensorRecordBytes>& reply) {
        std::swap(reply[0], reply[1]);   // index 9 first
        reply.erase(reply.begin() + 5);  // a record lost
    };
    sensor->SetCalibrationFaults(faults);
    Send("cal:data?\n\r");
    const std::vector<Rec> records = Drain();
    // Rounding up gives the number of 'B' records, for example 20 for 176 bytes; the lost one and
    // the added 'R' cancel out.
    ASSERT_EQ(records.size(), (block.size() + 8) / 9);  // one 'B' fewer, and the 'R'
    EXPECT_EQ(records[0].raw[4], 9);
    EXPECT_EQ(records[1].raw[4], 0);
    EXPECT_EQ(records[5].raw[4], 54);
    ExpectAck(records.back(), 0, 1, 1);
}

TEST_F(SimCommands, SerialsMayHoldSeparatorsAndControlCharacters)
{
    // The backslash ends the \x01 escape, so the serial has seven characters: "12/3", the control
    // byte 1, a backslash and an x. It must come back unchanged both as string 3 and from the
    // calibration block.
    auto odd = backend.Attach({"QPX-W83", "12/3\x01\\x", ""});
    EXPECT_EQ(odd->StringText(3), "12/3\x01\\x");
    CTessolin set;
    set.ParseBuffer(odd->CalibrationBlock());
    EXPECT_EQ(set.GetSerialNumber(), "12/3\x01\\x");
}

}  // namespace
}  // namespace usbio
