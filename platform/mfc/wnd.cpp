#include "mfc/wnd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "mfc/dialogs.h"
#include "mfc/file.h"
#include "mfc/format.h"
#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/window.h"

namespace mfc {

namespace {

CWnd* g_mainWnd = nullptr;

std::string ItemName(std::int32_t id)
{
    return "id" + std::to_string(id);
}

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
    default:
        break;
    }
}

runtime::FontSpec ToFontSpec(const LOGFONT& font)
{
    runtime::FontSpec spec;
    spec.name.assign(font.faceName, strnlen(font.faceName, sizeof font.faceName));
    // Negative heights are character heights in pixels; at 96 pixels per inch.
    const double pixels = std::abs(static_cast<double>(font.height));
    if (pixels > 0)
        spec.size = pixels * 72.0 / 96.0;
    spec.bold = font.weight >= 600;
    spec.italic = font.italic != 0;
    spec.underline = font.underline != 0;
    return spec;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return window != 0 && ui::PostMessage(window, msg, wParam, lParam);
}

CWnd* AfxGetMainWnd() { return g_mainWnd; }

namespace {
CWinApp* g_app = nullptr;
}  // namespace

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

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
    UnsubclassWindow();
    dialog_ = dialog;
    id_ = id;
    control_ = c;
    styleOn_ = styleOff_ = 0;
    dialog->Bind(this);
    OnBound();
    return true;
}

void CWnd::UnsubclassWindow()
{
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
        std::uint32_t style = (WS_SYSMENU & ~styleOff_) | styleOn_;
        if (dialog != nullptr && dialog->IsWindowVisible())
            style |= WS_VISIBLE;
        return style;
    }
    const DialogItem* item = dialog_->ItemTemplate(id_);
    std::uint32_t style = item != nullptr ? item->style : 0;
    style = (style & ~styleOff_) | styleOn_;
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
    if (control_->Kind() == ui::ControlKind::CommandButton && ((remove | add) & 0x0F) != 0)
        static_cast<ui::CommandButton*>(control_)->SetOwnerDrawn((GetStyle() & 0x0F) == BS_OWNERDRAW);
}

void CWnd::DrawItem(DRAWITEMSTRUCT&) {}

// ---------------------------------------------------------------- data exchange

void CDataExchange::Fail(const std::string& message)
{
    if (failed)
        return;
    failed = true;
    MessageBox(message, "", MB_OK | MB_ICONEXCLAMATION);
    if (m_pDlgWnd != nullptr)
        if (ui::Control* c = m_pDlgWnd->ItemControl(lastId))
            c->SetFocus();
}

namespace {

ui::Control* Prepare(CDataExchange* dx, std::int32_t id)
{
    if (dx == nullptr || dx->Failed() || dx->m_pDlgWnd == nullptr)
        return nullptr;
    dx->PrepareCtrl(id);
    return dx->m_pDlgWnd->ItemControl(id);
}

void Load(CDataExchange* dx, ui::Control* c, const std::string& text)
{
    ++dx->m_pDlgWnd->quiet;
    SetControlText(c, text);
    --dx->m_pDlgWnd->quiet;
}

}  // namespace

void DDX_Text(CDataExchange* dx, std::int32_t id, std::string& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (dx->m_bSaveAndValidate)
        value = ControlText(c);
    else
        Load(dx, c, value);
}

void DDX_CBString(CDataExchange* dx, std::int32_t id, std::string& value)
{
    DDX_Text(dx, id, value);
}

void DDX_Text(CDataExchange* dx, std::int32_t id, std::int32_t& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, c, FormatString("%ld", value));
        return;
    }
    const std::string text = Trimmed(ControlText(c));
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        dx->Fail("Please enter an integer.");
        return;
    }
    value = static_cast<std::int32_t>(v);
}

