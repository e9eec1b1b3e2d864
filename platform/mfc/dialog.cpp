// The framework's dialog: a window of the layer built from a dialog template, with message
// dispatch, timers, placement and painting.

#include <algorithm>
#include <stdexcept>

#include "mfc/dialogs.h"
#include "mfc/file.h"
#include "mfc/wnd.h"
#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/window.h"

namespace mfc {

namespace {

std::string ItemName(std::int32_t id)
{
    return "id" + std::to_string(id);
}

}  // namespace

// ---------------------------------------------------------------- CDialog

class CDialog::Host : public ui::Window {
public:
    // The host keeps a reference to its dialog, not ownership. The dialog owns the host through
    // window_ and later retired_, and its destructor empties both, so the reference stays valid
    // for the host's whole life.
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

// Only records the template id and parent; the window comes into being in Create or DoModal.
// dialog_ points to the object itself, because a dialog is a CWnd as well.
CDialog::CDialog(std::uint32_t templateId, CWnd* parent) : templateId_(templateId), parent_(parent)
{
    dialog_ = this;
}

// destroying_ is set first so that the unload hook does not call OnDestroy, which at this point
// could no longer reach a derived class's override. Bound controls then lose their pointers before
// window_ and the ui controls it holds are released.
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

// True only between a successful load and the unload. A window object that is still being built,
// or is already unloaded, counts as no window, and most methods here then do nothing.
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

// Detaches everything that refers to the current window so that another can be made. The window
// object itself moves to retired_ instead of being deleted, because this may run inside one of its
// own handlers, for example when a button click calls DestroyWindow. Handlers set with
// OnCommandId, OnNotify and OnMessage are kept.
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
    // The surface mirrors into the window's own surface, so the link is cut before the window can
    // be deleted.
    surface_.MirrorTo(nullptr);
    if (window_ != nullptr)
        retired_.push_back(std::move(window_));
    // Windows whose handlers still run stay until a later creation.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const std::unique_ptr<ui::Window>& w) { return w->BusyDepth() == 0 && !w->Loaded(); }),
                   retired_.end());
}

// An explicit parent comes before the application's main window. If the owner is a plain control,
// its dialog is used instead. The main dialog would find itself here and gets no owner.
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

// Builds the window in a fixed order: hooks, controls, menu, load, and then the surface, which is
// linked once the window is loaded. Notify ignores control events until loading is done, so
// filling in initial texts sends no commands.
bool CDialog::MakeWindow()
{
    Retire();
    window_ = std::make_unique<Host>(*this, "dialog" + std::to_string(templateId_));
    const std::int32_t caption = runtime::Metrics().CaptionHeightPx();
    // The template gives the client size; the frame adds 4 pixels on each side and the caption bar
    // adds its height. A 400 by 200 template becomes 408 wide and 208 plus the caption high. On a
    // screen 1024 wide it starts at x = (1024 - 408) / 2 = 308; a window larger than the screen
    // starts at 0.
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
    // Key preview lets the dialog see keys before the focused control, and setting key to kKeyNone
    // swallows them. Escape goes straight to OnCommand, so a WM_COMMAND handler set with OnMessage
    // does not see it, while F1 takes the full WindowProc route.
    window_->OnKeyDown = [this](int& key, int) {
        if (key == ui::kKeyEscape) {
            key = ui::kKeyNone;
            OnCommand(IDCANCEL, BN_CLICKED);
        } else if (key == ui::kKeyF1) {
            key = ui::kKeyNone;
            WindowProc(WM_COMMAND, ID_HELP, 0);
        }
    };
    window_->OnResize = [this] { AfterResize(); };
    window_->OnMove = [this] { AfterMove(); };
    // DestroyWindow sends WM_DESTROY itself and sets destroying_, so this hook calls OnDestroy
    // only when the window is unloaded some other way. That keeps the cleanup from running twice.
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

// Turns each template item into a ui control owned by the window, and routes its events to Notify
// under the item's id. The lambdas capture this and the id by value, so they do not depend on the
// loop's variables.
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
            // Puts the caret at the start with nothing selected.
            c.SetSel(0, 0);
            c.OnChange = [this, id] { Notify(id, EN_CHANGE); };
            made = &c;
            break;
        }
        case DialogItem::Combo: {
            auto& c = w.Adopt(std::make_unique<ui::ComboBox>(w, ItemName(id)));
            // Text typed into the combo box does not change the selected entry; the two kinds of
            // change are reported separately, as CBN_EDITCHANGE and CBN_SELCHANGE.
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
            // A press or release repaints too, so that DrawItem receives the new ODS_SELECTED
            // state.
            c.OnPressedChange = [this] { Invalidate(); };
            // The low four bits of a button's style hold its type as a number, so they are
            // compared as a whole and not tested as single flags.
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
        // Items with id -1 cannot be looked up: GetDlgItem returns null for them, and Invalidate
        // therefore passes over them.
        if (id != -1)
            items_[id] = made;
    }
}

