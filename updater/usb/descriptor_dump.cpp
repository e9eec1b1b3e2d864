/*
 * Writes USB descriptors and driver information to the log as readable lines. A block of
 * descriptors is walked by the length byte of each one, a layout is looked up by its type byte,
 * and the layout's fields are printed in order, with extra lines put in after a certain field.
 * Descriptors whose length doesn't fit and bytes that can't be walked end up in a hex dump. Public
 * dumps begin by asking LogWindowReady(), so that nothing is read from the device when there is no
 * log to show it.
 */
#include "usb/sensor_device.h"

#include "sensor_device_internal.h"
#include "usbio/descriptors.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace fenwold {

namespace desc = usbio::descriptor;

namespace {

// A descriptor of a type no layout describes shows its header, then its bytes.
constexpr desc::Field kUnknownFields[] = {
    {"bLength", 0, 1, "%u"},
    {"bDescriptorType", 1, 1, "0x%02X"},
};
// The length of 0 marks a layout without a fixed size, which HasItsLength accepts whatever the
// size.
constexpr desc::Layout kUnknown{0, 0, "Unknown Descriptor:", kUnknownFields};

// Formats the value first and then sets it behind the name, padded to 19 characters so that the
// colons line up. The format has to take exactly one unsigned argument.
std::string FieldLine(std::string_view name, const char* format, unsigned value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    char line[128];
    // A string_view need not end in a null character, so the name is copied to a string before it
    // goes to %s.
    std::snprintf(line, sizeof line, "%-19s: %s\r\n", std::string(name).c_str(), text);
    return line;
}

// The texts the device descriptor's string indexes stand for, as the last scan read them.
void ShowSensorTexts(CUsbSensorDevice& device, const std::uint8_t*, std::size_t)
{
    device.AppendLog("%-19s: %s\r\n", "Manufacturer", device.GetManufacturer().c_str());
    device.AppendLog("%-19s: %s\r\n", "Product", device.GetProduct().c_str());
    device.AppendLog("%-19s: %s\r\n", "Serialnumber", device.GetSerialNumber().c_str());
}

// A string descriptor's characters, each cut to its low byte.
void ShowStringText(CUsbSensorDevice& device, const std::uint8_t* d, std::size_t size)
{
    std::string text;
    // Characters take two bytes with the low one first. Asking for i + 1 < size leaves out a lone
    // byte at the end.
    for (std::size_t i = desc::kStringHeaderSize; i + 1 < size; i += 2)
        text.push_back(static_cast<char>(d[i]));
    device.AppendLog("%-19s: %s\r\n", "String", text.c_str());
}

void ShowBytes(CUsbSensorDevice& device, const std::uint8_t* d, std::size_t size)
{
    device.HexDump(d, size);
}

// What a kind of descriptor shows besides its fields, and after which field.
struct ExtraLines {
    // Compared by address, so an entry works only for that very layout object and not for an equal
    // copy.
    const desc::Layout* layout;
    std::string_view afterField;
    void (*show)(CUsbSensorDevice& device, const std::uint8_t* descriptor, std::size_t size);
};

// To show more for another kind of descriptor, add a row here. The field name must match one in
// the layout exactly, or the extra lines never appear.
constexpr ExtraLines kExtraLines[] = {
    {&desc::kDevice, "iSerialNumber", ShowSensorTexts},
    {&desc::kString, "bDescriptorType", ShowStringText},
    {&kUnknown, "bDescriptorType", ShowBytes},
};

const ExtraLines* FindExtraLines(const desc::Layout& layout)
{
    for (const ExtraLines& extra : kExtraLines)
        if (extra.layout == &layout)
            return &extra;
    // Most layouts need no extra lines, so callers have to expect null.
    return nullptr;
}

// A string (and an unknown) descriptor is as long as it says; every other kind has one length,
// which its first byte must say too.
bool HasItsLength(const desc::Layout& layout, const std::uint8_t* d, std::size_t size)
{
    // The size is compared first, so the length byte is read only from a descriptor that is really
    // that long. A layout with a fixed length must have a "bLength" field, because the result of
    // Find is used unchecked.
    return layout.length == 0 || (size == layout.length && desc::Get(*layout.Find("bLength"), d) == layout.length);
}

// The fields of the configuration information the driver reports, each read from its record.
template <class Info>
struct InfoField {
    const char* name;
    const char* format;
    // Widens a member of any integer type to unsigned, which is what the formats in these tables
    // expect.
    unsigned (*get)(const Info& info);
};

// The lambdas capture nothing and so convert to plain function pointers, which lets the table be
// constexpr. Rows are printed in this order.
constexpr InfoField<usbio::InterfaceInfo> kInterfaceInfoFields[] = {
    {"InterfaceNumber", "%u", [](const usbio::InterfaceInfo& f) -> unsigned { return f.interfaceNumber; }},
    {"AlternateSetting", "%u", [](const usbio::InterfaceInfo& f) -> unsigned { return f.alternateSetting; }},
    {"Class", "0x%02X", [](const usbio::InterfaceInfo& f) -> unsigned { return f.interfaceClass; }},
    {"SubClass", "0x%02X", [](const usbio::InterfaceInfo& f) -> unsigned { return f.subClass; }},
    {"Protocol", "0x%02X", [](const usbio::InterfaceInfo& f) -> unsigned { return f.protocol; }},
    {"NumberOfPipes", "%u", [](const usbio::InterfaceInfo& f) -> unsigned { return f.numberOfPipes; }},
};

constexpr InfoField<usbio::PipeInfo> kPipeInfoFields[] = {
    {"PipeType", "%u", [](const usbio::PipeInfo& p) -> unsigned { return p.pipeType; }},
    {"MaximumTransferSize", "%u", [](const usbio::PipeInfo& p) -> unsigned { return p.maximumTransferSize; }},
    {"MaximumPacketSize", "%u", [](const usbio::PipeInfo& p) -> unsigned { return p.maximumPacketSize; }},
    {"EndpointAddress", "0x%02X", [](const usbio::PipeInfo& p) -> unsigned { return p.endpointAddress; }},
    {"Interval", "%u", [](const usbio::PipeInfo& p) -> unsigned { return p.interval; }},
    {"InterfaceNumber", "%u", [](const usbio::PipeInfo& p) -> unsigned { return p.interfaceNumber; }},
};

}  // namespace