void DDX_Text(CDataExchange* dx, std::int32_t id, std::uint32_t& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, c, FormatString("%lu", value));
        return;
    }
    const std::string text = Trimmed(ControlText(c));
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || end == nullptr || *end != '\0' || errno != 0 || v > UINT32_MAX) {
        dx->Fail("Please enter a positive integer.");
        return;
    }
    value = static_cast<std::uint32_t>(v);
}

void DDX_Text(CDataExchange* dx, std::int32_t id, double& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        Load(dx, c, FormatString("%.15g", value));
        return;
    }
    const std::string text = Trimmed(ControlText(c));
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
        dx->Fail("Please enter a number.");
        return;
    }
    value = v;
}

void DDX_Text(CDataExchange* dx, std::int32_t id, float& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr)
        return;
    if (!dx->m_bSaveAndValidate) {
        // About as many digits as a float holds.
        Load(dx, c, FormatString("%.7g", static_cast<double>(value)));
        return;
    }
    const std::string text = Trimmed(ControlText(c));
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
        dx->Fail("Please enter a number.");
        return;
    }
    value = v;
}

void DDX_Check(CDataExchange* dx, std::int32_t id, std::int32_t& value)
{
    ui::Control* c = Prepare(dx, id);
    if (c == nullptr || c->Kind() != ui::ControlKind::CheckBox)
        return;
    auto* box = static_cast<ui::CheckBox*>(c);
    if (dx->m_bSaveAndValidate) {
        value = box->Value();
        return;
    }
    ++dx->m_pDlgWnd->quiet;
    box->SetValue(value < 0 || value > 2 ? 0 : value);
    --dx->m_pDlgWnd->quiet;
}

void DDX_Control(CDataExchange* dx, std::int32_t id, CWnd& control)
{
    if (dx == nullptr || dx->m_pDlgWnd == nullptr)
        return;
    if (control.UiControl() == nullptr || control.GetParentDialog() != dx->m_pDlgWnd || !control.HasWindow())
        control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

void DDV_MinMaxInt(CDataExchange* dx, std::int32_t value, std::int32_t min, std::int32_t max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter an integer between %ld and %ld.", min, max));
}

void DDV_MinMaxUInt(CDataExchange* dx, std::uint32_t value, std::uint32_t min, std::uint32_t max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter an integer between %lu and %lu.", min, max));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter a number between %g and %g.", min, max));
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float min, float max)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && (value < min || value > max))
        dx->Fail(FormatString("Please enter a number between %g and %g.", static_cast<double>(min), static_cast<double>(max)));
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, std::int32_t count)
{
    if (dx != nullptr && dx->m_bSaveAndValidate && !dx->Failed() && static_cast<std::int64_t>(value.size()) > count)
        dx->Fail(FormatString("Please enter no more than %d characters.", count));
}

// ---------------------------------------------------------------- CDialog

class CDialog::Host : public ui::Window {
public:
    Host(CDialog& owner, const std::string& name) : ui::Window(name), owner_(owner) {}
    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // A control's timer is its own window's on the framework's platform.
        if (msg == WM_TIMER && owner_.RunControlTimer(static_cast<UINT>(wParam)))
            return 0;
        return owner_.WindowProc(msg, wParam, lParam);
    }

private:
    CDialog& owner_;
};

CDialog::CDialog(std::uint32_t templateId, CWnd* parent) : templateId_(templateId), parent_(parent)
{
    dialog_ = this;
}

CDialog::~CDialog()
{
    if (HasWindow()) {
        destroying_ = true;
        window_->Unload(ui::kUnloadAppQuit);
    }
    for (CWnd* c : std::vector<CWnd*>(bound_)) {
        c->dialog_ = nullptr;
        c->control_ = nullptr;
    }
    bound_.clear();
    plainItems_.clear();
    window_.reset();
    retired_.clear();
    dialog_ = nullptr;
}

bool CDialog::HasWindow() const
{
    return window_ != nullptr && window_->Loaded();
}

