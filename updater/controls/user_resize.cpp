/*
 * Connects the layout rules to real windows. CUserResize carries out the layout engine's requests
 * on a parent dialog and its controls, and does nothing or returns empty values when the parent or
 * control is missing. CUserWin is the small counterpart for one control: it finds the control,
 * lets its pane compute the new rectangle, moves it and keeps the result for the archive.
 */
#include "controls/user_resize.h"

namespace updater {

void CUserResize::GetPlacement(mfc::WINDOWPLACEMENT& placement)
{
    // A failed read gives a default placement instead of a partly filled one.
    if (parent == nullptr || !parent->GetWindowPlacement(placement))
        placement = mfc::WINDOWPLACEMENT{};
}

void CUserResize::SetPlacement(const mfc::WINDOWPLACEMENT& placement)
{
    if (parent != nullptr)
        parent->SetWindowPlacement(placement);
}

mfc::RECT CUserResize::GetClientRect()
{
    return parent != nullptr ? parent->GetClientRect() : mfc::RECT{};
}

Size CUserResize::GetScreenSize()
{
    return {mfc::ScreenWidth(), mfc::ScreenHeight()};
}

void CUserResize::Invalidate()
{
    if (parent != nullptr)
        parent->Invalidate();
}

void CUserResize::PostSize(std::uint32_t type, std::int32_t width, std::int32_t height)
{
    if (parent != nullptr)
        parent->PostMessage(mfc::WM_SIZE, type, mfc::MakeLParam(width, height));
}

void CUserResize::SetTimer(std::uint32_t id, std::uint32_t ms)
{
    if (parent != nullptr)
        parent->SetTimer(id, ms);
}

void CUserResize::KillTimer(std::uint32_t id)
{
    if (parent != nullptr)
        parent->KillTimer(id);
}

void CUserResize::MinimizeAll()
{
    // The main window may be the parent itself; the comparison keeps it from being minimised
    // twice.
    if (mfc::CWnd* main = mfc::AfxGetMainWnd(); main != nullptr && main != parent)
        main->ShowWindow(mfc::SW_MINIMIZE);
    if (parent != nullptr && !parent->IsIconic())
        parent->ShowWindow(mfc::SW_MINIMIZE);
}

void CUserResize::RestoreAll()
{
    // Only what is minimised comes back; a hidden window stays hidden.
    if (auto* main = dynamic_cast<mfc::CDialog*>(mfc::AfxGetMainWnd()); main != nullptr && main != parent &&
                                                                          main->IsIconic())
        main->ShowWindow(mfc::SW_RESTORE);
    if (parent != nullptr && parent->IsIconic())
        parent->ShowWindow(mfc::SW_RESTORE);
}

bool CUserResize::GetControlRect(std::int32_t id, mfc::RECT& rect)
{
    mfc::CWnd* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
    if (control == nullptr)
        return false;
    // Asking for the rectangle also changes the control: the style makes it paint after the
    // siblings beneath it.
    control->ModifyStyleEx(0, mfc::WS_EX_TRANSPARENT);
    rect = control->GetWindowRect();
    return true;
}

void CUserResize::SetControlRect(std::int32_t id, const mfc::RECT& rect)
{
    if (mfc::CWnd* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr) {
        control->MoveWindow(rect);
        // Moving also raises the control, so the order of the calls decides which of two
        // overlapping controls is on top.
        control->BringWindowToTop();
    }
}

void CUserResize::SetControlVisible(std::int32_t id, bool visible)
{
    if (mfc::CWnd* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr)
        control->ShowWindow(visible ? mfc::SW_SHOW : mfc::SW_HIDE);
}

void CUserWin::SetIdAndParent(mfc::CDialog* dialog, std::int32_t id)
{
    parentDialog = dialog;
    pane.controlId = id;
}

bool CUserWin::Arrange(PaneRule rule, std::int32_t width, std::int32_t height)
{
    mfc::CWnd* control =
        parentDialog != nullptr && pane.controlId != -1 ? parentDialog->GetDlgItem(pane.controlId) : nullptr;
    if (control == nullptr)
        return false;
    // Hiding takes effect even if the pane then gives no new rectangle and the function returns
    // false.
    if (pane.hidden)
        control->ShowWindow(mfc::SW_HIDE);
    control->ModifyStyleEx(0, mfc::WS_EX_TRANSPARENT);
    mfc::RECT next;
    if (!pane.Arrange(rule, control->GetWindowRect(), {width, height}, next))
        return false;
    controlPlacement.length = mfc::kWindowPlacementSize;
    controlPlacement.showCmd = 1;
    controlPlacement.normalPosition = next;
    control->MoveWindow(next);
    control->BringWindowToTop();
    return true;
}

void CUserWin::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        mfc::SerializePlacement(ar, controlPlacement);
        return;
    }
    // Loading fills a copy and leaves the assignment to Commit, so reading alone does not alter
    // controlPlacement. The copy is captured by value, but this object must still exist when the
    // assignment runs.
    mfc::WINDOWPLACEMENT scratch = controlPlacement;
    mfc::SerializePlacement(ar, scratch);
    ar.Commit([this, scratch] { controlPlacement = scratch; });
}

}  // namespace updater
