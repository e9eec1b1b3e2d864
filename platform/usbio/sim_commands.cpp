// The sensor's text commands: each line from the OUT pipe is answered with records.

#include "sim_state.h"
#include "platform/ascii.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace usbio {

namespace {

// Answers text commands with fixed-size records. Command splits a line into header, query mark and
// argument, then walks the command tables until an entry fits, and that entry's handler queues its
// answer through Push. Settings such as frequency and average count live in the shared state,
// where setters write them and queries read them back. In the basic table a setter that succeeds
// queues nothing, while a refused value or an unknown command gets an 'R' through Ack.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

constexpr std::uint8_t kErrorUnknownCommand = 137;
constexpr std::uint8_t kErrorParameter = 134;
constexpr std::size_t kCommandLogLimit = kSimCommandLogLimit;
constexpr std::size_t kRecordLimit = 65536;  // the sensor's output buffer

}  // namespace

// Fills the first four bytes and zeroes the rest, so handlers add their values from byte 4 on and
// unused bytes read as zero.
SensorRecordBytes MakeSimRecord(char kind, std::uint8_t error, std::uint8_t group, std::uint8_t index)
{
    SensorRecordBytes r{};
    r[0] = static_cast<std::uint8_t>(kind);
    r[1] = error;
    r[2] = group;
    r[3] = index;
    return r;
}

// Goes straight to the queue, unaffected by the confirmation faults that Confirm obeys.
void SimulatedSensor::State::Ack(std::uint8_t error, std::uint8_t group, std::uint8_t index)
{
    Push(MakeSimRecord('R', error, group, index));
}

// Records beyond the output buffer are lost, as on the device when nobody reads.
void SimulatedSensor::State::Push(const SensorRecordBytes& record)
{
    if (records.size() < kRecordLimit)
        records.push_back(record);
}

// Compares node by node, ignoring case; each node must be the full short or the full long form.
// "SENSe:FREQuency" accepts "sens:freq" and "SENSE:FREQ" but not "SENS:FREQU".
bool SimHeaderMatches(const char* pattern, const std::string& sent)
{
    std::string_view rest = pattern;
    std::string_view text = sent;
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    while (true) {
        const std::size_t patternEnd = rest.find(':');
        const std::size_t textEnd = text.find(':');
        const std::string_view node = rest.substr(0, patternEnd);
        const std::string_view given = text.substr(0, textEnd);
        std::string shortForm;
        // Only lower-case letters are left out, so the '*' of "*IDN" stays and both of its forms
        // are the same.
        for (const char c : node)
            if (!std::islower(static_cast<unsigned char>(c)))
                shortForm += c;
        const std::string upper = platform::AsciiUpper(std::string(given));
        if (upper != shortForm && upper != platform::AsciiUpper(std::string(node)))
            return false;
        // One side has nodes left and the other has not, as with "SENS" against "SENSe:FREQuency".
        if ((patternEnd == std::string_view::npos) != (textEnd == std::string_view::npos))
            return false;
        // After the check above, both sides end here together and all their nodes have matched.
        if (patternEnd == std::string_view::npos)
            return true;
        rest.remove_prefix(patternEnd + 1);
        text.remove_prefix(textEnd + 1);
    }
}

