/*
 * Keeps the process-wide registry of windows and takes each window through load, show, modal run
 * and unload, with stacking, activation and focus kept in step. Load hands out the handle, the
 * stacking place and the peers, and FinishUnload takes them back. Property setters store a value
 * and tell the peer, if there is one. Events go through Raise, which marks the window busy so that
 * ReapUnloadedForms leaves it alone. A handler may unload the window or move the focus, so code
 * that follows an event often checks the state again. Apart from the handle map, the shared state
 * belongs to the UI thread.
 */
#include "ui/window.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "property.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace ui {

namespace {

// Runs one of a window's event handlers with the window marked busy; returns what the handler
// returns (a value-initialised result when there is none).
template <class F, class... A>
auto Raise(Window& window, const F& handler, A&&... args)
{
    using Result = decltype(handler(std::forward<A>(args)...));
    // The result type comes from the handler, so a missing OnMessage reads as false and WindowProc
    // goes on to the default handling.
    if (!handler)
        return Result();
    Window::EventScope busy(window);
    auto h = handler;  // the handler may replace itself while it runs
    return h(std::forward<A>(args)...);
}

struct Registry {
    std::mutex mutex;  // guards byHandle and next; the rest is UI-thread state
    // Loaded windows only, as plain pointers: FinishUnload has to remove the entry before the
    // window goes.
    std::map<WindowHandle, Window*> byHandle;
    // Counts upwards, so a stale handle does not come to mean a newer window. Zero stands for no
    // window.
    WindowHandle next = 0x100;
    std::vector<Window*> topOrder;    // top-level windows and the MDI frame, front first
    std::vector<Window*> childOrder;  // MDI children, front first
    Window* active = nullptr;         // among top-level windows and the frame
    Window* activeChild = nullptr;    // among MDI children
    std::vector<Window*> modal;       // innermost last
};

Registry& Reg()
{
    static auto* r = new Registry;  // outlives every static window
    return *r;
}

std::vector<Window*>& SiblingsOf(const Window& w)
{
    return w.Kind() == WindowKind::MdiChild ? Reg().childOrder : Reg().topOrder;
}

// Returns a reference, because callers also assign through it.
Window*& ActiveSlot(const Window& w)
{
    return w.Kind() == WindowKind::MdiChild ? Reg().activeChild : Reg().active;
}

void Erase(std::vector<Window*>& v, const Window* w) { v.erase(std::remove(v.begin(), v.end(), w), v.end()); }

// Places w at the front (or back) of its group: always-on-top windows come first.
void Place(std::vector<Window*>& order, Window* w, bool front)
{
    // Removed first, so that the window is not listed twice and the counts below leave it out.
    // With T1 and T2 always on top in [T1, T2, A, B], B to the front gives [T1, T2, B, A], and T1
    // to the back gives [T2, T1, A, B].
    Erase(order, w);
    auto topmostEnd = std::find_if(order.begin(), order.end(), [](Window* x) { return !x->AlwaysOnTop(); });
    std::size_t topCount = static_cast<std::size_t>(topmostEnd - order.begin());
    std::size_t at;
    if (w->AlwaysOnTop())
        at = front ? 0 : topCount;
    else
        at = front ? topCount : order.size();
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), w);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

Window::Window(std::string name, WindowKind kind) : name_(std::move(name)), kind_(kind)
{
    // The callback holds this, so it is good only while the window stays at its address.
    surface_.onChange = [this] { Notify(Prop::Paint); };
}

Window::~Window()
{
    // Owned controls go first, while a loaded window still has its handle and peer. What follows
    // calls FinishUnload directly, so no handler can refuse the unload.
    owned_.clear();
    if (Loaded()) {
        if (modal_)
            EndModalLoop();
        FinishUnload();
    }
    // Done for an unloaded window too, as the registry must not keep a pointer to it.
    Erase(Reg().modal, this);
    if (ActiveSlot(*this) == this)
        ActiveSlot(*this) = nullptr;
}

