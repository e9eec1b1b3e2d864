/*
 * Gives text in a dialog its font and colours, either on a live control or drawn straight into a
 * device context. CPanelElement keeps the style in step with a window and answers its colour
 * requests. CTextElement takes position, text and alignment from a placeholder control, hides it
 * and paints the text itself. CFontButton combines such a label with one bitmap per button state.
 * The style is shared by all of these steps: setters change it, and ApplyFont or PrepareDc carries
 * it to the window or device context.
 */
#include "controls/panel_element.h"

#include <cstring>

#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "ui/control.h"

namespace updater {

void RegisterPanelBitmaps()
{
    // These names are the ones AttachButtons loads, and the ids below are the ones
    // CFontButton::Setup loads: two variants of five states, ten bitmaps. The lists must be
    // changed together.
    for (const char* name : {"IDB_FONTU", "IDB_FONTD", "IDB_FONTX", "IDB_BCKCOLU", "IDB_BCKCOLD", "IDB_BCKCOLX"})
        mfc::RegisterBitmapResource(name, 20, 20);
    for (std::int32_t variant = 0; variant < 2; ++variant)
        for (std::int32_t state = 0; state < 5; ++state)
            mfc::RegisterBitmapResource(FontButtonBitmap(variant, state), 64, 22);
}

// ---------------------------------------------------------------- CPanelElement

CPanelElement::CPanelElement(mfc::CWnd* window, mfc::CDialog* owner)
{
    InitPanel(window, owner);
}

void CPanelElement::InitPanel(mfc::CWnd* newWindow, mfc::CDialog* newOwner)
{
    // A null argument keeps the window or owner already set. Without a live window there is no
    // font to read, and the style falls back to its defaults.
    if (newWindow != nullptr)
        window = newWindow;
    if (newOwner != nullptr)
        owner = newOwner;
    if (window == nullptr || !window->HasWindow()) {
        style->InitPanel();
        return;
    }
    mfc::LOGFONT current{};
    if (window->HasFont()) {
        current = window->GetFont();
    } else {
        // The font the control shows now, as a font record.
        const runtime::FontSpec& spec = window->UiControl()->Font();
        // The record starts zeroed and at most size minus one bytes are copied, so the name stays
        // terminated even when it is cut.
        std::memcpy(current.faceName, spec.name.data(), std::min(spec.name.size(), sizeof current.faceName - 1));
        // Points become pixels at 96 per inch: 10 points give 13.33, rounded to 13. The minus sign
        // tells the font mapper that this is the character height and not the cell height.
        current.height = -static_cast<std::int32_t>(spec.size * 96.0 / 72.0 + 0.5);
        current.weight = spec.bold ? 700 : 400;
        current.italic = spec.italic ? 1 : 0;
        current.underline = spec.underline ? 1 : 0;
    }
    style->InitPanel(&current);
}

bool CPanelElement::ApplyFont()
{
    // The new font is made in a local first, so a failure leaves the held font and the window as
    // they were.
    mfc::CFont made;
    if (!made.CreateFontIndirect(style->logFont)) {
        const mfc::LOGFONT& lf = style->logFont;
        // The face name is a fixed array that may be full, hence the bounded length.
        mfc::MessageBox("can't set font " + std::string(lf.faceName, strnlen(lf.faceName, sizeof lf.faceName)), "",
                        mfc::MB_OK);
        return false;
    }
    font = made;
    if (window != nullptr && window->HasWindow()) {
        window->SetFont(style->logFont);
        window->Invalidate();
    }
    return true;
}

void CPanelElement::SetWindow(mfc::CWnd* newWindow)
{
    // Puts the present style on the new window; InitPanel goes the other way and takes the
    // window's font into the style.
    window = newWindow;
    ApplyFont();
}

bool CPanelElement::ChooseFont()
{
    // The dialog edits copies, so cancelling changes nothing in the style.
    mfc::LOGFONT chosen = style->logFont;
    std::uint32_t colour = style->textColour;
    if (!mfc::ChooseFont(chosen, colour))
        return false;
    style->TakeChosenFont(chosen, colour);
    ApplyFont();
    return true;
}

bool CPanelElement::ChooseBackColor()
{
    std::uint32_t colour = style->backColour;
    if (!mfc::ChooseColor(colour))
        return false;
    style->SetBackColor(colour);
    // Colours reach the window only when it repaints and asks through CtlColor.
    if (window != nullptr)
        window->Invalidate();
    return true;
}

bool CPanelElement::ChooseTextColor()
{
    std::uint32_t colour = style->textColour;
    if (!mfc::ChooseColor(colour))
        return false;
    style->SetTextColor(colour);
    if (window != nullptr)
        window->Invalidate();
    return true;
}

bool CPanelElement::AttachButtons(std::int32_t fontButtonId, std::int32_t colourButtonId)
{
    if (owner == nullptr)
        return false;
    // The arguments are the up, down, focused and disabled images; the focused look reuses the up
    // image. The second button is set up even if the first fails, and the result is true only when
    // both succeed.
    bool ok = fontButton.SubclassDlgItem(fontButtonId, owner) &&
              fontButton.LoadBitmaps("IDB_FONTU", "IDB_FONTD", "IDB_FONTU", "IDB_FONTX");
    if (ok)
        fontButton.SizeToContent();
    const bool colourOk = colourButton.SubclassDlgItem(colourButtonId, owner) &&
                          colourButton.LoadBitmaps("IDB_BCKCOLU", "IDB_BCKCOLD", "IDB_BCKCOLU", "IDB_BCKCOLX");
    if (colourOk)
        colourButton.SizeToContent();
    return ok && colourOk;
}

void CPanelElement::RefreshPanel(std::int32_t fontButtonId, std::int32_t colourButtonId)
{
    ApplyFont();
    // Passing -1 for either id applies the font alone, as CTextElement does.
    if (fontButtonId != -1 && colourButtonId != -1)
        AttachButtons(fontButtonId, colourButtonId);
}

bool CPanelElement::IsPanelWindow(const mfc::CWnd* control) const
{
    if (window == nullptr || control == nullptr)
        return false;
    if (control == window)
        return true;
    // The same control may arrive through a different wrapper object, so a pointer mismatch is
    // followed by comparing dialog and control id.
    return window->HasWindow() && control->GetParentDialog() == window->GetParentDialog() &&
           control->GetDlgCtrlID() == window->GetDlgCtrlID();
}

mfc::HBRUSH CPanelElement::CtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::HBRUSH brush) const
{
    if (!IsPanelWindow(control) || dc == nullptr)
        return brush;
    // The text colours cover the characters and their cells, the brush the rest of the control, so
    // both must use the same background. Other controls get back the brush they came with.
    dc->SetTextColor(style->textColour);
    dc->SetBkColor(style->backColour);
    return mfc::MakeBrush(style->backColour);
}

