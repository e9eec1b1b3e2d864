#pragma once
// The sensor's vendor requests (to the device as recipient; IN requests send value 0 and put their
// selector into the index): device information in the application, and the boot loader's
// download protocol. Both the simulated sensor and the updater speak them through these names.

#include <cstdint>

namespace usbio {

namespace boot_request {
inline constexpr std::uint8_t kStartBootLoader = 0;  // OUT, index 1
inline constexpr std::uint8_t kReset = 1;            // OUT: value 1 index 1 starts the application; 0, 0 resets
inline constexpr std::uint8_t kParameter = 2;        // OUT, value at the parameter index
inline constexpr std::uint8_t kDownload = 3;         // OUT, index 64 starts, 65 accepts the image
inline constexpr std::uint8_t kDownloadStatus = 4;   // IN, index 1 download, 2 checksum
inline constexpr std::uint8_t kPhaseStatus = 5;      // IN, index 1 erase, 2 programming, 3 progress, 4 manifestation
inline constexpr std::uint8_t kDeviceInfo = 6;       // IN, index 1 masks, 2 to 4 hardware texts, 5 name
inline constexpr std::uint8_t kDeviceClear = 8;      // OUT, value 0 index 0

// The index of kStartBootLoader and of kReset when it starts the application (with this value).
inline constexpr std::uint16_t kStartIndex = 1;
inline constexpr std::uint16_t kResetStartsApplication = 1;

inline constexpr std::uint16_t kSizeLow = 1;
inline constexpr std::uint16_t kSizeHigh = 2;
inline constexpr std::uint16_t kMode = 16;
inline constexpr std::uint16_t kCrcLow = 32;
inline constexpr std::uint16_t kCrcHigh = 33;
inline constexpr std::uint16_t kParameterALow = 48;  // the firmware header's two parameter words
inline constexpr std::uint16_t kParameterAHigh = 49;
inline constexpr std::uint16_t kParameterBLow = 50;
inline constexpr std::uint16_t kParameterBHigh = 51;
inline constexpr std::uint16_t kDownloadStart = 64;
inline constexpr std::uint16_t kDownloadAccepted = 65;
inline constexpr std::uint16_t kStatusDownload = 1;
inline constexpr std::uint16_t kStatusChecksum = 2;
inline constexpr std::uint16_t kStatusErase = 1;
inline constexpr std::uint16_t kStatusProgram = 2;
inline constexpr std::uint16_t kStatusProgress = 3;
inline constexpr std::uint16_t kStatusManifest = 4;
inline constexpr std::uint16_t kModeNoErase = 2;
}  // namespace boot_request

// Selectors (indexes) of the device-info request and the lengths of their answers.
namespace device_info {
inline constexpr std::uint16_t kMasks = 1;  // u32 permission mask, u32 refuse mask
inline constexpr std::uint16_t kHardwareVersion = 2;
inline constexpr std::uint16_t kHardwareVariant = 3;
inline constexpr std::uint16_t kHardwareSubvariant = 4;
inline constexpr std::uint16_t kName = 5;
inline constexpr std::uint32_t kMasksLength = 8;
inline constexpr std::uint32_t kTextLength = 10;
}  // namespace device_info

}  // namespace usbio