// Takes the registry mutex, which is not recursive, so it must not be called with that mutex held.
Window* Window::FromHandle(WindowHandle handle)
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byHandle.find(handle);
    return it == r.byHandle.end() ? nullptr : it->second;
}

bool Window::IsWindow(WindowHandle handle) { return handle != 0 && FromHandle(handle) != nullptr; }

void Window::Load()
{
    if (Loaded())
        return;
    // Checked before anything changes, so a throw leaves the window as it was.
    if (kind_ == WindowKind::MdiChild && !MdiFrameWindow())
        throw std::logic_error("MDI child " + name_ + " needs a loaded MDI frame");
    {
        // The lock ends with this block. Peers and handlers run later and may call FromHandle,
        // which would otherwise deadlock.
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        handle_ = r.next++;
        r.byHandle[handle_] = this;
    }
    Place(SiblingsOf(*this), this, true);
    if (PeerFactory* f = GetPeerFactory())
        peer_ = f->CreateWindowPeer(*this);
    // A copy, so that a control registered or removed meanwhile does not upset the iteration. The
    // second loop starts once each control in it has had CreatePeer called.
    const std::vector<Control*> controls = controls_;
    for (Control* c : controls)
        c->CreatePeer();
    for (Control* c : controls)
        c->StateChanged();
    // Comes last, when handle and peers are in place. The handler may unload the window again,
    // which is why Show and ShowModal test Loaded() after Load().
    Raise(*this, OnLoad);
}

void Window::Show()
{
    Load();
    endPending_ = false;  // shown modeless: no modal run is being set up
    if (!Loaded())
        return;  // unloaded itself while loading
    if (!visible_) {
        visible_ = true;
        Notify(Prop::Visible);
    }
    // FinishUnload clears the flag, so the first show after each load raises a resize.
    if (!shownOnce_) {
        shownOnce_ = true;
        RaiseResize();
        if (!Loaded())
            return;
    }
    StackFront();
    Activate();
}

int Window::ShowModal()
{
    Load();
    if (!Loaded())
        return 0;
    // EndDialog came before the run began, for instance from OnLoad. EndDialog(2) there makes this
    // return 2 without showing the window.
    if (endPending_) {
        endPending_ = false;
        return modalResult_;
    }
    // A layer-owned form that unloads meanwhile must outlive its own loop.
    EventScope busy(*this);
    modal_ = true;
    modalDone_ = false;
    modalResult_ = 0;
    Reg().modal.push_back(this);
    NotifyOwnersBlocked();
    // Runs on an exception as well. The window leaves the modal list before the owners are told,
    // so they already find themselves unblocked when they ask.
    struct Restore {
        Window* w;
        ~Restore()
        {
            Erase(Reg().modal, w);
            w->modal_ = false;
            w->NotifyOwnersBlocked();
        }
    } restore{this};
    Show();
    // The run ends through EndDialog, hiding or unloading. The last two leave modalResult_ at the
    // 0 set above.
    Loop().RunModal(*this, [this] { return modalDone_ || !visible_ || !Loaded(); });
    return modalDone_ ? modalResult_ : 0;
}

void Window::EndDialog(int result)
{
    // Stored before Hide(), which ends the modal run.
    modalResult_ = result;
    modalDone_ = true;
    // Still being set up for a modal run that has not begun: that run ends at once.
    if (!modal_ && !visible_ && Loaded())
        endPending_ = true;
    Hide();
}

void Window::EndModalLoop() { modalDone_ = true; }

void Window::Hide()
{
    // Comes before the visibility test, so a modal window that is not visible still ends its run.
    if (modal_)
        EndModalLoop();
    if (!visible_)
        return;
    visible_ = false;
    Notify(Prop::Visible);
    // The slot is emptied before the event, so the handler no longer finds this window active.
    if (ActiveSlot(*this) == this) {
        ActiveSlot(*this) = nullptr;
        Raise(*this, OnDeactivate);
        ActivateNext();
    }
}