void CPanelElement::ScaleFont(std::int32_t width, std::int32_t height)
{
    style->ScaleFont(width, height);
    ApplyFont();
}

// ---------------------------------------------------------------- CTextElement

CTextElement::CTextElement()
{
    style->InitPanel();
}

CTextElement& CTextElement::operator=(const CTextElement& other)
{
    if (this == &other)
        return *this;
    // Copies only the look. The attached control, device context, rectangles and reference size
    // remain this element's own.
    style->backColour = other.Style().backColour;
    style->textColour = other.Style().textColour;
    style->logFont = other.Style().logFont;
    ApplyFont();
    return *this;
}

bool CTextElement::AttachToControl(mfc::CDialog* newDialog, mfc::CDC* newDc, std::int32_t id, CUserResize* newLayout)
{
    dialog = newDialog;
    layout = newLayout;
    controlId = id;
    placeholder = dialog != nullptr ? dialog->GetDlgItem(id) : nullptr;
    if (placeholder == nullptr)
        return false;
    if (layout != nullptr) {
        const Size design = layout->GetDesignSize();
        SetReferenceSize(design.width, design.height);
        // The pane's base rectangle exists only after a first arrangement, so this must precede
        // FindPane. A control that is not in the layout falls back to its window rectangle.
        layout->Rearrange();
        if (!layout->FindPane(id, baseRect))
            baseRect = placeholder->GetWindowRect();
    } else {
        const mfc::RECT client = dialog->GetClientRect();
        SetReferenceSize(client.right - client.left, client.bottom - client.top);
        baseRect = placeholder->GetWindowRect();
    }
    // baseRect stays fixed as the origin for scaling, while drawRect is what ScaleToSize
    // recomputes.
    drawRect = baseRect;
    placeholder->ModifyStyleEx(0, mfc::WS_EX_TRANSPARENT);
    // The placeholder only lends its place, style and text; left visible, it would show the text a
    // second time.
    placeholder->ShowWindow(mfc::SW_HIDE);
    drawFlags = TextDrawFlags(placeholder->GetStyle());
    text = placeholder->GetWindowText();
    dc = newDc;
    if (dc != nullptr) {
        // Both rectangles must be converted, since later scaling starts from the base one.
        dc->LPtoDP(baseRect);
        dc->LPtoDP(drawRect);
    }
    // Assigned directly because InitPanel would replace the element's font with the placeholder's.
    window = placeholder;
    owner = dialog;
    RefreshPanel(-1, -1);
    return true;
}

