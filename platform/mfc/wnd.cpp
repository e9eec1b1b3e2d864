// The application object, the main window, and the framework's window class over a control
// of the layer.

#include "mfc/wnd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "control_text.h"
#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/window.h"

namespace mfc {

namespace detail {

// Implements the application and main window pointers and CWnd, a wrapper that refers to a
// dialog's control without owning it. SubclassDlgItem looks the control up in a dialog with a
// window, stores both pointers and registers the wrapper there; UnsubclassWindow undoes this, also
// on destruction. The methods check HasWindow before they touch the control and otherwise do
// nothing or return an empty value. Text passes through two helpers that choose the control's
// class by its kind. Style bits are put together on request from the item template, the changes
// recorded by ModifyStyle and the control's live state.
std::string ControlText(const ui::Control* c)
{
    if (c == nullptr)
        return {};
    switch (c->Kind()) {
    case ui::ControlKind::TextBox:
        return static_cast<const ui::TextBox*>(c)->Text();
    case ui::ControlKind::ComboBox:
        return static_cast<const ui::ComboBox*>(c)->Text();
    case ui::ControlKind::Label:
        return static_cast<const ui::Label*>(c)->Caption();
    case ui::ControlKind::CommandButton:
        return static_cast<const ui::CommandButton*>(c)->Caption();
    case ui::ControlKind::CheckBox:
        return static_cast<const ui::CheckBox*>(c)->Caption();
    case ui::ControlKind::Frame:
        return static_cast<const ui::Frame*>(c)->Caption();
    case ui::ControlKind::ListBox:
        return static_cast<const ui::ListBox*>(c)->Text();
    default:
        return {};
    }
}

void SetControlText(ui::Control* c, const std::string& text)
{
    if (c == nullptr)
        return;
    switch (c->Kind()) {
    case ui::ControlKind::TextBox:
        static_cast<ui::TextBox*>(c)->SetText(text);
        break;
    case ui::ControlKind::ComboBox:
        // A drop-down list shows only its own entries, so free text is ignored for it.
        if (static_cast<ui::ComboBox*>(c)->ComboStyle() != ui::ComboBox::DropdownList)
            static_cast<ui::ComboBox*>(c)->SetText(text);
        break;
    case ui::ControlKind::Label:
        static_cast<ui::Label*>(c)->SetCaption(text);
        break;
    case ui::ControlKind::CommandButton:
        static_cast<ui::CommandButton*>(c)->SetCaption(text);
        break;
    case ui::ControlKind::CheckBox:
        static_cast<ui::CheckBox*>(c)->SetCaption(text);
        break;
    case ui::ControlKind::Frame:
        static_cast<ui::Frame*>(c)->SetCaption(text);
        break;
    // List boxes end up here: their text can be read but not set.
    default:
        break;
    }
}

}  // namespace detail

namespace {

// Not owned. The window's destructor resets it, so it doesn't outlive the window.
CWnd* g_mainWnd = nullptr;

runtime::FontSpec ToFontSpec(const LOGFONT& font)
{
    runtime::FontSpec spec;
    // The length is bounded by the array, so a face name that fills it without a terminator is
    // read no further.
    spec.name.assign(font.faceName, strnlen(font.faceName, sizeof font.faceName));
    // Negative heights are character heights in pixels; at 96 pixels per inch.
    const double pixels = std::abs(static_cast<double>(font.height));
    // Height 0 keeps the default size of the spec. Otherwise pixels become points: -16 gives 16 *
    // 72 / 96 = 12.
    if (pixels > 0)
        spec.size = pixels * 72.0 / 96.0;
    // The spec knows only bold or not, so 600 and 700 look the same and 500 counts as regular.
    spec.bold = font.weight >= 600;
    spec.italic = font.italic != 0;
    spec.underline = font.underline != 0;
    return spec;
}

}  // namespace

using detail::ControlText;
using detail::SetControlText;

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return window != 0 && ui::PostMessage(window, msg, wParam, lParam);
}

CWnd* AfxGetMainWnd() { return g_mainWnd; }

namespace {
CWinApp* g_app = nullptr;
}  // namespace

// The newest object takes over, even if an older one is still alive.
CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    // An older object that goes must not clear a newer one's registration. When the newest goes
    // the pointer becomes null; it doesn't fall back to an older object.
    if (g_app == this)
        g_app = nullptr;
}

// False means not handled; a program overrides this to take the commands its dialogs leave alone.
bool CWinApp::OnCommand(UINT, UINT) { return false; }

CWinApp* AfxGetApp() { return g_app; }
void AfxSetMainWnd(CWnd* window) { g_mainWnd = window; }
std::int32_t ScreenWidth() { return runtime::Metrics().ScreenWidthPx(); }
std::int32_t ScreenHeight() { return runtime::Metrics().ScreenHeightPx(); }

// ---------------------------------------------------------------- CWnd

CWnd::~CWnd()
{
    if (g_mainWnd == this)
        g_mainWnd = nullptr;
    // Takes the wrapper off the dialog's list, which would otherwise keep a pointer to a destroyed
    // object.
    UnsubclassWindow();
}

bool CWnd::HasWindow() const
{
    return control_ != nullptr && dialog_ != nullptr && dialog_->HasWindow();
}

bool CWnd::SubclassDlgItem(std::int32_t id, CDialog* dialog)
{
    if (dialog == nullptr || !dialog->HasWindow())
        return false;
    ui::Control* c = dialog->ItemControl(id);
    if (c == nullptr)
        return false;
    // Comes after the checks, so a failed call leaves an existing binding as it was.
    UnsubclassWindow();
    dialog_ = dialog;
    id_ = id;
    control_ = c;
    // Recorded style changes belonged to the control bound before.
    styleOn_ = styleOff_ = 0;
    dialog->Bind(this);
    // Called last, so an override finds the control and the dialog already in place.
    OnBound();
    return true;
}

