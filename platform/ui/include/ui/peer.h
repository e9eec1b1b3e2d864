#pragma once
// Peers: how a screen shell mirrors the headless model.
//
// A shell attaches with four calls at start-up, before the program loads its first window:
//   ui::SetPeerFactory(&factory);   // one peer per window and per control (below)
//   ui::SetLoop(&qtLoop);           // an EventLoop subclass running inside Qt's loop (loop.h)
//   ui::SetDialogs(&qtDialogs);     // real message boxes and file/font/colour dialogs (dialogs.h)
//   runtime::SetMetrics(&qtMetrics);// the real screen and font metrics
// and then runs the program's main loop with ui::Loop().Run().
//
// When a window loads, the layer asks the factory for a WindowPeer for it, then a ControlPeer
// for each of its controls in creation order (controls added later, such as new elements of a
// control array, get theirs when they are added). The model owns its peers and destroys them
// when the window unloads or the control goes away (control peers first, then the window's),
// so a peer's destructor is where the shell drops its widget.
//
// Every setter tells the peer what changed with PropertyChanged(Prop); the peer re-reads the
// model's getters: pixels for geometry (Left(), Width()...), EffectiveEnabled/EffectiveVisible
// for state, ResolveColor for colours. A change of Enabled or Visible of a container (or of
// the window's Enabled) is also told to the controls inside it. Peers never change the model
// from inside PropertyChanged.
//
// The user's input goes the other way, on the UI thread, through the public User... entry
// points of controls and windows (UserClick, UserSetText, UserSelect, UserKeyDown, UserFocus,
// UserClickCell, UserDragTo, UserZoom, UserClose, UserActivate...). They raise exactly the
// events the program's own setters raise, and they ignore (return false for) input to disabled
// or hidden controls and to windows behind a modal one. The user's moves and resizes of a
// window are reported with Window::Move (pixels) and Window::SetState, which raise Resize like
// the program's own changes. A peer must not echo back what it is
// showing because the model told it to (for example a text widget's change signal fired while
// PropertyChanged(Prop::Text) updates the widget).
//
// Handlers run by these entry points may call DoEvents and may end in ui::QuitLoop when the
// program quits; a shell wraps each call in ui::Loop().RunInput(...), which keeps exceptions
// out of the toolkit's own event dispatch and hands them back to the layer's loop.

#include <memory>

#include "ui/types.h"

namespace ui {

class Control;
class Window;

class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    virtual void PropertyChanged(Prop what) = 0;
};

class WindowPeer {
public:
    virtual ~WindowPeer() = default;
    virtual void PropertyChanged(Prop what) = 0;
};

class PeerFactory {
public:
    virtual ~PeerFactory() = default;
    // Either may return nullptr: that window or control then runs without a peer.
    virtual std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) = 0;
    // Called after the window's peer exists.
    virtual std::unique_ptr<ControlPeer> CreateControlPeer(Control& control) = 0;
};

// The installed factory (none by default: headless). The caller keeps ownership. Windows loaded
// before the factory was installed get no peers.
void SetPeerFactory(PeerFactory* factory);
PeerFactory* GetPeerFactory();

}  // namespace ui
