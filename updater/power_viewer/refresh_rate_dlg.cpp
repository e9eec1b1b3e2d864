/*
 * Lets the user edit one period in milliseconds in a modal dialog whose controls are laid out in
 * code; data exchange moves the number between edit box and member, and OK closes the dialog only
 * for a period within the limits.
 */
#include "power_viewer/refresh_rate_dlg.h"

#include "mfc/dialogs.h"

namespace updater {

CRefreshRateDlg::CRefreshRateDlg(std::uint32_t periodMs, mfc::CWnd* parent) : mfc::CDialog(IDD, parent), period(periodMs)
{
    using mfc::DialogItem;
    mfc::DialogTemplate& t = Template();
    t.caption = "Display Refresh Rate";
    t.clientWidth = 240;
    t.clientHeight = 84;
    t.items = {
        {DialogItem::Static, 0, "Refresh period:", {10, 14, 110, 34}},
        {DialogItem::Edit, IDC_PERIOD, "", {114, 12, 190, 34}},
        {DialogItem::Static, 0, "ms", {196, 14, 230, 34}},
        {DialogItem::Button, mfc::IDOK, "OK", {64, 50, 144, 74}},
        {DialogItem::Button, mfc::IDCANCEL, "Cancel", {150, 50, 230, 74}},
    };
}

void CRefreshRateDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Text(dx, IDC_PERIOD, period);
}

void CRefreshRateDlg::OnOK()
{
    // Saved first because UpdateData overwrites the period before the range check: typing 39 over
    // 200 stores 39, shows the message and puts 200 back.
    const std::uint32_t before = period;
    if (!UpdateData(true))
        return;
    // Out of range: the dialog stays open with the last accepted period kept.
    if (period < kMinimumMs || period > kMaximumMs) {
        mfc::MessageBox(period < kMinimumMs ? "Minimum: 40 ms" : "Maximum: 5000 ms", "Error", mfc::MB_OK | mfc::MB_ICONERROR);
        period = before;
        return;
    }
    EndDialog(mfc::IDOK);
}

}  // namespace updater
