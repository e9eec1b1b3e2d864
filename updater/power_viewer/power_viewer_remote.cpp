// The power viewer's remote control: messages that set its values, press OK on the console, or
// send Ctrl keys to the window titled "StatusBar".
#include "power_viewer/power_viewer_dlg.h"

#include <algorithm>
#include <cstring>

#include "mfc/format.h"
#include "power_viewer/refresh_rate_dlg.h"
#include "ui/types.h"
#include "ui/window.h"

namespace updater {

// Puts a handler in front of the one the window already has. A Ctrl key that PostRemoteKey takes
// stops here, and any other key goes on to the copied previous handler, so existing keys keep
// working. The window must exist before the call; without one nothing is hooked.
void CPowerViewerDlg::HookRemoteKeys()
{
    ui::Window* window = UiWindow();
    if (window == nullptr)
        return;
    auto previous = window->OnKeyDown;
    window->OnKeyDown = [this, previous](int& key, int shift) {
        if (PostRemoteKey(key, shift)) {
            // The key is passed by reference, so overwriting it tells whoever called the handler
            // that nothing is left to process.
            key = ui::kKeyNone;
            return;
        }
        if (previous)
            previous(key, shift);
    };
}

// Returns true when the key became a posted message, false when the caller should go on handling
// it. Posting lets the key handler finish first; the handlers set in ConnectRemoteControl then do
// the forwarding.
bool CPowerViewerDlg::PostRemoteKey(int key, int shift)
{
    if ((shift & ui::kCtrlMask) == 0)
        return false;
    if (key >= 'A' && key <= 'Z') {
        const char* letter = std::strchr(kStatusBarLetters, key);
        if (letter == nullptr)
            return false;
        // The message carries the position in kStatusBarLetters, not the letter, so sender and
        // receiver must use the same table.
        const auto index = static_cast<mfc::WPARAM>(letter - kStatusBarLetters);
        PostMessage((shift & ui::kShiftMask) != 0 ? WM_REMOTE_SHIFT_LETTER : WM_REMOTE_LETTER, index, 0);
        return true;
    }
    // Shift makes no difference for digits: Ctrl+5 and Ctrl+Shift+5 both post 5.
    if (key >= '0' && key <= '9') {
        PostMessage(WM_REMOTE_DIGIT, static_cast<mfc::WPARAM>(key - '0'), 0);
        return true;
    }
    // F1 stays the help key.
    if (key > ui::kKeyF1 && key <= ui::kKeyF12) {
        PostMessage(WM_REMOTE_KEY, static_cast<mfc::WPARAM>(key), 0);
        return true;
    }
    return false;
}

void CPowerViewerDlg::ConnectRemoteControl()
{
    OnMessage(WM_REMOTE_SET, [this](mfc::WPARAM w, mfc::LPARAM l) { return OnRemoteSet(w, l); });
    OnMessage(WM_REMOTE_OK, [this](mfc::WPARAM, mfc::LPARAM) {
        if (console != nullptr)
            console->PostMessage(mfc::WM_COMMAND, mfc::IDOK, 0);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_LETTER, [this](mfc::WPARAM w, mfc::LPARAM) {
        // The size minus 1 leaves out the terminating zero, so an index from a message can only
        // pick a real letter; larger ones are ignored.
        if (w < sizeof kStatusBarLetters - 1)
            SendToStatusBar(kStatusBarLetters[w], ui::kCtrlMask);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_SHIFT_LETTER, [this](mfc::WPARAM w, mfc::LPARAM) {
        if (w < sizeof kStatusBarLetters - 1)
            SendToStatusBar(kStatusBarLetters[w], ui::kCtrlMask | ui::kShiftMask);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_DIGIT, [this](mfc::WPARAM w, mfc::LPARAM) {
        if (w <= 9)
            SendToStatusBar('0' + static_cast<int>(w), ui::kCtrlMask);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_KEY, [this](mfc::WPARAM w, mfc::LPARAM) {
        SendToStatusBar(static_cast<int>(w), ui::kCtrlMask);
        return mfc::LRESULT{0};
    });
}

// lParam selects the setting and wParam carries its value; an unknown selector changes nothing.
mfc::LRESULT CPowerViewerDlg::OnRemoteSet(mfc::WPARAM wParam, mfc::LPARAM lParam)
{
    switch (lParam) {
    case 0: {
        float frequency = 0.0f;
        // The low 32 bits of wParam are the bit pattern of a float, not a whole number: 0x42480000
        // arrives as 50.0 and is entered as "50".
        const auto bits = static_cast<std::uint32_t>(wParam);
        std::memcpy(&frequency, &bits, sizeof frequency);
        GetDlgItem(IDC_FREQUENCY)->SetWindowText(mfc::FormatString("%.0f", static_cast<double>(frequency)));
        Apply();
        break;
    }
    case 1:
        // The dialog's range: a period of 0 would keep the window busy.
        refreshPeriod = static_cast<std::uint32_t>(
            std::clamp<mfc::WPARAM>(wParam, CRefreshRateDlg::kMinimumMs, CRefreshRateDlg::kMaximumMs));
        SetTimer(kRefreshTimer, refreshPeriod);
        break;
    case 2:
        // Values 0 to 3 become resolutions 4 to 1. The check must come first, since the unsigned
        // subtraction would wrap for values above 4.
        if (wParam <= 3)
            SetResolution(4 - static_cast<std::uint32_t>(wParam));
        break;
    default:
        break;
    }
    return 0;
}

void CPowerViewerDlg::SendToStatusBar(int keyCode, int shift)
{
    // Only a window of this program is within reach.
    ui::Window* target = ui::FindWindowByCaption(kStatusBarCaption);
    if (target == nullptr)
        return;
    target->ZOrder(0);
    target->UserKeyDown(keyCode, shift);
}

}  // namespace updater
