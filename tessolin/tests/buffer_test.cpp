// The block format: byte layout against reference blocks, validation, parsing, refusals and
// the byte helpers.
#include "common.h"

#include <cstring>
#include <functional>
#include <limits>

using namespace tessolin_test;

namespace {

// Goes through the overload that sizes its own result, so a comparison with a reference file
// covers the length as well as the bytes.
Bytes Write(CTessolin& d)
{
    Bytes out = d.WriteBuffer();
    return out;
}

}  // namespace

TEST(WriteBuffer, SmallSetMatchesReference)
{
    CTessolin d;
    FillSmall(d);
    const Bytes expected = ReadData("small_rev2.bin");
    // A fatal check, because the offset reads below would run past the end of a short or missing
    // reference file.
    ASSERT_EQ(expected.size(), 360u);
    EXPECT_EQ(Write(d), expected);

    // Level and linearity offsets are 0, the numeric block is 76 bytes.
    EXPECT_EQ(LoadU32(expected, 112), 0u);
    EXPECT_EQ(LoadU32(expected, 132), 0u);
    // The frequency list directly follows the numeric block. For one channel that block holds 19
    // values of 4 bytes: 2 zero defaults, 7 scalars, 8 diode parameters, the descriptor and the
    // correction default, which makes 76.
    EXPECT_EQ(LoadU32(expected, 108) - LoadU32(expected, 104), 76u);
}

// Covers what the small set leaves empty: three channels, a level list and linearity points.
TEST(WriteBuffer, FullSetMatchesReference)
{
    CTessolin d;
    FillFull(d);
    EXPECT_EQ(Write(d), ReadData("full_rev2.bin"));
}

// The writer has to end strictly before the end of the buffer. A size of 360 is refused for the
// 360-byte block, 361 is accepted, and the returned length is still 360. Callers who pass their
// own memory must allow for the spare byte.
TEST(WriteBuffer, NeedsOneByteMoreThanTheTotalLength)
{
    CTessolin d;
    FillSmall(d);
    const Bytes expected = ReadData("small_rev2.bin");
    std::vector<char> out(expected.size() + 1, '\x55');
    EXPECT_TESSOLIN_ERROR(d.WriteBuffer(out.data(), std::uint32_t(expected.size())), ERR_WRITE_PAST_END);
    EXPECT_EQ(d.WriteBuffer(out.data(), std::uint32_t(out.size())), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(out.data())));
    EXPECT_TESSOLIN_ERROR(d.WriteBuffer(nullptr, 1000), ERR_WRITE_PAST_END);
}