HWND CDialog::GetSafeHwnd() const
{
    return HasWindow() ? window_->Handle() : 0;
}

void CDialog::Unbind(CWnd* control)
{
    bound_.erase(std::remove(bound_.begin(), bound_.end(), control), bound_.end());
}

void CDialog::Retire()
{
    for (CWnd* c : std::vector<CWnd*>(bound_)) {
        c->control_ = nullptr;
        c->dialog_ = nullptr;
    }
    bound_.clear();
    items_.clear();
    menuItems_.clear();
    controlTimers_.clear();
    surface_.MirrorTo(nullptr);
    if (window_ != nullptr)
        retired_.push_back(std::move(window_));
    // Windows whose handlers still run stay until a later creation.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const std::unique_ptr<ui::Window>& w) { return w->BusyDepth() == 0 && !w->Loaded(); }),
                   retired_.end());
}

ui::Window* CDialog::OwnerWindow() const
{
    CWnd* owner = parent_ != nullptr ? parent_ : AfxGetMainWnd();
    if (owner == nullptr)
        return nullptr;
    CDialog* dialog = dynamic_cast<CDialog*>(owner);
    if (dialog == nullptr)
        dialog = owner->GetParentDialog();
    return dialog != nullptr && dialog != this ? dialog->UiWindow() : nullptr;
}

bool CDialog::MakeWindow()
{
    Retire();
    window_ = std::make_unique<Host>(*this, "dialog" + std::to_string(templateId_));
    const std::int32_t caption = runtime::Metrics().CaptionHeightPx();
    const std::int32_t width = template_.clientWidth + 8;
    const std::int32_t height = template_.clientHeight + 8 + caption;
    window_->Move(std::max(0, (ScreenWidth() - width) / 2), std::max(0, (ScreenHeight() - height) / 2), width, height);
    window_->SetCaption(template_.caption);
    // A new window starts with the template's style.
    styleOn_ = 0;
    styleOff_ = 0;
    // The framework's rule: a modal dialog blocks its owners, not the dialogs it owns.
    window_->SetModalRule(ui::ModalRule::BlocksOwners);
    window_->SetOwner(OwnerWindow());
    window_->SetKeyPreview(true);
    window_->OnKeyDown = [this](int& key, int) {
        if (key == ui::kKeyEscape) {
            key = 0;
            OnCommand(IDCANCEL, BN_CLICKED);
        } else if (key == ui::kKeyF1) {
            key = 0;
            WindowProc(WM_COMMAND, ID_HELP, 0);
        }
    };
    window_->OnResize = [this] { AfterResize(); };
    window_->OnMove = [this] { AfterMove(); };
    window_->OnUnload = [this](int&) {
        if (!destroying_)
            OnDestroy();
    };
    BuildControls();
    BuildMenu();
    window_->Load();
    surface_.MirrorTo(&window_->Surface());
    if (!bigIcon_.empty())
        window_->SetIcon(ui::Picture{bigIcon_});
    return window_->Loaded();
}

