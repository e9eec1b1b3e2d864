// The sensor's records: the line each kind decodes to, the status queue, the name tables, and the locked list.
#include "usb/sensor_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fenwold {
namespace {

// Builds a record from its header bytes and three 32-bit words.
SensorRecord Rec(char kind, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint32_t w4 = 0,
                 std::uint32_t w8 = 0, std::uint32_t w12 = 0)
{
    SensorRecord r;
    r.bytes[0] = static_cast<std::uint8_t>(kind);
    r.bytes[1] = b1;
    r.bytes[2] = b2;
    r.bytes[3] = b3;
    const std::uint32_t words[3] = {w4, w8, w12};
    // The words go in least significant byte first, word w at offset 4 + 4 * w. With w4 =
    // 0x3F800000, bytes 4 to 7 become 00 00 80 3F, and w8 and w12 follow at offsets 8 and 12. The
    // shifts give the same layout on a host of either byte order.
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i)
            r.bytes[4 + 4 * w + i] = static_cast<std::uint8_t>(words[w] >> (8 * i));
    return r;
}

std::string Decode(const SensorRecord& r)
{
    // A fresh decoder per call keeps text from an earlier record out of the result, so a case
    // compares exactly one record's line.
    CSensorMessageDecoder decoder;
    decoder.DecodeRecord(r);
    std::string text;
    decoder.TakeText(text);
    return text;
}

// IEEE single-precision bit patterns, worked out by hand.
constexpr std::uint32_t kOne = 0x3F800000;        // 1.0
// Sign bit set, exponent field 126 and an empty fraction: -(2 to the power 126 - 127) = -0.5.
constexpr std::uint32_t kMinusHalf = 0xBF000000;  // -0.5
// Exponent field 128 doubles a significand of 1.25, giving 2.5. kTen uses the same significand
// with exponent field 130, so 1.25 * 8 = 10.
constexpr std::uint32_t kTwoAndHalf = 0x40200000; // 2.5
constexpr std::uint32_t kOneAndHalf = 0x3FC00000; // 1.5
constexpr std::uint32_t kTen = 0x41200000;        // 10.0
constexpr std::uint32_t kMinusTen = 0xC1200000;   // -10.0

// The name becomes part of the generated test's name, so it must be unique in the list and hold
// only letters, digits and underscores.
struct DecodeCase {
    const char* name;
    SensorRecord record;
    const char* text;
};

// The fixture holds no state of its own. A case's data comes in through GetParam().
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, WritesTheLineOfItsKind)
{
    EXPECT_EQ(Decode(GetParam().record), GetParam().text);
}

// Bytes 2 and 3 are the command group and index, here 10/30. Bytes 4 and 5 hold the text index low
// byte first, and the text starts at byte 6.
SensorRecord TextRecord(const char* text)
{
    SensorRecord r = Rec('T', 0, 10, 30);
    r.bytes[4] = 5;
    r.bytes[5] = 0;
    // Ten bytes are all that fit between offset 6 and the end of the 16-byte record, so a longer
    // text is cut. The terminator is not copied: "ABC" is followed by the zeros Rec left, which
    // the decoder is expected to print as padding blanks.
    std::memcpy(&r.bytes[6], text, std::min<std::size_t>(std::strlen(text), 10));
    return r;
}

// The index bytes 02 01 read as 0x0102 = 258. The count is stored as given, even when it exceeds
// the nine data bytes a record has room for, so that the decoder's own bound can be tested.
SensorRecord ByteBlock(std::uint8_t count)
{
    SensorRecord r = Rec('B', 0, 0, 0);
    r.bytes[4] = 0x02;
    r.bytes[5] = 0x01;
    r.bytes[6] = count;
    for (int i = 7; i < 16; ++i)
        r.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Filling byte i with 0xA0 + i makes the printed value show its position. With a count of 200
    // the expected line runs from 0xa7 to 0xaf and stops at the record's end.
    return r;
}

