// The framework's control classes (edit, combo and list boxes, progress bars, buttons) over
// the layer's controls.

#include <algorithm>
#include <cstring>

#include "mfc/file.h"
#include "mfc/wnd.h"
#include "ui/control.h"
#include "ui/window.h"

namespace mfc {

// ---------------------------------------------------------------- CEdit

namespace {

// The static empty string gives the returned reference something to refer to when there is no text
// box.
const std::string& EditText(const ui::Control* c)
{
    static const std::string empty;
    return c != nullptr && c->Kind() == ui::ControlKind::TextBox ? static_cast<const ui::TextBox*>(c)->Text() : empty;
}

// Start offsets of every line.
std::vector<std::int32_t> LineStarts(const std::string& text)
{
    std::vector<std::int32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(static_cast<std::int32_t>(i + 1));
    return starts;
}

}  // namespace

namespace {

// The kind check is what makes the downcast valid. Callers take null as "not a text box" and do
// nothing.
ui::TextBox* Edit(ui::Control* c)
{
    return c != nullptr && c->Kind() == ui::ControlKind::TextBox ? static_cast<ui::TextBox*>(c) : nullptr;
}

}  // namespace

std::int32_t CEdit::GetLineCount() const
{
    return static_cast<std::int32_t>(LineStarts(EditText(control_)).size());
}

std::string CEdit::GetLineText(std::int32_t line) const
{
    const std::string& text = EditText(control_);
    const std::vector<std::int32_t> starts = LineStarts(text);
    if (line < 0 || line >= static_cast<std::int32_t>(starts.size()))
        return {};
    const std::size_t begin = static_cast<std::size_t>(starts[static_cast<std::size_t>(line)]);
    std::size_t end = line + 1 < static_cast<std::int32_t>(starts.size())
                          ? static_cast<std::size_t>(starts[static_cast<std::size_t>(line) + 1]) - 1
                          : text.size();
    if (end > begin && text[end - 1] == '\r')
        --end;
    return text.substr(begin, end - begin);
}

// Copies at most maxChars bytes and adds no terminator, so the caller must use the returned count.
// A longer line is cut without notice.
std::int32_t CEdit::GetLine(std::int32_t line, char* buffer, std::int32_t maxChars) const
{
    if (buffer == nullptr || maxChars <= 0)
        return 0;
    const std::string text = GetLineText(line);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxChars));
    std::memcpy(buffer, text.data(), n);
    return static_cast<std::int32_t>(n);
}

std::int32_t CEdit::LineIndex(std::int32_t line) const
{
    const std::vector<std::int32_t> starts = LineStarts(EditText(control_));
    // -1 asks for the line where the selection starts, which is the caret's line when nothing is
    // selected. Other negative values fail the range check below.
    if (line == -1)
        line = LineFromChar(-1);
    if (line < 0 || line >= static_cast<std::int32_t>(starts.size()))
        return -1;
    return starts[static_cast<std::size_t>(line)];
}