TEST(WriteBuffer, Refusals)
{
    struct Case {
        const char* name;
        std::function<void(CTessolin&)> change;
        QPXZXXCALCDLL_ERROR_TYPE_T error;
    };
    // Frequencies and S-parameter points are required, while linearity points are optional. Order
    // 3 would need four coefficients per point, and the record has room for three.
    const Case cases[] = {
        {"no frequency", [](CTessolin& d) { d.SetAbsoReflCalPointNumber(0, 0); }, ERR_INCOMPLETE_DATA},
        {"no S-parameter point", [](CTessolin& d) { d.SetSParaCalPointNumber(0); }, ERR_INCOMPLETE_DATA},
        {"order 3 with linearity points", [](CTessolin& d) { d.SetIntPolyDescr(0x0301); }, ERR_INDEX_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTessolin d;
        FillFull(d);
        c.change(d);
        std::vector<char> out(4096);
        EXPECT_TESSOLIN_ERROR(d.WriteBuffer(out.data(), std::uint32_t(out.size())), c.error);
        // The overload that allocates its own memory has to give the same error as the one writing
        // into the caller's buffer.
        EXPECT_TESSOLIN_ERROR(d.WriteBuffer(), c.error);
    }

    // Without linearity points an order byte above 2 describes nothing and is written as it is.
    CTessolin d;
    FillSmall(d);
    d.SetIntPolyDescr(0x0701);
    const Bytes block = Write(d);
    CTessolin back;
    back.ParseBuffer(block);
    // The small set has no linearity points, so order 7 is accepted by the writer and by the
    // parser, and the descriptor comes back unaltered.
    EXPECT_EQ(back.GetIntPolyDescr(), 0x0701u);
}

TEST(ParseBuffer, FullReferenceGivesTheSameSet)
{
    CTessolin expected;
    FillFull(expected);
    CTessolin d;
    d.ParseBuffer(ReadData("full_rev2.bin"));
    // The dump rounds its numbers, so equal text does not prove equal values; the checks below
    // therefore read counts and single entries directly.
    EXPECT_EQ(d.Visualize(), expected.Visualize());
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 2u);
    EXPECT_EQ(d.GetAbsoReflLevelNumber(), 3u);
    EXPECT_EQ(d.GetLinCalPointNumber(), 3u);
    EXPECT_EQ(d.GetSParaCalPointNumber(), 2u);
    EXPECT_EQ(d.GetChannelNumber(), 3u);
    // The raw integer is 0x40000000 + 1202. In the dump this differs from 1 only in the seventh
    // digit and would show as plain 1.
    EXPECT_EQ(d.GetAbsoCFMagn(1, 2, 2), 0x40000000 + 1000 + 200 + 2);
    EXPECT_EQ(d.GetLinCoeff(2, 2), -10);
    EXPECT_EQ(d.GetCJ(1), float(2e-12));
    // The sum is formed in double and then narrowed, since adding two floats could round to a
    // neighbouring value and fail the exact comparison.
    EXPECT_EQ(d.GetSParaReal(1, S(3)), float(0.3 + 1));
    EXPECT_EQ(d.GetCalLab(M(1)), "Lab 1");
    EXPECT_EQ(d.GetCalLab(M(4)), "");
}

// Parsing and writing again has to give identical bytes, which also covers digits that the dump
// rounds away. The 63-character serial number is the longest its setter keeps and makes the block
// differ from the reference files.
TEST(ParseBuffer, RoundTripIsByteStable)
{
    for (auto fill : {FillSmall, FillFull}) {
        CTessolin a;
        fill(a);
        a.SetSerialNumber(std::string(63, 's'));
        const Bytes first = Write(a);
        CTessolin b;
        b.ParseBuffer(first);
        EXPECT_EQ(b.Visualize(), a.Visualize());
        EXPECT_EQ(Write(b), first);
    }
}

// Reading drops each '\r' and keeps '\n', so strings containing carriage returns do not survive a
// round trip unchanged, and a text made of '\r' alone comes back empty.
TEST(ParseBuffer, CarriageReturnsAreDropped)
{
    CTessolin a;
    FillSmall(a);
    a.SetSensorName("line 1\r\nline 2\r");
    a.SetCalLab(M(2), "\r");
    CTessolin b;
    b.ParseBuffer(Write(a));
    EXPECT_EQ(b.GetSensorName(), "line 1\nline 2");
    EXPECT_EQ(b.GetCalLab(M(2)), "");
}

// Strings in a block are taken whole, without the setters' limits.
TEST(ParseBuffer, LongStringsAreTakenWhole)
{
    Bytes block = ReadData("small_rev2.bin");
    // Point the serial number at a 100-character text placed in the checksum-covered body.
    const std::uint32_t checksum = LoadU32(block, 140);
    Bytes text(100, 'Z');
    text.push_back(0);
    block.insert(block.begin() + checksum, text.begin(), text.end());
    StoreU32(block, 28, checksum);
    StoreU32(block, 140, checksum + 101);
    // The total length ends after the pair, which is two 4-byte words, hence the 8.
    StoreU32(block, 16, checksum + 101 + 8);
    // Has to come after the last edit, because the checksum covers the header fields changed above
    // as well as the inserted text.
    Reseal(block);
    CTessolin d;
    d.ParseBuffer(block);
    EXPECT_EQ(d.GetSerialNumber(), std::string(100, 'Z'));
}