void CUsbSensorDevice::DumpField(const desc::Field& field, const std::uint8_t* descriptor)
{
    AppendLogText(FieldLine(field.name, field.format, desc::Get(field, descriptor)));
}

void CUsbSensorDevice::DumpField(const char* name, const char* format, unsigned value)
{
    AppendLogText(FieldLine(name, format, value));
}

// Prints 16 bytes a line: the offset, the hex values in groups of four, then the same bytes as
// text. Null data or a length of 0 gives one line that says so.
void CUsbSensorDevice::HexDump(const std::uint8_t* data, std::size_t length)
{
    if (!LogWindowReady())
        return;
    if (data == nullptr || length == 0) {
        AppendLog("HexDump buffer length: 0\r\n");
        return;
    }
    // A full line reaches this column exactly: 6 characters of offset, 16 * 3 of hex and 4 blanks
    // between groups make 58.
    constexpr std::size_t kTextColumn = 58;  // the printable bytes start in column 59
    for (std::size_t offset = 0; offset < length; offset += 16) {
        char line[96];
        // The mask keeps the offset at four digits so that the columns stay in place; past 64 KB
        // it starts again at 0000.
        int n = std::snprintf(line, sizeof line, "%04X: ", static_cast<unsigned>(offset & 0xFFFF));
        const std::size_t count = std::min<std::size_t>(16, length - offset);
        for (std::size_t i = 0; i < count; ++i) {
            n += std::snprintf(line + n, sizeof line - n, "%02X ", data[offset + i]);
            if (i % 4 == 3)
                line[n++] = ' ';
        }
        // Only a short last line needs this. With one byte it stands at 6 + 3 = 9 and gets 49
        // blanks.
        while (static_cast<std::size_t>(n) < kTextColumn)
            line[n++] = ' ';
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t c = data[offset + i];
            // Other bytes show as a dot, which keeps control characters such as line breaks from
            // upsetting the log.
            line[n++] = c >= 32 && c <= 127 ? static_cast<char>(c) : '.';
        }
        line[n++] = '\r';
        line[n++] = '\n';
        // At most 58 + 16 + 2 characters precede the terminator, well within the 96 of the line.
        line[n] = '\0';
        AppendLogText(line);
    }
}