void CDialog::BuildControls()
{
    ui::Window& w = *window_;
    for (const DialogItem& item : template_.items) {
        const std::int32_t id = item.id;
        ui::Control* made = nullptr;
        switch (item.kind) {
        case DialogItem::Edit: {
            auto& c = w.Adopt(std::make_unique<ui::TextBox>(w, ItemName(id)));
            c.SetMultiLine((item.style & ES_MULTILINE) != 0);
            c.SetReadOnly((item.style & ES_READONLY) != 0);
            c.SetText(item.text);
            c.SetSel(0, 0);
            c.OnChange = [this, id] { Notify(id, EN_CHANGE); };
            made = &c;
            break;
        }
        case DialogItem::Combo: {
            auto& c = w.Adopt(std::make_unique<ui::ComboBox>(w, ItemName(id)));
            c.SetSelectionFollowsText(false);
            c.OnClick = [this, id] { Notify(id, CBN_SELCHANGE); };
            c.OnChange = [this, id] { Notify(id, CBN_EDITCHANGE); };
            made = &c;
            break;
        }
        case DialogItem::Button: {
            auto& c = w.Adopt(std::make_unique<ui::CommandButton>(w, ItemName(id)));
            c.SetCaption(item.text);
            c.OnClick = [this, id] { Notify(id, BN_CLICKED); };
            // Owner-drawn buttons show their focus.
            c.OnGotFocus = [this] { Invalidate(); };
            c.OnLostFocus = [this] { Invalidate(); };
            c.OnPressedChange = [this] { Invalidate(); };
            c.SetOwnerDrawn((item.style & 0x0F) == BS_OWNERDRAW);
            made = &c;
            break;
        }
        case DialogItem::CheckBox: {
            auto& c = w.Adopt(std::make_unique<ui::CheckBox>(w, ItemName(id)));
            c.SetCaption(item.text);
            c.OnClick = [this, id] { Notify(id, BN_CLICKED); };
            made = &c;
            break;
        }
        case DialogItem::GroupBox: {
            auto& c = w.Adopt(std::make_unique<ui::Frame>(w, ItemName(id)));
            c.SetCaption(item.text);
            // Not a container: the controls inside it sit on the dialog, so it lies beneath them.
            c.ZOrder(1);
            made = &c;
            break;
        }
        case DialogItem::Static: {
            auto& c = w.Adopt(std::make_unique<ui::Label>(w, ItemName(id)));
            c.SetCaption(item.text);
            made = &c;
            break;
        }
        case DialogItem::ListBox: {
            auto& c = w.Adopt(std::make_unique<ui::ListBox>(w, ItemName(id)));
            c.OnClick = [this, id] { Notify(id, LBN_SELCHANGE); };
            made = &c;
            break;
        }
        case DialogItem::Progress:
            made = &w.Adopt(std::make_unique<ui::ProgressBar>(w, ItemName(id)));
            break;
        case DialogItem::Animate:
            // An empty label on the system colour: the frames on the surface beneath show through.
            made = &w.Adopt(std::make_unique<ui::Label>(w, ItemName(id)));
            break;
        }
        made->Move(item.rect.left, item.rect.top, std::max(0, item.rect.right - item.rect.left),
                   std::max(0, item.rect.bottom - item.rect.top));
        made->SetVisible((item.style & WS_VISIBLE) != 0);
        made->SetEnabled((item.style & WS_DISABLED) == 0);
        if (id != -1)
            items_[id] = made;
    }
}

void CDialog::BuildMenu()
{
    ui::Window& w = *window_;
    std::map<std::string, ui::MenuItem*> popups;
    int made = 0;
    for (const CMenu::Item& item : menu_.Items()) {
        ui::MenuItem* container = nullptr;
        if (!item.popup.empty()) {
            ui::MenuItem*& popup = popups[item.popup];
            if (popup == nullptr) {
                popup = &w.Adopt(std::make_unique<ui::MenuItem>(w, "menu" + std::to_string(made++)));
                popup->SetCaption(item.popup);
            }
            container = popup;
        }
        auto& entry = w.Adopt(std::make_unique<ui::MenuItem>(w, "menu" + std::to_string(made++), container));
        entry.SetCaption(item.text);
        entry.SetChecked(item.checked);
        const UINT id = item.id;
        entry.OnClick = [this, id] {
            if (HasWindow())
                WindowProc(WM_COMMAND, id & 0xFFFF, 0);
        };
        menuItems_[id] = &entry;
    }
    menu_.onCheck = [this](std::uint32_t id, bool checked) {
        const auto it = menuItems_.find(id);
        if (it != menuItems_.end() && HasWindow())
            static_cast<ui::MenuItem*>(it->second)->SetChecked(checked);
    };
}