// Items with the same popup caption share one popup, made when the first of them is met; items
// without one go on the menu bar. The counter numbers popups and entries together: two items under
// "File" give menu0 for the popup and menu1 and menu2 for the entries.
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
        BindMenuCommand(entry, item.id);
    }
    // These two hooks carry later changes of menu_ over to the shown entries. Unknown ids are
    // ignored, as are changes while there is no window; BuildMenu reads the items afresh for the
    // next window.
    menu_.onCheck = [this](std::uint32_t id, bool checked) {
        const auto it = menuItems_.find(id);
        if (it != menuItems_.end() && HasWindow())
            static_cast<ui::MenuItem*>(it->second)->SetChecked(checked);
    };
    menu_.onModify = [this](std::uint32_t id, std::uint32_t newId, const std::string& text) {
        const auto it = menuItems_.find(id);
        if (it == menuItems_.end() || !HasWindow())
            return;
        // The entry pointer is read before the erase, which invalidates the iterator. Binding then
        // files the same entry under its new id and replaces its click handler, so the old id is
        // no longer sent.
        auto* entry = static_cast<ui::MenuItem*>(it->second);
        menuItems_.erase(it);
        entry->SetCaption(text);
        BindMenuCommand(*entry, newId);
    };
}

// The entry sends the command id as WM_COMMAND when chosen.
void CDialog::BindMenuCommand(ui::MenuItem& entry, UINT id)
{
    entry.OnClick = [this, id] {
        if (HasWindow())
            WindowProc(WM_COMMAND, id & 0xFFFF, 0);
    };
    menuItems_[id] = &entry;
}

