/*
 * Puts the file combo's content on screen. The window, its base class and the binary view window
 * work on the content's own history and view, so each action changes the content first and then
 * refreshes what is displayed.
 */
#include "controls/file_combo_window.h"

namespace updater {

CFileCombo::CFileCombo()
{
    UseHistory(&content.combo);
    content.SetShowData([this] {
        if (ownerWindow != nullptr && ownerWindow->HasWindow())
            ownerWindow->UpdateData(false);
        ShowList();
    });
}

void CFileCombo::SetFile(std::string* text, mfc::CDialog* owner)
{
    content.SetFile(text, owner);
    SetOwner(owner);
    ownerWindow = owner;
    ModifyStyle(0, mfc::CBS_AUTOHSCROLL | mfc::CBS_DROPDOWN | mfc::WS_HSCROLL);
    ShowList();
}

bool CFileCombo::BrowseFile(const std::string& filter, const std::string& initialFolder, bool save,
                            const std::string& title)
{
    const bool chosen = content.BrowseFile(filter, initialFolder, save, title);
    if (chosen)
        ShowList();
    return chosen;
}

void CFileCombo::OnSelectionChange()
{
    // The content reads the selection from the history, not from the control, so the on-screen
    // index must be copied there first.
    if (HasWindow())
        History().SetCurSel(GetCurSel());
    content.OnSelectionChange();
}

bool CFileCombo::EditFile(std::int32_t width, std::int32_t height)
{
    // The text enters the history before the editor starts, so the list is refreshed even when
    // starting fails.
    const bool started = content.EditFile(width, height);
    ShowList();
    return started;
}

bool CFileCombo::ShowBinaryView()
{
    if (!content.ShowBinaryView())
        return false;
    if (!binaryWindow.HasWindow()) {
        binaryWindow.SetParent(ownerWindow);
        if (!binaryWindow.Create(kBinaryViewTemplate, ownerWindow))
            return false;
    }
    binaryWindow.SetWindowText("Binary view");
    // Needs no arguments, as the content has already stored the bytes in the shared view.
    binaryWindow.ShowHex();
    return true;
}

}  // namespace updater
