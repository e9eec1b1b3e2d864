#pragma once
// One open handle on a device of the USB driver: opening by number or through a device list,
// the synchronous I/O-control routine every driver request goes through, the wrappers for the
// driver's control codes, and the table that turns a status code into text.

#include "usbio/records.h"
#include "usbio/usbio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fenwold {

using usbio::Status;

// Status codes this layer makes itself, with the values the driver uses.
using usbio::kStatusNoMemory;
using usbio::kStatusCancelled;
using usbio::kStatusTimeout;
using usbio::kStatusPowerDownCancelled;
using usbio::kStatusVersionMismatch;
using usbio::kStatusDeviceNotFound;
using usbio::kStatusDeviceNotOpen;
using usbio::kStatusNoSuchInstance;
using usbio::kStatusInvalidArgument;

inline constexpr std::uint16_t kRequiredApiVersion = 0x141;

// A snapshot of the driver's device interfaces of one class, as a device-information set holds it.
struct DeviceInfoList {
    usbio::Guid guid;
    std::vector<std::string> paths;
};

// "Error code 0x%08X: %s" with the status and its text, cut to size - 1 characters and always
// terminated. Writes nothing for a null buffer or a size of 0. Returns the buffer.
char* FormatStatusText(char* buffer, std::size_t size, Status status);
inline constexpr std::size_t kStatusTextSize = 255;  // the device's buffer for it
// The table's text for a status ("Windows system error code." when it is not listed).
const char* StatusText(Status status);

class CUsbDriverDevice {
public:
    CUsbDriverDevice() = default;
    virtual ~CUsbDriverDevice();
    CUsbDriverDevice(const CUsbDriverDevice&) = delete;
    CUsbDriverDevice& operator=(const CUsbDriverDevice&) = delete;

    // Opens device `number` (0-based): through `list` when given, else by "\\.\USBIO_Device%d".
    // A no-op returning 0 when a handle is already open.
    Status OpenDriverDevice(std::int32_t number, const DeviceInfoList* list, const usbio::Guid* guid);
    void CloseDriverHandle();
    bool IsOpen() const;
    // The interface path when opened through a device list, else nullptr.
    const char* GetDevicePath() const;

    Status IoctlSync(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* bytesReturned);

    // The device-information set of an interface class; nullptr when the driver cannot list it.
    static std::unique_ptr<DeviceInfoList> CreateDeviceList(const usbio::Guid& guid);
    static void DestroyDeviceInfoList(std::unique_ptr<DeviceInfoList>& list) { list.reset(); }

    // I/O-control wrappers. `length` is the caller's buffer size in, the bytes returned out.
    Status GetDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint32_t recipient, std::uint8_t type,
                         std::uint8_t index, std::uint16_t language);
    Status GetStatus(std::uint16_t& status, std::uint32_t recipient, std::uint16_t index);
    Status GetConfiguration(std::uint8_t& configuration);
    Status SetConfiguration(const usbio::SetConfigurationRecord& record);
    Status Unconfigure();
    Status ClassOrVendorInRequest(std::uint8_t* buffer, std::uint32_t& length,
                                  const usbio::VendorRequestRecord& request);
    Status ClassOrVendorOutRequest(const std::uint8_t* buffer, std::uint32_t& length,
                                   const usbio::VendorRequestRecord& request);
    Status GetConfigurationInfo(usbio::ConfigurationInfo& info);
    Status ResetDevice();
    Status GetDriverInfo(usbio::DriverInfo& info);

protected:
    // The open handle, for the pipe transfers that run outside the lock. The owner of a pipe
    // closes it only once no transfer thread uses it.
    usbio::DeviceHandle* Handle() const { return handle_.get(); }

private:
    mutable std::mutex lock_;  // serialises the I/O controls of this object
    std::unique_ptr<usbio::DeviceHandle> handle_;
    std::string devicePath_;
    bool hasDevicePath_ = false;
};

}  // namespace fenwold
