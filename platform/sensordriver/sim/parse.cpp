/*
 * Turns a comma-separated sensor list and USB resource names into structures, and maps model names
 * to product ids. The two parsers treat errors differently: a bad list item is reported and leaves
 * an empty slot while parsing goes on, whereas a resource name is rejected whole at the first
 * broken rule. Nothing is kept between calls, so results depend on the arguments alone.
 */
#include "platform/sensordriver/simparse.h"

#include "platform/ascii.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qpxsim {

namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint32_t> ParseHex(std::string_view text)
{
    // Requires the 0x prefix and at least one digit. The limit of 10 characters leaves 8 digits,
    // which just fit 32 bits, so the loop below cannot overflow.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 10)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(2)) {
        const int digit = std::isdigit(static_cast<unsigned char>(c))       ? c - '0'
                          : (c >= 'a' && c <= 'f')                           ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                           ? c - 'A' + 10
                                                                             : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

}  // namespace

std::vector<DeviceSlot> ParseSensorList(std::string_view text, std::vector<std::string>* problems)
{
    std::vector<DeviceSlot> slots;
    // Blank text means no sensors, not one faulty item.
    if (TrimBlanks(text).empty())
        return slots;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        DeviceSlot slot;
        if (!TrimBlanks(item).empty()) {
            const std::size_t first = item.find(':');
            // Only the first two colons separate fields, so a name may itself contain colons. The
            // name also keeps its blanks, while model and serial are trimmed.
            const std::size_t second = first == std::string_view::npos ? first : item.find(':', first + 1);
            const std::string_view model = TrimBlanks(item.substr(0, first));
            const std::string_view serial =
                first == std::string_view::npos ? std::string_view{}
                                                : TrimBlanks(item.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
            if (model.empty() || !IsUsableSerial(serial)) {
                // The slot has not been added yet, so size() + 1 is this item's position counted
                // from 1. Callers may pass null to ignore problems.
                if (problems)
                    problems->push_back("item " + std::to_string(slots.size() + 1) + " \"" + std::string(item) +
                                        (model.empty() || serial.empty()
                                             ? "\" is not model:serial[:name]"
                                             : "\" has a serial number with blanks, control characters or more than 127 characters") +
                                        "; its position is left empty");
            } else {
                slot.present = true;
                slot.model = model;
                slot.serial = serial;
                if (second != std::string_view::npos)
                    slot.name = item.substr(second + 1);
            }
        }
        // Empty and rejected items are added too, so positions match the text: "A:1,,B:2" yields
        // three slots with the middle one empty.
        slots.push_back(std::move(slot));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // Only trailing empty slots go, since removing them moves no other device: "A:1,," yields one
    // slot.
    while (!slots.empty() && !slots.back().present)
        slots.pop_back();
    return slots;
}

bool IsUsableSerial(std::string_view serial)
{
    if (serial.empty() || serial.size() > 127)
        return false;
    return std::none_of(serial.begin(), serial.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // refused as control characters. The colon is excluded because it separates fields in both
        // formats.
        return u <= ' ' || u == 0x7f || c == ':';
    });
}

std::optional<ResourceName> ParseResourceName(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = text.find("::", start);
        parts.push_back(text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (sep == std::string_view::npos)
            break;
        start = sep + 2;
    }
    // The INSTR suffix is optional and matched in any case. It is dropped only as a fifth part,
    // leaving USB, vendor, product and serial for the check below.
    if (parts.size() == 5 && platform::AsciiEqualNoCase(parts[4], "INSTR"))
        parts.pop_back();
    if (parts.size() != 4 || !platform::AsciiEqualNoCase(parts[0], "USB") || parts[3].empty())
        return std::nullopt;
    const auto vendor = ParseHex(parts[1]);
    const auto product = ParseHex(parts[2]);
    if (!vendor || !product)
        return std::nullopt;
    // A stray colon can survive the split: "0x003:::100" leaves ":100" as the serial, which is
    // refused here.
    for (char c : parts[3])
        if (static_cast<unsigned char>(c) <= ' ' || c == ':')
            return std::nullopt;
    return ResourceName{*vendor, *product, std::string(parts[3])};
}

std::uint32_t ProductIdOfModel(std::string_view model)
{
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 17> kTable{{
        {"QPX-W63", 0x003}, {"QPX-W83", 0x016}, {"QPX-W86", 0x018}, {"QPX-W30", 0x021}, {"QPX-W40", 0x00c},
        {"QPX-W65", 0x013}, {"QPX-W67", 0x014}, {"QPX-W69", 0x015}, {"QPX-W25", 0x023}, {"QPX-W72", 0x02c},
        {"QPX-W74", 0x02d}, {"QPX-W32", 0x02e}, {"QPX-W35", 0x02f}, {"QPX-W84", 0x017}, {"QPX-W89", 0x019},
        {"CWY-W5", 0x00b},  {"CWY-W54", 0x01a},
    }};
    // The match is exact, including case; a model not in the table gets the common id 0x004.
    for (const auto& [name, id] : kTable)
        if (name == model)
            return id;
    return 0x004;
}

}  // namespace qpxsim