void CDialog::Notify(std::int32_t id, UINT code)
{
    if (quiet > 0 || !HasWindow())
        return;
    for (CWnd* c : std::vector<CWnd*>(bound_))
        if (c->id_ == id)
            c->OnNotifyReflect(code);
    if (!HasWindow())
        return;
    WindowProc(WM_COMMAND, (static_cast<WPARAM>(code) << 16) | (static_cast<WPARAM>(id) & 0xFFFF), 0);
}

ui::Control* CDialog::ItemControl(std::int32_t id) const
{
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

const DialogItem* CDialog::ItemTemplate(std::int32_t id) const
{
    for (const DialogItem& item : template_.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

CWnd* CDialog::GetDlgItem(std::int32_t id)
{
    if (!HasWindow() || ItemControl(id) == nullptr)
        return nullptr;
    for (auto it = bound_.rbegin(); it != bound_.rend(); ++it)
        if ((*it)->id_ == id)
            return *it;
    // Plain items live as long as the dialog object, so pointers to them never dangle; a
    // window made again binds them anew.
    auto& plain = plainItems_[id];
    if (plain == nullptr)
        plain = std::make_unique<CWnd>();
    if (!plain->HasWindow())
        plain->SubclassDlgItem(id, this);
    return plain.get();
}

bool CDialog::Create(std::uint32_t templateId, CWnd* parent)
{
    if (HasWindow())
        return false;
    if (templateId != 0)
        templateId_ = templateId;
    if (parent != nullptr)
        parent_ = parent;
    if (!MakeWindow())
        return false;
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return false;
    }
    if (!HasWindow())
        return false;
    WindowProc(WM_INITDIALOG, 0, 0);
    if (HasWindow() && !modalRunning_)
        window_->Show();
    return HasWindow();
}

int CDialog::DoModal()
{
    if (HasWindow())
        return -1;
    modalRunning_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{modalRunning_};
    if (!Create())
        return -1;
    const int result = window_->ShowModal();
    modalRunning_ = false;
    if (HasWindow())
        DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result)
{
    if (!HasWindow())
        return;
    if (modalRunning_)
        window_->EndDialog(result);
    else
        window_->Hide();
}

bool CDialog::DestroyWindow()
{
    if (!HasWindow())
        return false;
    destroying_ = true;
    WindowProc(WM_DESTROY, 0, 0);
    if (window_ != nullptr && window_->Loaded())
        window_->Unload(ui::kUnloadCode);
    destroying_ = false;
    const bool gone = window_ == nullptr || !window_->Loaded();
    if (gone)
        Retire();
    return gone;
}

int CDialog::OnCreate() { return 0; }

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::UpdateData(bool saveAndValidate)
{
    if (!HasWindow())
        return false;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

void CDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCancel(); }

void CDialog::OnSize(UINT, std::int32_t, std::int32_t) {}

void CDialog::OnMove(std::int32_t, std::int32_t) {}

void CDialog::OnTimer(UINT) {}

HBRUSH CDialog::OnCtlColor(CDC*, CWnd*, UINT) { return 0; }

void CDialog::OnPaint(CDC*) {}

void CDialog::OnCommandId(UINT id, std::function<void()> handler)
{
    commands_.push_back({{id, 0xFFFFFFFFu}, std::move(handler)});
}

void CDialog::OnNotify(UINT id, UINT code, std::function<void()> handler)
{
    commands_.push_back({{id, code}, std::move(handler)});
}

void CDialog::OnMessage(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    messages_[msg] = std::move(handler);
}

bool CDialog::OnCommand(UINT id, UINT code)
{
    for (const auto& entry : commands_) {
        if (entry.first.first == id && (entry.first.second == 0xFFFFFFFFu || entry.first.second == code)) {
            auto handler = entry.second;  // a handler may register others
            handler();
            return true;
        }
    }
    if (code == BN_CLICKED && id == static_cast<UINT>(IDOK)) {
        OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == static_cast<UINT>(IDCANCEL)) {
        OnCancel();
        return true;
    }
    return false;
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const auto it = messages_.find(msg);
    if (it != messages_.end()) {
        auto handler = it->second;
        return handler(wParam, lParam);
    }
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return OnCreate();
    case WM_INITDIALOG:
        return OnInitDialog() ? 1 : 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_COMMAND: {
        if (OnCommand(LoWord(wParam), HiWord(wParam)))
            return 1;
        CWinApp* app = AfxGetApp();
        return app != nullptr && app->OnCommand(LoWord(wParam), HiWord(wParam)) ? 1 : 0;
    }
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), static_cast<std::int16_t>(LoWord(static_cast<WPARAM>(lParam))),
               static_cast<std::int16_t>(HiWord(static_cast<WPARAM>(lParam))));
        return 0;
    case WM_MOVE:
        OnMove(static_cast<std::int16_t>(LoWord(static_cast<WPARAM>(lParam))),
               static_cast<std::int16_t>(HiWord(static_cast<WPARAM>(lParam))));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT>(wParam));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_PAINT:
        Invalidate();
        return 0;
    default:
        return 0;
    }
}