// Returns false when a handler sets cancel, and true when the window ends up unloaded or already
// was.
bool Window::Unload(int unloadMode)
{
    if (!Loaded())
        return true;
    // Keeps an adopted form from being reaped between the handlers below.
    EventScope busy(*this);
    int cancel = 0;
    Raise(*this, OnQueryUnload, cancel, unloadMode);
    if (cancel)
        return false;
    if (kind_ == WindowKind::MdiFrame) {
        // A copy, because FinishUnload takes each child out of the shared list. Every loaded child
        // is asked before the first one goes, so a refusal in OnQueryUnload keeps them all. A
        // refusal in OnUnload comes later and does not bring back children already unloaded.
        std::vector<Window*> children = MdiChildren();
        for (Window* c : children) {
            if (!c->Loaded())
                continue;
            Raise(*c, c->OnQueryUnload, cancel, kUnloadMdiFrame);
            if (cancel)
                return false;
        }
        for (Window* c : children) {
            if (!c->Loaded())
                continue;
            Raise(*c, c->OnUnload, cancel);
            if (cancel)
                return false;
            c->FinishUnload();
        }
    }
    if (!Loaded())
        return true;  // a handler unloaded it already
    Raise(*this, OnUnload, cancel);
    if (cancel)
        return false;
    if (!Loaded())
        return true;
    // Noted now, because FinishUnload empties the slot. On application quit no other window is
    // activated in its place.
    bool wasActive = ActiveSlot(*this) == this;
    FinishUnload();
    if (wasActive && unloadMode != kUnloadAppQuit)
        ActivateNext();
    return true;
}

// The part of unloading that cannot be refused. Name, caption, size and the other properties stay,
// so the window can be loaded again.
void Window::FinishUnload()
{
    endPending_ = false;
    if (modal_)
        EndModalLoop();
    // Must come before handle_ is cleared, as the timers are found by handle.
    Loop().KillWindowTimers(handle_);
    {
        Registry& r = Reg();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.byHandle.erase(handle_);
    }
    handle_ = 0;
    visible_ = false;
    shownOnce_ = false;
    Erase(Reg().topOrder, this);
    Erase(Reg().childOrder, this);
    if (ActiveSlot(*this) == this)
        ActiveSlot(*this) = nullptr;
    focus_ = nullptr;
    // Two loops, so that each control hears of the change while the peers still exist. The
    // window's own peer goes last.
    for (Control* c : controls_)
        c->StateChanged();
    for (Control* c : controls_)
        c->peer_.reset();
    peer_.reset();
}

// True means that the close message was sent, not that the window has closed: OnMessage or an
// unload handler may still prevent it.
bool Window::UserClose()
{
    if (!AcceptsInput() || !closeBox_)
        return false;
    Loop().SendMessage(handle_, kWmClose, 0, 0);
    return true;
}

// ---------------------------------------------------------------- properties

void Window::SetCaption(std::string caption)
{
    detail::SetProperty(*this, caption_, std::move(caption), Prop::Caption);
}

void Window::Move(int left, int top, int width, int height)
{
    MoveTw(PxToTwips(left), PxToTwips(top), PxToTwips(width), PxToTwips(height));
}

void Window::MoveTw(double left, double top, double width, double height)
{
    if (!(width >= 0) || !(height >= 0))  // also refuses NaN
        throw std::invalid_argument("negative size for window " + name_);
    // Sizes and positions are compared in exact twips. An unchanged rectangle raises nothing and
    // does not reach the peer.
    bool sized = width != width_ || height != height_;
    bool moved = left != left_ || top != top_;
    if (!sized && !moved)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Notify(Prop::Geometry);
    // The new geometry is already stored and the peer told when the handlers run. OnResize may
    // unload the window, so Loaded() is tested again before the move event.
    if (sized && Loaded())
        RaiseResize();
    if (moved && Loaded() && OnMove)
        RaiseMove();
}

