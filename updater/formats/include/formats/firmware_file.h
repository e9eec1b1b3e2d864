#pragma once
// A firmware file: a 236-byte header that says which properties of the sensor must match, and
// the image written to the sensor after it. The header is checked against the attached sensor
// before anything is sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace mfc {
class CWnd;
}
namespace fenwold {
class CUsbSensorDevice;
}

namespace updater {

class CParamFile;

// The header's fields, little-endian, each described once by offset and size.
namespace firmware_header {
struct Field {
    std::uint16_t offset;
    std::uint16_t size;
};
inline constexpr std::size_t kSize = 236;
inline constexpr Field kMagic{0, 8};
inline constexpr Field kHeaderLength{8, 2};  // where the image begins; signed
inline constexpr Field kCheckFlags{10, 2};
inline constexpr Field kParameterA{12, 4};
inline constexpr Field kParameterB{16, 4};
inline constexpr Field kVendorId{20, 2};
inline constexpr Field kProductId{22, 2};
inline constexpr Field kManufacturer{24, 60};
inline constexpr Field kProduct{84, 60};
inline constexpr Field kLowestSerial{144, 10};
inline constexpr Field kHighestSerial{154, 10};
inline constexpr Field kLowestVersion{164, 10};
inline constexpr Field kHighestVersion{174, 10};
inline constexpr Field kLowestVariant{184, 10};
inline constexpr Field kHighestVariant{194, 10};
inline constexpr Field kLowestSubvariant{204, 10};
inline constexpr Field kHighestSubvariant{214, 10};
inline constexpr Field kPermissionMask{224, 4};
inline constexpr Field kRefuseMask{228, 4};
inline constexpr Field kModeWord{232, 4};

inline constexpr char kMagicText[] = "fuhdr_01";
// The mode word that makes the sensor skip erasing and programming.
inline constexpr std::uint32_t kModeNoErase = 2;
}  // namespace firmware_header

// Which checks a header asks for.
enum FirmwareCheck : std::uint16_t {
    kCheckVendorId = 0x0001,
    kCheckProductId = 0x0002,
    kCheckManufacturer = 0x0004,
    kCheckProduct = 0x0008,
    kCheckLowestSerial = 0x0010,
    kCheckHighestSerial = 0x0020,
    kCheckLowestVersion = 0x0040,
    kCheckHighestVersion = 0x0080,
    kCheckLowestVariant = 0x0100,
    kCheckHighestVariant = 0x0200,
    kCheckLowestSubvariant = 0x0400,
    kCheckHighestSubvariant = 0x0800,
    kCheckPermissionMask = 0x1000,
    kCheckRefuseMask = 0x2000,
    kAllChecks = 0x3FFF,
    // The checks that need the device-info requests.
    kChecksNeedingDeviceInfo = 0x3FC0,
};

// The device-info requests read into a buffer this large, cleared before each.
inline constexpr std::size_t kDeviceInfoBufferSize = 12;

class CFirmwareFile {
public:
    // What a range limit of the header bounds.
    enum class RangeValue { Serial, Version, Variant, Subvariant };

    CFirmwareFile() = default;
    virtual ~CFirmwareFile() = default;
    CFirmwareFile(const CFirmwareFile&) = delete;
    CFirmwareFile& operator=(const CFirmwareFile&) = delete;

    void SetContext(mfc::CWnd* ownerWindow, CParamFile* file, fenwold::CUsbSensorDevice* device);

    bool ReadHeader();
    bool ReadDeviceInfo();
    // Every failing check shows its message box and ends the check.
    bool CheckHeader();
    bool NoErase() const { return noErase != 0; }

    // The header as read, and its fields.
    const std::array<std::uint8_t, firmware_header::kSize>& Header() const { return header; }
    std::int16_t HeaderLength() const;
    std::uint16_t CheckFlags() const;
    std::uint32_t ParameterA() const;
    std::uint32_t ParameterB() const;
    std::uint32_t ModeWord() const;

    // What the device-info requests returned.
    std::uint32_t DevicePermissionMask() const { return devicePermissionMask; }
    std::uint32_t DeviceRefuseMask() const { return deviceRefuseMask; }
    const std::string& HardwareVersion() const { return hardwareVersion; }
    const std::string& HardwareVariant() const { return hardwareVariant; }
    const std::string& HardwareSubvariant() const { return hardwareSubvariant; }

private:
    std::uint32_t HeaderNumber(const firmware_header::Field& field) const;
    // A text field up to its first zero byte, never past its width.
    std::string HeaderText(const firmware_header::Field& field) const;
    bool Fail(const std::string& text) const;
    // The sensor's serial number or one of its hardware texts (a row of the range checks).
    const std::string& RangeText(RangeValue value) const;
    bool CheckRanges(std::uint16_t flags);
    bool CheckMasks(std::uint16_t flags);

    std::array<std::uint8_t, firmware_header::kSize> header{};
    std::uint8_t noErase = 0;
    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CWnd* owner = nullptr;
    CParamFile* firmwareFile = nullptr;
    std::uint32_t devicePermissionMask = 0;
    std::uint32_t deviceRefuseMask = 0;
    std::string hardwareVersion;
    std::string hardwareVariant;
    std::string hardwareSubvariant;
    std::uint64_t fileLength = 0;  // of the file whose header was read last
};

}  // namespace updater