LRESULT CDialog::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HasWindow() ? WindowProc(msg, wParam, lParam) : 0;
}

bool CDialog::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HasWindow() && ui::PostMessage(window_->Handle(), msg, wParam, lParam);
}

bool CDialog::SetTimer(UINT id, UINT ms) { return HasWindow() && window_->SetTimer(id, ms); }

bool CDialog::KillTimer(UINT id) { return HasWindow() && window_->KillTimer(id); }

namespace {
// Control timers take ids no dialog of ours uses for its own.
constexpr UINT kControlTimerBase = 0xC7100000u;
UINT ControlTimerId(std::int32_t controlId) { return kControlTimerBase | (static_cast<UINT>(controlId) & 0xFFFFu); }
}  // namespace

bool CDialog::SetControlTimer(std::int32_t controlId, UINT ms, std::function<void()> tick)
{
    if (!HasWindow() || !window_->SetTimer(ControlTimerId(controlId), ms))
        return false;
    controlTimers_[ControlTimerId(controlId)] = std::move(tick);
    return true;
}

void CDialog::KillControlTimer(std::int32_t controlId)
{
    controlTimers_.erase(ControlTimerId(controlId));
    if (HasWindow())
        window_->KillTimer(ControlTimerId(controlId));
}

bool CDialog::RunControlTimer(UINT timerId)
{
    const auto it = controlTimers_.find(timerId);
    if (it == controlTimers_.end())
        return false;
    auto tick = it->second;  // the tick may kill its own timer
    tick();
    return true;
}

RECT CDialog::GetWindowRect() const
{
    if (!HasWindow())
        return {};
    return {window_->Left(), window_->Top(), window_->Left() + window_->Width(), window_->Top() + window_->Height()};
}

RECT CDialog::GetClientRect() const
{
    if (!HasWindow())
        return {};
    if (window_->State() == ui::WindowState::Minimized)
        return {};
    return {0, 0, window_->ClientWidth(), window_->ClientHeight()};
}

void CDialog::AfterResize()
{
    if (!HasWindow())
        return;
    UINT type = 0;
    std::int32_t width = window_->ClientWidth();
    std::int32_t height = window_->ClientHeight();
    if (window_->State() == ui::WindowState::Minimized) {
        type = 1;
        width = height = 0;
    } else if (window_->State() == ui::WindowState::Maximized) {
        type = 2;
    }
    WindowProc(WM_SIZE, type, MakeLParam(width, height));
}

void CDialog::AfterMove()
{
    if (!HasWindow())
        return;
    // The client area's origin on the screen.
    const std::int32_t caption = runtime::Metrics().CaptionHeightPx();
    WindowProc(WM_MOVE, 0, MakeLParam(window_->Left() + 4, window_->Top() + 4 + caption));
}