void CUsbSensorDevice::DumpDeviceNumber()
{
    if (!LogWindowReady())
        return;
    AppendLog("\r\nDevice number: %d\r\n", static_cast<int>(deviceNumber_));
    // Prints the copy kept in deviceDescriptor_ and doesn't ask the device again.
    DumpDeviceDescriptor(deviceDescriptor_.data(), deviceDescriptor_.size());
}

void CUsbSensorDevice::DumpDeviceDescriptor(const std::uint8_t* d, std::size_t length)
{
    if (!LogWindowReady())
        return;
    DumpDescriptor(desc::kDevice, d, length);
}

// Needs at least the two header bytes at d for a layout without a fixed length, as nothing checks
// the size for those. DumpDescriptorBlock makes sure of that before it calls.
void CUsbSensorDevice::DumpDescriptor(const desc::Layout& layout, const std::uint8_t* d, std::size_t size)
{
    AppendLog("%s\r\n", layout.title);
    // The fields sit at fixed offsets, so reading them from a descriptor of the wrong size would
    // give false values or run past its end. Its raw bytes are shown instead.
    if (!HasItsLength(layout, d, size)) {
        AppendLog("Invalid Descriptor size!\r\n");
        HexDump(d, size);
        return;
    }
    const ExtraLines* extra = FindExtraLines(layout);
    for (const desc::Field& field : layout.fields) {
        DumpField(field, d);
        // Compares names by content, and the extra lines follow directly behind the field they
        // explain.
        if (extra != nullptr && field.name == extra->afterField)
            extra->show(*this, d, size);
    }
}

void CUsbSensorDevice::DumpDescriptorBlock(const std::uint8_t* data, std::size_t length)
{
    std::size_t pos = 0;
    while (pos < length) {
        const std::size_t rest = length - pos;
        const std::uint8_t* d = data + pos;
        // The loop condition guarantees this one byte. The type byte behind it is read only after
        // the check below has ruled out a single byte left over.
        const std::uint8_t size = d[0];
        // A descriptor cut short, or one that claims no bytes, ends the walk: the rest is bytes.
        if (size == 0 || size > rest || rest < 2) {
            HexDump(d, rest);
            return;
        }
        const desc::Layout* layout = desc::FindLayout(d[1]);
        DumpDescriptor(layout != nullptr ? *layout : kUnknown, d, size);
        // The size is at least 1 and no more than the rest, so the walk moves forward and ends
        // exactly at length or before it. Descriptors of 9 and 7 bytes are read at 0 and 9 and end
        // at 16.
        pos += size;
    }
}

void CUsbSensorDevice::DumpDriverInfo()
{
    if (!LogWindowReady())
        return;
    usbio::DriverInfo info;
    const Status status = control_.GetDriverInfo(info);
    if (status != 0) {
        ReportError(status, "getting driver info");
        return;
    }
    // The high byte comes before the point and the low byte behind it, both in hex: 0x0250 prints
    // as 2.50.
    AppendLog("API    Version:      %X.%02X\r\n", info.apiVersion >> 8, info.apiVersion & 0xFF);
    AppendLog("Driver Version:      %X.%02X\r\n", info.driverVersion >> 8, info.driverVersion & 0xFF);
    AppendLog("Driver Build Number: %u\r\n", static_cast<unsigned>(info.driverBuild));
    AppendLog("Flags:               0x%08X\r\n", static_cast<unsigned>(info.flags));
}