TEST(ParseBuffer, RevisionZeroKeepsTheMnemonic)
{
    CTessolin d;
    FillFull(d);
    d.SetSpdMnemonic("kept");
    d.ParseBuffer(ReadData("full_rev0.bin"));
    EXPECT_EQ(d.GetSpdMnemonic(), "kept");
    // The block of revision '0' carries no c_therm, d_therm, c_j either; those held stay.
    EXPECT_EQ(d.GetCTherm(2), 2.5f);
    d.SetSpdMnemonic("SPD-7");
    // Writing uses the layout of revision '2' even though the set was read from revision '0'. With
    // the mnemonic put back, the fields kept and the fields read together give the full reference
    // block.
    EXPECT_EQ(Write(d), ReadData("full_rev2.bin"));
}

TEST(ParseBuffer, RevisionOneKeepsThermalExtras)
{
    CTessolin d;
    // The count comes first, because the setters refuse a channel at or above it.
    d.SetChannelNumber(3);
    for (std::uint32_t c = 0; c < 3; ++c) {
        // These numbers differ from those of the full set, so a parser that wrote to the three
        // fields anyway would be caught.
        d.SetCTherm(c, 100.0f + float(c));
        d.SetDTherm(c, 200.0f);
        d.SetCJ(c, 300.0f);
    }
    d.ParseBuffer(ReadData("full_rev1.bin"));
    EXPECT_EQ(d.GetSpdMnemonic(), "SPD-7");
    EXPECT_EQ(d.GetRNullRef(2), 1002.0f);
    EXPECT_EQ(d.GetSerialNumber(), "101234");
    for (std::uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(d.GetCTherm(c), 100.0f + float(c));
        EXPECT_EQ(d.GetDTherm(c), 200.0f);
        EXPECT_EQ(d.GetCJ(c), 300.0f);
    }
    // The linearity and S-parameter values show that the sections after the numeric block are
    // still found when that block lacks the three extra fields.
    CTessolin full;
    FillFull(full);
    EXPECT_EQ(d.GetSParaImag(1, S(2)), full.GetSParaImag(1, S(2)));
    EXPECT_EQ(d.GetLinLevel(2), full.GetLinLevel(2));
}

// The revision byte is a signed character: 0x80 and '/' are older than '0', 0x7F is newer.
TEST(ParseBuffer, SignedRevisionByte)
{
    struct Case {
        std::uint8_t revision;
        bool accepted;
    };
    // As signed values, 0x80 is -128, 0xFF is -1 and '/' is 47, all below '0' at 48. '3' is 51 and
    // 0x7F is 127, both above '2' at 50. Read as unsigned, 0x80 and 0xFF would count as newer and
    // be refused.
    for (const Case c : {Case{0x80, true}, Case{'/', true}, Case{0xFF, true}, Case{'3', false}, Case{0x7F, false}}) {
        SCOPED_TRACE(int(c.revision));
        Bytes block = ReadData("full_rev2.bin");
        block[15] = c.revision;
        // The revision byte is covered by the checksum; with a stale sum the accepted cases would
        // fail for the wrong reason.
        Reseal(block);
        CTessolin d;
        d.SetChannelNumber(3);
        d.SetCJ(0, 9.0f);
        if (c.accepted) {
            d.ParseBuffer(block);
            EXPECT_EQ(d.GetCJ(0), 9.0f);  // older than '2': no thermal extras read
            // Revision '0' itself skips the mnemonic, but these lower values do not, so the
            // parser's condition cannot be "older than '1'".
            EXPECT_EQ(d.GetSpdMnemonic(), "SPD-7");
        } else {
            EXPECT_TESSOLIN_ERROR(d.ValidateBuffer(block), ERR_NEWER_REVISION);
        }
    }
}