namespace {

using State = SimulatedSensor::State;

// Sends ten characters per record with a running number at byte 4. A text of 23 characters gives
// records 0, 1 and 2 with 10, 10 and 3 characters.
void Identify(State& s, const SimCommandCall& c)
{
    const std::string text = c.spec.model + "," + c.spec.serialNumber;
    for (std::size_t i = 0, chunk = 0; i < text.size(); i += 10, ++chunk) {
        SensorRecordBytes r = MakeSimRecord('T', 0, c.group, c.index);
        PutU16(&r[4], static_cast<std::uint16_t>(chunk));
        const std::string part = text.substr(i, 10);
        std::memcpy(&r[6], part.data(), part.size());
        s.Push(r);
    }
}

// Never acknowledged: the power viewer takes an 'R' for "*rst" as the sensor gone.
void Reset(State& s, const SimCommandCall&)
{
    s.frequency = 1.0e9f;
    s.averageCount = 16;
    s.ResetMeasurement();
}

// Takes a command without effect or answer; without such an entry the sender would get the
// unknown-command error.
void Accept(State&, const SimCommandCall&) {}

void QueryFrequency(State& s, const SimCommandCall& c)
{
    SensorRecordBytes r = MakeSimRecord('L', 0, c.group, c.index);
    PutU32(&r[4], FloatBits(s.frequency));
    s.Push(r);
}

void SetFrequency(State& s, const SimCommandCall& c)
{
    char* end = nullptr;
    const double value = std::strtod(c.argument.c_str(), &end);
    // An end pointer still at the start means that no number was read. A refused value leaves the
    // frequency unchanged.
    if (c.argument.empty() || end == c.argument.c_str() || value <= 0)
        s.Ack(kErrorParameter, c.group, c.index);
    else
        s.frequency = static_cast<float>(value);
}

void QueryAverageCount(State& s, const SimCommandCall& c)
{
    SensorRecordBytes r = MakeSimRecord('N', 0, c.group, c.index);
    PutU32(&r[4], static_cast<std::uint32_t>(s.averageCount));
    s.Push(r);
}

void SetAverageCount(State& s, const SimCommandCall& c)
{
    char* end = nullptr;
    const long value = std::strtol(c.argument.c_str(), &end, 10);
    // The upper bound also keeps the value within the 32 bits it is stored in.
    if (c.argument.empty() || end == c.argument.c_str() || value < 1 || value > 65536)
        s.Ack(kErrorParameter, c.group, c.index);
    else
        s.averageCount = static_cast<std::int32_t>(value);
}

// Commands that work are not acknowledged (queries answer with their value); a refused one
// gets an 'R' with its error, group and index.
constexpr SimCommandEntry kBasicCommands[] = {
    {"*IDN", true, 11, 3, Identify},
    {"*RST", false, 11, 1, Reset},
    {"*TRG", false, 11, 2, Accept},
    {"*TST", false, 11, 4, Accept},
    {"SYSTem:INITialize", false, 8, 2, Accept},
    {"ABORt", false, 9, 1, Accept},
    {"SENSe:FREQuency", true, 3, 9, QueryFrequency},
    {"SENSe:FREQuency", false, 3, 9, SetFrequency},
    {"SENSe:AVERage:COUNt", true, 3, 1, QueryAverageCount},
    {"SENSe:AVERage:COUNt", false, 3, 1, SetAverageCount},
};

// Every handler file's table; the first entry that matches answers.
std::span<const SimCommandEntry> (*const kCommandTables[])() = {SimMeasurementCommands, SimBasicCommands,
                                                                   SimCalibrationCommands};

}  // namespace

std::span<const SimCommandEntry> SimBasicCommands()
{
    return kBasicCommands;
}

// "SENS:AVER:COUN 32" becomes that header with argument "32"; "SENS:FREQ?" becomes a query for
// "SENS:FREQ".
void SimulatedSensor::State::Command(const std::string& line, const SimSensorSpec& spec)
{
    if (recordTraffic && commands.size() < kCommandLogLimit)
        commands.push_back(line);
    // Comes after the logging, so a silent sensor still records the line but neither runs nor
    // answers it.
    if (silent)
        return;
    const std::size_t blank = line.find(' ');
    std::string head = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // The mark is looked for at the end of the header, not of the line, so a query may carry an
    // argument.
    const bool query = !head.empty() && head.back() == '?';
    if (query)
        head.pop_back();
    for (const auto table : kCommandTables) {
        for (const SimCommandEntry& e : table()) {
            // The query flag is part of the match, as the same header is listed once for reading
            // and once for setting.
            if (e.query == query && SimHeaderMatches(e.header, head)) {
                e.handler(*this, SimCommandCall{spec, argument, e.group, e.index});
                return;
            }
        }
    }
    // No entry matched, so there is no group or index to report and both are 0.
    Ack(kErrorUnknownCommand, 0, 0);
}

}  // namespace usbio