void CUsbSensorDevice::DumpDeviceStatus()
{
    if (!LogWindowReady())
        return;
    std::uint16_t deviceStatus = 0;
    const Status status = control_.GetStatus(deviceStatus, usbio::kRecipientDevice, 0);
    if (status != 0) {
        ReportError(status, "getting device status");
        return;
    }
    AppendLog("Device Status: 0x%04X\r\n", deviceStatus);
}

// False means that the log isn't ready or the read failed, so nothing was dumped. Odd contents in
// the block still give true.
bool CUsbSensorDevice::DumpConfigurationDescriptor()
{
    if (!LogWindowReady())
        return false;
    std::vector<std::uint8_t> block(device_detail::kDescriptorBufferSize, 0);
    // Goes in as the room in the buffer and is used afterwards as the length of what was read.
    std::uint32_t length = device_detail::kDescriptorBufferSize;
    const Status status = ReadDescriptor(block.data(), length, desc::kTypeConfiguration);
    if (status != 0) {
        ReportError(status, "getting configuration descriptor");
        return false;
    }
    // Capped at the buffer's size, so a larger reported length can't lead the walk past its end.
    DumpDescriptorBlock(block.data(), std::min<std::size_t>(length, block.size()));
    return true;
}

// Reads the whole configuration block, because the DFU descriptor is looked for among the others
// in it.
void CUsbSensorDevice::DumpDfuDescriptor()
{
    if (!LogWindowReady())
        return;
    std::vector<std::uint8_t> block(device_detail::kDescriptorBufferSize, 0);
    std::uint32_t length = device_detail::kDescriptorBufferSize;
    const Status status = ReadDescriptor(block.data(), length, desc::kTypeConfiguration);
    if (status != 0) {
        ReportError(status, "getting configuration descriptor");
        return;
    }
    const std::size_t total = std::min<std::size_t>(length, block.size());
    // Each condition guards the body or the step: the type byte lies inside the block, a length of
    // 0 can't loop forever, and a descriptor that claims more than is left ends the search.
    for (std::size_t pos = 0; pos + 1 < total && block[pos] != 0 && block[pos] <= total - pos; pos += block[pos]) {
        if (block[pos + 1] == desc::kTypeDfuFunctional) {
            // Passing only this descriptor's own length makes the block walk print it alone.
            DumpDescriptorBlock(block.data() + pos, block[pos]);
            return;
        }
    }
    // Also reached when a broken length ended the search early, so it means that none was found up
    // to that point.
    AppendLog("No DFU Functional Descriptor\r\n");
}

void CUsbSensorDevice::DumpConfigurationInfo()
{
    if (!LogWindowReady())
        return;
    // Fills the member, so the information stays with the device object after the dump.
    const Status status = control_.GetConfigurationInfo(configInfo_);
    if (status != 0) {
        ReportError(status, "getting configuration info");
        return;
    }
    AppendLog("Configuration Information:\r\n");
    DumpField("NumberOfInterfaces", "%u", static_cast<unsigned>(configInfo_.numberOfInterfaces));
    DumpField("NumberOfPipes", "%u", static_cast<unsigned>(configInfo_.numberOfPipes));
    // The loops are bound by InterfaceCount() and PipeCount(), not by the raw numbers printed
    // above.
    for (std::uint32_t i = 0; i < configInfo_.InterfaceCount(); ++i) {
        AppendLog("Interface %u Information:\r\n", static_cast<unsigned>(i));
        for (const auto& field : kInterfaceInfoFields)
            DumpField(field.name, field.format, field.get(configInfo_.interfaces[i]));
    }
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        AppendLog("Pipe %u Information:\r\n", static_cast<unsigned>(i));
        for (const auto& field : kPipeInfoFields)
            DumpField(field.name, field.format, field.get(configInfo_.pipes[i]));
    }
}

}  // namespace fenwold
