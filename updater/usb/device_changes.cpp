/*
 * Turns device-change events into log lines and rescans for the sensor object, and manages which
 * windows hear those events. An event enters through ForwardDeviceChange or OnDeviceChange, which
 * reads the device name out of the broadcast record and acts on arrivals and completed removals.
 * The timer id decides when the rescan runs: -1 rescans at once, another id sets a timer on the
 * owner window instead. IsRemovalOfOpenDevice reads the name the same way but changes nothing.
 */
#include "usb/sensor_device.h"

#include "notification_bridge.h"
#include "sensor_device_internal.h"
#include "ui/loop.h"

#include <cstring>
#include <strings.h>

namespace fenwold {

using device_detail::HasLiveWindow;

namespace {

constexpr std::uint32_t kRescanDelayMs = 100;
// A device path shorter than this names no device.
constexpr std::size_t kShortestDevicePath = 5;

const char* EventName(std::uint32_t event)
{
    switch (event) {
    case DBT_DEVICEARRIVAL: return "DBT_DEVICEARRIVAL";
    case DBT_DEVICEQUERYREMOVE: return "DBT_DEVICEQUERYREMOVE";
    case DBT_DEVICEQUERYREMOVEFAILED: return "DBT_DEVICEQUERYREMOVEFAILED";
    case DBT_DEVICEREMOVEPENDING: return "DBT_DEVICEREMOVEPENDING";
    case DBT_DEVICEREMOVECOMPLETE: return "DBT_DEVICEREMOVECOMPLETE";
    case DBT_DEVICETYPESPECIFIC: return "DBT_DEVICETYPESPECIFIC";
    case DBT_CUSTOMEVENT: return "DBT_CUSTOMEVENT";
    case DBT_USERDEFINED: return "DBT_USERDEFINED";
    case DBT_DEVNODES_CHANGED: return "DBT_DEVNODES_CHANGED";
    default: return "unknown";
    }
}

// The device name a device-interface broadcast carries; empty when the record is none, its size
// does not cover a name, or the name is too short to name a device.
std::string BroadcastName(const std::uint8_t* data)
{
    // Some events, DBT_DEVNODES_CHANGED among them, come without a record.
    if (data == nullptr)
        return {};
    const std::uint32_t size = usbio::GetU32(data);
    const std::uint32_t type = usbio::GetU32(data + 4);
    // The size must exceed the name's offset before the subtraction below, or the unsigned room
    // would wrap to a huge value.
    if (type != usbio::kDeviceTypeInterface || size <= usbio::kBroadcastNameOffset)
        return {};
    const char* nameStart = reinterpret_cast<const char*>(data + usbio::kBroadcastNameOffset);
    const std::size_t room = size - usbio::kBroadcastNameOffset;
    // The name ends at its zero or at the end of the record, whichever comes first. With a room of
    // 3, at most 3 characters are taken, and the check for 5 then yields an empty name.
    std::string name(nameStart, strnlen(nameStart, room));
    return name.size() < kShortestDevicePath ? std::string() : name;
}

}  // namespace

std::string CUsbSensorDevice::DeviceRemovedText()
{
    char text[kStatusTextSize];
    return FormatStatusText(text, sizeof text, usbio::kStatusDeviceRemoved);
}

bool CUsbSensorDevice::IsRemovalOfOpenDevice(std::uint32_t event, const std::uint8_t* data) const
{
    if (event != DBT_DEVICEREMOVECOMPLETE)
        return false;
    const std::string name = BroadcastName(data);
    const char* openPath = control_.GetDevicePath();
    // openPath is null for a device opened by number, so such a device never matches here. Case is
    // ignored because Windows device paths may differ in it.
    return !name.empty() && openPath != nullptr && strcasecmp(openPath, name.c_str()) == 0;
}

void CUsbSensorDevice::RegisterNotification(WindowHandle window)
{
    if (window == 0)
        window = ownerWindow_.load();
    if (!HasLiveWindow(window))
        return;
    if (!notification_->Register(window))
        AppendLog("Register device notification failed, errcode:%08X\r\n", 0u);
}

void CUsbSensorDevice::UnregisterNotificationWindow(WindowHandle window)
{
    notification_->Remove(window);
}

void CUsbSensorDevice::UnregisterNotification()
{
    notification_->Unregister();
}

void CUsbSensorDevice::KillRescanTimer()
{
    const WindowHandle owner = ownerWindow_.load();
    // 0 is the field's starting value and -1 means no timer was asked for, so neither is killed.
    if (rescanTimer_ != 0 && rescanTimer_ != -1 && owner != 0)
        ui::Loop().KillWindowTimer(owner, static_cast<std::uint32_t>(rescanTimer_));
}

bool CUsbSensorDevice::ForwardDeviceChange(std::uint32_t event, const std::uint8_t* data, std::int32_t timerId)
{
    return OnDeviceChange({event, data, timerId, true});
}

bool CUsbSensorDevice::OnDeviceChange(const DeviceChangeEvent& change)
{
    rescanTimer_ = change.timerId;
    const WindowHandle owner = ownerWindow_.load();
    // Set before the record is read, so an event that names no device still leads to the timer.
    if (change.timerId != -1 && owner != 0)
        ui::Loop().SetWindowTimer(owner, static_cast<std::uint32_t>(change.timerId), kRescanDelayMs);
    AppendLog("OnDeviceChange message: %08X (%s)\r\n", static_cast<unsigned>(change.event), EventName(change.event));

    // Only a device-interface broadcast whose size covers its name is read.
    const std::string name = BroadcastName(change.data);
    if (name.empty())
        return false;

    if (change.event == DBT_DEVICEARRIVAL) {
        AppendLog("USB device %s is available.\r\n", name.c_str());
        if (change.timerId == -1)
            Rescan(change.select);
    } else if (change.event == DBT_DEVICEREMOVECOMPLETE) {
        // Done for the removal of any named device, so the run mode has to be queried again
        // afterwards.
        runMode_.store(kRunModeUnknown);
        if (change.timerId == -1)
            Rescan(change.select);
        AppendLog("USB device %s removed.\r\n", name.c_str());
        // From here ReportError is silent for cancelled requests, until the ignored status is set
        // or restored again.
        SetIgnoredStatus(kStatusCancelled);
        const char* openPath = control_.GetDevicePath();
        if (openPath != nullptr && strcasecmp(openPath, name.c_str()) == 0)
            AppendLog("Driver interface closed\r\n\r\n");
    }
    return true;
}

}  // namespace fenwold
