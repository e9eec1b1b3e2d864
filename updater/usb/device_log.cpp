/*
 * Collects log text under one lock and tells the current receiver about it, and turns failed
 * statuses into error messages. ReportError sends its message through AppendText like other lines,
 * and besides keeps it for the error window and hands it to the callback. Notices go out after the
 * locks are released.
 */
#include "usb/device_log.h"

#include "sensor_device_internal.h"
#include "ui/loop.h"
#include "usb/sensor_device.h"

#include <cstdio>
#include <cstring>

namespace fenwold {

bool DeviceLog::LogWindowReady() const
{
    return device_detail::HasLiveWindow(logWindow_.load());
}

void DeviceLog::AppendText(const std::string& text)
{
    const std::string line = text.substr(0, kLineSize - 1);
    ITransferCallback* callback = nullptr;
    std::string whole;
    ui::WindowHandle post = 0;
    {
        std::lock_guard lock(textLock_);
        if (callbackMode_.load()) {
            text_ += line;
            callback = callback_.load();
            // The callback gets all the text still held, not just the new line.
            whole = text_;
        } else if (!LogWindowReady()) {
            // With no receiver the text already held is dropped too, so it does not grow unread.
            text_.clear();
            return;
        } else {
            text_ += line;
            post = logWindow_.load();
        }
    }
    // Outside the lock: the receiver may take the text at once.
    if (callback != nullptr)
        callback->OnLogText(whole);
    else if (post != 0)
        ui::PostMessage(post, WM_DEVICE_LOG, 0, 0);
}

std::string DeviceLog::Take()
{
    std::lock_guard lock(textLock_);
    std::string text = std::move(text_);
    text_.clear();
    return text;
}

void DeviceLog::Clear()
{
    std::lock_guard lock(textLock_);
    text_.clear();
}

std::string DeviceLog::GetErrorText() const
{
    std::lock_guard lock(errorLock_);
    return errorText_;
}

void DeviceLog::ReportError(Status status, const char* context)
{
    // The ignored status starts as 0, so reporting success stays silent by default.
    if (status == ignoredStatus_.load())
        return;
    lastStatus_.store(status);
    AppendText("\r\n");

    char statusText[kStatusTextSize];
    FormatStatusText(statusText, sizeof statusText, status);
    char message[kLineSize];
    if (context != nullptr)
        std::snprintf(message, sizeof message, "Error in %s; %s\r\n", context, statusText);
    else
        std::snprintf(message, sizeof message, "%s\r\n", statusText);
    {
        std::lock_guard lock(errorLock_);
        errorText_ = message;
    }
    AppendText(message);
    if (ITransferCallback* callback = ActiveCallback())
        callback->OnTransferError(message);
    const ui::WindowHandle errorWindow = errorWindow_.load();
    if (device_detail::HasLiveWindow(errorWindow))
        ui::PostMessage(errorWindow, WM_DEVICE_ERROR, std::strlen(message), 0);
}

void DeviceLog::SetIgnoredStatus(Status status)
{
    // Only one earlier status is kept: from 0, setting A and then B leaves A to restore, and 0 is
    // gone.
    previousIgnoredStatus_.store(ignoredStatus_.exchange(status));
}

void DeviceLog::RestoreIgnoredStatus()
{
    ignoredStatus_.store(previousIgnoredStatus_.load());
}

void DeviceLog::SetCallback(ITransferCallback* callback)
{
    callback_.store(callback);
    // Stored after the pointer, so a thread that sees the mode switched on also finds the new
    // callback.
    callbackMode_.store(callback != nullptr);
}

ITransferCallback* DeviceLog::ActiveCallback() const
{
    return callbackMode_.load() ? callback_.load() : nullptr;
}

}  // namespace fenwold
