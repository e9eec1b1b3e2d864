#pragma once
// Panel windows: a text panel (an edit control) with its own font and colours changed through
// two bitmap buttons; a text drawn onto a dialog in place of a hidden placeholder, scaled with
// the dialog; and an owner-drawn button painted from five state bitmaps with a drawn label.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "controls/panel_style.h"
#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/gdi.h"
#include "mfc/wnd.h"

namespace updater {

// The bitmaps of the panel buttons and font buttons, registered once by the program.
void RegisterPanelBitmaps();

class CStateBitmapButton : public mfc::CBitmapButton {};

class CPanelElement {
public:
    CPanelElement() = default;
    // With a window the panel is set up at once.
    explicit CPanelElement(mfc::CWnd* window, mfc::CDialog* owner = nullptr);
    virtual ~CPanelElement() = default;
    CPanelElement(const CPanelElement&) = delete;
    CPanelElement& operator=(const CPanelElement&) = delete;

    // The look kept: its own, or a record its caller owns and stores (nullptr: its own).
    void UseStyle(PanelStyle* external) { style = external != nullptr ? external : &ownStyle; }
    PanelStyle& Style() { return *style; }
    const PanelStyle& Style() const { return *style; }

    // Courier New 10 points; a window with a font of its own gives that font instead.
    void InitPanel(mfc::CWnd* newWindow = nullptr, mfc::CDialog* newOwner = nullptr);
    void SetFontSize(std::int32_t points) { style->SetFontSize(points); }
    void SetFontHeight(std::int32_t height) { style->SetFontHeight(height); }
    void SetFontWidth(std::int32_t width) { style->SetFontWidth(width); }
    void SetWeight(std::int32_t weight) { style->SetWeight(weight); }
    void SetItalic(bool on) { style->SetItalic(on); }
    void SetUnderline(bool on) { style->SetUnderline(on); }
    void SetStrikeOut(bool on) { style->SetStrikeOut(on); }
    void SetFaceName(const std::string& face) { style->SetFaceName(face); }
    void SetTextColor(COLORREF colour) { style->SetTextColor(colour); }
    void SetBackColor(COLORREF colour) { style->SetBackColor(colour); }

    // Makes the font; "can't set font <face>" and false when it cannot be made (the font
    // made before stays). The window gets the font and is painted again.
    bool ApplyFont();
    void SetWindow(mfc::CWnd* newWindow);
    // The user's choices; false when cancelled.
    bool ChooseFont();
    bool ChooseBackColor();
    bool ChooseTextColor();
    // false without an owner or when a bitmap is missing: the buttons then stay plain.
    bool AttachButtons(std::int32_t fontButtonId, std::int32_t colourButtonId);
    void RefreshPanel(std::int32_t fontButtonId, std::int32_t colourButtonId);
    // The colours of this panel's window; other controls keep the brush given.
    mfc::HBRUSH CtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::HBRUSH brush) const;
    void SetReferenceSize(std::int32_t width, std::int32_t height) { style->SetReferenceSize(width, height); }
    void ScaleFont(std::int32_t width, std::int32_t height);

    void SerializePanel(mfc::CArchive& ar) { style->SerializePanel(ar); }

    const mfc::CFont& Font() const { return font; }
    mfc::CWnd* Window() const { return window; }
    mfc::CDialog* Owner() const { return owner; }

    CStateBitmapButton fontButton;
    CStateBitmapButton colourButton;

protected:
    bool IsPanelWindow(const mfc::CWnd* control) const;

    PanelStyle ownStyle;
    PanelStyle* style = &ownStyle;
    mfc::CFont font;
    mfc::CWnd* window = nullptr;
    mfc::CDialog* owner = nullptr;
};

class CTextElement : public CPanelElement {
public:
    // drawMode bits.
    enum : std::uint32_t { kTransparent = 0x1, kOpaque = 0x2, kModeBit = 0x4 };

    CTextElement();
    CTextElement& operator=(const CTextElement& other);

    // Takes the place of the placeholder control id: its rectangle at the design size, its
    // alignment and its text; the placeholder is hidden. false when there is no such control.
    bool AttachToControl(mfc::CDialog* dialog, mfc::CDC* dc, std::int32_t controlId, CUserResize* layout);
    // At most 999 characters.
    void DrawPrintf(const char* format, ...);
    void SetText(const char* newText = nullptr);
    void Redraw() { Draw(text); }
    void ScaleToSize(std::int32_t width, std::int32_t height);

    void SetDc(mfc::CDC* newDc) { dc = newDc; }
    void SetBackgroundDc(mfc::CDC* background) { backgroundDc = background; }
    void SetDrawMode(int mode);
    void SetDrawModeBit(bool on);
    void SetFontSize(std::int32_t points);
    void SetFontHeight(std::int32_t height);
    void SetFontWidth(std::int32_t width);
    void RestoreDc();

    const std::string& Text() const { return text; }
    const mfc::RECT& DrawRect() const { return drawRect; }
    const mfc::RECT& BaseRect() const { return baseRect; }
    std::uint32_t DrawFlags() const { return drawFlags; }
    std::uint32_t DrawMode() const { return drawMode; }

private:
    void PrepareDc();
    void Draw(const std::string& shown);

    std::string sampleText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    mfc::CDC* backgroundDc = nullptr;
    mfc::CDC* dc = nullptr;
    mfc::RECT baseRect;
    mfc::RECT drawRect;
    std::string text;
    CUserResize* layout = nullptr;
    mfc::CDialog* dialog = nullptr;
    mfc::CWnd* placeholder = nullptr;
    mfc::LOGFONT savedFont{};
    bool fontSelected = false;
    std::uint32_t drawFlags = 0;
    std::int32_t lastSecond = -1;
    std::int32_t controlId = -1;
    std::uint32_t drawMode = 0;
};

class CFontButton : public mfc::CButton {
public:
    static constexpr int kStates = 5;

    CFontButton();
    ~CFontButton() override;

    // Binds the dialog's button, makes it owner-drawn and attaches the label; false when there
    // is no such button or a state bitmap is missing.
    bool Setup(mfc::CDialog* dialog, mfc::CDC* dc, std::int32_t controlId, CUserResize* layout);
    void DrawItem(mfc::DRAWITEMSTRUCT& item) override;
    // 5: the current state.
    void Paint(int paintState = 5);
    void Resize(std::int32_t width, std::int32_t height);
    void Repaint();
    void SetVariant(std::int32_t newVariant) { variant = newVariant; }
    void SetPushedLook(bool on);
    void SetCheckedLook(bool on);
    void Release();

    // The label's panel record.
    void Serialize(mfc::CArchive& ar) override { label.SerializePanel(ar); }

    int State() const { return state; }
    bool Ready() const { return ready != 0; }
    CTextElement label;

private:
    mfc::CBitmap bitmaps[kStates];
    int state = 0;
    mfc::CBitmap* savedBitmaps[kStates] = {};
    mfc::CDC* dc = nullptr;
    mfc::CDC memoryDcs[kStates];
    mfc::RECT windowRect;
    mfc::CDialog* ownerDialog = nullptr;
    std::uint8_t ready = 0;
    std::int32_t variant = 0;
    std::uint8_t pushedLook = 0;
    std::uint8_t checkedLook = 0;
};

}  // namespace updater