std::int32_t CEdit::LineFromChar(std::int32_t index) const
{
    const std::string& text = EditText(control_);
    // A negative index is replaced by the start of the selection, written into index by GetSel.
    // Without a window that is 0.
    if (index < 0) {
        std::int32_t end = 0;
        GetSel(index, end);
    }
    // An index past the text is pulled back to its end, so the count never runs off the string.
    const std::size_t end = std::min(static_cast<std::size_t>(index), text.size());
    return static_cast<std::int32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::int32_t CEdit::GetFirstVisibleLine() const
{
    const ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr;
    return box != nullptr ? box->FirstVisibleLine() : 0;
}

void CEdit::LineScroll(std::int32_t lines)
{
    ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr;
    if (box == nullptr)
        return;
    // Added in 64 bits, so a very large scroll amount cannot overflow before it is clamped.
    const std::int64_t next = static_cast<std::int64_t>(box->FirstVisibleLine()) + lines;
    box->SetFirstVisibleLine(static_cast<int>(std::clamp<std::int64_t>(next, 0, box->LineCount())));
}

void CEdit::SetSel(std::int32_t start, std::int32_t end)
{
    ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr;
    if (box == nullptr)
        return;
    const auto size = static_cast<std::int32_t>(box->Text().size());
    if (start < 0) {
        box->SetSel(size, 0);  // -1 only moves the caret to the end
        return;
    }
    // A negative end means the end of the text, so SetSel(0, -1) selects everything.
    if (end < 0 || end > size)
        end = size;
    start = std::min(start, size);
    // The ends may come in either order, while the text box wants a start and a length: (5, 2)
    // becomes start 2, length 3.
    box->SetSel(std::min(start, end), std::max(start, end) - std::min(start, end));
}

// end is the offset just behind the last selected character, so equal values mean a bare caret.
// Both are 0 without a text box.
void CEdit::GetSel(std::int32_t& start, std::int32_t& end) const
{
    const ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr;
    start = box != nullptr ? box->SelStart() : 0;
    end = box != nullptr ? box->SelStart() + box->SelLength() : 0;
}

void CEdit::ReplaceSel(const std::string& replacement)
{
    ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr;
    if (box == nullptr)
        return;
    std::string text = box->Text();
    // The selection must lie inside the text, because std::string::replace throws when the start
    // is past the end.
    const auto start = static_cast<std::size_t>(box->SelStart());
    text.replace(start, static_cast<std::size_t>(box->SelLength()), replacement);
    // quiet is a count, not a flag, so such sections can nest. Each raise needs its matching
    // decrement, so no return may come between the two.
    ++dialog_->quiet;
    box->SetText(text);
    --dialog_->quiet;
    // The caret goes behind the inserted text. Replacing "ell" in "hello" with "XY" gives "hXYo"
    // with the caret at 3.
    box->SetSel(static_cast<int>(start + replacement.size()), 0);
}

void CEdit::SetReadOnly(bool on)
{
    if (ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr)
        box->SetReadOnly(on);
}

void CEdit::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text);
    if (ui::TextBox* box = HasWindow() ? Edit(control_) : nullptr)
        box->SetSel(0, 0);  // also when the text was the same
}

// ---------------------------------------------------------------- CComboBox

namespace {

ui::ComboBox* Combo(ui::Control* c)
{
    return c != nullptr && c->Kind() == ui::ControlKind::ComboBox ? static_cast<ui::ComboBox*>(c) : nullptr;
}

ui::ListBox* List(ui::Control* c)
{
    return c != nullptr && c->Kind() == ui::ControlKind::ListBox ? static_cast<ui::ListBox*>(c) : nullptr;
}

}  // namespace

// -1 appends, and so does an index equal to the count. Anything else out of range inserts nothing
// and returns -1. The result is the place given to the new item.
std::int32_t CComboBox::InsertString(std::int32_t index, const std::string& text)
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    if (c == nullptr || index < -1 || index > c->ListCount())
        return -1;
    if (index == -1)
        index = c->ListCount();
    c->AddItem(text, index);
    return index;
}

// Returns how many items are left, not the index removed, so 0 means the last item went and -1
// that nothing was deleted.
std::int32_t CComboBox::DeleteString(std::int32_t index)
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    if (c == nullptr || index < 0 || index >= c->ListCount())
        return -1;
    ++dialog_->quiet;
    c->RemoveItem(index);
    --dialog_->quiet;
    return c->ListCount();
}

void CComboBox::ResetContent()
{
    if (ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr) {
        ++dialog_->quiet;
        c->Clear();
        --dialog_->quiet;
    }
}

std::int32_t CComboBox::GetCount() const
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    return c != nullptr ? c->ListCount() : 0;
}

std::string CComboBox::GetLBText(std::int32_t index) const
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    if (c == nullptr || index < 0 || index >= c->ListCount())
        return {};
    return c->List(index);
}

std::int32_t CComboBox::FindStringExact(std::int32_t start, const std::string& text) const
{
    const std::int32_t count = GetCount();
    // The search starts behind start and wraps round to the top, as the list box does it.
    const std::int32_t first = start < 0 || start >= count ? 0 : start + 1;
    // The item at start is tried last. With 5 items and start 2 the order is 3, 4, 0, 1, 2. An
    // empty list never enters the loop, so the modulo cannot divide by zero.
    for (std::int32_t n = 0; n < count; ++n) {
        const std::int32_t i = (first + n) % count;
        if (EqualNoCase(GetLBText(i), text))
            return i;
    }
    return -1;
}

std::int32_t CComboBox::GetCurSel() const
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    return c != nullptr ? c->ListIndex() : -1;
}

