#pragma once
// Windows: the form/dialog base every window of the programs derives from (or uses as is).
//
// Life cycle: a Window object exists before it is loaded. Load() (or Show, or any use through
// a DefaultForm) gives it a handle, creates its peers and raises Load. Show() makes it
// visible and active (Load, then Resize on the first show, then Activate). ShowModal() also
// runs a nested loop until EndDialog(result), Hide() or Unload(). Unload() asks QueryUnload
// and Unload (either may cancel), then drops the handle (messages still queued for it are
// dropped), its window timers and its peers. The object and its controls stay; loading it
// again raises Load again and gives it a new handle.
//
// Geometry is stored in twips and read in pixels (Left(), Width()...) or twips (LeftTw()...).
// A size set by code raises Resize once; a Resize handler that sets the size again does not
// raise another Resize.
//
// MDI: a window made with WindowKind::MdiFrame is the program's frame; windows made with
// WindowKind::MdiChild live inside the loaded frame (loading a child loads the frame first);
// their positions are relative to the frame's client area. Unloading the frame unloads its
// children first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/metrics.h"
#include "ui/paint.h"
#include "ui/peer.h"
#include "ui/types.h"

namespace ui {

class Control;

enum class WindowKind { TopLevel, MdiFrame, MdiChild };

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// What a window running modally keeps from the user. BlocksAll: every window but itself and
// the modal windows started after it (the viewer's forms). BlocksOwners: only the windows that
// own it, at any depth (the updater framework's dialogs), so the dialogs it owns and unrelated
// windows stay usable.
enum class ModalRule { BlocksAll, BlocksOwners };

class Window {
public:
    explicit Window(std::string name, WindowKind kind = WindowKind::TopLevel);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& Name() const { return name_; }
    WindowKind Kind() const { return kind_; }
    // 0 while not loaded.
    WindowHandle Handle() const { return handle_; }
    bool Loaded() const { return handle_ != 0; }
    // The window a handle stands for; nullptr once it is unloaded. UI thread.
    static Window* FromHandle(WindowHandle handle);
    // Whether the handle belongs to a loaded window. Any thread.
    static bool IsWindow(WindowHandle handle);

    // ---- life cycle ----
    void Load();
    void Show();
    // Runs a nested loop until EndDialog, Hide or Unload; returns the EndDialog result
    // (0 when the loop ended any other way). Throws QuitLoop when the program quits meanwhile.
    // EndDialog while the dialog is being set up (in Load, or after Load before it was shown)
    // ends it at once: ShowModal returns that result without showing it.
    int ShowModal();
    void EndDialog(int result);
    bool IsModal() const { return modal_; }
    void Hide();
    // False when QueryUnload or Unload cancelled.
    bool Unload(int unloadMode = kUnloadCode);
    // The user's close request (close box): sends kWmClose, whose default handling unloads
    // with kUnloadUserClose. Refused (false) for a window behind a modal one or without a
    // close box.
    bool UserClose();

    // ---- properties ----
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string caption);

    // Outer geometry; top-level windows in screen coordinates, MDI children relative to the
    // frame's client area.
    int Left() const { return TwipsToPx(left_); }
    int Top() const { return TwipsToPx(top_); }
    int Width() const { return TwipsToPx(width_); }
    int Height() const { return TwipsToPx(height_); }
    Rect Geometry() const { return {Left(), Top(), Width(), Height()}; }
    void Move(int left, int top, int width, int height);
    void SetLeft(int px) { MoveTw(PxToTwips(px), top_, width_, height_); }
    void SetTop(int px) { MoveTw(left_, PxToTwips(px), width_, height_); }
    void SetWidth(int px) { MoveTw(left_, top_, PxToTwips(px), height_); }
    void SetHeight(int px) { MoveTw(left_, top_, width_, PxToTwips(px)); }
    double LeftTw() const { return left_; }
    double TopTw() const { return top_; }
    double WidthTw() const { return width_; }
    double HeightTw() const { return height_; }
    void MoveTw(double left, double top, double width, double height);
    void SetLeftTw(double v) { MoveTw(v, top_, width_, height_); }
    void SetTopTw(double v) { MoveTw(left_, v, width_, height_); }
    void SetWidthTw(double v) { MoveTw(left_, top_, v, height_); }
    void SetHeightTw(double v) { MoveTw(left_, top_, width_, v); }
    // Inner (client) area: the outer size less a 4-pixel border on each side and, for
    // windows with a caption bar, the caption height of the metrics provider. Never negative.
    int ClientWidth() const;
    int ClientHeight() const;
    double ScaleWidthTw() const { return PxToTwips(ClientWidth()); }
    double ScaleHeightTw() const { return PxToTwips(ClientHeight()); }

