/*
 * Decides whether a firmware file may be loaded into the connected sensor. SetContext supplies the
 * file and the device; CheckHeader then reads the fixed-size header, tests its magic text and
 * length, and applies the comparisons whose bits are set in the header's check flags. USB strings
 * and IDs come from the device object, while masks and hardware texts are fetched by
 * ReadDeviceInfo before CheckRanges and CheckMasks use them. The first failed comparison shows a
 * message through Fail and ends the check.
 */
#include "formats/firmware_file.h"

#include "formats/param_file.h"
#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "usb/sensor_device.h"
#include "usbio/descriptors.h"
#include "usbio/sensor_requests.h"

#include <cstring>

namespace updater {

namespace fh = firmware_header;

namespace {

// Texts compare as zero-terminated byte strings: the first differing byte decides, a prefix
// sorts first. A device text is cut at an embedded zero the same way.
std::string UpToZero(const std::string& text)
{
    return text.substr(0, std::strlen(text.c_str()));
}

int CompareTexts(const std::string& a, const std::string& b)
{
    return a.compare(b);  // char_traits<char> compares bytes as unsigned, as strcmp does
}

using RangeValue = CFirmwareFile::RangeValue;

// One row per range limit: the flag, the header field with the limit, the sensor's value it
// bounds, whether it is a lower limit, and the message shown when it is crossed.
struct RangeCheck {
    FirmwareCheck flag;
    fh::Field field;
    RangeValue value;
    bool lowest;
    // Takes two %s arguments, the limit first and the sensor's text second, in the order
    // CheckRanges passes them.
    const char* format;
};

// The rows are tried in this order, so when several limits are crossed the earliest row gives the
// message.
const RangeCheck kRangeChecks[] = {
    {kCheckLowestSerial, fh::kLowestSerial, RangeValue::Serial, true,
     "Serialnumber is not in the permitted range !\r\nLowest  SN: %s\r\nCurrent SN: %s"},
    {kCheckHighestSerial, fh::kHighestSerial, RangeValue::Serial, false,
     "Serialnumber is not in the permitted range !\r\nHighest SN: %s\r\nCurrent SN: %s"},
    {kCheckLowestVersion, fh::kLowestVersion, RangeValue::Version, true,
     "HW version is not in the permitted range !\r\nLowest  HV: %s\r\nCurrent HV: %s"},
    {kCheckHighestVersion, fh::kHighestVersion, RangeValue::Version, false,
     "HW version is not in the permitted range !\r\nHighest HV: %s\r\nCurrent HV: %s"},
    {kCheckLowestVariant, fh::kLowestVariant, RangeValue::Variant, true,
     "HW variant is not in the permitted range !\r\nLowest  HV: %s\r\nCurrent HV: %s"},
    {kCheckHighestVariant, fh::kHighestVariant, RangeValue::Variant, false,
     "HW variant is not in the permitted range !\r\nHighest HV: %s\r\nCurrent HV: %s"},
    {kCheckLowestSubvariant, fh::kLowestSubvariant, RangeValue::Subvariant, true,
     "HW subvariant is not in the permitted range !\r\nLowest  HV: %s\r\nCurrent HV: %s"},
    {kCheckHighestSubvariant, fh::kHighestSubvariant, RangeValue::Subvariant, false,
     "HW subvariant is not in the permitted range !\r\nHighest HV: %s\r\nCurrent HV: %s"},
};

// The highest bit set in required and missing in present, or -1.
int FirstMissingBit(std::uint32_t required, std::uint32_t present)
{
    // Required 0x6 against present 0x4 gives 1; a required mask of zero gives -1, so it demands
    // nothing.
    for (int bit = 31; bit >= 0; --bit) {
        const std::uint32_t mask = std::uint32_t{1} << bit;
        if ((required & mask) != 0 && (present & mask) == 0)
            return bit;
    }
    return -1;
}

std::string BufferText(const std::uint8_t* buffer, std::size_t width)
{
    const auto* text = reinterpret_cast<const char*>(buffer);
    // A text that fills the whole field has no terminating zero, so the search is bounded by
    // width.
    return std::string(text, strnlen(text, width));
}

}  // namespace

// Just stores the pointers; file and device are used later by CheckHeader, so they must live until
// then. The device may be null.
void CFirmwareFile::SetContext(mfc::CWnd* ownerWindow, CParamFile* file, fenwold::CUsbSensorDevice* newDevice)
{
    owner = ownerWindow;
    firmwareFile = file;
    device = newDevice;
}

bool CFirmwareFile::Fail(const std::string& text) const
{
    // The owner only matters to a windowing system that parents the box; the service has none.
    mfc::MessageBox(text, "Error", mfc::MB_OK | mfc::MB_ICONERROR);
    return false;
}

std::uint32_t CFirmwareFile::HeaderNumber(const fh::Field& field) const
{
    std::uint32_t value = 0;
    // Starts at the last byte because the field is little-endian: the bytes 34 12 (hex) give 0x12,
    // then 0x1234. A field wider than four bytes would lose its upper bytes.
    for (std::size_t i = field.size; i-- > 0;)
        value = (value << 8) | header[field.offset + i];
    return value;
}

std::string CFirmwareFile::HeaderText(const fh::Field& field) const
{
    return BufferText(header.data() + field.offset, field.size);
}

std::int16_t CFirmwareFile::HeaderLength() const
{
    return static_cast<std::int16_t>(HeaderNumber(fh::kHeaderLength));
}

std::uint16_t CFirmwareFile::CheckFlags() const
{
    return static_cast<std::uint16_t>(HeaderNumber(fh::kCheckFlags));
}

std::uint32_t CFirmwareFile::ParameterA() const
{
    return HeaderNumber(fh::kParameterA);
}

std::uint32_t CFirmwareFile::ParameterB() const
{
    return HeaderNumber(fh::kParameterB);
}

std::uint32_t CFirmwareFile::ModeWord() const
{
    return HeaderNumber(fh::kModeWord);
}

// A missing file or a failed open returns false without a message from here; a file shorter than
// the header reports one. fileLength is kept because CheckHeader compares the header length with
// it after the file is closed.
bool CFirmwareFile::ReadHeader()
{
    header.fill(0);
    fileLength = 0;
    if (firmwareFile == nullptr || !firmwareFile->Open(true, true))
        return false;
    fileLength = firmwareFile->GetLength();
    const std::size_t got = firmwareFile->Read(header.data(), header.size());
    firmwareFile->Close();
    if (got < header.size())
        return Fail("Unable to read file header !");
    return true;
}

// Fills the masks and hardware texts with four requests and stops at the first that fails. Values
// from earlier requests are already stored by then, so the members belong together only when this
// returns true.
bool CFirmwareFile::ReadDeviceInfo()
{
    namespace di = usbio::device_info;
    if (device == nullptr)
        return false;
    std::uint8_t buffer[kDeviceInfoBufferSize];
    // Cleared before each request, so a short answer never keeps the previous one's bytes.
    auto request = [&](std::uint16_t index, std::uint32_t length) {
        std::memset(buffer, 0, sizeof buffer);
        return device->VendorInRequest(buffer, length, usbio::boot_request::kDeviceInfo, index);
    };
    if (!request(di::kMasks, di::kMasksLength))
        return false;
    // One answer holds both masks: the permission mask starts at byte 0, the refuse mask at byte
    // 4.
    devicePermissionMask = usbio::GetU32(buffer);
    deviceRefuseMask = usbio::GetU32(buffer + 4);
    if (!request(di::kHardwareVersion, di::kTextLength))
        return false;
    hardwareVersion = BufferText(buffer, di::kTextLength);
    if (!request(di::kHardwareVariant, di::kTextLength))
        return false;
    hardwareVariant = BufferText(buffer, di::kTextLength);
    if (!request(di::kHardwareSubvariant, di::kTextLength))
        return false;
    hardwareSubvariant = BufferText(buffer, di::kTextLength);
    return true;
}

const std::string& CFirmwareFile::RangeText(RangeValue value) const
{
    switch (value) {
    // Needs a device; CheckHeader returns before the range checks when there is none.
    case RangeValue::Serial: return device->GetSerialNumber();
    case RangeValue::Version: return hardwareVersion;
    case RangeValue::Variant: return hardwareVariant;
    case RangeValue::Subvariant: break;
    }
    return hardwareSubvariant;
}

bool CFirmwareFile::CheckRanges(std::uint16_t flags)
{
    for (const RangeCheck& check : kRangeChecks) {
        if ((flags & check.flag) == 0)
            continue;
        const std::string limit = HeaderText(check.field);
        const std::string current = UpToZero(RangeText(check.value));
        const int order = CompareTexts(current, limit);
        // A value equal to the limit is allowed. The order is that of text, not of numbers: "99"
        // sorts after "100", so digits compare like numbers only at equal width.
        if (check.lowest ? order < 0 : order > 0)
            return Fail(mfc::FormatString(check.format, limit.c_str(), current.c_str()));
    }
    return true;
}

// The two masks are tested in opposite directions: the device must have every permission bit of
// the file, and the file must have every refuse bit of the device. File permission 0x5 against
// device 0x4 fails on bit 0; device refuse 0x1 against file 0x3 passes.
bool CFirmwareFile::CheckMasks(std::uint16_t flags)
{
    const std::uint32_t filePermission = HeaderNumber(fh::kPermissionMask);
    if ((flags & kCheckPermissionMask) != 0 && FirstMissingBit(filePermission, devicePermissionMask) >= 0)
        return Fail(mfc::FormatString("Bitmaskpermission rejected (permission bitmask) !\r\nFile      BM: %08X\r\n"
                                      "Device BM: %08X",
                                      filePermission, devicePermissionMask));
    const std::uint32_t fileRefuse = HeaderNumber(fh::kRefuseMask);
    if ((flags & kCheckRefuseMask) != 0 && FirstMissingBit(deviceRefuseMask, fileRefuse) >= 0)
        return Fail(mfc::FormatString("Bitmaskpermission rejected (refuse bitmask) !\r\nFile      BM: %08X\r\n"
                                      "Device BM: %08X",
                                      fileRefuse, deviceRefuseMask));
    return true;
}

bool CFirmwareFile::CheckHeader()
{
    if (!ReadHeader())
        return false;
    if (std::memcmp(header.data() + fh::kMagic.offset, fh::kMagicText, fh::kMagic.size) != 0)
        return Fail("Not a valid QPX file !");
    // The image must start past the header and hold at least one byte: the boot loader erases
    // the sensor before it programs, so an empty image would leave it without firmware.
    const std::int16_t headerLength = HeaderLength();
    // The length is signed, so 0xFFFF reads as -1 and fails the first test before the cast could
    // turn it into a huge number. A length equal to the file size leaves no image and is refused
    // too.
    if (headerLength < static_cast<std::int16_t>(fh::kSize) || static_cast<std::uint64_t>(headerLength) >= fileLength)
        return Fail("Not a valid QPX file !");
    noErase = ModeWord() == fh::kModeNoErase ? 1 : 0;

    const std::uint16_t flags = CheckFlags();
    if ((flags & kChecksNeedingDeviceInfo) != 0 && !ReadDeviceInfo())
        return Fail("Error in reading device info !");
    // Without a device nothing can be compared, so the file passes only if it asks for no check; a
    // refusal here shows no message.
    if (device == nullptr)
        return (flags & kAllChecks) == 0;

    if ((flags & kCheckManufacturer) != 0) {
        // Manufacturer and product must match exactly, including case.
        const std::string deviceText = UpToZero(device->GetManufacturer());
        const std::string fileText = HeaderText(fh::kManufacturer);
        if (deviceText != fileText)
            return Fail(mfc::FormatString("USB manufacturer strings do not match !\r\nDevice: %s\r\nFile: %s",
                                          deviceText.c_str(), fileText.c_str()));
    }
    if ((flags & kCheckProduct) != 0) {
        const std::string deviceText = UpToZero(device->GetProduct());
        const std::string fileText = HeaderText(fh::kProduct);
        if (deviceText != fileText)
            return Fail(mfc::FormatString("USB product strings do not match !\r\nDevice: %s\r\nFile: %s",
                                          deviceText.c_str(), fileText.c_str()));
    }
    namespace desc = usbio::descriptor;
    const std::uint8_t* deviceDescriptor = device->GetDeviceDescriptor().data();
    if ((flags & kCheckVendorId) != 0) {
        const unsigned deviceId = desc::Get(desc::kDevice["idVendor"], deviceDescriptor);
        const unsigned fileId = HeaderNumber(fh::kVendorId);
        if (deviceId != fileId)
            return Fail(mfc::FormatString("USB vendor IDs do not match !\r\nDevice: 0x%04X\r\nFile: 0x%04X", deviceId,
                                          fileId));
    }
    if ((flags & kCheckProductId) != 0) {
        const unsigned deviceId = desc::Get(desc::kDevice["idProduct"], deviceDescriptor);
        const unsigned fileId = HeaderNumber(fh::kProductId);
        if (deviceId != fileId)
            return Fail(mfc::FormatString("USB product IDs do not match !\r\nDevice: 0x%04X\r\nFile: 0x%04X", deviceId,
                                          fileId));
    }
    // A failed range skips the masks, so at most one message appears.
    return CheckRanges(flags) && CheckMasks(flags);
}

}  // namespace updater