void CDialog::MoveWindow(const RECT& rect)
{
    if (!HasWindow())
        return;
    window_->Move(rect.left, rect.top, std::max(0, rect.right - rect.left), std::max(0, rect.bottom - rect.top));
}

bool CDialog::GetWindowPlacement(WINDOWPLACEMENT& placement) const
{
    if (!HasWindow())
        return false;
    placement = WINDOWPLACEMENT{};
    placement.length = kWindowPlacementSize;
    switch (window_->State()) {
    case ui::WindowState::Minimized:
        placement.showCmd = SW_SHOWMINIMIZED;
        break;
    case ui::WindowState::Maximized:
        placement.showCmd = SW_SHOWMAXIMIZED;
        break;
    default:
        placement.showCmd = SW_SHOWNORMAL;
        break;
    }
    placement.minPosition = {-1, -1};
    placement.maxPosition = {-1, -1};
    placement.normalPosition = GetWindowRect();
    return true;
}

bool CDialog::SetWindowPlacement(const WINDOWPLACEMENT& placement)
{
    if (!HasWindow() || placement.length != kWindowPlacementSize)
        return false;
    const RECT& r = placement.normalPosition;
    if (r.right < r.left || r.bottom < r.top)
        return false;
    MoveWindow(r);
    if (!HasWindow())
        return false;
    switch (placement.showCmd) {
    case SW_HIDE:
        window_->Hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:  // minimised without activation
        window_->SetState(ui::WindowState::Minimized);
        break;
    case SW_SHOWMAXIMIZED:
        window_->SetState(ui::WindowState::Maximized);
        break;
    default:
        window_->SetState(ui::WindowState::Normal);
        break;
    }
    return true;
}

void CDialog::ShowWindow(int command)
{
    if (!HasWindow())
        return;
    switch (command) {
    case SW_HIDE:
        window_->Hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        window_->SetState(ui::WindowState::Minimized);
        break;
    case SW_SHOWMAXIMIZED:
        window_->SetState(ui::WindowState::Maximized);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        window_->SetState(ui::WindowState::Normal);
        if (!window_->Visible() && !modalRunning_)
            window_->Show();
        break;
    default:
        if (!window_->Visible() && !modalRunning_)
            window_->Show();
        break;
    }
}

bool CDialog::IsWindowVisible() const { return HasWindow() && window_->Visible(); }

void CDialog::EnableWindow(bool enable)
{
    if (HasWindow())
        window_->SetEnabled(enable);
}

bool CDialog::IsWindowEnabled() const { return HasWindow() && window_->Enabled(); }

void CDialog::BringWindowToTop()
{
    if (HasWindow())
        window_->ZOrder(0);
}

void CDialog::SetWindowText(const std::string& text)
{
    template_.caption = text;
    if (window_ != nullptr)
        window_->SetCaption(text);
}

std::string CDialog::GetWindowText() const
{
    return window_ != nullptr ? window_->Caption() : template_.caption;
}

bool CDialog::IsIconic() const { return HasWindow() && window_->State() == ui::WindowState::Minimized; }

bool CDialog::IsZoomed() const { return HasWindow() && window_->State() == ui::WindowState::Maximized; }

void CDialog::SetIcon(const std::string& resource, bool big)
{
    (big ? bigIcon_ : smallIcon_) = resource;
    if (big && window_ != nullptr)
        window_->SetIcon(ui::Picture{resource});
}

