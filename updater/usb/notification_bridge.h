#pragma once
// The sensor device's bridge from the driver's device-change notifications into the UI loop.

#include "sensor_device_internal.h"
#include "ui/loop.h"
#include "usb/sensor_device.h"
#include "usbio/usbio.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace fenwold {

// Device-change notifications into the UI loop: each event is posted to the registered window
// as WM_DEVICECHANGE with its broadcast record. One bridge lives as long as the device and keeps
// the records, so a message still queued after a later event or a new registration keeps
// valid data.

class CUsbSensorDevice::NotificationBridge final : public usbio::DeviceChangeSink {
public:
    ~NotificationBridge() { Unregister(); }

    // Adds a window; the first one registers with the driver. UI thread.
    bool Register(WindowHandle window)
    {
        if (id_ == 0) {
            // Not under mutex_: the backend holds its own lock while it calls OnDeviceChange.
            id_ = usbio::CurrentBackend().RegisterNotification(usbio::kUsbioInterfaceGuid, this);
            if (id_ == 0)
                return false;
            backend_ = &usbio::CurrentBackend();
        }
        std::lock_guard lock(mutex_);
        if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
            windows_.push_back(window);
        return true;
    }

    // Drops one window; the registration stays for the others. UI thread.
    void Remove(WindowHandle window)
    {
        std::lock_guard lock(mutex_);
        windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    }

    // Drops the registration and every window. UI thread.
    void Unregister()
    {
        if (id_ != 0 && backend_ != nullptr)
            backend_->UnregisterNotification(id_);
        id_ = 0;
        backend_ = nullptr;
        std::lock_guard lock(mutex_);
        windows_.clear();
    }

    void OnDeviceChange(std::uint32_t event, const std::string& devicePath) override
    {
        const std::uint8_t* data;
        std::vector<WindowHandle> windows;
        {
            std::lock_guard lock(mutex_);
            // Windows that are gone hear nothing more.
            windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                          [](WindowHandle w) { return !device_detail::HasLiveWindow(w); }),
                           windows_.end());
            windows = windows_;
            kept_.push_back(usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, devicePath));
            data = kept_.back().data();
            if (kept_.size() > kKeptBroadcasts)
                kept_.pop_front();
        }
        for (WindowHandle window : windows)
            ui::PostMessage(window, WM_DEVICECHANGE, event, reinterpret_cast<std::intptr_t>(data));
    }

private:
    // Broadcast records kept for messages still queued; the oldest go past this many.
    static constexpr std::size_t kKeptBroadcasts = 4096;

    std::uint32_t id_ = 0;
    usbio::Backend* backend_ = nullptr;
    // The windows and the kept records change together on the UI thread and the backend's.
    std::mutex mutex_;
    std::vector<WindowHandle> windows_;
    std::deque<std::vector<std::uint8_t>> kept_;
};

}  // namespace fenwold