    WindowState State() const { return state_; }
    void SetState(WindowState state);  // raises Resize when loaded

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);  // true = Show(), false = Hide()
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color c);
    const runtime::FontSpec& Font() const { return font_; }
    void SetFont(runtime::FontSpec font);
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // kPointerDefault or kPointerHourglass (other codes are kept and passed on).
    std::int16_t MousePointer() const { return mousePointer_; }
    void SetMousePointer(std::int16_t pointer);
    const Picture& Icon() const { return icon_; }
    void SetIcon(Picture icon);
    // Form-level KeyDown before the focused control's (the control gets none when the form's
    // handler sets keyCode to 0).
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }

    // Text extent in this window's font, from the metrics provider, in twips.
    double TextWidthTw(const std::string& text) const;
    double TextHeightTw(const std::string& text) const;

    // ---- stacking ----
    // 0 brings the window to the front of its siblings (top-level windows, or the children of
    // the MDI frame), 1 sends it to the back. Always-on-top windows stay above the others.
    void ZOrder(int position = 0);
    bool AlwaysOnTop() const { return alwaysOnTop_; }
    // The close box of the caption bar (shown by default); without it the user cannot close
    // the window from there.
    bool HasCloseBox() const { return closeBox_; }
    void SetCloseBox(bool on);
    void SetAlwaysOnTop(bool on);
    // Position among its loaded siblings, 0 = front; -1 when not loaded.
    int ZIndex() const;
    // The MDI frame a child lives in (nullptr for other windows or while not loaded).
    Window* MdiParent() const;
    // The loaded MDI children of a frame, front first.
    std::vector<Window*> MdiChildren() const;

    // ---- focus and keys ----
    Control* ActiveControl() const { return focus_; }
    // The user's keystroke: goes to the focused control (form first with KeyPreview).
    // False when the window does not accept input.
    bool UserKeyDown(int keyCode, int shift);
    // The user activates the window (clicks into it).
    bool UserActivate();
    // Whether the user can reach this window now: loaded, visible, enabled and not blocked by
    // a modal window (see ModalRule).
    bool AcceptsInput() const;

    // ---- owner and modal rule ----
    // The window this one belongs to; kept by handle, so an owner not loaded (yet or any more)
    // is no owner.
    void SetOwner(const Window* owner);
    Window* Owner() const;
    // Whether this window owns other, at any depth.
    bool Owns(const Window& other) const;
    ModalRule GetModalRule() const { return modalRule_; }
    void SetModalRule(ModalRule rule) { modalRule_ = rule; }
    // Whether a window it owns runs modally under BlocksOwners: the shell then disables this
    // window (the peer is told Prop::Enabled when such a run starts and ends).
    bool BlockedByOwnedModal() const;

    // ---- messages and timers ----
    // Handles a message delivered by the loop (PostMessage, SendMessage, window timers).
    // The default calls OnMessage when set, then does the default handling: kWmClose unloads
    // with kUnloadUserClose. Extending layers override it.
    virtual std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Calls the base handling of WindowProc (for overrides and OnMessage handlers).
    std::intptr_t DefWindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Window timer id: kWmTimer with wParam = id every ms while loaded; setting it again
    // restarts it. False when not loaded.
    bool SetTimer(std::uint32_t id, std::uint32_t ms);
    bool KillTimer(std::uint32_t id);

    // ---- controls ----
    // In creation order (the tab order).
    const std::vector<Control*>& Controls() const { return controls_; }
    Control* FindControl(const std::string& name, int index = -1) const;
    // Takes ownership of a control created on the heap for this window (control arrays).
    template <class T>
    T& Adopt(std::unique_ptr<T> control)
    {
        T& ref = *control;
        owned_.push_back(std::move(control));
        ControlReady(ref);
        return ref;
    }
    // A control created while the window is loaded gets its peer here (Adopt calls it).
    void ControlReady(Control& control);
    void DestroyControl(Control& control);

    // ---- events ----
    std::function<void()> OnLoad;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnResize;
    // The position changed (by the program or the user) while loaded; after Resize when both did.
    std::function<void()> OnMove;
    std::function<void(int& cancel, int unloadMode)> OnQueryUnload;
    std::function<void(int& cancel)> OnUnload;
    std::function<void(int& keyCode, int shift)> OnKeyDown;
    // Return true when the message was handled (result in result); false lets the default
    // handling run.
    std::function<bool(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t& result)> OnMessage;

    // What the program drew onto the client area; the peer is told Prop::Paint on each change.
    PaintSurface& Surface() { return surface_; }
    const PaintSurface& Surface() const { return surface_; }

    WindowPeer* Peer() const { return peer_.get(); }
    void Notify(Prop what) const;
    void Refresh() { Notify(Prop::Repaint); }

    // Number of this window's (and its controls') event handlers running now; a window owned
    // by the layer (NewForm) is destroyed only once this is 0 after it unloaded.
    int BusyDepth() const { return busy_; }

    // RAII marker for a running event handler of this window.
    class EventScope {
    public:
        explicit EventScope(const Window& w) : w_(const_cast<Window*>(&w)) { ++w_->busy_; }
        ~EventScope() { --w_->busy_; }
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        Window* w_;
    };

