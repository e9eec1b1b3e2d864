/*
 * Keeps the recent entries of a combo box, newest first, together with its edit text and
 * selection. The array history is what gets stored, list is what the box shows, and a bound string
 * owned by the caller receives the current text. Attach fills list from history; after that,
 * additions change list first and HistoryFromList copies it back.
 */
#include "controls/combo_history.h"

#include "mfc/dialogs.h"
#include "mfc/file.h"

namespace updater {

// Null keeps an earlier binding. The bound string is not copied, so it must outlive its use here.
void ComboHistory::BindText(std::string* text)
{
    if (text != nullptr) {
        bound = text;
        currentText = *text;
    }
}

void ComboHistory::Attach(std::string* text)
{
    BindText(text);
    FillList();
    attached = true;
    if (bound != nullptr)
        editText = *bound;
}

void ComboHistory::FillList()
{
    list.clear();
    // Going backwards and inserting at the front keeps the order while dropping gaps: "A", "", "C"
    // becomes "A", "C".
    for (std::int32_t i = kMaxEntries - 1; i >= 0; --i)
        if (!history[static_cast<std::size_t>(i)].empty())
            list.insert(list.begin(), history[static_cast<std::size_t>(i)]);
    entryCount = static_cast<std::int32_t>(list.size());
    selection = -1;
}

void ComboHistory::AddToHistory(const std::string* newText)
{
    if (newText != nullptr)
        Bound() = *newText;
    // Before Attach the list has not been filled from the history, and rebuilding from it would
    // wipe the stored entries.
    if (!attached)
        return;
    const std::string& text = Bound();
    if (!text.empty() && (list.empty() || list.front() != text)) {
        RebuildHistory();
        return;
    }
    // The list stays, but the edit field shows what was added, not an older selection.
    selection = -1;
    editText = text;
}

void ComboHistory::RebuildHistory()
{
    const std::string text = Bound();
    // The search ignores case, so adding "c" to A, B, C gives c, A, B with the new spelling.
    for (std::int32_t at = FindStringExact(text); at >= 0; at = FindStringExact(text))
        list.erase(list.begin() + at);
    list.insert(list.begin(), text);
    // The list keeps what the history keeps, so the box never shows an entry that is gone
    // at the next start.
    if (list.size() > static_cast<std::size_t>(kMaxEntries))
        list.resize(kMaxEntries);
    selection = -1;
    editText = text;
    HistoryFromList();
}

void ComboHistory::HistoryFromList()
{
    const std::size_t n = list.size() < history.size() ? list.size() : history.size();
    // Slots beyond the list are cleared, or removed entries would return at the next start.
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i] = i < n ? list[i] : std::string();
    if (n > 0)
        currentText = history[0];
    entryCount = static_cast<std::int32_t>(n);
}

void ComboHistory::SetCurSel(std::int32_t index)
{
    // An index out of range clears the selection but leaves the edit text alone.
    selection = index >= 0 && index < static_cast<std::int32_t>(list.size()) ? index : -1;
    if (selection >= 0)
        editText = list[static_cast<std::size_t>(selection)];
}

std::int32_t ComboHistory::FindStringExact(const std::string& text) const
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (mfc::EqualNoCase(list[i], text))
            return static_cast<std::int32_t>(i);
    return -1;
}

bool ComboHistory::GetSelectedIndex(std::int32_t& index) const
{
    index = selection;
    if (selection < 0) {
        mfc::MessageBox("nothing selected !", "Fenwold", mfc::MB_OK);
        return false;
    }
    return true;
}

bool ComboHistory::GetSelectedText(std::string& out) const
{
    std::int32_t index = -1;
    if (!GetSelectedIndex(index))
        return false;
    out = list[static_cast<std::size_t>(index)];
    return true;
}

bool ComboHistory::TakeSelection()
{
    std::string text;
    if (!GetSelectedText(text))
        return false;
    Bound() = text;
    return true;
}

std::string ComboHistory::EditorText() const
{
    std::string out;
    for (const std::string& entry : list)
        if (!entry.empty())
            out += entry + "\r\n";
    return out;
}

void ComboHistory::ApplyEditorText(const std::string& edited)
{
    // Whole lines, however long; CR LF or a bare LF ends one.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < edited.size()) {
        std::size_t end = edited.find('\n', start);
        if (end == std::string::npos)
            end = edited.size();
        std::string line = edited.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        // Steps past the line feed, so a final line break adds no empty line.
        start = end + 1;
    }
    list.clear();
    selection = -1;
    for (const std::string& line : lines) {
        // RebuildHistory takes its text from Bound(), so the line has to be placed there first.
        Bound() = line;
        if (!line.empty() && (list.empty() || list.front() != line))
            RebuildHistory();
    }
    // With every line empty nothing was added; the history still follows the emptied list.
    HistoryFromList();
    Bound() = lines.empty() ? std::string() : lines.front();
    editText = Bound();
}

void ComboHistory::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        std::int32_t count = entryCount;
        if (count < 0)
            count = 0;
        if (count > kMaxEntries)
            count = kMaxEntries;
        ar << currentText << count;
        for (std::int32_t i = 0; i < count; ++i)
            ar << history[static_cast<std::size_t>(i)];
        return;
    }
    std::string text;
    std::int32_t count = 0;
    ar >> text >> count;
    if (count < 0)
        ar.MarkDamaged();
    std::array<std::string, kMaxEntries> entries;
    // Entries beyond kMaxEntries are still read, to leave the archive positioned for the next
    // object; IsOk ends the loop early if a false count runs past the data.
    for (std::int32_t i = 0; i < count && ar.IsOk(); ++i) {
        std::string entry;
        ar >> entry;
        if (i < kMaxEntries)
            entries[static_cast<std::size_t>(i)] = std::move(entry);
    }
    // Takes copies of the locals. The visible list is not touched here; Attach fills it from the
    // loaded history.
    ar.Commit([this, text, count, entries] {
        currentText = text;
        entryCount = count < kMaxEntries ? count : kMaxEntries;
        history = entries;
        if (bound != nullptr)
            *bound = currentText;
    });
}

}  // namespace updater