void Window::RaiseMove() { Raise(*this, OnMove); }

void Window::RaiseResize()
{
    // A handler that resizes its own window gets the new size but no nested event. The guard below
    // clears the flag even if the handler throws.
    if (inResize_ || !OnResize)
        return;
    inResize_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inResize_};
    Raise(*this, OnResize);
}

// Held at zero: a width of 5 gives 0, not -3.
int Window::ClientWidth() const { return std::max(0, Width() - 8); }

int Window::ClientHeight() const
{
    return std::max(0, Height() - 8 - runtime::Metrics().CaptionHeightPx());
}

void Window::SetState(WindowState state)
{
    if (!detail::ChangeProperty(*this, state_, state, Prop::Geometry))
        return;
    if (Loaded())
        RaiseResize();
}

void Window::SetVisible(bool visible)
{
    if (visible)
        Show();
    else
        Hide();
}

void Window::SetEnabled(bool enabled)
{
    if (!detail::ChangeProperty(*this, enabled_, enabled, Prop::Enabled))
        return;
    // Their own flags stay as they are, but whether they are effectively enabled depends on the
    // window.
    for (Control* c : controls_)
        c->Notify(Prop::Enabled);
}

void Window::SetBackColor(Color c) { detail::SetProperty(*this, backColor_, c, Prop::BackColor); }

void Window::SetForeColor(Color c) { detail::SetProperty(*this, foreColor_, c, Prop::ForeColor); }

void Window::SetFont(runtime::FontSpec font)
{
    font_ = std::move(font);
    Notify(Prop::Font);
    for (Control* c : controls_)
        if (!c->font_)
            c->Notify(Prop::Font);  // they show the window's font
}

void Window::SetMousePointer(std::int16_t pointer)
{
    detail::SetProperty(*this, mousePointer_, pointer, Prop::MousePointer);
}

void Window::SetIcon(Picture icon) { detail::SetProperty(*this, icon_, std::move(icon), Prop::Icon); }

double Window::TextWidthTw(const std::string& text) const
{
    return PxToTwips(runtime::Metrics().TextWidthPx(font_, text));
}

double Window::TextHeightTw(const std::string& text) const
{
    return PxToTwips(runtime::Metrics().TextHeightPx(font_, text));
}

// ---------------------------------------------------------------- stacking

void Window::StackFront()
{
    if (!Loaded())
        return;
    Place(SiblingsOf(*this), this, true);
    Notify(Prop::ZOrder);
}

// Position 0 means front and any other value means back, in both cases within the window's own
// group: an always-on-top window sent back stays above the ordinary ones.
void Window::ZOrder(int position)
{
    if (!Loaded())
        return;
    Place(SiblingsOf(*this), this, position == 0);
    Notify(Prop::ZOrder);
}

void Window::SetAlwaysOnTop(bool on)
{
    // Set before Place, which sorts by this flag. An unloaded window just keeps it until Load
    // places it.
    alwaysOnTop_ = on;
    if (Loaded())
        Place(SiblingsOf(*this), this, true);
    Notify(Prop::ZOrder);
}

void Window::SetCloseBox(bool on)
{
    detail::ChangeProperty(*this, closeBox_, on, Prop::CloseBox);
}