void CTextElement::PrepareDc()
{
    if (dc == nullptr)
        return;
    // The context's own font is saved on the first selection only; saving again would overwrite it
    // with one of ours, and RestoreDc could not give it back.
    if (!fontSelected) {
        savedFont = dc->SelectFont(style->logFont);
        fontSelected = true;
    } else {
        dc->SelectFont(style->logFont);
    }
    dc->SetTextColor(style->textColour);
    dc->SetBkColor(style->backColour);
    dc->SetBkMode((drawMode & kTransparent) != 0 ? mfc::TRANSPARENT : mfc::OPAQUE);
}

void CTextElement::Draw(const std::string& shown)
{
    if (dc == nullptr)
        return;
    PrepareDc();
    // Without a background to copy from, the text goes straight onto the target.
    if (backgroundDc == nullptr) {
        dc->DrawText(shown, drawRect, drawFlags);
        return;
    }
    // Off screen first, then one copy: the text never flickers over its background.
    const std::int32_t width = drawRect.right - drawRect.left;
    const std::int32_t height = drawRect.bottom - drawRect.top;
    mfc::CDC memory;
    memory.CreateCompatibleDC(dc);
    mfc::CBitmap bitmap;
    // An inverted rectangle counts as empty, since a bitmap cannot have a negative size.
    if (!bitmap.CreateCompatibleBitmap(width < 0 ? 0 : width, height < 0 ? 0 : height))
        return;
    memory.SelectObject(&bitmap);
    // The background has to be in the bitmap before the text is drawn over it.
    memory.BitBlt(0, 0, width, height, backgroundDc, drawRect.left, drawRect.top);
    memory.SelectFont(style->logFont);
    memory.SetTextColor(style->textColour);
    memory.SetBkColor(style->backColour);
    // PrepareDc has just set this mode on the target; in transparent mode the copied background
    // shows between the letters.
    memory.SetBkMode(dc->GetBkMode());
    memory.DrawText(shown, {0, 0, width, height}, drawFlags);
    dc->BitBlt(drawRect.left, drawRect.top, width, height, &memory, 0, 0);
    // The bitmap is declared after the memory context and so is destroyed before it; it must be
    // deselected by then.
    memory.SelectObject(nullptr);
}

void CTextElement::DrawPrintf(const char* format, ...)
{
    if (format == nullptr)
        return;
    char buffer[1000];
    va_list args;
    va_start(args, format);
    mfc::FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    // The formatted string is drawn but not stored, unlike in SetText.
    Draw(buffer);
}

void CTextElement::SetText(const char* newText)
{
    // Null keeps the stored text and just draws it again.
    if (newText != nullptr)
        text = newText;
    Draw(text);
}

void CTextElement::ScaleToSize(std::int32_t width, std::int32_t height)
{
    ScaleFont(width, height);
    const std::int64_t refWidth = style->referenceWidth;
    const std::int64_t refHeight = style->referenceHeight;
    if (refWidth != 0) {
        // Scaled from baseRect each time, so truncation does not accumulate. With reference width
        // 520 and width 780, 100..200 becomes 150..300. A zero reference dimension leaves that
        // axis as it was.
        drawRect.left = static_cast<std::int32_t>(baseRect.left * static_cast<std::int64_t>(width) / refWidth);
        drawRect.right = static_cast<std::int32_t>(baseRect.right * static_cast<std::int64_t>(width) / refWidth);
    }
    if (refHeight != 0) {
        drawRect.top = static_cast<std::int32_t>(baseRect.top * static_cast<std::int64_t>(height) / refHeight);
        drawRect.bottom = static_cast<std::int32_t>(baseRect.bottom * static_cast<std::int64_t>(height) / refHeight);
    }
    if (placeholder != nullptr)
        placeholder->ShowWindow(mfc::SW_HIDE);
}

void CTextElement::SetDrawMode(int mode)
{
    drawMode &= ~(kTransparent | kOpaque);
    // Any value other than 6 or 2 leaves both bits clear, and PrepareDc then draws opaque, because
    // it tests the transparent bit alone.
    if (mode == 6)
        drawMode |= kTransparent;
    else if (mode == 2)
        drawMode |= kOpaque;
}

void CTextElement::SetDrawModeBit(bool on)
{
    if (on)
        drawMode |= kModeBit;
    else
        drawMode &= ~kModeBit;
}

void CTextElement::SetFontSize(std::int32_t points)
{
    CPanelElement::SetFontSize(points);
    // The base call changes the style; this selects the new font into the context at once, so
    // later drawing or measuring there uses it.
    PrepareDc();
}

void CTextElement::SetFontHeight(std::int32_t height)
{
    CPanelElement::SetFontHeight(height);
    PrepareDc();
}

void CTextElement::SetFontWidth(std::int32_t width)
{
    CPanelElement::SetFontWidth(width);
    PrepareDc();
}

void CTextElement::RestoreDc()
{
    // Must run while the context still exists. Clearing the flag lets the next PrepareDc save the
    // font afresh.
    if (dc != nullptr && fontSelected)
        dc->SelectFont(savedFont);
    fontSelected = false;
}

