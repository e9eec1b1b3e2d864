#pragma once
// The USB driver as the updater sees it: enumeration of the driver's device interfaces, handles
// on a device, synchronous I/O controls and overlapped transfers on bound pipes, and device-change
// notifications. One narrow backend interface, so that a simulated sensor and, later, a real bus
// can sit behind it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace usbio {

using Status = std::uint32_t;

// Status codes: Windows error codes pass through unchanged; 0xE000xxxx come from the driver.
inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorNoMoreItems = 259;
inline constexpr Status kErrorIoPending = 997;
inline constexpr Status kStatusStallPid = 0xE0000004;
inline constexpr Status kStatusDeviceNotResponding = 0xE0000005;
inline constexpr Status kStatusDataOverrun = 0xE0000008;
inline constexpr Status kStatusNoMemory = 0xE0000100;
inline constexpr Status kStatusCancelled = 0xE0010000;
inline constexpr Status kStatusInputBufferTooSmall = 0xE0001001;
inline constexpr Status kStatusOutputBufferTooSmall = 0xE0001002;
inline constexpr Status kStatusAlreadyConfigured = 0xE0001005;
inline constexpr Status kStatusNotConfigured = 0xE0001006;
inline constexpr Status kStatusOpenPipes = 0xE0001007;  // unconfiguring while pipes are bound
inline constexpr Status kStatusPipeAlreadyBound = 0xE0001008;
inline constexpr Status kStatusNotBound = 0xE0001009;
inline constexpr Status kStatusDeviceRemoved = 0xE000100A;
inline constexpr Status kStatusNotSupported = 0xE000100B;
inline constexpr Status kStatusTimeout = 0xE000100C;
inline constexpr Status kStatusInvalidDirection = 0xE0001010;
inline constexpr Status kStatusPipeNotFound = 0xE0001013;
inline constexpr Status kStatusInvalidParameter = 0xE0001018;
inline constexpr Status kStatusPowerDownCancelled = 0xE000101B;
inline constexpr Status kStatusVersionMismatch = 0xE000101C;
inline constexpr Status kStatusDeviceNotFound = 0xE0001100;
inline constexpr Status kStatusDeviceNotOpen = 0xE0001102;
inline constexpr Status kStatusNoSuchInstance = 0xE0001104;
inline constexpr Status kStatusInvalidArgument = 0xE0001105;

// I/O-control codes of the driver (device type 0x8094).
inline constexpr std::uint32_t kIoctlGetDescriptor = 0x80942006;
inline constexpr std::uint32_t kIoctlGetStatus = 0x80942014;
inline constexpr std::uint32_t kIoctlGetConfiguration = 0x80942018;
inline constexpr std::uint32_t kIoctlSetConfiguration = 0x80942024;
inline constexpr std::uint32_t kIoctlUnconfigure = 0x80942028;
inline constexpr std::uint32_t kIoctlClassOrVendorInRequest = 0x80942032;
inline constexpr std::uint32_t kIoctlClassOrVendorOutRequest = 0x80942035;
inline constexpr std::uint32_t kIoctlGetConfigurationInfo = 0x80942050;
inline constexpr std::uint32_t kIoctlResetDevice = 0x80942054;
inline constexpr std::uint32_t kIoctlGetDriverInfo = 0x8094206C;
inline constexpr std::uint32_t kIoctlBindPipe = 0x80942078;
inline constexpr std::uint32_t kIoctlUnbindPipe = 0x8094207C;
inline constexpr std::uint32_t kIoctlPipeFollowUp = 0x80942080;
inline constexpr std::uint32_t kIoctlAbortPipe = 0x80942084;

// Device-change events.
inline constexpr std::uint32_t kDeviceArrival = 0x8000;
inline constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

// The interface class of the driver's devices.
inline constexpr Guid kUsbioInterfaceGuid = {
    0x932C3CBD, 0x7EC8, 0x46E8, {0xA3, 0x8C, 0x59, 0xEB, 0xB5, 0x0E, 0x73, 0x9C}};

// "\\.\USBIO_Device<number>"
std::string NumberedDevicePath(std::int32_t number);
// Lower-case "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
std::string GuidText(const Guid& guid);

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// One overlapped transfer: the data area, and the completion that the backend signals.
// The owner keeps it alive until it has completed.
class Transfer {
public:
    void Arm(std::uint8_t* data, std::uint32_t length);
    std::uint8_t* Data() const { return data_; }
    std::uint32_t Length() const { return length_; }

    // Called by the backend, once per submit.
    void Complete(Status status, std::uint32_t bytes);
    // Waits on the project clock for the completion; false after timeoutMs (kInfinite waits on).
    bool Wait(std::uint32_t timeoutMs);
    bool IsComplete() const;
    Status CompletionStatus() const;
    std::uint32_t BytesTransferred() const;

private:
    std::uint8_t* data_ = nullptr;
    std::uint32_t length_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool complete_ = false;
    Status status_ = kErrorIoPending;
    std::uint32_t bytes_ = 0;
};

// One open handle on a driver device. Closing it (destroying it) cancels its pending transfers.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    // Synchronous I/O control; returns once the request is done. For the OUT control request
    // the output buffer carries the data that is sent.
    virtual Status Ioctl(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) = 0;
    // Queue a transfer on the bound pipe: kErrorIoPending when queued (it completes later through
    // the transfer, in submit order), any other status when it was refused (it never completes).
    virtual Status SubmitRead(Transfer& transfer) = 0;
    virtual Status SubmitWrite(Transfer& transfer) = 0;
    // Completes the pending transfers of this handle with kStatusCancelled.
    virtual Status CancelIo() = 0;
};

// The broadcast record that accompanies a device-interface change event: u32 size, u32 device
// type (5), u32 reserved, the interface class GUID, then the device path, zero-terminated.
inline constexpr std::uint32_t kDeviceTypeInterface = 5;
inline constexpr std::size_t kBroadcastNameOffset = 28;
std::vector<std::uint8_t> DeviceInterfaceBroadcast(const Guid& guid, const std::string& devicePath);

// Receives device-change events; the device object forwards them into the UI loop.
class DeviceChangeSink {
public:
    virtual void OnDeviceChange(std::uint32_t event, const std::string& devicePath) = 0;

protected:
    ~DeviceChangeSink() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The device-interface paths of the class, in enumeration order.
    virtual Status EnumerateInterfaces(const Guid& guid, std::vector<std::string>& paths) = 0;
    // Opens a numbered device path or an interface path.
    virtual Status Open(const std::string& path, std::unique_ptr<DeviceHandle>& handle) = 0;
    // Returns a registration id, 0 on failure. Events go to the sink until it is unregistered.
    virtual std::uint32_t RegisterNotification(const Guid& guid, DeviceChangeSink* sink) = 0;
    virtual void UnregisterNotification(std::uint32_t id) = 0;
};

// The backend in use: the simulated one (sensors from QPX_USB_SIM) unless another is installed.
Backend& CurrentBackend();
void SetBackend(Backend* backend);  // nullptr restores the default; the caller keeps ownership

class ScopedBackend {
public:
    explicit ScopedBackend(Backend& backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    Backend* previous_;
};

}  // namespace usbio
