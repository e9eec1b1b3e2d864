/*
 * Opens one handle on the USB driver and sends I/O controls through it, with status codes turned
 * into text from a table. OpenDriverDevice has to succeed first; until then, and again after
 * CloseDriverHandle, IoctlSync returns kStatusDeviceNotOpen. The wrappers lay their arguments out
 * as raw bytes, pass them to IoctlSync and read the answer back. One mutex guards the handle and
 * the path, so an open, a close and a request wait for each other.
 */
#include "usb/driver_device.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace fenwold {

namespace {

struct StatusRow {
    Status code;
    const char* text;
};

// Searched in order; the first equal code wins.
constexpr StatusRow kStatusTable[] = {
    {0x00000000, "No error."},
    {0xE0000001, "HC Error: Wrong CRC."},
    {0xE0000002, "HC Error: Wrong bitstuffing."},
    {0xE0000003, "HC Error: Data toggle mismatch."},
    {0xE0000004, "HC Error: stall PID."},
    {0xE0000005, "HC Error: Device not responding."},
    {0xE0000006, "HC Error: PID check failed."},
    {0xE0000007, "HC Error: Unexpected PID."},
    {0xE0000008, "HC Error: Data Overrun."},
    {0xE0000009, "HC Error: Data Underrun."},
    {0xE000000A, "HC Error: Reserved1."},
    {0xE000000B, "HC Error: Reserved2."},
    {0xE000000C, "HC Error: Buffer Overrun."},
    {0xE000000D, "HC Error: Buffer Underrun."},
    {0xE000000F, "HC Error: Not accessed."},
    {0xE0000010, "HC Error: FIFO error."},
    {0xE0000030, "USBD Error: Endpoint halted."},
    {0xE0000100, "USBD Error: No System Memory."},
    {0xE0000200, "USBD Error: Invalid URB function."},
    {0xE0000300, "USBD Error: Invalid parameter."},
    {0xE0000400, "USBD Error: Error: BUSY."},
    {0xE0000500, "USBD Error: Request failed."},
    {0xE0000600, "USBD Error: Invalid pipe handle."},
    {0xE0000700, "USBD Error: No bandwidth available."},
    {0xE0000800, "USBD Error: Internal HC error."},
    {0xE0000900, "USBD Error: Error: short transfer."},
    {0xE0000A00, "USBD Error: Bad start frame."},
    {0xE0000B00, "USBD Error: Isochronous request failed."},
    {0xE0000C00, "USBD Error: Frame control owned."},
    {0xE0000D00, "USBD Error: Frame control not owned."},
    {0xE0010000, "USBD Error: cancelled."},
    {0xE0020000, "USBD Error: cancelling."},
    {0xE0001000, "Operation failed."},
    {0xE0001001, "Input buffer too small."},
    {0xE0001002, "Output buffer too small."},
    {0xE0001003, "Out of memory."},
    {0xE0001004, "There are pending requests. Use Abort first."},
    {0xE0001005, "USB device is already configured."},
    {0xE0001006, "USB device is not configured."},
    {0xE0001007, "There are open pipes. Use Unbind/Close first."},
    {0xE0001008, "Pipe is already bound."},
    {0xE0001009, "Handle is not bound to a pipe."},
    {0xE000100A, "Device is removed."},
    {0xE000100B, "Control code is not supported."},
    {0xE000100C, "Request timeout interval has expired."},
    {0xE000100D, "Invalid recipient."},
    {0xE000100E, "Invalid pipe type. Use IOCTRL for control pipe."},
    {0xE000100F, "Invalid I/O control code."},
    {0xE0001010, "Invalid direction of I/O operation."},
    {0xE0001011, "Too much ISO packets. Adjust registry parameter."},
    {0xE0001012, "Request pool empty."},
    {0xE0001013, "Pipe not found."},
    {0xE0001014, "Invalid ISO packet. Offset + Length > Buffer Size!"},
    {0xE0001015, "Out of address space."},
    {0xE0001016, "Interface not found."},
    {0xE0001017, "Invalid device state (stopped or power down)."},
    {0xE0001018, "Invalid parameter."},
    {0xE000101A, "Power state not allowed. Set to D0 first."},
    {0xE000101B, "Requests cancelled while device goes power down."},
    {0xE000101C, "API Version does not match."},
    {0xE000101D, "Set configuration failed. Configure one interface only."},
    {0xE0001100, "Device not found."},
    {0xE0001102, "Device not open."},
    {0xE0001104, "No such device instance."},
    {0xE0001105, "An invalid parameter was passed."},
};
// Adding or removing a row means changing this count too, so a row lost by accident stops the
// build.
static_assert(std::size(kStatusTable) == 65);

}  // namespace

