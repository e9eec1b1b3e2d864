/*
 * Turns the sensor's fixed-size binary records into readable text. SensorRecord reads numbers out
 * of the raw bytes, and the name tables translate error, state and command codes. DecodeRecord
 * looks up the record's kind in kRecordKinds and runs the matching function, which adds its pieces
 * through AddLine. The pieces gather in CStatusQueue until TakeText joins and removes them.
 * Nothing here takes a lock, so callers that share a decoder between threads must hold their own.
 */
#include "usb/sensor_records.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace fenwold {

SensorRecord SensorRecord::FromBytes(const std::uint8_t* data)
{
    SensorRecord r;
    // Copies kSize bytes without a check, so the caller must have a whole record at data.
    std::memcpy(r.bytes.data(), data, kSize);
    return r;
}

void SensorRecord::ToBytes(std::uint8_t* data) const
{
    std::memcpy(data, bytes.data(), kSize);
}

std::uint16_t SensorRecord::U16(std::size_t offset) const
{
    // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t SensorRecord::Word(std::size_t offset) const
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit. The bytes 00 00 80 3F give 0x3F800000.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

float SensorRecord::Float(std::size_t offset) const
{
    const std::uint32_t word = Word(offset);
    float value;
    // Copies the bit pattern instead of converting the number: the word 0x3F800000 becomes 1.0. A
    // pointer cast would break the aliasing rules.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The codes have gaps, and those in between, such as 14 or 150, give the default text. The result
// is a literal, so it is never null and need not be freed.
const char* ErrorName(std::uint8_t code)
{
    switch (code) {
    case 0: return "NO ERROR";
    case 1: return "CAL FORMT ERR";
    case 2: return "OVERRANGE ERROR";
    case 3: return "NOT IN SERVICEMODE ERROR";
    case 4: return "CALZERO ERROR";
    case 5: return "TRIGGER QUEUE FULL ERROR";
    case 6: return "EVENT QUEUE FULL ERROR";
    case 7: return "SAMPLE ERROR";
    case 8: return "OVERLOAD ERROR";
    case 9: return "HARDWARE ERROR";
    case 10: return "CHECKSUM ERROR";
    case 11: return "ILLEGAL SERIAL ERROR";
    case 12: return "FILTERTRUNCATED ERROR";
    case 13: return "BURST TOO SHORT ERROR";
    case 128: return "GENERIC ERROR";
    case 129: return "OVERMAX ERROR";
    case 130: return "UNDERMIN ERR";
    case 131: return "VOLTAGE ERROR";
    case 132: return "SYNTAX ERROR";
    case 133: return "MEMORY ERROR";
    case 134: return "PARAMETER ERR";
    case 135: return "TIMING ERROR";
    case 136: return "NOTIDLE ERROR";
    case 137: return "UNKNOWN COMMAND ERROR";
    case 138: return "OUTPUT BUFFER FULL ERROR";
    case 139: return "FLASHPROG ERROR";
    case 140: return "CALDATA NOT PRESENT ERROR";
    case 160: return "BLOCK ERROR";
    default: return "UNKNOWN ERROR";
    }
}

// Code 4 has no name and gives the default text, as does anything above 14.
const char* StateName(std::uint8_t code)
{
    switch (code) {
    case 0: return "IDLE";
    case 1: return "WAIT FOR ARM";
    case 2: return "WAIT FOR TRG";
    case 3: return "MEASURING";
    case 5: return "DEV.ARRIVAL";
    case 6: return "DEV.REMOVED";
    case 7: return "DEV.REMFAIL";
    case 8: return "DEV.REMPDNG";
    case 9: return "DEV.REMCPLTE";
    case 10: return "DEV.TYPESPFC";
    case 11: return "DEV.CUSTEVNT";
    case 12: return "DEV.USERDEFD";
    case 13: return "DEV.CHANGED";
    case 14: return "DEV.UNKNOWN";
    default: return "UNKNOWN STAT";
    }
}

namespace {

// In these tables a name's position is the command index the sensor sends, so an entry must not be
// moved or left out. From group 1 on, entry 0 is the title of the group. Group 3 with index 9, for
// example, is SENSe:FREQuency.
const char* const kGroup0[] = {"Unknown Command"};
const char* const kGroup1[] = {"Group 1 CALibration", "CALibration:DATA", "CALibration:ZERO:AUTO",
                               "CALibration:DATA:LENGth"};
const char* const kGroup2[] = {"Group 2 INPut"};
const char* const kGroup3[] = {
    "Group 3 SENSe", "SENSe:AVERage:COUNt", "SENSe:AVERage:COUNt:AUTO", "SENSe:CORRection:DCYCle",
    "SENSe:AVERage:STATe", "SENSe:AVERage:TCONtrol", "SENSe:CORRection:OFFSet", "SENSe:CORRection:OFFSet:STATe",
    "SENSe:CORRection:DCYCle:STATe", "SENSe:FREQuency", "SENSe:FUNCtion", "SENSe:EUNCertainty:STATe",
    "SENSe:RANGe", "SENSe:RANGe:AUTO", "SENSe:RANGe:CLEVel", "SENSe:TIMing:EXCLude:STARt",
    "SENSe:TIMing:EXCLude:STOP", "SENSe:SAMPling", "SENSe:AVERage:COUNt:AUTO:MTIMe",
    "SENSe:AVERage:COUNt:AUTO:RESolution", "SENSe:AVERage:COUNt:AUTO:SLOT", "SENSe:AVERage:COUNt:AUTO:NSRatio",
    "SENSe:AVERage:COUNt:AUTO:TYPE", "SENSe:CORRection:SPDevice:STATe", "SENSe:SGAMma:MAGNitude",
    "SENSe:SGAMma:PHASe", "SENSe:SGAMma:CORRection:STATe", "SENSe:SGAMma:EUNCertainty",
    "SENSe:EUNCertainty:SGAMma:STATe", "SENSe:AVERage:RESet"};
const char* const kGroup4[] = {"Group 4 SENSe:POWer:AVG", "SENSe:POWer:AVG:APERture", "SENSe:POWer:AVG:BUFFer:SIZE",
                               "SENSe:POWer:AVG:BUFFer:STATe", "SENSe:POWer:AVG:SMOothing:STATe"};
const char* const kGroup5[] = {"Group 5 SENSe:POWer:TSLot:AVG", "SENSe:POWer:TSLot:AVG:COUNt",
                               "SENSe:POWer:TSLot:AVG:WIDTh"};
const char* const kGroup6[] = {"Group 6 SENSe:POWer:BURSt:AVG", "SENSe:POWer:BURSt:DTOLerance"};
const char* const kGroup7[] = {
    "Group 7 SENSe:TRACe", "SENSe:TRACe:AVERage:STATe", "SENSe:TRACe:OFFSet:TIME", "SENSe:TRACe:POINts",
    "SENSe:TRACe:REALtime", "SENSe:TRACe:TIME", "SENSe:TRACe:AVERage:COUNt", "SENSe:TRACe:AVERage:COUNt:AUTO",
    "SENSe:TRACe:AVERage:COUNt:AUTO:MTIMe", "SENSe:TRACe:AVERage:COUNt:AUTO:RESolution",
    "SENSe:TRACe:AVERage:COUNt:AUTO:POINt", "SENSe:TRACe:AVERage:COUNt:AUTO:NSRatio",
    "SENSe:TRACe:AVERage:COUNt:AUTO:TYPE", "SENSe:TRACe:AVERage:TCONtrol", "SENSe:TRACe:MPWidth"};
const char* const kGroup8[] = {"Group 8 SYSTem", "SYSTem:INFo", "SYSTem:INITialize", "SYSTem:TRANsaction:BEGin",
                               "SYSTem:TRANsaction:END", "SYSTem:MINPower"};
// The two "Undefined" entries hold positions 4 and 5, which keeps TRIGger:ATRigger:STATe at 6.
const char* const kGroup9[] = {"Group 9", "ABORt", "INITiate:CONTinuous", "INITiate:IMMediate", "Undefined",
                               "Undefined", "TRIGger:ATRigger:STATe", "TRIGger:COUNt", "TRIGger:DELay",
                               "TRIGger:DELay:AUTO", "TRIGger:HOLDoff", "TRIGger:IMMediate", "TRIGger:LEVel",
                               "TRIGger:SLOPe", "TRIGger:SOURce", "TRIGger:HYSTeresis"};
const char* const kGroup10[] = {
    "Group10", "SERVice:DITHer", "SERVice:SAMPle", "SERVice:SIMCount", "SERVice:UNLock",
    "SERVice:CALibration:ZERo:NEG0", "SERVice:CALibration:ZERo:POS0", "SERVice:CALibration:ZERo:NEG1",
    "SERVice:CALibration:ZERo:POS1", "SERVice:CALibration:ZERo:NEG2", "SERVice:CALibration:ZERo:POS2",
    "SERVice:CALibration:DITHer", "SERVice:CALibration:DITHer:DATa", "SERVice:CALibration:TEMP",
    "SERVice:CALibration:TEMP:DATa", "SERVice:PARameter:RTEMp", "SERVice:PARameter:RNULL0",
    "SERVice:PARameter:RNULL1", "SERVice:PARameter:RNULL2", "SERVice:PARameter:RBAHN", "SERVice:PARameter:NREF",
    "SERVice:PARameter:ATHERM", "SERVice:PARameter:BTHERM", "SERVice:MVCorrection", "SERVice:CALibration:TEST",
    "SERVice:RCOunt", "SERVice:RESult", "SERVice:PARameter:CTHERM", "SERVice:PARameter:DTHERM",
    "SERVice:PARameter:CJUNC", "SERVice:TDEScriptor", "SERVice:TDEScriptor:LENGth"};
const char* const kGroup11[] = {"Group11", "*rst", "*trg", "*idn?", "*tst"};
const char* const kGroup12[] = {"Group12", "TEST:SENSor"};

struct CommandGroup {
    const char* const* names;
    std::uint32_t count;
};

// The count is taken from the array type, so it follows when a name is added to a table.
template <std::size_t N>
constexpr CommandGroup MakeGroup(const char* const (&names)[N])
{
    return {names, static_cast<std::uint32_t>(N)};
}

// The position here is the group number, so the order must stay 0 to 12.
const CommandGroup kCommandGroups[] = {
    MakeGroup(kGroup0),  MakeGroup(kGroup1),  MakeGroup(kGroup2),  MakeGroup(kGroup3), MakeGroup(kGroup4),
    MakeGroup(kGroup5),  MakeGroup(kGroup6),  MakeGroup(kGroup7),  MakeGroup(kGroup8), MakeGroup(kGroup9),
    MakeGroup(kGroup10), MakeGroup(kGroup11), MakeGroup(kGroup12)};

}  // namespace

// Group and index come from the sensor and may be out of range; both are checked, and nullptr
// means there is no such command. CommandPiece then prints a question mark.
const char* CommandName(std::uint32_t group, std::uint32_t index)
{
    if (group >= std::size(kCommandGroups))
        return nullptr;
    const CommandGroup& g = kCommandGroups[group];
    return index < g.count ? g.names[index] : nullptr;
}

// Adds a piece of text, not a whole line: no line break is appended, and DecodeRecord adds one
// when a record is done. A piece longer than the buffer is cut to kLineBufferSize - 1 characters.
void CStatusQueue::AddLine(const char* format, ...)
{
    char buffer[kLineBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines_.emplace_back(buffer);
}

// Joins the pieces in the order they were added and empties the queue, so a second call without
// new records returns 0 and an empty text.
std::size_t CStatusQueue::TakeText(std::string& text)
{
    text.clear();
    for (const std::string& line : lines_)
        text += line;
    lines_.clear();
    return text.size();
}

void CStatusQueue::StoreRecords(const SensorRecord* records, std::size_t count)
{
    // Holds the size of the latest batch, not the total stored, and becomes 0 for an empty batch.
    lastCount_ = count;
    records_.AddRecords(records, count);
}

bool CStatusQueue::ResultText(const SensorRecord& record, std::string& text)
{
    // Error code 0 is success; any other code gives false and its name on a second line.
    if (record.ErrorCode() != 0) {
        text = std::string("The following error occurred:\r\n") + fenwold::ErrorName(record.ErrorCode());
        return false;
    }
    text = "Operation successful !";
    return true;
}

namespace {

// The updater's words are 32 bits wide; the casts keep the %l conversions matched on any host.
unsigned long Word(const SensorRecord& r, std::size_t offset)
{
    return static_cast<unsigned long>(r.Word(offset));
}

long SignedWord(const SensorRecord& r, std::size_t offset)
{
    return static_cast<long>(r.SignedWord(offset));
}

double Real(const SensorRecord& r, std::size_t offset)
{
    return static_cast<double>(r.Float(offset));
}

void CommandPiece(CStatusQueue& out, const SensorRecord& r)
{
    const char* name = CommandName(r.Group(), r.Index());
    out.AddLine("Cmd:(%2d/%2d) %s;", r.Group(), r.Index(), name ? name : "?");
}

void ErrorPiece(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("Errcde:%03d %s;", r.ErrorCode(), ErrorName(r.ErrorCode()));
}

void StatePiece(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("State:%03d %s;", r.State(), StateName(r.State()));
}

// The three values fill the words at 4, 8 and 12, the last of which ends with the record.
void ThreeReals(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("%+.7e;%+.7e;%+.7e", Real(r, 4), Real(r, 8), Real(r, 12));
}

// A reading with the state and the error code.
void ReadingWithError(CStatusQueue& out, const SensorRecord& r)
{
    StatePiece(out, r);
    ErrorPiece(out, r);
    ThreeReals(out, r);
}

// A reading whose error byte holds a level, shown in percent.
void ReadingWithLevel(CStatusQueue& out, const SensorRecord& r)
{
    StatePiece(out, r);
    // Scales 0 to 255 onto 0 to 100: 128 / 2.55 is about 50.2 and shows as 50, while 5 shows as 02
    // because the field is at least two digits wide.
    out.AddLine("%02.0f;", r.ErrorCode() / 2.55);
    ThreeReals(out, r);
}

// An answer with an index and up to three values; 'A' shows the first with one digit more.
void Answer(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("Index: %d; ", r.I16(2));
    if (r.Kind() == 'A')
        out.AddLine("R0,1,2: %+.8e", Real(r, 4));
    else
        out.AddLine("R0,1,2: %+.7e", Real(r, 4));
    // The raw word is compared, not the real made from it, so the marker is matched bit for bit.
    // The first value has no such check.
    if (r.Word(8) == SensorRecord::kUndefined)
        out.AddLine(";undef         ");
    else
        out.AddLine(";%+.7e", Real(r, 8));
    if (r.Word(12) == SensorRecord::kUndefined)
        out.AddLine(";undef");
    else
        out.AddLine(";%+.7e", Real(r, 12));
}

void ByteBlock(CStatusQueue& out, const SensorRecord& r)
{
    // The index takes bytes 4 and 5, the count byte 6, and the data starts at byte 7.
    out.AddLine("Idx: %d;", r.U16(4));
    out.AddLine("Cnt: %d;", r.bytes[6]);
    // The record holds nine bytes after the count, whatever the count claims.
    const std::size_t count = std::min<std::size_t>(r.bytes[6], SensorRecord::kSize - 7);
    for (std::size_t i = 0; i < count; ++i)
        out.AddLine("0x%02x; ", r.bytes[7 + i]);
}

void Flags(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("B1,2,3: 0x%lx", Word(r, 4));
    out.AddLine(";0x%lx", Word(r, 8));
    out.AddLine(";0x%lx", Word(r, 12));
}

void Result(CStatusQueue& out, const SensorRecord& r)
{
    ErrorPiece(out, r);
    CommandPiece(out, r);
}

void TextField(CStatusQueue& out, const SensorRecord& r)
{
    out.AddLine("Idx:%03d;", r.I16(4));
    // Ten characters at most; the sensor does not terminate a full field.
    char text[11] = {};
    // Stops at the first zero or after ten characters, bytes 6 to 15. The array has 11 zeroed
    // places, so the last one stays as the terminator.
    for (std::size_t i = 0; i < 10 && r.bytes[6 + i] != 0; ++i)
        text[i] = static_cast<char>(r.bytes[6 + i]);
    // Short texts are padded on the right to ten characters, so the closing bracket stays in its
    // column.
    out.AddLine("<%-10s>;", text);
    CommandPiece(out, r);
}

// How a record shows its words: as reals, as masks or as signed integers.
enum class Shown { Real, Mask, Integer };

// Labelled words from offset 4 on, one per label, then the command the record answers.
void LabelledWords(CStatusQueue& out, const SensorRecord& r, Shown shown, std::initializer_list<const char*> labels)
{
    // Labels take the words at 4, 8 and 12 in turn. Three is the most a record can hold; a fourth
    // would read from offset 16, past its end.
    std::size_t offset = 4;
    for (const char* label : labels) {
        switch (shown) {
        case Shown::Real: out.AddLine("%s: %g;", label, Real(r, offset)); break;
        // A word of 31 under the label Def shows as "Def: 0x1f;".
        case Shown::Mask: out.AddLine("%s: 0x%lx;", label, Word(r, offset)); break;
        case Shown::Integer: out.AddLine("%s: %ld;", label, SignedWord(r, offset)); break;
        }
        offset += 4;
    }
    CommandPiece(out, r);
}

void RealValue(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Real, {"Val"});
}

void MaskValue(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Mask, {"Val"});
}

void IntegerValue(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Integer, {"Val"});
}

// A setting's default and its limits (a mask's: the two enable masks).
void RealRange(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Real, {"Def", "Hi ", "Low"});
}