// 0 is the frontmost sibling; -1 means not loaded.
int Window::ZIndex() const
{
    if (!Loaded())
        return -1;
    const auto& order = SiblingsOf(*this);
    auto it = std::find(order.begin(), order.end(), this);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

Window* Window::MdiParent() const
{
    return kind_ == WindowKind::MdiChild && Loaded() ? MdiFrameWindow() : nullptr;
}

std::vector<Window*> Window::MdiChildren() const
{
    if (kind_ != WindowKind::MdiFrame || !Loaded())
        return {};
    return Reg().childOrder;
}

// ---------------------------------------------------------------- focus, keys, input

void Window::ActivateNext()
{
    // A copy, since Activate runs handlers that may restack or unload windows. The frontmost
    // visible sibling is chosen.
    std::vector<Window*> siblings = SiblingsOf(*this);
    for (Window* w : siblings)
        if (w != this && w->Visible()) {
            // Another MDI child takes over quietly while some other top-level window is active.
            if (kind_ == WindowKind::MdiChild && ActiveWindow() != MdiFrameWindow())
                Reg().activeChild = w;
            else
                w->Activate();
            return;
        }
}

void Window::Activate()
{
    // An active MDI child keeps its frame active.
    if (kind_ == WindowKind::MdiChild)
        if (Window* frame = MdiFrameWindow(); frame && frame->Visible())
            frame->Activate();
    Window*& slot = ActiveSlot(*this);
    if (slot == this)
        return;
    // The slot changes before either event, so both handlers already see the new active window.
    Window* old = slot;
    slot = this;
    if (old && old->Loaded())
        Raise(*old, old->OnDeactivate);
    Raise(*this, OnActivate);
    // The first time in, the focus goes to the first control that can take it.
    if (ActiveSlot(*this) == this && !focus_) {
        // The slot is tested again because OnActivate may have activated another window.
        for (Control* c : controls_)
            if (c->CanFocus() && c->EffectiveEnabled() && c->EffectiveVisible()) {
                MoveFocus(c);
                break;
            }
    }
}

bool Window::AcceptsInput() const
{
    if (!Loaded() || !visible_ || !enabled_)
        return false;
    const auto& modal = Reg().modal;
    // The list runs from the outermost modal window inwards. One that blocks its owners stops just
    // the windows in its owner chain. Under the other rule a window passes only if it is itself
    // modal and opened later: with such A and B in [A, B], B accepts input, while A and an
    // ordinary window C do not.
    for (auto it = modal.begin(); it != modal.end(); ++it) {
        const Window* m = *it;
        if (m == this)
            continue;
        if (m->modalRule_ == ModalRule::BlocksOwners) {
            if (Owns(*m))
                return false;
        } else if (std::find(it + 1, modal.end(), this) == modal.end()) {
            return false;
        }
    }
    return true;
}

// Kept as a handle, so an owner that unloads turns into no owner instead of a dangling pointer. An
// owner without a handle at this moment counts as none.
void Window::SetOwner(const Window* owner) { owner_ = owner != nullptr ? owner->Handle() : 0; }

Window* Window::Owner() const { return owner_ != 0 ? FromHandle(owner_) : nullptr; }

bool Window::Owns(const Window& other) const
{
    // The depth limit guards against an owner loop made by mistake.
    int depth = 0;
    // Walks up from the other window, so indirect owners count too.
    for (const Window* w = other.Owner(); w != nullptr && depth < 64; w = w->Owner(), ++depth)
        if (w == this)
            return true;
    return false;
}

// Looks only at modal windows that block their owners, so the answer can be false while
// AcceptsInput refuses for another reason.
bool Window::BlockedByOwnedModal() const
{
    for (const Window* m : Reg().modal)
        if (m != this && m->modalRule_ == ModalRule::BlocksOwners && Owns(*m))
            return true;
    return false;
}

void Window::NotifyOwnersBlocked() const
{
    if (modalRule_ != ModalRule::BlocksOwners)
        return;
    int depth = 0;
    // Tells the whole owner chain that it may be blocked or free again. The modal list must be up
    // to date before this call.
    for (const Window* w = Owner(); w != nullptr && depth < 64; w = w->Owner(), ++depth)
        w->Notify(Prop::Enabled);
}

bool Window::UserActivate()
{
    if (!AcceptsInput())
        return false;
    StackFront();
    Activate();
    return true;
}

bool Window::UserKeyDown(int keyCode, int shift)
{
    if (!AcceptsInput())
        return false;
    // The focused control gets the key first, and its result is passed on. The window's own
    // OnKeyDown is raised only when no control has the focus.
    if (focus_)
        return focus_->UserKeyDown(keyCode, shift);
    Raise(*this, OnKeyDown, keyCode, shift);
    return true;
}

bool Window::MoveFocus(Control* to)
{
    if (!Loaded() || !to->CanFocus() || !to->EffectiveEnabled() || !to->EffectiveVisible())
        return false;
    if (focus_ == to)
        return true;
    Control* old = focus_;
    // The control about to lose the focus is validated only if the target asks for it. Its handler
    // can cancel, unload the window or move the focus, and each of these stops the move.
    if (old && to->CausesValidation()) {
        bool cancel = false;
        old->Raise(old->OnValidate, cancel);
        if (cancel || !Loaded() || focus_ != old)
            return false;
    }
    // Changed before OnLostFocus is raised, so that handler already sees the new focus and can
    // redirect it.
    focus_ = to;
    if (old) {
        old->Notify(Prop::Focus);
        old->Raise(old->OnLostFocus);
    }
    if (focus_ != to)
        return false;  // a LostFocus handler moved it on
    to->Notify(Prop::Focus);
    to->Raise(to->OnGotFocus);
    return true;
}

// The control is already disabled or hidden, so it is neither validated nor sent OnLostFocus; just
// its peer is told.
void Window::ClearFocusIfGone()
{
    if (focus_ && !(focus_->EffectiveEnabled() && focus_->EffectiveVisible())) {
        Control* old = focus_;
        focus_ = nullptr;
        old->Notify(Prop::Focus);
    }
}

// ---------------------------------------------------------------- messages

std::intptr_t Window::WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::intptr_t result = 0;
    // A handler that returns true has dealt with the message, and result is its answer.
    if (Raise(*this, OnMessage, msg, wParam, lParam, result))
        return result;
    return DefWindowProc(msg, wParam, lParam);
}