const char* StatusText(Status status)
{
    // Only an exact code matches: 0xE000100A gives "Device is removed.", while 0xE000000E has no
    // row and falls through to the general text.
    for (const StatusRow& row : kStatusTable)
        if (row.code == status)
            return row.text;
    return "Windows system error code.";
}

char* FormatStatusText(char* buffer, std::size_t size, Status status)
{
    if (buffer == nullptr || size == 0)
        return buffer;
    // For 0xE0001102 this gives "Error code 0xE0001102: Device not open."; the zero padding keeps
    // the code at eight digits.
    std::snprintf(buffer, size, "Error code 0x%08X: %s", static_cast<unsigned>(status), StatusText(status));
    return buffer;
}

CUsbDriverDevice::~CUsbDriverDevice()
{
    CloseDriverHandle();
}

Status CUsbDriverDevice::OpenDriverDevice(std::int32_t number, const DeviceInfoList* list, const usbio::Guid* guid)
{
    std::lock_guard lock(lock_);
    // The number asked for is not compared, so changing to another device takes a
    // CloseDriverHandle first.
    if (handle_)
        return 0;
    std::string path;
    bool fromList = false;
    if (list != nullptr) {
        if (guid == nullptr)
            return kStatusInvalidArgument;
        // Cleared before the checks, so a failed open through a list leaves no path for
        // GetDevicePath.
        hasDevicePath_ = false;
        devicePath_.clear();
        // The sign is tested before the cast to an unsigned type. With two paths, 0 and 1 pass and
        // 2 is refused, as is a list made for another interface class.
        if (number < 0 || !(*guid == list->guid) || static_cast<std::size_t>(number) >= list->paths.size())
            return kStatusNoSuchInstance;
        path = list->paths[static_cast<std::size_t>(number)];
        fromList = true;
    } else {
        path = usbio::NumberedDevicePath(number);
    }

    std::unique_ptr<usbio::DeviceHandle> handle;
    if (usbio::CurrentBackend().Open(path, handle) != 0 || !handle)
        return kStatusDeviceNotFound;

    std::uint8_t raw[usbio::DriverInfo::kSize] = {};
    std::uint32_t returned = 0;
    // Sent on the local handle, not through IoctlSync, which would lock the same non-recursive
    // mutex again and still find handle_ empty.
    const Status status = handle->Ioctl(usbio::kIoctlGetDriverInfo, nullptr, 0, raw, sizeof raw, &returned);
    if (status != 0)
        return status;  // the handle closes as it goes out of scope
    // The version must be equal, not just high enough: 0x142 is refused like 0x140.
    if (usbio::DriverInfo::Read(raw).apiVersion != kRequiredApiVersion)
        return kStatusVersionMismatch;

    // The object counts as open only from here, so each failure above leaves handle_ empty.
    handle_ = std::move(handle);
    if (fromList) {
        devicePath_ = path;
        hasDevicePath_ = true;
    }
    return 0;
}

void CUsbDriverDevice::CloseDriverHandle()
{
    // Declared outside the locked block so that the handle is destroyed after the lock is
    // released. Taking the lock first waits for a running I/O control, and a second call finds
    // nothing to close.
    std::unique_ptr<usbio::DeviceHandle> closing;
    {
        std::lock_guard lock(lock_);
        closing = std::move(handle_);
        devicePath_.clear();
        hasDevicePath_ = false;
    }
}

bool CUsbDriverDevice::IsOpen() const
{
    std::lock_guard lock(lock_);
    return handle_ != nullptr;
}

const char* CUsbDriverDevice::GetDevicePath() const
{
    std::lock_guard lock(lock_);
    // The pointer refers to devicePath_ itself, so it holds only until the next close or list open
    // changes that string.
    return hasDevicePath_ ? devicePath_.c_str() : nullptr;
}

Status CUsbDriverDevice::IoctlSync(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                   std::uint32_t outSize, std::uint32_t* bytesReturned)
{
    std::uint32_t returned = 0;
    Status status;
    {
        std::lock_guard lock(lock_);
        // This return leaves *bytesReturned as it was, so a wrapper's length still holds the
        // buffer size; the status has to be checked first.
        if (!handle_)
            return kStatusDeviceNotOpen;
        // The lock stays held for the whole driver call, so a slow request also holds up IsOpen
        // and GetDevicePath.
        status = handle_->Ioctl(code, static_cast<const std::uint8_t*>(in), inSize, static_cast<std::uint8_t*>(out),
                                outSize, &returned);
    }
    if (bytesReturned)
        *bytesReturned = returned;
    return status;
}