// A control event first goes to the bound objects with this id and then to the dialog as
// WM_COMMAND. A quiet count above zero suppresses both. The loop runs over a copy because a
// reflected handler may bind or unbind controls.
void CDialog::Notify(std::int32_t id, UINT code)
{
    if (quiet > 0 || !HasWindow())
        return;
    for (CWnd* c : std::vector<CWnd*>(bound_))
        if (c->id_ == id)
            c->OnNotifyReflect(code);
    // A reflected handler may have destroyed the window.
    if (!HasWindow())
        return;
    // The code goes into the high word and the id into the low word: code 1 from control 3002
    // (0x0BBA) gives 0x00010BBA. DefWindowProc splits it again with LoWord and HiWord.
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

// Searches bound_ from the back, so the latest entry for an id wins, and a control object bound by
// a derived dialog is preferred to a plain wrapper. A wrapper is made only for an id that has a
// control but no bound object.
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

// A template id of 0 or a null parent keeps the value given earlier. Fails if a window already
// exists. Handlers run during WM_CREATE and WM_INITDIALOG and may destroy the window, hence the
// repeated HasWindow checks.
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
    // A result of -1 from OnCreate, or from a WM_CREATE handler, cancels the creation.
    if (WindowProc(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return false;
    }
    if (!HasWindow())
        return false;
    WindowProc(WM_INITDIALOG, 0, 0);
    // A modal dialog stays hidden here, since DoModal shows it with ShowModal.
    if (HasWindow() && !modalRunning_)
        window_->Show();
    return HasWindow();
}

int CDialog::DoModal()
{
    if (HasWindow())
        return -1;
    // Set before Create, so that Create does not show the window and an EndDialog call from
    // OnInitDialog reaches the modal path. The guard clears the flag on every way out, including a
    // failed Create.
    modalRunning_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{modalRunning_};
    if (!Create())
        return -1;
    // Blocks until the dialog ends. The result is kept because DestroyWindow then retires the
    // window it came from.
    const int result = window_->ShowModal();
    modalRunning_ = false;
    if (HasWindow())
        DestroyWindow();
    return result;
}

// Ends the modal loop with the result, or merely hides a modeless dialog: its window and controls
// then live on until DestroyWindow, and the result is dropped.
void CDialog::EndDialog(int result)
{
    if (!HasWindow())
        return;
    if (modalRunning_)
        window_->EndDialog(result);
    else
        window_->Hide();
}

// WM_DESTROY is sent while the window and its controls still exist, so handlers can read them a
// last time. If the window is still loaded after the unload, the dialog keeps its bindings and
// false is returned.
bool CDialog::DestroyWindow()
{
    if (!HasWindow())
        return false;
    destroying_ = true;
    WindowProc(WM_DESTROY, 0, 0);
    // Checked again because the WM_DESTROY handlers may already have unloaded the window.
    if (window_ != nullptr && window_->Loaded())
        window_->Unload(ui::kUnloadCode);
    destroying_ = false;
    const bool gone = window_ == nullptr || !window_->Loaded();
    if (gone)
        Retire();
    return gone;
}

int CDialog::OnCreate() { return 0; }

// Fills the controls from the dialog's fields. An override that calls this first, as PanelDialog
// does, can then change the controls without having its changes overwritten.
bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// DoDataExchange serves both directions: true reads the controls into the fields and checks them,
// false writes the fields to the controls. Returns false without a window or when the exchange has
// failed.
bool CDialog::UpdateData(bool saveAndValidate)
{
    if (!HasWindow())
        return false;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

// Failed validation leaves the dialog open.
void CDialog::OnOK()
{
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing the window takes the same path as Cancel, so an override of OnCancel covers both.
void CDialog::OnClose() { OnCancel(); }

void CDialog::OnSize(UINT, std::int32_t, std::int32_t) {}

void CDialog::OnMove(std::int32_t, std::int32_t) {}

void CDialog::OnTimer(UINT) {}

// A brush of 0 tells Invalidate to leave the control's colours alone.
HBRUSH CDialog::OnCtlColor(CDC*, CWnd*, UINT) { return 0; }

void CDialog::OnPaint(CDC*) {}

void CDialog::OnCommandId(UINT id, std::function<void()> handler)
{
    // 0xFFFFFFFF stands for any notification code. Codes arriving through WM_COMMAND are only 16
    // bits wide, so they cannot collide with it.
    commands_.push_back({{id, 0xFFFFFFFFu}, std::move(handler)});
}

void CDialog::OnNotify(UINT id, UINT code, std::function<void()> handler)
{
    commands_.push_back({{id, code}, std::move(handler)});
}

void CDialog::OnMessage(UINT msg, std::function<LRESULT(WPARAM, LPARAM)> handler)
{
    // One handler per message: registering again replaces the earlier one.
    messages_[msg] = std::move(handler);
}

// Registered handlers are tried in order of registration and the first match ends the search. They
// come before the defaults, so a handler registered for IDOK replaces the call to OnOK. False lets
// the application object try the command.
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

// A registered handler replaces the default completely: with one for WM_CREATE, OnCreate runs only
// if the handler calls DefWindowProc. The handler is copied first, so it may register another for
// the same message while it runs.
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
        // The dialog has the first chance at a command, and the application gets it only if the
        // dialog did not handle it.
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
        // Each half is read as a signed 16-bit number, since a window may lie left of or above the
        // screen's origin: a low word of 0xFFF6 means x = -10.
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

// Runs the handler at once and returns its result, while PostMessage below queues the message by
// window handle.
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
// The control id fills the low 16 bits: control 3006 (0x0BBE) gets timer 0xC7100BBE. Ids that
// agree in those bits would share one timer.
UINT ControlTimerId(std::int32_t controlId) { return kControlTimerBase | (static_cast<UINT>(controlId) & 0xFFFFu); }
}  // namespace

// The tick is stored only once the window has accepted the timer. Calling it again for the same
// control replaces the tick.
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

// Returns false for a timer that belongs to no control; Host then passes WM_TIMER on to the
// dialog.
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

// A minimised window has an empty client area.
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
    // The WM_SIZE types are 0 for restored, 1 for minimised and 2 for maximised. A minimised
    // window reports a size of 0 by 0.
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
    // Skips the 4-pixel frame and the caption, matching the sizes in MakeWindow: a window at (100,
    // 50) with a 20-pixel caption reports (104, 74).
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
    // SetWindowPlacement refuses a structure with another length, so this must be filled in for a
    // saved placement to be accepted later.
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

// The structure is checked before anything changes: a wrong length or a rectangle with swapped
// edges returns false and leaves the window where it was.
bool CDialog::SetWindowPlacement(const WINDOWPLACEMENT& placement)
{
    if (!HasWindow() || placement.length != kWindowPlacementSize)
        return false;
    const RECT& r = placement.normalPosition;
    if (r.right < r.left || r.bottom < r.top)
        return false;
    MoveWindow(r);
    // Moving the window can run WM_MOVE and WM_SIZE handlers, which may destroy it.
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
        // While DoModal is running, showing the window is left to ShowModal.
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
    // Kept in the template as well, so the text also serves a window created later.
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
    // Only the big icon reaches the window. It is remembered too, and MakeWindow applies it to
    // each new window.
    if (big && window_ != nullptr)
        window_->SetIcon(ui::Picture{resource});
}

// Repaints at once, not through a queued message: colours first, then owner-drawn buttons, then
// OnPaint, whose drawing therefore lands on top. OnPaint, DrawItem and OnCtlColor must not call
// Invalidate, which would recurse, nor add or remove template items, which would break the loop.
// They may destroy the window, so it is checked on each round.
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
        // A scratch context that only collects the text colour OnCtlColor may set; nothing is
        // drawn into it. The control's text colour changes only if the handler set one and also
        // returned a brush.
        CDC dc;
        const HBRUSH brush = OnCtlColor(&dc, wnd, kind);
        if (brush != 0 && c != nullptr) {
            c->SetBackColor(BrushColour(brush) & 0xFFFFFFu);
            if (dc.TextColourSet())
                c->SetForeColor(dc.GetTextColor() & 0xFFFFFFu);
        }
        // The current style is tested, not the template's, so a button that became owner-drawn
        // later is included.
        if (item.kind == DialogItem::Button && (wnd->GetStyle() & 0x0F) == BS_OWNERDRAW && c != nullptr) {
            DRAWITEMSTRUCT dis;
            dis.ctlId = item.id;
            dis.itemAction = ODA_DRAWENTIRE;
            if (!c->EffectiveEnabled())
                dis.itemState |= ODS_DISABLED;
            if (c->HasFocus())
                dis.itemState |= ODS_FOCUS;
            // Only an object bound as a CButton can report that it is pressed.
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

}  // namespace mfc
