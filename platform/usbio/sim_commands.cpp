// The sensor's text commands: each line from the OUT pipe is answered with records.

#include "sim_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace usbio {

namespace {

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

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

SensorRecordBytes MakeSimRecord(char kind, std::uint8_t error, std::uint8_t group, std::uint8_t index)
{
    SensorRecordBytes r{};
    r[0] = static_cast<std::uint8_t>(kind);
    r[1] = error;
    r[2] = group;
    r[3] = index;
    return r;
}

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

void SimulatedSensor::State::Command(const std::string& line, const SimSensorSpec& spec)
{
    if (recordTraffic && commands.size() < kCommandLogLimit)
        commands.push_back(line);
    if (silent)
        return;
    const std::size_t blank = line.find(' ');
    const std::string head = Upper(line.substr(0, blank));
    const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    auto header = [&head](const char* name) { return head == name; };

    if (header("*IDN?")) {
        const std::string text = spec.model + "," + spec.serialNumber;
        for (std::size_t i = 0, chunk = 0; i < text.size(); i += 10, ++chunk) {
            SensorRecordBytes r = MakeSimRecord('T', 0, 11, 3);
            PutU16(&r[4], static_cast<std::uint16_t>(chunk));
            const std::string part = text.substr(i, 10);
            std::memcpy(&r[6], part.data(), part.size());
            Push(r);
        }
        Ack(0, 11, 3);
    } else if (header("*RST")) {
        frequency = 1.0e9f;
        averageCount = 16;
        Ack(0, 11, 1);
    } else if (header("*TRG")) {
        Ack(0, 11, 2);
    } else if (header("*TST")) {
        Ack(0, 11, 4);
    } else if (header("SYST:INIT")) {
        Ack(0, 8, 2);
    } else if (header("ABOR")) {
        Ack(0, 9, 1);
    } else if (header("SENS:FREQ?")) {
        SensorRecordBytes r = MakeSimRecord('L', 0, 3, 9);
        PutU32(&r[4], FloatBits(frequency));
        Push(r);
    } else if (header("SENS:FREQ")) {
        char* end = nullptr;
        const double value = std::strtod(argument.c_str(), &end);
        if (argument.empty() || end == argument.c_str() || value <= 0) {
            Ack(kErrorParameter, 3, 9);
        } else {
            frequency = static_cast<float>(value);
            Ack(0, 3, 9);
        }
    } else if (header("SENS:AVER:COUN?")) {
        SensorRecordBytes r = MakeSimRecord('N', 0, 3, 1);
        PutU32(&r[4], static_cast<std::uint32_t>(averageCount));
        Push(r);
    } else if (header("SENS:AVER:COUN")) {
        char* end = nullptr;
        const long value = std::strtol(argument.c_str(), &end, 10);
        if (argument.empty() || end == argument.c_str() || value < 1 || value > 65536) {
            Ack(kErrorParameter, 3, 1);
        } else {
            averageCount = static_cast<std::int32_t>(value);
            Ack(0, 3, 1);
        }
    } else if (header("INIT:IMM")) {
        Ack(0, 9, 3);
        SensorRecordBytes r = MakeSimRecord('A', 0, 0, 0);
        PutU32(&r[4], FloatBits(1.0e-3f));
        PutU32(&r[8], 0xFFFFFFFF);
        PutU32(&r[12], 0xFFFFFFFF);
        Push(r);
    } else {
        Ack(kErrorUnknownCommand, 0, 0);
    }
}

}  // namespace usbio