std::unique_ptr<DeviceInfoList> CUsbDriverDevice::CreateDeviceList(const usbio::Guid& guid)
{
    auto list = std::make_unique<DeviceInfoList>();
    list->guid = guid;
    // A failed listing discards whatever was gathered. One that succeeds without paths still
    // returns a list, through which OpenDriverDevice finds no such instance.
    if (usbio::CurrentBackend().EnumerateInterfaces(guid, list->paths) != 0)
        return nullptr;
    return list;
}

Status CUsbDriverDevice::GetDescriptor(std::uint8_t* buffer, std::uint32_t& length, std::uint32_t recipient,
                                       std::uint8_t type, std::uint8_t index, std::uint16_t language)
{
    std::uint8_t request[usbio::DescriptorRequest::kSize];
    usbio::DescriptorRequest{{}, recipient, type, index, language}.Write(request);
    // length is read by value as the buffer size before its address receives the count: a 255-byte
    // buffer for a device descriptor goes in as 255 and comes back as 18.
    return IoctlSync(usbio::kIoctlGetDescriptor, request, sizeof request, buffer, length, &length);
}

Status CUsbDriverDevice::GetStatus(std::uint16_t& status, std::uint32_t recipient, std::uint16_t index)
{
    std::uint8_t request[usbio::kGetStatusRequestSize];
    usbio::PutU32(request, recipient);
    usbio::PutU16(request + 4, index);
    // Zeroed so that a request that fails without an answer yields 0 rather than stray bytes.
    std::uint8_t answer[2] = {};
    const Status result = IoctlSync(usbio::kIoctlGetStatus, request, sizeof request, answer, sizeof answer, nullptr);
    status = usbio::GetU16(answer);
    return result;
}

Status CUsbDriverDevice::GetConfiguration(std::uint8_t& configuration)
{
    // 0 is also what USB reports for an unconfigured device, so only the returned status tells a
    // failure from that.
    configuration = 0;
    return IoctlSync(usbio::kIoctlGetConfiguration, nullptr, 0, &configuration, 1, nullptr);
}

Status CUsbDriverDevice::SetConfiguration(const usbio::SetConfigurationRecord& record)
{
    std::uint8_t raw[usbio::SetConfigurationRecord::kSize];
    record.Write(raw);
    return IoctlSync(usbio::kIoctlSetConfiguration, raw, sizeof raw, nullptr, 0, nullptr);
}

Status CUsbDriverDevice::Unconfigure()
{
    return IoctlSync(usbio::kIoctlUnconfigure, nullptr, 0, nullptr, 0, nullptr);
}

Status CUsbDriverDevice::ClassOrVendorInRequest(std::uint8_t* buffer, std::uint32_t& length,
                                                const usbio::VendorRequestRecord& request)
{
    std::uint8_t raw[usbio::VendorRequestRecord::kSize];
    request.Write(raw);
    return IoctlSync(usbio::kIoctlClassOrVendorInRequest, raw, sizeof raw, buffer, length, &length);
}

// The const is cast away because IoctlSync takes a writable output pointer; length goes in as the
// bytes to send and comes back as the count returned.
Status CUsbDriverDevice::ClassOrVendorOutRequest(const std::uint8_t* buffer, std::uint32_t& length,
                                                 const usbio::VendorRequestRecord& request)
{
    std::uint8_t raw[usbio::VendorRequestRecord::kSize];
    request.Write(raw);
    // The driver takes the data stage from the output side of the request.
    return IoctlSync(usbio::kIoctlClassOrVendorOutRequest, raw, sizeof raw, const_cast<std::uint8_t*>(buffer),
                     length, &length);
}

Status CUsbDriverDevice::GetConfigurationInfo(usbio::ConfigurationInfo& info)
{
    std::uint8_t raw[usbio::ConfigurationInfo::kSize] = {};
    const Status status = IoctlSync(usbio::kIoctlGetConfigurationInfo, nullptr, 0, raw, sizeof raw, nullptr);
    // Read even after a failure, so the caller's old info is replaced, from zero bytes when
    // nothing came back.
    info = usbio::ConfigurationInfo::Read(raw);
    return status;
}

Status CUsbDriverDevice::ResetDevice()
{
    return IoctlSync(usbio::kIoctlResetDevice, nullptr, 0, nullptr, 0, nullptr);
}

Status CUsbDriverDevice::GetDriverInfo(usbio::DriverInfo& info)
{
    std::uint8_t raw[usbio::DriverInfo::kSize] = {};
    const Status status = IoctlSync(usbio::kIoctlGetDriverInfo, nullptr, 0, raw, sizeof raw, nullptr);
    // As in GetConfigurationInfo, info is replaced whatever the status says.
    info = usbio::DriverInfo::Read(raw);
    return status;
}

}  // namespace fenwold