TEST(ValidateBuffer, Refusals)
{
    const Bytes good = ReadData("small_rev2.bin");
    const std::uint32_t checksumAt = LoadU32(good, 140);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        QPXZXXCALCDLL_ERROR_TYPE_T error;
    };
    // The edits are not resealed. The signature, version, revision and length cases still report
    // their own errors, so those checks come before the checksum. The header is 176 bytes long,
    // its last field being at 172, which makes 175 one too few. A pair at size - 7 would end one
    // byte outside, and 0xFFFFFFFC + 8 wraps to 4 in 32 bits, which would look valid.
    const Case cases[] = {
        {"175 bytes", [](Bytes& b) { b.resize(175); }, ERR_BAD_BUFFER},
        {"empty", [](Bytes& b) { b.clear(); }, ERR_BAD_BUFFER},
        {"signature", [](Bytes& b) { b[3] = 'x'; }, ERR_BAD_SIGNATURE},
        {"version '1'", [](Bytes& b) { b[14] = '1'; }, ERR_BAD_VERSION},
        {"revision '3'", [](Bytes& b) { b[15] = '3'; }, ERR_NEWER_REVISION},
        {"shorter than its length field", [](Bytes& b) { StoreU32(b, 16, std::uint32_t(b.size() + 1)); },
         ERR_BAD_BUFFER},
        {"checksum pair past the end", [](Bytes& b) { StoreU32(b, 140, std::uint32_t(b.size() - 7)); },
         ERR_BAD_BUFFER},
        {"checksum offset wraps", [](Bytes& b) { StoreU32(b, 140, 0xFFFFFFFCu); }, ERR_BAD_BUFFER},
        {"flipped bit in the body", [](Bytes& b) { b[250] ^= 0x10; }, ERR_BAD_CHECKSUM},
        {"flipped bit in the header", [](Bytes& b) { b[150] ^= 0x01; }, ERR_BAD_CHECKSUM},
        {"complement changed alone", [checksumAt](Bytes& b) { b[checksumAt + 4] ^= 0x01; }, ERR_BAD_CHECKSUM},
        {"sum changed alone", [checksumAt](Bytes& b) { b[checksumAt] ^= 0x01; }, ERR_BAD_CHECKSUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = good;
        c.edit(block);
        CTessolin d;
        FillFull(d);
        const std::string before = d.Visualize();
        EXPECT_TESSOLIN_ERROR(d.ValidateBuffer(block), c.error);
        // Parsing has to run the same checks with the same errors before it touches the set, which
        // starts out full here so that a partial change would show.
        EXPECT_TESSOLIN_ERROR(d.ParseBuffer(block), c.error);
        EXPECT_EQ(d.Visualize(), before);
    }
    CTessolin d;
    EXPECT_TESSOLIN_ERROR(d.ValidateBuffer(nullptr, 1000), ERR_BAD_BUFFER);
}

// The length field is refused only when it exceeds the buffer. Here it is tried smaller than the
// buffer, 12 bytes past the checksum pair but still inside, and 0; in each case the pair is found
// through its own offset.
TEST(ValidateBuffer, LengthFieldNeedNotMatch)
{
    Bytes block = ReadData("small_rev2.bin");
    const std::size_t size = block.size();
    block.resize(size + 16, 0xEE);  // trailing bytes after the checksum pair
    CTessolin d;
    d.ValidateBuffer(block);
    StoreU32(block, 16, std::uint32_t(size + 12));  // total length beyond checksum + 8 but inside
    Reseal(block);
    d.ValidateBuffer(block);
    StoreU32(block, 16, 0);
    Reseal(block);
    d.ValidateBuffer(block);
}