std::intptr_t Window::DefWindowProc(std::uint32_t msg, std::uintptr_t, std::intptr_t)
{
    if (msg == kWmClose)
        Unload(kUnloadUserClose);
    return 0;
}

// Timers hang on the handle, so an unloaded window cannot have one and gets false.
bool Window::SetTimer(std::uint32_t id, std::uint32_t ms)
{
    return Loaded() && Loop().SetWindowTimer(handle_, id, ms);
}

bool Window::KillTimer(std::uint32_t id) { return Loaded() && Loop().KillWindowTimer(handle_, id); }

// ---------------------------------------------------------------- controls

void Window::Register(Control* c)
{
    controls_.push_back(c);
    c->stackKey_ = ++stackFront_;  // a new control lies above the others
}

void Window::Unregister(Control* c)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    // Controls inside the removed one move out to its own container, so no container pointer
    // dangles. If Inner lies in Outer and is removed, its button then belongs to Outer.
    for (Control* x : controls_)
        if (x->container_ == c)
            x->container_ = c->container_;
    if (focus_ == c)
        focus_ = nullptr;
}

// Does for a late control what Load does for the others; before loading there is nothing to do
// yet.
void Window::ControlReady(Control& control)
{
    if (Loaded()) {
        control.CreatePeer();
        control.StateChanged();
    }
}

Control* Window::FindControl(const std::string& name, int index) const
{
    for (Control* c : controls_)
        if (c->Name() == name && c->Index() == index)
            return c;
    return nullptr;
}

void Window::DestroyControl(Control& control)
{
    // Only controls held in owned_ can be destroyed this way. The erase deletes the control, so
    // the caller's reference is dead afterwards.
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == &control; });
    if (it == owned_.end())
        throw std::invalid_argument(control.Name() + " is not owned by window " + name_);
    owned_.erase(it);
}