void CWnd::UnsubclassWindow()
{
    // A dialog has dialog_ pointing at itself. It isn't registered as its own wrapper, and it
    // keeps that pointer here.
    if (dialog_ != nullptr && dialog_ != this)
        dialog_->Unbind(this);
    if (dialog_ != this)
        dialog_ = nullptr;
    control_ = nullptr;
}

void CWnd::SetWindowText(const std::string& text)
{
    if (!HasWindow())
        return;
    // While the count is above zero the dialog holds back notifications, so text set by the
    // program doesn't look like typing. A count, unlike a flag, lets such calls nest.
    ++dialog_->quiet;
    SetControlText(control_, text);
    --dialog_->quiet;
}

std::string CWnd::GetWindowText() const
{
    return HasWindow() ? ControlText(control_) : std::string();
}

void CWnd::ShowWindow(int command)
{
    if (HasWindow())
        control_->SetVisible(command != SW_HIDE);
}

bool CWnd::IsWindowVisible() const
{
    return HasWindow() && control_->EffectiveVisible();
}

void CWnd::EnableWindow(bool enable)
{
    if (!HasWindow())
        return;
    control_->SetEnabled(enable);
    dialog_->Invalidate();
}

bool CWnd::IsWindowEnabled() const
{
    return HasWindow() && control_->Enabled();
}

RECT CWnd::GetWindowRect() const
{
    if (!HasWindow())
        return {};
    const ui::Rect r = control_->Geometry();
    return {r.left, r.top, r.left + r.width, r.top + r.height};
}

void CWnd::MoveWindow(const RECT& rect)
{
    if (!HasWindow())
        return;
    // Reversed edges give size 0, not a negative one: left 10 and right 5 make a width of 0.
    control_->Move(rect.left, rect.top, std::max(0, rect.right - rect.left), std::max(0, rect.bottom - rect.top));
}

RECT CWnd::GetClientRect() const
{
    const RECT r = GetWindowRect();
    return {0, 0, r.right - r.left, r.bottom - r.top};
}

void CWnd::BringWindowToTop()
{
    if (HasWindow())
        control_->ZOrder(0);
}

void CWnd::Invalidate()
{
    if (HasWindow())
        dialog_->Invalidate();
}

void CWnd::SetFont(const LOGFONT& font)
{
    // Stored even without a window; only the step that hands it to the control needs one.
    font_ = font;
    font_.faceName[sizeof font_.faceName - 1] = '\0';
    hasFont_ = true;
    if (HasWindow())
        control_->SetFont(ToFontSpec(font_));
}

std::uint32_t CWnd::GetStyle() const
{
    if (!HasWindow())
        return 0;
    if (control_ == nullptr) {
        // A dialog: its window menu (and with it the close box) until a change removes it.
        const auto* dialog = dynamic_cast<const CDialog*>(this);
        // The added bits are applied after the removed ones, so a bit present in both sets counts
        // as on.
        std::uint32_t style = (WS_SYSMENU & ~styleOff_) | styleOn_;
        if (dialog != nullptr && dialog->IsWindowVisible())
            style |= WS_VISIBLE;
        return style;
    }
    const DialogItem* item = dialog_->ItemTemplate(id_);
    std::uint32_t style = item != nullptr ? item->style : 0;
    style = (style & ~styleOff_) | styleOn_;
    // The template's bits for these two describe only the start, so they are dropped and read from
    // the control.
    style &= ~(WS_VISIBLE | WS_DISABLED);
    if (control_->Visible())
        style |= WS_VISIBLE;
    if (!control_->Enabled())
        style |= WS_DISABLED;
    return style;
}

void CWnd::ModifyStyle(std::uint32_t remove, std::uint32_t add)
{
    if (!HasWindow())
        return;
    // Visible and disabled are kept by the control itself, so they are not recorded. For the rest,
    // adding a bit also clears its earlier removal and the reverse, so the latest call decides.
    const std::uint32_t kept = ~(WS_VISIBLE | WS_DISABLED);
    styleOn_ = (styleOn_ & ~remove) | (add & kept);
    styleOff_ = (styleOff_ & ~add) | (remove & kept);
    if (control_ == nullptr) {
        if (auto* dialog = dynamic_cast<CDialog*>(this); dialog != nullptr && dialog->UiWindow() != nullptr)
            dialog->UiWindow()->SetCloseBox((GetStyle() & WS_SYSMENU) != 0);
        return;
    }
    if ((remove & WS_VISIBLE) != 0)
        control_->SetVisible(false);
    if ((add & WS_VISIBLE) != 0)
        control_->SetVisible(true);
    if ((remove & WS_DISABLED) != 0)
        control_->SetEnabled(true);
    if ((add & WS_DISABLED) != 0)
        control_->SetEnabled(false);
    if (control_->Kind() == ui::ControlKind::TextBox && ((remove | add) & ES_READONLY) != 0)
        static_cast<ui::TextBox*>(control_)->SetReadOnly((add & ES_READONLY) != 0);
    // The low four bits hold the button type, a value and not separate flags, so they are compared
    // as a whole. GetStyle already includes the change recorded above.
    if (control_->Kind() == ui::ControlKind::CommandButton && ((remove | add) & 0x0F) != 0)
        static_cast<ui::CommandButton*>(control_)->SetOwnerDrawn((GetStyle() & 0x0F) == BS_OWNERDRAW);
}

// Draws nothing; a class for owner-drawn buttons overrides it.
void CWnd::DrawItem(DRAWITEMSTRUCT&) {}

}  // namespace mfc
