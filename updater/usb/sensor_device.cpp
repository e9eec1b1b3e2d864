/*
 * Builds and tears down the sensor device and drives its connection. Connect and Restart follow
 * one order: stop the threads, scan for sensors, start the threads again. The scan leaves its
 * choice in deviceNumber_ and lastDeviceNumber_, which the later steps open.
 */
#include "usb/sensor_device.h"

#include "notification_bridge.h"

#include <cstdarg>
#include <cstdio>

namespace fenwold {

CUsbSensorDevice::CUsbSensorDevice()
    : threads_(static_cast<ITransferHost&>(*this)), notification_(std::make_unique<NotificationBridge>())
{
    for (std::size_t i = 0; i < interfaces_.size(); ++i)
        interfaces_[i].interfaceIndex = static_cast<std::uint32_t>(i);
}

CUsbSensorDevice::~CUsbSensorDevice()
{
    // Every thread is joined before anything it reaches goes away.
    log_.DropCallback();
    ShutdownThreads();
    threads_.ShutdownAll();
    CloseDevice(true);
    UnregisterNotification();
    selectCallback_ = nullptr;
    selectContext_ = nullptr;
    records_.Clear();
    sensors_.Clear();
    deviceInfoSet_.reset();
}

void CUsbSensorDevice::AppendLog(const char* format, ...)
{
    char line[DeviceLog::kLineSize];
    va_list args;
    va_start(args, format);
    // Text longer than the buffer is cut to kLineSize - 1 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_.AppendText(line);
}

void CUsbSensorDevice::SetSelectCallback(SelectCallback callback, void* context)
{
    selectCallback_ = callback;
    selectContext_ = context;
}

std::int32_t CUsbSensorDevice::Connect(WindowHandle owner, bool select)
{
    ClearLogText();
    if (opened_)
        StopThreads();
    if (owner != 0)
        ownerWindow_.store(owner);
    UnregisterNotification();  // a new attachment starts with no registration
    RegisterNotification();
    const std::int32_t found = ScanDevices(select);
    // The caller gets the scan's count, or -1 when nothing was selected or the threads did not
    // start.
    if (found > 0)
        return StartThreads(-1) ? found : -1;
    deviceNumber_ = -1;
    return -1;
}

void CUsbSensorDevice::Disconnect(bool dropCallback)
{
    StopThreads();
    if (dropCallback)
        log_.DropCallback();
    UnregisterNotification();
}

void CUsbSensorDevice::Restart(bool select)
{
    // Inside one running scan a restart still goes ahead; inside a nested one it does nothing.
    if (scanDepth_ > 1)
        return;
    StopThreads();
    Rescan(select);
    StartThreads(-1);
}

bool CUsbSensorDevice::Rescan(bool select)
{
    runMode_.store(kRunModeUnknown);
    if (ScanFromFirst(select) == 0)
        return false;
    DumpDeviceNumber();
    // -1 stands for lastDeviceNumber_, which the scan above has just set.
    OpenAndConfigure(-1);
    // OpenAndConfigure sets deviceNumber_ to -1 when the device does not open, so the scanned
    // number is put back.
    deviceNumber_ = lastDeviceNumber_;
    KillRescanTimer();
    return true;
}

}  // namespace fenwold