// A block that claims more than it holds or than a data set can hold is refused whole.
TEST(ParseBuffer, RefusedBlocksLeaveTheSetUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> edit;
        QPXZXXCALCDLL_ERROR_TYPE_T error;
    };
    // The order byte is reached by walking the numeric block for three channels: 24 bytes of zero
    // defaults, 28 of scalars and 60 of diode parameters, then the second byte of the descriptor.
    // Huge counts and offsets near 2^32 require size arithmetic that does not wrap, and a check
    // before memory is requested.
    const Case cases[] = {
        {"4 channels", [](Bytes& b) { StoreU32(b, 168, 4); }, ERR_BAD_BUFFER},
        {"count A", [](Bytes& b) { StoreU32(b, 152, 1); }, ERR_BAD_BUFFER},
        {"count B", [](Bytes& b) { StoreU32(b, 156, 1); }, ERR_BAD_BUFFER},
        {"order 3 with linearity points",
         [](Bytes& b) { b[LoadU32(b, 104) + 3 * 8 + 4 + 24 + 15 * 4 + 1] = 3; }, ERR_BAD_BUFFER},
        {"billions of S-parameter points", [](Bytes& b) { StoreU32(b, 164, 0x7FFFFFFF); }, ERR_READ_PAST_END},
        {"billions of frequencies", [](Bytes& b) { StoreU32(b, 144, 0xFFFFFFFF); }, ERR_READ_PAST_END},
        {"levels times frequencies", [](Bytes& b) { StoreU32(b, 148, 0x10000000); }, ERR_READ_PAST_END},
        {"linearity offset wraps", [](Bytes& b) { StoreU32(b, 132, 0xFFFFFFF0); }, ERR_READ_PAST_END},
        {"S-parameters run to the very end",
         [](Bytes& b) {
             StoreU32(b, 164, 1);
             // An S-parameter point takes 52 bytes: 4 for the frequency and 4 types of 12 bytes
             // each. The offset makes it end exactly at the end of the checksum pair, and a read
             // that reaches the end is refused.
             StoreU32(b, 136, LoadU32(b, 140) + 8 - 52);
         },
         ERR_READ_PAST_END},
        {"numeric block past the end", [](Bytes& b) { StoreU32(b, 104, LoadU32(b, 140)); }, ERR_READ_PAST_END},
        {"string offset past the end", [](Bytes& b) { StoreU32(b, 48, std::uint32_t(b.size())); },
         ERR_READ_PAST_END},
        {"mnemonic offset past the end", [](Bytes& b) { StoreU32(b, 172, 0x7FFFFFFF); }, ERR_READ_PAST_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = ReadData("full_rev2.bin");
        c.edit(block);
        Reseal(block);
        CTessolin d;
        // The set differs from the block in counts and values, so anything taken over before the
        // refusal would be visible.
        FillSmall(d);
        const std::string before = d.Visualize();
        d.ValidateBuffer(block);  // the frame is sound; the content is not
        EXPECT_TESSOLIN_ERROR(d.ParseBuffer(block), c.error);
        EXPECT_EQ(d.Visualize(), before);
        EXPECT_EQ(d.GetChannelNumber(), 1u);
        EXPECT_EQ(d.GetAbsoReflFreqNumber(), 1u);
        EXPECT_EQ(d.GetSParaCalPointNumber(), 1u);
        // Comparing bytes catches changes too small for the rounded dump.
        EXPECT_EQ(Write(d), ReadData("small_rev2.bin"));
    }
}

// A section with no entries is never looked for, wherever its offset points.
TEST(ParseBuffer, EmptySectionsIgnoreTheirOffsets)
{
    Bytes block = ReadData("small_rev2.bin");
    StoreU32(block, 144, 0);            // no frequencies, so no records either
    StoreU32(block, 108, 0xFFFFFFF0u);  // frequency list
    StoreU32(block, 116, 0xFFFFFFF0u);  // records
    StoreU32(block, 112, 0xFFFFFFF0u);  // level list, count 0
    StoreU32(block, 132, 0xFFFFFFF0u);  // linearity points, count 0
    Reseal(block);
    CTessolin d;
    // Starting from a full set shows that counts of 0 in the block clear the frequencies, levels
    // and linearity points already held.
    FillFull(d);
    d.ParseBuffer(block);
    EXPECT_EQ(d.GetAbsoReflFreqNumber(), 0u);
    EXPECT_EQ(d.GetAbsoReflLevelNumber(), 0u);
    EXPECT_EQ(d.GetLinCalPointNumber(), 0u);
    EXPECT_EQ(d.GetSParaFreq(0), 2e9f);
    // Parsing is more lenient than writing: a block without frequencies can be read, but the
    // resulting set cannot be written until it has some.
    EXPECT_TESSOLIN_ERROR(d.WriteBuffer(), ERR_INCOMPLETE_DATA);
}