std::int32_t CComboBox::SetCurSel(std::int32_t index)
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    if (c == nullptr)
        return -1;
    // An index out of range clears the selection and returns -1. CListBox::SetCurSel differs:
    // there such an index leaves the selection alone.
    if (index < -1 || index >= c->ListCount())
        index = -1;
    ++dialog_->quiet;
    c->SetListIndex(index);
    --dialog_->quiet;
    return index;
}

void CComboBox::SetWindowText(const std::string& text)
{
    // The combo box drops its selection when the text changes.
    CWnd::SetWindowText(text);
}

// Reads the text from the combo box itself, and gives an empty string when the control is bound to
// another kind.
std::string CComboBox::GetWindowText() const
{
    ui::ComboBox* c = HasWindow() ? Combo(control_) : nullptr;
    return c != nullptr ? c->Text() : std::string();
}

// ---------------------------------------------------------------- CListBox, CProgressCtrl

std::int32_t CListBox::AddString(const std::string& text)
{
    ui::ListBox* c = HasWindow() ? List(control_) : nullptr;
    if (c == nullptr)
        return -1;
    c->AddItem(text);
    return c->ListCount() - 1;
}

void CListBox::ResetContent()
{
    if (ui::ListBox* c = HasWindow() ? List(control_) : nullptr)
        c->Clear();
}

std::int32_t CListBox::GetCount() const
{
    ui::ListBox* c = HasWindow() ? List(control_) : nullptr;
    return c != nullptr ? c->ListCount() : 0;
}

// Any index outside the list gives an empty string, so a caller who must tell it from an empty
// item checks GetCount.
std::string CListBox::GetText(std::int32_t index) const
{
    ui::ListBox* c = HasWindow() ? List(control_) : nullptr;
    if (c == nullptr || index < 0 || index >= c->ListCount())
        return {};
    return c->List(index);
}

std::int32_t CListBox::GetCurSel() const
{
    ui::ListBox* c = HasWindow() ? List(control_) : nullptr;
    return c != nullptr ? c->ListIndex() : -1;
}

std::int32_t CListBox::SetCurSel(std::int32_t index)
{
    ui::ListBox* c = HasWindow() ? List(control_) : nullptr;
    // -1 passes this test and goes on to SetListIndex, while lower values are refused. Both return
    // -1, so the result alone does not tell them apart.
    if (c == nullptr || index < -1 || index >= c->ListCount())
        return -1;
    ++dialog_->quiet;
    c->SetListIndex(index);
    --dialog_->quiet;
    return index;
}

void CProgressCtrl::SetRange32(std::int32_t low, std::int32_t high)
{
    if (HasWindow() && control_->Kind() == ui::ControlKind::ProgressBar)
        static_cast<ui::ProgressBar*>(control_)->SetRange(low, high);
}

std::int32_t CProgressCtrl::SetPos(std::int32_t pos)
{
    if (!HasWindow() || control_->Kind() != ui::ControlKind::ProgressBar)
        return 0;
    auto* bar = static_cast<ui::ProgressBar*>(control_);
    // Read before SetValue, because the caller gets the old position back.
    const std::int32_t previous = bar->Value();
    bar->SetValue(pos);
    return previous;
}

std::int32_t CProgressCtrl::GetPos() const
{
    if (!HasWindow() || control_->Kind() != ui::ControlKind::ProgressBar)
        return 0;
    return static_cast<ui::ProgressBar*>(control_)->Value();
}

// ---------------------------------------------------------------- buttons

std::int32_t CButton::GetCheck() const
{
    if (!HasWindow() || control_->Kind() != ui::ControlKind::CheckBox)
        return 0;
    return static_cast<ui::CheckBox*>(control_)->Value();
}

void CButton::SetCheck(std::int32_t check)
{
    if (!HasWindow() || control_->Kind() != ui::ControlKind::CheckBox)
        return;
    ++dialog_->quiet;
    // A check box takes 0, 1 or 2 here, and any other value is stored as 0.
    static_cast<ui::CheckBox*>(control_)->SetValue(check < 0 || check > 2 ? 0 : check);
    --dialog_->quiet;
}

// A command button keeps the pushed state itself. For other kinds, or without a window, pushed_
// holds it, and GetState must look in the same place.
void CButton::SetState(bool pushed)
{
    if (HasWindow() && control_->Kind() == ui::ControlKind::CommandButton) {
        // The button repaints its dialog when its state changes.
        static_cast<ui::CommandButton*>(control_)->SetPressed(pushed);
        return;
    }
    // An unchanged state returns early, which saves a needless repaint.
    if (pushed_ == pushed)
        return;
    pushed_ = pushed;
    Invalidate();
}