// ---------------------------------------------------------------- CFontButton

CFontButton::CFontButton()
{
    label.SetTextColor(0x000000);
    label.SetWeight(700);
    label.SetFontSize(7);
    label.SetFaceName("Arial");
}

CFontButton::~CFontButton()
{
    if (ready != 0)
        Release();
}

bool CFontButton::Setup(mfc::CDialog* dialog, mfc::CDC* newDc, std::int32_t id, CUserResize* layout)
{
    // A second Setup first gives up the bitmaps, contexts and subclassing of the previous one.
    if (ready != 0)
        Release();
    if (!SubclassDlgItem(id, dialog))
        return false;
    ownerDialog = dialog;
    dc = newDc;
    // The low four style bits hold the button type, so the old type is cleared before owner-draw
    // is set.
    ModifyStyle(0x0F, mfc::BS_OWNERDRAW | mfc::BS_BITMAP);
    ModifyStyleEx(0, mfc::WS_EX_TRANSPARENT);
    label.AttachToControl(dialog, dc, id, layout);
    // The label hides its placeholder, which is this button: it must stay to be clicked.
    ShowWindow(mfc::SW_SHOW);
    // Mode 6 is transparent, which keeps the button's bitmap visible behind the label.
    label.SetDrawMode(6);
    label.SetDrawModeBit(true);
    for (int i = 0; i < kStates; ++i) {
        memoryDcs[i].CreateCompatibleDC(dc);
        if (!bitmaps[i].LoadBitmap(FontButtonBitmap(variant, i))) {
            // The undo includes i itself, whose memory context already exists. ready stays 0, so
            // the drawing methods return at once.
            for (int j = 0; j <= i; ++j) {
                memoryDcs[j].SelectObject(savedBitmaps[j]);
                bitmaps[j].DeleteObject();
                memoryDcs[j].DeleteDC();
            }
            return false;
        }
        // The context's original bitmap is kept because it must be selected back before ours can
        // be deleted.
        savedBitmaps[i] = memoryDcs[i].SelectObject(&bitmaps[i]);
    }
    windowRect = GetWindowRect();
    ready = 1;
    return true;
}

void CFontButton::DrawItem(mfc::DRAWITEMSTRUCT& item)
{
    if (ready == 0)
        return;
    // Remembered so that Repaint can draw the same state without a new draw request.
    state = FontButtonState(item.itemState, pushedLook != 0, checkedLook != 0);
    Paint(state);
    // The label comes after the bitmap, which would otherwise cover it.
    label.Redraw();
}

void CFontButton::Paint(int paintState)
{
    if (ready == 0 || dc == nullptr)
        return;
    // 5 lies past the five real states and stands for the one last drawn.
    if (paintState == 5)
        paintState = state;
    if (paintState < 0 || paintState >= kStates)
        return;
    // Read again on each paint, since the layout may have moved the button.
    windowRect = GetWindowRect();
    const mfc::CBitmap& b = bitmaps[paintState];
    dc->BitBlt(windowRect.left, windowRect.top, b.Width(), b.Height(), &memoryDcs[paintState], 0, 0);
}

void CFontButton::Resize(std::int32_t width, std::int32_t height)
{
    if (ready == 0)
        return;
    for (int i = 0; i < kStates; ++i)
        Paint(i);
    // ScaleToSize hides the label's placeholder, which is this button, so it has to be shown again
    // below.
    label.ScaleToSize(width, height);
    label.SetDc(dc);
    ModifyStyle(0x0F, mfc::BS_OWNERDRAW | mfc::BS_BITMAP);
    ShowWindow(mfc::SW_SHOW);
    // Paint does not change state, so this ends on the current state, with the label on top.
    Repaint();
}

void CFontButton::Repaint()
{
    if (ready == 0)
        return;
    Paint(5);
    label.Redraw();
}

void CFontButton::SetPushedLook(bool on)
{
    pushedLook = on ? 1 : 0;
    // The flag takes effect in the next DrawItem, which this requests.
    Invalidate();
}

void CFontButton::SetCheckedLook(bool on)
{
    checkedLook = on ? 1 : 0;
    Invalidate();
}

void CFontButton::Release()
{
    for (int i = 0; i < kStates; ++i) {
        // For each state the original bitmap goes back first, as a bitmap still selected into a
        // context cannot be deleted; the context goes last.
        memoryDcs[i].SelectObject(savedBitmaps[i]);
        savedBitmaps[i] = nullptr;
        bitmaps[i].DeleteObject();
        memoryDcs[i].DeleteDC();
    }
    label.RestoreDc();
    UnsubclassWindow();
    // Keeps the destructor or a later Setup from releasing everything twice.
    ready = 0;
}

}  // namespace updater