void MaskRange(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Mask, {"Def", "En0", "En1"});
}

void IntegerRange(CStatusQueue& out, const SensorRecord& r)
{
    LabelledWords(out, r, Shown::Integer, {"Def", "Hi ", "Low"});
}

// Shows the same two pieces that open ReadingWithError, but for a record without readings.
void StateAndError(CStatusQueue& out, const SensorRecord& r)
{
    StatePiece(out, r);
    ErrorPiece(out, r);
}

// Takes a record it does not use, because the table needs the same signature for each kind.
void KeepAlive(CStatusQueue& out, const SensorRecord&)
{
    out.AddLine("still alive");
}

// Ties a record's kind letter to the function that writes its text; a new kind needs one such
// function and one row. The search stops at the first match, so a letter listed twice would use
// its first row.
struct RecordKind {
    char kind;
    void (*decode)(CStatusQueue& out, const SensorRecord& record);
};

// A kind not listed shows its letter alone.
constexpr RecordKind kRecordKinds[] = {
    {'E', ReadingWithError},
    {'e', ReadingWithLevel},
    {'A', Answer},
    {'a', Answer},
    {'B', ByteBlock},
    {'F', Flags},
    {'L', RealValue},
    {'M', MaskValue},
    {'N', IntegerValue},
    {'R', Result},
    {'T', TextField},
    {'U', RealRange},
    {'V', MaskRange},
    {'W', IntegerRange},
    {'X', ErrorPiece},
    {'Z', StateAndError},
    {static_cast<char>(SensorRecord::kKeepAliveKind), KeepAlive},
};

}  // namespace

// Writes the kind letter, the pieces of the matching function and a line break, so each record
// ends as one line. A record of kind X with error code 2 gives "X;Errcde:002 OVERRANGE ERROR;" and
// the break.
void CSensorMessageDecoder::DecodeRecord(const SensorRecord& r)
{
    AddLine("%c;", static_cast<char>(r.Kind()));
    for (const RecordKind& row : kRecordKinds) {
        // Compared as unsigned bytes: where char is signed, a kind of 0x80 or more would be
        // negative and never match.
        if (static_cast<std::uint8_t>(row.kind) == r.Kind()) {
            row.decode(*this, r);
            break;
        }
    }
    AddLine("\r\n");
}

void CSensorMessageDecoder::DecodeRecords(const SensorRecord* records, std::size_t count)
{
    // Records are decoded in the order given, and their text is added behind any still waiting in
    // the queue. A count of 0 adds nothing.
    for (std::size_t i = 0; i < count; ++i)
        DecodeRecord(records[i]);
}

}  // namespace fenwold
