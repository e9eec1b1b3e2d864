#pragma once
// The history combo box window: a drop-down combo showing a ComboHistory, newest first, with
// its edit text bound to a text of the owning dialog; and the list editor dialog that edits
// the whole history as lines.

#include <cstdint>
#include <string>

#include "controls/combo_history.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"

namespace updater {

class CUserCombo : public mfc::CComboBox {
public:
    explicit CUserCombo(mfc::CDialog* owner = nullptr) : comboOwner(owner) {}

    // The history shown: its own, or one its caller keeps (nullptr: its own again).
    void UseHistory(ComboHistory* external) { history = external != nullptr ? external : &ownHistory; }
    ComboHistory& History() { return *history; }
    const ComboHistory& History() const { return *history; }

    void BindText(std::string* text, mfc::CDialog* owner = nullptr);
    // Binds, fills the list and shows the bound text; the window must be bound (DDX_Control).
    void Attach(std::string* text, mfc::CDialog* owner = nullptr);
    void FillList();
    void AddToHistory(const std::string* text = nullptr);
    void AddToHistory(const std::string& text) { AddToHistory(&text); }
    void RebuildHistory();
    // The window's selection; "nothing selected !" without one.
    bool GetSelectedIndex(std::int32_t& index);
    bool GetSelectedText(std::string& text);
    bool TakeSelection();
    void SetOwner(mfc::CDialog* owner) { comboOwner = owner; }
    mfc::CDialog* GetOwner() const { return comboOwner; }
    // The list editor's OK: the edited lines become the history.
    void ApplyEditorText(const std::string& edited);

    void Serialize(mfc::CArchive& ar) override { history->Serialize(ar); }

    // The window shows the history's list, selection and edit text again.
    void ShowList();

protected:
    void OnBound() override;

private:
    void TakeWindowSelection();

    ComboHistory ownHistory;
    ComboHistory* history = &ownHistory;
    mfc::CDialog* comboOwner = nullptr;
};

class CComboListEditorDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t kTemplateId = 131;
    static constexpr std::int32_t kListEdit = 1301;

    CComboListEditorDlg(mfc::CWnd* parent, CUserCombo& combo);

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnOK() override;

    mfc::CEdit listEdit;
    std::string listText;

private:
    CUserCombo& combo;
};

}  // namespace updater
