/*
 * Shows a modal About box whose date and version texts come from members and whose picture is an
 * animation that loops while the box is open.
 */
#include "console/about_dlg.h"

#include "console/about_animation.h"
#include "console/fenwold_dlg.h"

namespace updater {

CAboutDlg::CAboutDlg(mfc::CWnd* parent) : mfc::CDialog(IDD, parent)
{
    Template() = {.caption = "About Fenwold", .clientWidth = 330, .clientHeight = 132, .items = {
        {mfc::DialogItem::Static, IDC_DATE, "", {120, 16, 316, 34}},
        {mfc::DialogItem::Static, IDC_VERSION, "", {120, 40, 316, 58}},
        {mfc::DialogItem::Animate, IDC_ANIMATION, "", {16, 16, 104, 104}},
        {mfc::DialogItem::Button, mfc::IDOK, "OK", {240, 96, 316, 120}},
    }};
}

bool CAboutDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    SetIcon(CFenwoldDlg::kIcon, true);
    // The clip is registered before Open asks for it by id. With kForever as the repeat count,
    // Play starts over after the last frame until the window closes.
    RegisterAboutAnimation();
    animation.SubclassDlgItem(IDC_ANIMATION, this);
    animation.Open(kAboutAnimationId);
    animation.Play(0, 100, mfc::CAnimateCtrl::kForever);
    return true;
}

void CAboutDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Text(dx, IDC_DATE, date);
    mfc::DDX_Text(dx, IDC_VERSION, version);
}

}  // namespace updater