private:
    friend class Control;
    void Register(Control* c);
    void Unregister(Control* c);
    void Activate();
    void ActivateNext();
    void RaiseResize();
    void RaiseMove();
    void ClearFocusIfGone();
    bool MoveFocus(Control* to);
    void EndModalLoop();
    int UnloadChildren(int unloadMode);
    void FinishUnload();
    void StackFront();
    void NotifyOwnersBlocked() const;

    std::string name_;
    WindowKind kind_;
    WindowHandle handle_ = 0;
    std::string caption_;
    double left_ = 0, top_ = 0, width_ = PxToTwips(320), height_ = PxToTwips(240);
    WindowState state_ = WindowState::Normal;
    bool visible_ = false;
    bool enabled_ = true;
    Color backColor_ = syscolor::ButtonFace;
    Color foreColor_ = syscolor::ButtonText;
    runtime::FontSpec font_;
    std::string tag_;
    std::int16_t mousePointer_ = kPointerDefault;
    Picture icon_;
    bool keyPreview_ = false;
    bool alwaysOnTop_ = false;
    bool closeBox_ = true;
    bool shownOnce_ = false;
    bool inResize_ = false;
    bool modal_ = false;
    bool modalDone_ = false;
    bool endPending_ = false;  // EndDialog came before the modal loop started
    int modalResult_ = 0;
    ModalRule modalRule_ = ModalRule::BlocksAll;
    WindowHandle owner_ = 0;
    int busy_ = 0;
    Control* focus_ = nullptr;
    std::vector<Control*> controls_;
    std::vector<std::unique_ptr<Control>> owned_;
    std::unique_ptr<WindowPeer> peer_;
    PaintSurface surface_;
    std::int64_t stackFront_ = 0;  // control stacking keys handed out so far
    std::int64_t stackBack_ = 0;
};

// The loaded windows: top-level windows (and the MDI frame) front first.
std::vector<Window*> TopLevelWindows();
// Every loaded window.
std::vector<Window*> LoadedWindows();
// The top-level window (or MDI frame) that last became active and is still loaded and
// visible; nullptr if none. MDI children are activated among themselves: activating one
// activates the frame, and the frame stays active while the user moves between children.
Window* ActiveWindow();
// The MDI child that last became active and is still loaded and visible; nullptr if none.
Window* ActiveMdiChild();
// The innermost window shown modally, nullptr if none.
Window* ModalWindow();
// The loaded MDI frame, nullptr if none.
Window* MdiFrameWindow();
// A loaded top-level window with exactly this caption, nullptr if none.
Window* FindWindowByCaption(const std::string& caption);

}  // namespace ui
