#pragma once
// The sensor device's log and its last error, and where each line goes: to the registered
// callback while one is attached, else to the log window by a posted message, else nowhere.

#include "ui/types.h"
#include "usb/driver_device.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace fenwold {

class ITransferCallback;

class DeviceLog {
public:
    static constexpr std::size_t kLineSize = 1000;  // a longer line is cut

    void AppendText(const std::string& text);
    // Silent for the ignored status; else logs "Error in <context>; <status text>".
    void ReportError(Status status, const char* context);
    void SetIgnoredStatus(Status status);
    void RestoreIgnoredStatus();
    Status GetIgnoredStatus() const { return ignoredStatus_.load(); }
    Status GetLastStatus() const { return lastStatus_.load(); }

    // Hands the text over and empties it.
    std::string Take();
    void Clear();
    std::string GetErrorText() const;

    void SetCallback(ITransferCallback* callback);
    // Lines and results stop going to the callback; it stays registered for a later attach.
    void DropCallback() { callbackMode_.store(false); }
    // The callback results go to, nullptr while none is attached.
    ITransferCallback* ActiveCallback() const;
    void SetLogWindow(ui::WindowHandle window) { logWindow_.store(window); }
    ui::WindowHandle GetLogWindow() const { return logWindow_.load(); }
    void SetErrorWindow(ui::WindowHandle window) { errorWindow_.store(window); }
    bool LogWindowReady() const;

private:
    std::atomic<ITransferCallback*> callback_{nullptr};
    std::atomic<bool> callbackMode_{false};
    std::atomic<ui::WindowHandle> logWindow_{0};
    std::atomic<ui::WindowHandle> errorWindow_{0};
    // Adding a line and deciding where it goes are one step, and so is handing the text over,
    // so no line is lost or told twice between the threads that log and the window that reads.
    mutable std::mutex textLock_;
    std::string text_;
    // The last error's text stays whole while the error window reads it.
    mutable std::mutex errorLock_;
    std::string errorText_;
    std::atomic<Status> ignoredStatus_{0};
    std::atomic<Status> previousIgnoredStatus_{0};
    std::atomic<Status> lastStatus_{0};
};

}  // namespace fenwold