// Lines are compared exactly, blanks and line ends included. Some values are derived: in
// resultsSecondUndefined the bytes FE FF form the signed 16-bit index -2, and a word of all ones
// prints as undef. The level byte is scaled from 255 to a percentage without its fraction, so 255
// gives 100, 128 gives 50 (50.2) and 1 gives 00 (0.39). The lambda at the end turns a case's name
// into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTest,
    ::testing::Values(
        DecodeCase{"keepAlive", Rec('z', 0, 0, 0), "z;still alive\r\n"},
        DecodeCase{"ackIdn", Rec('R', 0, 11, 3), "R;Errcde:000 NO ERROR;Cmd:(11/ 3) *idn?;\r\n"},
        DecodeCase{"rejectUnknownIndex", Rec('R', 137, 1, 4),
                   "R;Errcde:137 UNKNOWN COMMAND ERROR;Cmd:( 1/ 4) ?;\r\n"},
        DecodeCase{"rejectUnknownGroup", Rec('R', 132, 200, 0), "R;Errcde:132 SYNTAX ERROR;Cmd:(200/ 0) ?;\r\n"},
        DecodeCase{"stateError", Rec('E', 8, 2, 0, kOne, kMinusHalf, kTwoAndHalf),
                   "E;State:002 WAIT FOR TRG;Errcde:008 OVERLOAD ERROR;"
                   "+1.0000000e+00;-5.0000000e-01;+2.5000000e+00\r\n"},
        DecodeCase{"levelFull", Rec('e', 255, 3, 0),
                   "e;State:003 MEASURING;100;+0.0000000e+00;+0.0000000e+00;+0.0000000e+00\r\n"},
        DecodeCase{"levelHalf", Rec('e', 128, 4, 0, kOne, kOne, kOne),
                   "e;State:004 UNKNOWN STAT;50;+1.0000000e+00;+1.0000000e+00;+1.0000000e+00\r\n"},
        DecodeCase{"levelLow", Rec('e', 1, 0, 0), "e;State:000 IDLE;00;+0.0000000e+00;+0.0000000e+00;+0.0000000e+00\r\n"},
        DecodeCase{"resultsSecondUndefined", Rec('A', 0, 0xFE, 0xFF, kOne, 0xFFFFFFFF, kTwoAndHalf),
                   "A;Index: -2; R0,1,2: +1.00000000e+00;undef         ;+2.5000000e+00\r\n"},
        DecodeCase{"resultsThirdUndefined", Rec('a', 0, 7, 0, kOne, kMinusHalf, 0xFFFFFFFF),
                   "a;Index: 7; R0,1,2: +1.0000000e+00;-5.0000000e-01;undef\r\n"},
        DecodeCase{"bytes", [] { SensorRecord r = ByteBlock(3); r.bytes[7] = 0xAA; r.bytes[8] = 0x0B; r.bytes[9] = 0; return r; }(),
                   "B;Idx: 258;Cnt: 3;0xaa; 0x0b; 0x00; \r\n"},
        DecodeCase{"bytesCountAboveRecord", ByteBlock(200),
                   "B;Idx: 258;Cnt: 200;0xa7; 0xa8; 0xa9; 0xaa; 0xab; 0xac; 0xad; 0xae; 0xaf; \r\n"},
        DecodeCase{"bytesNone", ByteBlock(0), "B;Idx: 258;Cnt: 0;\r\n"},
        DecodeCase{"flags", Rec('F', 0, 0, 0, 0x12345678, 0, 0xFFFFFFFF), "F;B1,2,3: 0x12345678;0x0;0xffffffff\r\n"},
        DecodeCase{"floatValue", Rec('L', 0, 3, 9, kTwoAndHalf), "L;Val: 2.5;Cmd:( 3/ 9) SENSe:FREQuency;\r\n"},
        DecodeCase{"maskValue", Rec('M', 0, 8, 1, 0xABC), "M;Val: 0xabc;Cmd:( 8/ 1) SYSTem:INFo;\r\n"},
        DecodeCase{"signedValue", Rec('N', 0, 9, 7, 0xFFFFFFFB), "N;Val: -5;Cmd:( 9/ 7) TRIGger:COUNt;\r\n"},
        DecodeCase{"shortText", TextRecord("ABC"), "T;Idx:005;<ABC       >;Cmd:(10/30) SERVice:TDEScriptor;\r\n"},
        DecodeCase{"fullText", TextRecord("0123456789"),
                   "T;Idx:005;<0123456789>;Cmd:(10/30) SERVice:TDEScriptor;\r\n"},
        DecodeCase{"floatLimits", Rec('U', 0, 3, 1, kOneAndHalf, kTen, kMinusTen),
                   "U;Def: 1.5;Hi : 10;Low: -10;Cmd:( 3/ 1) SENSe:AVERage:COUNt;\r\n"},
        DecodeCase{"maskLimits", Rec('V', 0, 12, 1, 1, 0xFF, 0x10),
                   "V;Def: 0x1;En0: 0xff;En1: 0x10;Cmd:(12/ 1) TEST:SENSor;\r\n"},
        DecodeCase{"integerLimits", Rec('W', 0, 3, 1, 16, 65536, 0xFFFFFFFF),
                   "W;Def: 16;Hi : 65536;Low: -1;Cmd:( 3/ 1) SENSe:AVERage:COUNt;\r\n"},
        DecodeCase{"error", Rec('X', 132, 0, 0), "X;Errcde:132 SYNTAX ERROR;\r\n"},
        DecodeCase{"state", Rec('Z', 160, 13, 0), "Z;State:013 DEV.CHANGED;Errcde:160 BLOCK ERROR;\r\n"},
        DecodeCase{"unknownKind", Rec('Q', 5, 5, 5, 1, 2, 3), "Q;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeRecords, DecodesEachInOrderAndTakeTextEmptiesTheList)
{
    CSensorMessageDecoder decoder;
    // The last record has a kind the decoder does not know. It must still add its short line to
    // the batch.
    const SensorRecord records[] = {Rec('z', 0, 0, 0), Rec('X', 2, 0, 0), Rec('Q', 0, 0, 0)};
    decoder.DecodeRecords(records, 3);
    // The old content shows that TakeText replaces the caller's string and does not append to it.
    std::string text = "stale";
    const std::size_t length = decoder.TakeText(text);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(text, "z;still alive\r\nX;Errcde:002 OVERRANGE ERROR;\r\nQ;\r\n");
    // The first call took the lines out of the decoder, so a second one returns zero and also
    // clears the string it is given.
    EXPECT_EQ(decoder.TakeText(text), 0u);
    EXPECT_EQ(text, "");
}

TEST(StatusQueue, AddLineKeepsAtMost499Characters)
{
    CStatusQueue queue;
    const std::string longText(700, 'x');
    // The text is passed as an argument to "%s", not as the format. Of its 700 characters the last
    // 201 are dropped.
    queue.AddLine("%s", longText.c_str());
    // The limit applies to one added line, not to the queue: this line arrives whole after the cut
    // one. AddLine puts no separator between them, so callers supply their own line ends.
    queue.AddLine("<%d>", 42);
    std::string text;
    queue.TakeText(text);
    EXPECT_EQ(text, std::string(499, 'x') + "<42>");
}

TEST(StatusQueue, StoreRecordsRemembersTheLastCountAndKeepsEveryRecord)
{
    CStatusQueue queue;
    const SensorRecord first[] = {Rec('R', 0, 1, 1), Rec('R', 0, 1, 2)};
    const SensorRecord second[] = {Rec('z', 0, 0, 0)};
    queue.StoreRecords(first, 2);
    EXPECT_EQ(queue.GetLastCount(), 2u);
    queue.StoreRecords(second, 1);
    // The count describes the latest call alone and goes from 2 to 1, while the stored records add
    // up to three.
    EXPECT_EQ(queue.GetLastCount(), 1u);
    SensorRecord out[4];
    // Room for four shows that nothing beyond the three records is held. The ASSERT stops the test
    // before out is read if fewer came back.
    ASSERT_EQ(queue.Records().TakeMany(out, 4), 3u);
    EXPECT_EQ(out[0], first[0]);
    EXPECT_EQ(out[1], first[1]);
    EXPECT_EQ(out[2], second[0]);
}

// The error code is byte 1 of the record. Zero returns true; another code returns false with its
// name in the text, and a code without a name, such as 200, still counts as a failure. The string
// is overwritten on each call.
TEST(StatusQueue, ResultTextNamesTheErrorOrReportsSuccess)
{
    std::string text;
    EXPECT_TRUE(CStatusQueue::ResultText(Rec('R', 0, 1, 1), text));
    EXPECT_EQ(text, "Operation successful !");
    EXPECT_FALSE(CStatusQueue::ResultText(Rec('R', 160, 1, 1), text));
    EXPECT_EQ(text, "The following error occurred:\r\nBLOCK ERROR");
    EXPECT_FALSE(CStatusQueue::ResultText(Rec('R', 200, 1, 1), text));
    EXPECT_EQ(text, "The following error occurred:\r\nUNKNOWN ERROR");
}

TEST(NameTables, ErrorNamesAroundTheGaps)
{
    // The pairs 13/14, 127/128 and 140/141 sit on either side of the edges between named and
    // unnamed codes, so a table shifted by one entry fails here.
    const std::pair<int, const char*> cases[] = {
        {0, "NO ERROR"},          {1, "CAL FORMT ERR"},        {13, "BURST TOO SHORT ERROR"},
        {14, "UNKNOWN ERROR"},    {127, "UNKNOWN ERROR"},      {128, "GENERIC ERROR"},
        {130, "UNDERMIN ERR"},    {134, "PARAMETER ERR"},      {140, "CALDATA NOT PRESENT ERROR"},
        {141, "UNKNOWN ERROR"},   {160, "BLOCK ERROR"},        {255, "UNKNOWN ERROR"}};
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(ErrorName(static_cast<std::uint8_t>(code)), name) << code;
}

TEST(NameTables, StateNamesAroundTheGaps)
{
    // Code 4 is a hole between 3 and 5, and 14/15 is the upper edge of the named states.
    const std::pair<int, const char*> cases[] = {{0, "IDLE"},          {3, "MEASURING"},    {4, "UNKNOWN STAT"},
                                                 {5, "DEV.ARRIVAL"},   {9, "DEV.REMCPLTE"}, {14, "DEV.UNKNOWN"},
                                                 {15, "UNKNOWN STAT"}, {255, "UNKNOWN STAT"}};
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(StateName(static_cast<std::uint8_t>(code)), name) << code;
}

TEST(NameTables, EveryGroupEndsAtItsCount)
{
    // The valid indexes of a group run from 0 to count - 1. In a group with a single entry, title
    // and last are therefore the same name.
    struct Group {
        std::uint32_t group, count;
        const char* title;
        const char* last;
    };
    const Group groups[] = {
        {0, 1, "Unknown Command", "Unknown Command"},
        {1, 4, "Group 1 CALibration", "CALibration:DATA:LENGth"},
        {2, 1, "Group 2 INPut", "Group 2 INPut"},
        {3, 30, "Group 3 SENSe", "SENSe:AVERage:RESet"},
        {4, 5, "Group 4 SENSe:POWer:AVG", "SENSe:POWer:AVG:SMOothing:STATe"},
        {5, 3, "Group 5 SENSe:POWer:TSLot:AVG", "SENSe:POWer:TSLot:AVG:WIDTh"},
        {6, 2, "Group 6 SENSe:POWer:BURSt:AVG", "SENSe:POWer:BURSt:DTOLerance"},
        {7, 15, "Group 7 SENSe:TRACe", "SENSe:TRACe:MPWidth"},
        {8, 6, "Group 8 SYSTem", "SYSTem:MINPower"},
        {9, 16, "Group 9", "TRIGger:HYSTeresis"},
        {10, 32, "Group10", "SERVice:TDEScriptor:LENGth"},
        {11, 5, "Group11", "*tst"},
        {12, 2, "Group12", "TEST:SENSor"},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.group);
        EXPECT_STREQ(CommandName(g.group, 0), g.title);
        EXPECT_STREQ(CommandName(g.group, g.count - 1), g.last);
        // The index equal to the count is the first one past the table and must give null, not the
        // first name of the next group.
        EXPECT_EQ(CommandName(g.group, g.count), nullptr);
    }
    // Group 12 is the last one. The largest unsigned value is tried as well, since it would turn
    // into -1 in a signed comparison.
    EXPECT_EQ(CommandName(13, 0), nullptr);
    EXPECT_EQ(CommandName(0xFFFFFFFF, 0), nullptr);
    // Spots inside the long tables, where a dropped or doubled entry would shift the rest.
    EXPECT_STREQ(CommandName(3, 15), "SENSe:TIMing:EXCLude:STARt");
    EXPECT_STREQ(CommandName(7, 9), "SENSe:TRACe:AVERage:COUNt:AUTO:RESolution");
    EXPECT_STREQ(CommandName(9, 5), "Undefined");
    EXPECT_STREQ(CommandName(9, 6), "TRIGger:ATRigger:STATe");
    EXPECT_STREQ(CommandName(10, 19), "SERVice:PARameter:RBAHN");
    EXPECT_STREQ(CommandName(10, 27), "SERVice:PARameter:CTHERM");
}

// Tab-separated rows of a table file kept beside the tests.
std::vector<std::vector<std::string>> ReadTable(const char* name)
{
    std::ifstream in(std::string(QPX_USB_TEST_DATA) + "/" + name);
    // This is an EXPECT because the fatal ASSERT macros need a function that returns void. For a
    // file that cannot be read the result is empty, and the size checks in the callers then stop
    // the test.
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::stringstream fieldStream(line);
        // Only tabs separate fields, so a name that contains blanks, such as "Group 2 INPut",
        // stays in one piece.
        for (std::string field; std::getline(fieldStream, field, '\t');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST(NameTables, EveryCommandNameOfEveryGroup)
{
    const auto rows = ReadTable("command_names.txt");
    // 122 is the sum of the thirteen counts listed in EveryGroupEndsAtItsCount, so adding a
    // command means changing both tests and the table file.
    ASSERT_EQ(rows.size(), 122u);
    std::map<std::uint32_t, std::uint32_t> counts;
    for (const auto& row : rows) {
        const auto group = static_cast<std::uint32_t>(std::stoul(row[0]));
        const auto index = static_cast<std::uint32_t>(std::stoul(row[1]));
        const char* name = CommandName(group, index);
        // The check must be fatal: building a std::string from a null pointer on the next line
        // would be undefined.
        ASSERT_NE(name, nullptr) << group << "/" << index;
        EXPECT_EQ(std::string(name), row[2]) << group << "/" << index;
        // Keeping the highest index plus one gives the group's size whatever the order of the
        // rows. The loop below uses it to probe the first index past the end.
        counts[group] = std::max(counts[group], index + 1);
    }
    ASSERT_EQ(counts.size(), 13u);
    for (const auto& [group, count] : counts)
        EXPECT_EQ(CommandName(group, count), nullptr) << group;
}

TEST(NameTables, EveryErrorAndStateCodeFromZeroTo255)
{
    std::map<int, std::string> errors, states;
    for (const auto& row : ReadTable("error_names.txt"))
        errors[std::stoi(row[0])] = row[1];
    for (const auto& row : ReadTable("state_names.txt"))
        states[std::stoi(row[0])] = row[1];
    // The maps merge rows with the same code, so these sizes count distinct codes. They also stop
    // the test if a file was not read.
    ASSERT_EQ(errors.size(), 28u);
    ASSERT_EQ(states.size(), 14u);
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        // Looking with count first keeps operator[] from inserting an empty name for a missing
        // code. The expected side is a std::string, so the comparison is by content and not by
        // pointer.
        EXPECT_EQ(ErrorName(c), errors.count(code) ? errors[code] : "UNKNOWN ERROR") << code;
        EXPECT_EQ(StateName(c), states.count(code) ? states[code] : "UNKNOWN STAT") << code;
    }
}

TEST(SensorRecord, FieldsAreLittleEndian)
{
    // From the left: the kind, a byte of 1, 0x1234 at offset 2, 0x12345678 at 4, the bits of 1.0
    // (0x3F800000) at 8, and -1 at 12.
    const std::uint8_t raw[16] = {'A', 1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0, 0, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF};
    const SensorRecord r = SensorRecord::FromBytes(raw);
    EXPECT_EQ(r.Kind(), 'A');
    EXPECT_EQ(r.U16(2), 0x1234);
    EXPECT_EQ(r.Word(4), 0x12345678u);
    EXPECT_EQ(r.Float(8), 1.0f);
    EXPECT_EQ(r.SignedWord(12), -1);
    std::uint8_t back[16];
    r.ToBytes(back);
    EXPECT_EQ(std::memcmp(back, raw, 16), 0);
}

TEST(LockedList, TakeManyTakesAtMostTheCountInOrder)
{
    CLockedList<int> list;
    int none[4] = {};
    EXPECT_EQ(list.TakeMany(none, 4), 0u);
    const int values[] = {1, 2, 3};
    list.AddRecords(values, 3);
    EXPECT_EQ(list.GetCount(), 3u);
    int out[8] = {};
    EXPECT_EQ(list.TakeMany(out, 8), 3u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    // Slots beyond the returned number keep what the caller had in them.
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(list.GetCount(), 0u);

    list.AddRecords(values, 3);
    EXPECT_EQ(list.TakeMany(out, 2), 2u);
    int head = 0;
    // After 1 and 2 were taken, 3 is left at the head. This shows that a partial take removes from
    // the front and keeps the rest.
    EXPECT_TRUE(list.PopHead(head));
    EXPECT_EQ(head, 3);
    EXPECT_FALSE(list.PopHead(head));
    // A failed PopHead leaves its output argument unchanged.
    EXPECT_EQ(head, 3);
}

TEST(LockedList, RemoveAllEmptiesTheList)
{
    CLockedList<std::uint8_t> list;
    list.AddTail(1);
    list.AddTail(2);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
    std::uint8_t out = 0;
    EXPECT_FALSE(list.PopHead(out));
}

TEST(LockedList, AProducerAndATakerLoseNothingAndKeepTheOrder)
{
    CLockedList<SensorRecord> list;
    constexpr std::uint32_t kCount = 20000;
    std::thread producer([&] {
        // A record carries its sequence number in word 4, which lets the taker check both
        // completeness and order.
        for (std::uint32_t i = 0; i < kCount; ++i)
            list.AddTail(Rec('z', 0, 0, 0, i));
    });
    std::vector<std::uint32_t> seen;
    // 37 does not divide 20000 (540 * 37 = 19980), so at least one take returns a partly filled
    // batch.
    SensorRecord batch[37];
    while (seen.size() < kCount) {
        const std::size_t n = list.TakeMany(batch, std::size(batch));
        for (std::size_t i = 0; i < n; ++i)
            seen.push_back(batch[i].Word(4));
        // An empty list does not mean the end, because the producer may just be slower. The taker
        // gives up its time slice and tries again.
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(list.GetCount(), 0u);
    for (std::uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[i], i);
}

}  // namespace
}  // namespace fenwold
