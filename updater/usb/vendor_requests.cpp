/*
 * Sends vendor control requests to the device and uses them to find out whether the boot loader or
 * the application is running and to switch between the two. QueryRunMode stores its answer in
 * runMode_, and the two switching methods send nothing if that value already names their target.
 * They do not change it themselves, so the mode has to be queried again after a switch.
 */
#include "usb/sensor_device.h"

#include "usbio/sensor_requests.h"

#include <cstring>

namespace fenwold {

namespace br = usbio::boot_request;

namespace {

// The name the boot loader gives itself; the application gives another.
constexpr char kBootLoaderName[] = "Boot";

// Takes index before value, the reverse of the order in which the record is filled below. Both are
// 16-bit numbers, so swapped arguments would compile without complaint.
usbio::VendorRequestRecord DeviceRequest(std::uint32_t flags, std::uint8_t request, std::uint16_t index,
                                         std::uint16_t value)
{
    usbio::VendorRequestRecord record;
    record.flags = flags;
    record.type = usbio::kRequestTypeVendor;
    record.recipient = usbio::kRecipientDevice;
    record.reservedBits = 0;
    record.request = request;
    record.value = value;
    record.index = index;
    return record;
}

}  // namespace

// The number of bytes received is not passed on. A caller that must cope with a short answer
// should clear its buffer beforehand, as QueryRunMode does.
bool CUsbSensorDevice::VendorInRequest(std::uint8_t* buffer, std::uint32_t length, std::uint8_t request,
                                       std::uint16_t index)
{
    std::uint32_t received = length;
    const Status status = control_.ClassOrVendorInRequest(buffer, received, DeviceRequest(0, request, index, 0));
    if (status != 0) {
        ReportError(status, "sending vendor in request");
        return false;
    }
    return true;
}

bool CUsbSensorDevice::VendorOutRequest(std::uint8_t request, std::uint16_t index, std::uint16_t value)
{
    // The request has no data stage; index and value carry everything.
    std::uint32_t length = 0;
    const Status status = control_.ClassOrVendorOutRequest(
        nullptr, length, DeviceRequest(usbio::VendorRequestRecord::kFlagOut, request, index, value));
    if (status != 0) {
        ReportError(status, "sending out request");
        return false;
    }
    return true;
}

// A failed request returns kRunModeUnknown but leaves the last stored mode in runMode_.
std::int32_t CUsbSensorDevice::QueryRunMode()
{
    std::uint8_t name[usbio::device_info::kTextLength] = {};
    if (!VendorInRequest(name, sizeof name, br::kDeviceInfo, usbio::device_info::kName))
        return kRunModeUnknown;
    // Compares four characters without the terminator, so "Boot 2" matches and "boot" does not.
    // Any other name counts as the application.
    const bool bootLoader = std::memcmp(name, kBootLoaderName, sizeof kBootLoaderName - 1) == 0;
    const std::int32_t mode = bootLoader ? kRunModeBootLoader : kRunModeApplication;
    runMode_.store(mode);
    return mode;
}

// True means that the request was accepted or was not needed, not that the boot loader is already
// running.
bool CUsbSensorDevice::ActivateBootloader()
{
    if (runMode_.load() == kRunModeBootLoader)
        return true;
    return VendorOutRequest(br::kStartBootLoader, br::kStartIndex, 0);
}

bool CUsbSensorDevice::StartApplication()
{
    if (runMode_.load() == kRunModeApplication)
        return true;
    // Also sent when the mode is unknown, since only a stored application mode skips it.
    return VendorOutRequest(br::kReset, br::kStartIndex, br::kResetStartsApplication);
}

}  // namespace fenwold
