#pragma once
// The content of a history combo box: the last 20 texts entered, newest first, each text at
// most once (ignoring letter case), the caller's text bound to the edit field, and the list
// the box shows. The combo box window holds one and mirrors `list` on screen.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mfc/archive.h"

namespace updater {

class ComboHistory {
public:
    static constexpr std::int32_t kMaxEntries = 20;

    // A non-null text is bound and copied into currentText.
    void BindText(std::string* text);
    // BindText, FillList, and the edit field shows the bound text.
    void Attach(std::string* text);
    bool IsAttached() const { return attached; }
    // The list from the history, newest first.
    void FillList();

    // A given text becomes the bound text; a non-empty bound text that differs from the
    // list's top entry then moves (or goes) to the top.
    void AddToHistory(const std::string* newText = nullptr);
    void AddToHistory(const std::string& newText) { AddToHistory(&newText); }
    void RebuildHistory();

    // The list: its entries, the selection (-1: none) and the edit field.
    const std::vector<std::string>& List() const { return list; }
    void SetCurSel(std::int32_t index);
    std::int32_t GetCurSel() const { return selection; }
    const std::string& EditText() const { return editText; }
    // The first entry equal to text ignoring case, or -1.
    std::int32_t FindStringExact(const std::string& text) const;
    // "nothing selected !" and false without a selection.
    bool GetSelectedIndex(std::int32_t& index) const;
    bool GetSelectedText(std::string& out) const;
    // The selected entry into the bound text.
    bool TakeSelection();

    // The list editor: every non-empty entry with CR LF after each, and its OK, which adds
    // the lines one by one as newest entries (so the last line ends on top) and binds the
    // first line.
    std::string EditorText() const;
    void ApplyEditorText(const std::string& edited);

    // currentText, entryCount (32 bits), then that many entries, newest first. A load keeps
    // at most 20 entries but reads all stored so what follows stays aligned; a negative
    // count marks the archive damaged. A load takes nothing unless its part read cleanly.
    void Serialize(mfc::CArchive& ar);

    const std::string& BoundText() const { return bound != nullptr ? *bound : ownText; }
    const std::string& CurrentText() const { return currentText; }
    std::int32_t EntryCount() const { return entryCount; }
    const std::array<std::string, kMaxEntries>& History() const { return history; }

private:
    std::string& Bound() { return bound != nullptr ? *bound : ownText; }
    void HistoryFromList();

    std::string* bound = nullptr;
    std::string ownText;  // stands in while nothing is bound
    std::int32_t entryCount = 0;
    std::string currentText = "default entry";
    std::array<std::string, kMaxEntries> history;
    bool attached = false;
    std::vector<std::string> list;
    std::int32_t selection = -1;
    std::string editText;
};

}  // namespace updater