void CDialog::Invalidate()
{
    if (!HasWindow())
        return;
    for (const DialogItem& item : template_.items) {
        if (!HasWindow())
            return;
        CWnd* wnd = GetDlgItem(item.id);
        if (wnd == nullptr)
            continue;
        ui::Control* c = wnd->UiControl();
        UINT kind = CTLCOLOR_STATIC;
        if (item.kind == DialogItem::Edit)
            kind = CTLCOLOR_EDIT;
        else if (item.kind == DialogItem::ListBox)
            kind = CTLCOLOR_LISTBOX;
        else if (item.kind == DialogItem::Button || item.kind == DialogItem::CheckBox)
            kind = CTLCOLOR_BTN;
        CDC dc;
        const HBRUSH brush = OnCtlColor(&dc, wnd, kind);
        if (brush != 0 && c != nullptr) {
            c->SetBackColor(BrushColour(brush) & 0xFFFFFFu);
            if (dc.TextColourSet())
                c->SetForeColor(dc.GetTextColor() & 0xFFFFFFu);
        }
        if (item.kind == DialogItem::Button && (wnd->GetStyle() & 0x0F) == BS_OWNERDRAW && c != nullptr) {
            DRAWITEMSTRUCT dis;
            dis.ctlId = item.id;
            dis.itemAction = ODA_DRAWENTIRE;
            if (!c->EffectiveEnabled())
                dis.itemState |= ODS_DISABLED;
            if (c->HasFocus())
                dis.itemState |= ODS_FOCUS;
            if (auto* button = dynamic_cast<CButton*>(wnd); button != nullptr && button->GetState())
                dis.itemState |= ODS_SELECTED;
            dis.rcItem = wnd->GetClientRect();
            dis.dc = &surface_;
            wnd->DrawItem(dis);
        }
    }
    if (HasWindow())
        OnPaint(&surface_);
}

// ---------------------------------------------------------------- CEdit

namespace {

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
    if (line == -1)
        line = LineFromChar(-1);
    if (line < 0 || line >= static_cast<std::int32_t>(starts.size()))
        return -1;
    return starts[static_cast<std::size_t>(line)];
}

std::int32_t CEdit::LineFromChar(std::int32_t index) const
{
    const std::string& text = EditText(control_);
    if (index < 0) {
        std::int32_t end = 0;
        GetSel(index, end);
    }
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
    if (end < 0 || end > size)
        end = size;
    start = std::min(start, size);
    box->SetSel(std::min(start, end), std::max(start, end) - std::min(start, end));
}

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
    const auto start = static_cast<std::size_t>(box->SelStart());
    text.replace(start, static_cast<std::size_t>(box->SelLength()), replacement);
    ++dialog_->quiet;
    box->SetText(text);
    --dialog_->quiet;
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
    static_cast<ui::CheckBox*>(control_)->SetValue(check < 0 || check > 2 ? 0 : check);
    --dialog_->quiet;
}

void CButton::SetState(bool pushed)
{
    if (HasWindow() && control_->Kind() == ui::ControlKind::CommandButton) {
        // The button repaints its dialog when its state changes.
        static_cast<ui::CommandButton*>(control_)->SetPressed(pushed);
        return;
    }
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
    const std::string* names[4] = {&up, &down, &focus, &disabled};
    CBitmap loaded[4];
    for (int i = 0; i < 4; ++i) {
        if (names[i]->empty()) {
            if (i == 0)
                return false;
            continue;
        }
        if (!loaded[i].LoadBitmap(*names[i]))
            return false;
    }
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
    const RECT r = GetWindowRect();
    MoveWindow({r.left, r.top, r.left + bitmaps_[0].Width(), r.top + bitmaps_[0].Height()});
}

std::string CBitmapButton::CurrentBitmap() const
{
    const UINT state = ItemState();
    int which = 0;
    if ((state & ODS_DISABLED) != 0)
        which = 3;
    else if ((state & ODS_SELECTED) != 0)
        which = 1;
    else if ((state & ODS_FOCUS) != 0)
        which = 2;
    if (!bitmaps_[which].IsLoaded())
        which = 0;
    return bitmaps_[which].Name();
}

void CBitmapButton::DrawItem(DRAWITEMSTRUCT& item)
{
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
    CBitmap* previous = memory.SelectObject(&bitmap);
    const RECT at = GetWindowRect();
    item.dc->BitBlt(at.left, at.top, bitmap.Width(), bitmap.Height(), &memory, 0, 0);
    memory.SelectObject(previous);
}

}  // namespace mfc
