/*
 * Turns a failed attempt to open a link or document into a message box on the UI thread.
 * ReportOpenFailures installs both halves: a reporter that receives each failure, and a message
 * handler on the window that shows failures told from other threads. Those threads share a queue
 * guarded by a mutex with the handler.
 */
#include "about/open_failure.h"

#include <deque>
#include <mutex>

#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "win/launch.h"

namespace sentavo {

namespace {

constexpr std::uint32_t kWmOpenFailed = ui::kWmUser + 0x1F0;

std::mutex lateMutex;
std::deque<std::string> lateTexts;  // told from other threads, shown on the UI thread

void Show(const std::string& text) { ui::MsgBox(text, ui::kMbOk | ui::kMbIconExclamation); }

void ShowLateTexts()
{
    // One message may find several texts waiting and shows them all; messages posted for texts
    // already shown then find the queue empty and return.
    for (;;) {
        std::string text;
        {
            // The lock ends before the box opens, so a box left standing does not block a thread
            // that wants to queue its own failure.
            const std::lock_guard<std::mutex> guard(lateMutex);
            if (lateTexts.empty())
                return;
            text = std::move(lateTexts.front());
            lateTexts.pop_front();
        }
        Show(text);
    }
}

}  // namespace

std::string OpenFailureText(const std::string& target, const std::string& reason)
{
    return "Cannot open " + target + "\r\n\r\n" + reason;
}

void ReportOpenFailures(ui::Window& window)
{
    window.OnMessage = [](std::uint32_t msg, std::uintptr_t, std::intptr_t, std::intptr_t&) {
        if (msg != kWmOpenFailed)
            return false;
        ShowLateTexts();
        return true;
    };
    // The reporter captures the handle by value and so never touches the window object from
    // another thread.
    const ui::WindowHandle handle = window.Handle();
    win::SetOpenFailureReporter([handle](const std::string& target, const std::string& reason) {
        const std::string text = OpenFailureText(target, reason);
        if (ui::Loop().OnUiThread()) {
            Show(text);
            return;
        }
        {
            // The text is queued before the message is posted, so the handler cannot run for it
            // too early and miss it.
            const std::lock_guard<std::mutex> guard(lateMutex);
            lateTexts.push_back(text);
        }
        ui::PostMessage(handle, kWmOpenFailed);
    });
}

}  // namespace sentavo