// Slots a block does not carry keep what the set held.
TEST(ParseBuffer, ChannelSlotsBeyondTheBlockKeepTheirValues)
{
    CTessolin d;
    d.SetChannelNumber(3);
    d.SetRNullRef(2, 77.0f);
    d.SetZeroDefault(1, Ch(0), 55);
    d.ParseBuffer(ReadData("small_rev2.bin"));
    EXPECT_EQ(d.GetChannelNumber(), 1u);
    // The block set the count to 1. Raising it again uncovers channels 1 and 2 with their earlier
    // values, while channel 0 holds the 500 read from the block.
    d.SetChannelNumber(3);
    EXPECT_EQ(d.GetRNullRef(2), 77.0f);
    EXPECT_EQ(d.GetZeroDefault(1, Ch(0)), 55);
    EXPECT_EQ(d.GetRNullRef(0), 500.0f);
}

TEST(ByteHelpers, Checksum)
{
    const std::uint8_t bytes[] = {0x01, 0xFF, 0x80, 0x7F};
    // The bytes add up as unsigned values: 1 + 255 + 128 + 127 = 511 = 0x1FF. Summed as signed
    // characters they would give -1.
    EXPECT_EQ(tessolin::GetChecksum(reinterpret_cast<const char*>(bytes), 4), 0x1FFu);
    EXPECT_EQ(tessolin::GetChecksum(reinterpret_cast<const char*>(bytes), 0), 0u);
    // 16843010 bytes of 0xFF sum to 2^32 + 254.
    const Bytes many(16843010, 0xFF);
    // The sum wraps modulo 2^32. One byte fewer would give exactly 2^32 - 1, so this is the
    // shortest run of 0xFF that wraps.
    EXPECT_EQ(tessolin::GetChecksum(many), 254u);
}

// Both helpers require position + count to be strictly less than the size, and they move the
// position only on success. With 8 bytes, 2 + 5 = 7 passes and 2 + 6 = 8 is refused.
TEST(ByteHelpers, ReadAndWriteStopBeforeTheEnd)
{
    const char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    char into[8] = {};
    std::uint32_t position = 2;
    tessolin::ReadBin(into, 5, source, 8, position);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(std::memcmp(into, source + 2, 5), 0);
    position = 2;
    EXPECT_TESSOLIN_ERROR(tessolin::ReadBin(into, 6, source, 8, position), ERR_READ_PAST_END);
    EXPECT_EQ(position, 2u);
    position = 0xFFFFFFFF;
    // In 32 bits, 0xFFFFFFFF + 2 wraps to 1 and would seem to be inside the buffer.
    EXPECT_TESSOLIN_ERROR(tessolin::ReadBin(into, 2, source, 8, position), ERR_READ_PAST_END);

    char dest[8] = {};
    position = 3;
    tessolin::WriteBin(source, 4, dest, 8, position);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(std::memcmp(dest + 3, source, 4), 0);
    position = 4;
    EXPECT_TESSOLIN_ERROR(tessolin::WriteBin(source, 4, dest, 8, position), ERR_WRITE_PAST_END);
    EXPECT_EQ(position, 4u);
}

// Reads up to the given delimiter, leaves the position just behind it and drops '\r' on the way.
// The first call consumes four bytes but returns two characters, so the position cannot be worked
// out from the length of the result.
TEST(ByteHelpers, GetString)
{
    const char data[] = {'a', '\r', 'b', '\0', 'c', 'd', '|', 'e', 'f'};
    std::uint32_t position = 0;
    EXPECT_EQ(tessolin::GetString(data, 9, position, ERR_READ_PAST_END, '\0'), "ab");
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(tessolin::GetString(data, 9, position, ERR_READ_PAST_END, '|'), "cd");
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(tessolin::GetString(data, 9, position, ERR_READ_PAST_END, '|'), "ef");  // runs to the end
    EXPECT_EQ(position, 9u);
    // A missing delimiter is tolerated as long as there is a byte left to read. Starting at or
    // beyond the end is an error, reported with the code the caller passed in.
    EXPECT_TESSOLIN_ERROR(tessolin::GetString(data, 9, position, ERR_BAD_BUFFER, '|'), ERR_BAD_BUFFER);
    position = 100;
    EXPECT_TESSOLIN_ERROR(tessolin::GetString(data, 9, position, ERR_READ_PAST_END, '|'), ERR_READ_PAST_END);
}