void Window::Notify(Prop what) const
{
    // Without a peer the change is just stored, so properties can be set before the window is
    // loaded.
    if (peer_)
        peer_->PropertyChanged(what);
}

// ---------------------------------------------------------------- window lists

std::vector<Window*> TopLevelWindows() { return Reg().topOrder; }

std::vector<Window*> LoadedWindows()
{
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Filled in handle order, which is the order of loading, and MDI children are included. Being
    // a copy, it can be walked after the lock is gone.
    std::vector<Window*> out;
    for (const auto& [h, w] : r.byHandle)
        out.push_back(w);
    return out;
}

Window* ActiveWindow()
{
    Window* w = Reg().active;
    // The slot may name a window that is not visible, which counts as no active window.
    return w && w->Loaded() && w->Visible() ? w : nullptr;
}

Window* ActiveMdiChild()
{
    Window* w = Reg().activeChild;
    return w && w->Loaded() && w->Visible() ? w : nullptr;
}

Window* ModalWindow() { return Reg().modal.empty() ? nullptr : Reg().modal.back(); }

// The stacking list holds loaded windows, so a frame that is not loaded is not found, and Load
// then refuses an MDI child.
Window* MdiFrameWindow()
{
    for (Window* w : Reg().topOrder)
        if (w->Kind() == WindowKind::MdiFrame)
            return w;
    return nullptr;
}

// The caption must match exactly; among equal captions the frontmost window wins.
Window* FindWindowByCaption(const std::string& caption)
{
    for (Window* w : Reg().topOrder)
        if (w->Kind() != WindowKind::MdiChild && w->Caption() == caption)
            return w;
    return nullptr;
}

// ---------------------------------------------------------------- form instances

namespace {
// Default forms are known by a key and a reset callback and are not owned here, while adopted
// forms belong to the store.
struct FormStore {
    std::vector<std::pair<void*, std::function<void()>>> defaults;
    std::vector<std::unique_ptr<Window>> owned;
};
FormStore& Forms()
{
    static auto* s = new FormStore;  // outlives every static DefaultForm
    return *s;
}
}  // namespace

namespace detail {
void RegisterDefaultForm(void* key, std::function<void()> reset) { Forms().defaults.emplace_back(key, std::move(reset)); }

void UnregisterDefaultForm(void* key)
{
    auto& d = Forms().defaults;
    d.erase(std::remove_if(d.begin(), d.end(), [&](const auto& p) { return p.first == key; }), d.end());
}

void AdoptForm(std::unique_ptr<Window> form) { Forms().owned.push_back(std::move(form)); }
}  // namespace detail

void ReapUnloadedForms()
{
    auto& owned = Forms().owned;
    // Destroying a form may run code that adopts or reaps forms: take them out first.
    std::vector<std::unique_ptr<Window>> dead;
    for (auto it = owned.begin(); it != owned.end();) {
        // A busy form still has a handler or a modal loop running on it, so it waits for a later
        // call even though it is unloaded.
        if (!(*it)->Loaded() && (*it)->BusyDepth() == 0) {
            dead.push_back(std::move(*it));
            it = owned.erase(it);
        } else {
            ++it;
        }
    }
    dead.clear();
}

void ResetForms()
{
    // Walks a copy, as a reset may register or unregister default forms.
    auto defaults = Forms().defaults;
    for (auto& [key, reset] : defaults)
        reset();
    // Taken out first, so a form adopted by an unload handler lands in the emptied store and does
    // not disturb this loop.
    auto owned = std::move(Forms().owned);
    Forms().owned.clear();
    for (auto& f : owned)
        if (f->Loaded())
            f->Unload(kUnloadAppQuit);
    owned.clear();
}

int OwnedFormCount() { return static_cast<int>(Forms().owned.size()); }

}  // namespace ui
