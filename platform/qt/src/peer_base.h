#pragma once
// Shared parts of the Qt peers (internal to the shell).

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "qtshell/shell.h"
#include "ui/control.h"
#include "ui/window.h"

namespace qtshell::detail {

// Liveness and echo suppression. A handler run from the user's input may unload the window
// and so destroy the peer that called it; Input() says whether the peer is still there.
class PeerBase {
protected:
    // Runs a call into the layer through Guard; false when the peer died meanwhile.
    bool Input(const std::function<void()>& call)
    {
        std::weak_ptr<char> alive = alive_;
        Guard(call);
        return !alive.expired();
    }
    // While set, the widget is being updated from the model and its signals are not input.
    struct Syncing {
        explicit Syncing(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
        ~Syncing() { flag_ = old_; }
        bool& flag_;
        bool old_;
    };
    bool syncing_ = false;

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

// Forwards events of a watched object to a function (true: eaten).
class EventHook : public QObject {
public:
    explicit EventHook(std::function<bool(QObject*, QEvent*)> f) : f_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override { return f_ && f_(o, e); }
    void Detach() { f_ = nullptr; }

private:
    std::function<bool(QObject*, QEvent*)> f_;
};

class WindowPeerImpl;

// A window's client area: replays the window's paint surface beneath the controls.
class SurfaceWidget : public QWidget {
public:
    const ui::PaintSurface* surface = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The top-level Qt window (also the inner main window of an MDI child).
class FormWindow : public QMainWindow {
public:
    WindowPeerImpl* peer = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class ChildFrame : public QMdiSubWindow {
public:
    WindowPeerImpl* peer = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
};

class WindowPeerImpl final : public ui::WindowPeer, public PeerBase {
public:
    explicit WindowPeerImpl(ui::Window& window);
    ~WindowPeerImpl() override;
    void PropertyChanged(ui::Prop what) override;

    ui::Window& Model() const { return window_; }
    QWidget* Outer() const;
    QWidget* Client() const { return client_; }
    QMdiArea* Area() const { return area_; }
    QMenuBar* MenuBar();
    // An MDI frame: places the child windows' area below the frame's own controls.
    void LayOutMdiArea();

    // From Qt.
    void UserCloseRequested();
    void UserActivated();
    void UserGeometryChanged();
    void UserStateChanged();
    void UserKey(QKeyEvent* e);

private:
    void ApplyGeometry();
    void ApplyVisible();
    void ApplyZOrder();
    void ApplyCloseBox();
    void ApplyColors();
    void ApplyIcon();
    bool IsActive() const;
    // The loaded windows it is stacked among, front first (model order).
    std::vector<ui::Window*> Siblings() const;
    // Front or back of its stacking layer (always-on-top windows or the others) in the model.
    bool AtFrontOfItsLayer() const;
    bool AtBackOfItsLayer() const;
    Qt::WindowModality Modality() const;
    // A top-level window sized 0 by 0.
    bool Collapsed() const;
    // Height of the menu bar above the client area; 0 without a menu.
    int MenuHeight() const;

    ui::Window& window_;
    QPointer<FormWindow> main_;
    QPointer<ChildFrame> sub_;
    QPointer<QWidget> client_;
    QPointer<QMdiArea> area_;
    QMetaObject::Connection areaActivation_;
    std::unique_ptr<EventHook> barHook_;
    std::unique_ptr<EventHook> menuHook_;
    bool ready_ = false;
    bool hasMenu_ = false;
    bool userActivating_ = false;  // the user's activation is reaching the model
};

class ControlPeerBase : public ui::ControlPeer, public PeerBase {
public:
    ControlPeerBase(ui::Control& control, WindowPeerImpl& window);
    ~ControlPeerBase() override;
    void PropertyChanged(ui::Prop what) final;

    QWidget* Widget() const { return widget_; }
    // Where the contents of a container live.
    virtual QWidget* ContentsParent() const { return nullptr; }

protected:
    // Parents the widget, hooks its input and shows the model's state.
    void Attach(QWidget* widget);
    // Containers call it from their own destructor, while ContentsParent still answers.
    void Release();
    void ApplyAll();
    // Input to a part of the widget (the edit field of a combo box) counts as the control's.
    void Watch(QObject* part);
    // Kind-specific properties; the rest go to ApplyCommon.
    virtual void Apply(ui::Prop what) { ApplyCommon(what); }
    void ApplyCommon(ui::Prop what);
    virtual void ApplyColors();
    // Restacks this control's siblings as the model orders them.
    void Restack();
    // Whether a plain mouse click on the widget is the control's Click (labels, frames).
    virtual bool ClickOnRelease() const { return false; }
    virtual bool DblClickOnWidget() const { return false; }
    // Whether an own (non-system) back colour fills the widget (kinds without a face of their own).
    virtual bool FillsBackground() const { return false; }
    QWidget* ParentWidget() const;
    // Receiver for connections: they end with the peer.
    QObject* Ctx() const { return ctx_.get(); }

    ui::Control& control_;
    WindowPeerImpl& window_;
    QPointer<QWidget> widget_;

private:
    bool Filter(QObject* o, QEvent* e);
    // The tip shows after the control's own delay, timed by the layer's loop.
    void StartTip();
    void StopTip();
    void ShowTip();
    std::weak_ptr<ui::EventLoop* const> tipLoop_;  // a peer may outlive the loop it started on
    ui::TimerId tipTimer_ = 0;
    std::unique_ptr<QObject> ctx_;
    std::unique_ptr<EventHook> hook_;
};

// The shell's peer of a window or control; nullptr when it has none.
inline WindowPeerImpl* PeerOf(const ui::Window& w) { return dynamic_cast<WindowPeerImpl*>(w.Peer()); }
inline ControlPeerBase* PeerOf(const ui::Control& c) { return dynamic_cast<ControlPeerBase*>(c.Peer()); }

std::unique_ptr<ui::ControlPeer> MakeGridPeer(ui::Control& control, WindowPeerImpl& window);
std::unique_ptr<ui::ControlPeer> MakeGraphPeer(ui::Control& control, WindowPeerImpl& window);
std::unique_ptr<ui::ControlPeer> MakeRichTextPeer(ui::Control& control, WindowPeerImpl& window);

QString ToolTipText(const ui::ToolTip& tip, const QFont& font);

}  // namespace qtshell::detail
