/*
 * Keeps a combo box window in step with a history object that holds the entries, the selection and
 * the edit text. Changes go to the history first and ShowList then rebuilds the window from it;
 * only the selection travels the other way, just before it is read. The history works without a
 * window, so the calls are valid before one exists. The editor dialog at the end edits the whole
 * list as one text.
 */
#include "controls/user_combo.h"

namespace updater {

void CUserCombo::BindText(std::string* text, mfc::CDialog* owner)
{
    history->BindText(text);
    if (owner != nullptr)
        comboOwner = owner;
}

void CUserCombo::Attach(std::string* text, mfc::CDialog* owner)
{
    // A null owner keeps the one set earlier.
    if (owner != nullptr)
        comboOwner = owner;
    history->Attach(text);
    ModifyStyle(0, mfc::CBS_AUTOHSCROLL | mfc::CBS_DROPDOWN | mfc::WS_HSCROLL);
    ShowList();
}

void CUserCombo::OnBound()
{
    // A window made again shows what the history holds now.
    if (history->IsAttached())
        ShowList();
}

void CUserCombo::ShowList()
{
    if (!HasWindow())
        return;
    // The window is emptied first, or each refresh would add the entries again.
    ResetContent();
    for (const std::string& entry : history->List())
        AddString(entry);
    if (history->GetCurSel() >= 0)
        SetCurSel(history->GetCurSel());
    // Set last, because selecting an entry replaces the text in the edit field.
    SetWindowText(history->EditText());
}

void CUserCombo::FillList()
{
    history->FillList();
    ShowList();
}

void CUserCombo::AddToHistory(const std::string* text)
{
    history->AddToHistory(text);
    if (history->IsAttached())
        ShowList();
}

void CUserCombo::RebuildHistory()
{
    history->RebuildHistory();
    ShowList();
}

void CUserCombo::TakeWindowSelection()
{
    // Without a window the history keeps its own selection.
    if (HasWindow())
        history->SetCurSel(GetCurSel());
}

bool CUserCombo::GetSelectedIndex(std::int32_t& index)
{
    TakeWindowSelection();
    return history->GetSelectedIndex(index);
}

bool CUserCombo::GetSelectedText(std::string& text)
{
    TakeWindowSelection();
    return history->GetSelectedText(text);
}

bool CUserCombo::TakeSelection()
{
    TakeWindowSelection();
    return history->TakeSelection();
}

void CUserCombo::ApplyEditorText(const std::string& edited)
{
    history->ApplyEditorText(edited);
    ShowList();
}

CComboListEditorDlg::CComboListEditorDlg(mfc::CWnd* parent, CUserCombo& combo)
    : CDialog(kTemplateId, parent), combo(combo)
{
    Template() = {.caption = "Combo list editor", .clientWidth = 320, .clientHeight = 220, .items = {
        {mfc::DialogItem::Edit, kListEdit, "", {7, 7, 313, 185},
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::WS_VSCROLL},
        {mfc::DialogItem::Button, mfc::IDOK, "OK", {7, 192, 82, 213}, mfc::WS_VISIBLE},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {238, 192, 313, 213}, mfc::WS_VISIBLE},
    }};
}

bool CComboListEditorDlg::OnInitDialog()
{
    listText = combo.History().EditorText();
    UpdateData(false);
    return true;
}

void CComboListEditorDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, kListEdit, listEdit);
    mfc::DDX_Text(dx, kListEdit, listText);
}

void CComboListEditorDlg::OnOK()
{
    // If the exchange fails the dialog stays open and the list is unchanged.
    if (!UpdateData(true))
        return;
    combo.ApplyEditorText(listText);
    EndDialog(mfc::IDOK);
}

}  // namespace updater
