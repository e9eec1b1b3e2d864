// The power viewer's remote control: messages that set its values, press OK on the console, or
// send Ctrl keys to the window titled "StatusBar".
#include "updater/power_viewer_dlg.h"

#include <cstring>

#include "mfc/format.h"
#include "ui/types.h"
#include "ui/window.h"

namespace updater {

void CPowerViewerDlg::ConnectRemoteControl()
{
    // The handlers capture this, so they must not run after the dialog is destroyed.
    OnMessage(WM_REMOTE_SET, [this](mfc::WPARAM w, mfc::LPARAM l) { return OnRemoteSet(w, l); });
    OnMessage(WM_REMOTE_OK, [this](mfc::WPARAM, mfc::LPARAM) {
        if (console != nullptr)
            console->PostMessage(mfc::WM_COMMAND, mfc::IDOK, 0);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_LETTER, [this](mfc::WPARAM w, mfc::LPARAM) {
        // The size of the array counts the terminating zero, so one is subtracted to keep it from
        // being sent as a key. Larger indices are ignored.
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
        // The digit becomes its character code, so 7 is sent as '7'.
        if (w <= 9)
            SendToStatusBar('0' + static_cast<int>(w), ui::kCtrlMask);
        return mfc::LRESULT{0};
    });
    OnMessage(WM_REMOTE_KEY, [this](mfc::WPARAM w, mfc::LPARAM) {
        // Here wParam is the key code itself, not an index into the letters.
        SendToStatusBar(static_cast<int>(w), ui::kCtrlMask);
        return mfc::LRESULT{0};
    });
}

mfc::LRESULT CPowerViewerDlg::OnRemoteSet(mfc::WPARAM wParam, mfc::LPARAM lParam)
{
    // lParam selects the value to set and wParam carries it; other selectors do nothing and also
    // return 0.
    switch (lParam) {
    case 0: {
        float frequency = 0.0f;
        const auto bits = static_cast<std::uint32_t>(wParam);
        // The low 32 bits of wParam are the bit pattern of a float, not a number to convert:
        // 0x4E6E6B28 arrives as 1e9 and is shown as 1000000000. The text has to be in the field
        // before Apply runs.
        std::memcpy(&frequency, &bits, sizeof frequency);
        GetDlgItem(IDC_FREQUENCY)->SetWindowText(mfc::FormatString("%.0f", static_cast<double>(frequency)));
        Apply();
        break;
    }
    case 1:
        refreshPeriod = static_cast<std::uint32_t>(wParam);
        SetTimer(kRefreshTimer, refreshPeriod);
        break;
    case 2:
        // The scale is reversed, 0 giving resolution 4 and 3 giving 1. The check also keeps the
        // unsigned subtraction from wrapping for values above 4.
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