bool CButton::GetState() const
{
    if (HasWindow() && control_->Kind() == ui::ControlKind::CommandButton)
        return static_cast<const ui::CommandButton*>(control_)->Pressed();
    return pushed_;
}

// The flags are combined, so a pushed button with the focus reports ODS_SELECTED and ODS_FOCUS
// together. CurrentBitmap then decides which one counts.
UINT CButton::ItemState() const
{
    if (!HasWindow())
        return 0;
    UINT state = 0;
    if (!control_->EffectiveEnabled())
        state |= ODS_DISABLED;
    if (control_->HasFocus())
        state |= ODS_FOCUS;
    if (GetState())
        state |= ODS_SELECTED;
    return state;
}

bool CBitmapButton::LoadBitmaps(const std::string& up, const std::string& down, const std::string& focus,
                                const std::string& disabled)
{
    // The order up, down, focus, disabled fixes the indexes 0 to 3 that CurrentBitmap and DrawItem
    // use, so all three must change together.
    const std::string* names[4] = {&up, &down, &focus, &disabled};
    // Everything is loaded into locals first, so one picture that fails to load leaves the button
    // with its old set.
    CBitmap loaded[4];
    for (int i = 0; i < 4; ++i) {
        if (names[i]->empty()) {
            // Only the up picture is required, as it stands in for any of the others that is
            // missing.
            if (i == 0)
                return false;
            continue;
        }
        if (!loaded[i].LoadBitmap(*names[i]))
            return false;
    }
    // All four slots are replaced, so a name left empty also removes the picture an earlier call
    // had put there.
    for (int i = 0; i < 4; ++i)
        bitmaps_[i] = loaded[i];
    if (HasWindow() && control_->Kind() == ui::ControlKind::CommandButton)
        static_cast<ui::CommandButton*>(control_)->SetPicture(ui::Picture{CurrentBitmap()});
    return true;
}

void CBitmapButton::SizeToContent()
{
    if (!HasWindow() || !bitmaps_[0].IsLoaded())
        return;
    // The top left corner stays put, and only the width and height follow the up picture.
    const RECT r = GetWindowRect();
    MoveWindow({r.left, r.top, r.left + bitmaps_[0].Width(), r.top + bitmaps_[0].Height()});
}

std::string CBitmapButton::CurrentBitmap() const
{
    const UINT state = ItemState();
    int which = 0;
    // The order of the tests is the priority: disabled wins over pushed, and pushed over focus. A
    // disabled button that is still pushed shows picture 3.
    if ((state & ODS_DISABLED) != 0)
        which = 3;
    else if ((state & ODS_SELECTED) != 0)
        which = 1;
    else if ((state & ODS_FOCUS) != 0)
        which = 2;
    // A state without its own picture falls back to the up picture.
    if (!bitmaps_[which].IsLoaded())
        which = 0;
    return bitmaps_[which].Name();
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT& item)
{
    // The same choice as in CurrentBitmap, but made from the state handed in with the item, not
    // from the control's present state.
    int which = 0;
    if ((item.itemState & ODS_DISABLED) != 0)
        which = 3;
    else if ((item.itemState & ODS_SELECTED) != 0)
        which = 1;
    else if ((item.itemState & ODS_FOCUS) != 0)
        which = 2;
    if (!bitmaps_[which].IsLoaded())
        which = 0;
    CBitmap& bitmap = bitmaps_[which];
    if (!bitmap.IsLoaded() || item.dc == nullptr)
        return;
    if (HasWindow() && control_->Kind() == ui::ControlKind::CommandButton)
        static_cast<ui::CommandButton*>(control_)->SetPicture(ui::Picture{bitmap.Name()});
    CDC memory;
    memory.CreateCompatibleDC(item.dc);
    // The earlier bitmap is put back after the copy, so the memory context does not end while this
    // button's bitmap is still selected.
    CBitmap* previous = memory.SelectObject(&bitmap);
    const RECT at = GetWindowRect();
    // Copied at its own size from the control's corner, without stretching, so a larger control is
    // not filled.
    item.dc->BitBlt(at.left, at.top, bitmap.Width(), bitmap.Height(), &memory, 0, 0);
    memory.SelectObject(previous);
}

}  // namespace mfc
