#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include "peer_base.h"
#include "qtshell/color.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell::detail {

namespace {

// A window's rectangle in the model is its client area in a notional frame: a border on each
// side and the caption above. On the screen only the client area is the program's.
constexpr int kModelBorder = 4;

int ModelCaption() { return runtime::Metrics().CaptionHeightPx(); }

// Where the client area of a top-level window lies on the screen (the menu bar included).
QRect ScreenClientRect(const ui::Window& window)
{
    return QRect(window.Left() + kModelBorder, window.Top() + kModelBorder + ModelCaption(), window.ClientWidth(),
                 window.ClientHeight());
}

// The model's window rectangle of a client area at origin.
QRect ModelRect(QPoint origin, int clientWidth, int clientHeight)
{
    return QRect(origin.x() - kModelBorder, origin.y() - kModelBorder - ModelCaption(),
                 clientWidth + 2 * kModelBorder, clientHeight + 2 * kModelBorder + ModelCaption());
}

}  // namespace

// ---------------------------------------------------------------- Qt windows

void FormWindow::closeEvent(QCloseEvent* e)
{
    if (peer) {
        e->ignore();  // the model decides; an unload destroys this window
        peer->UserCloseRequested();
        return;
    }
    QMainWindow::closeEvent(e);
}

void FormWindow::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (!peer || !isWindow())
        return;
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        peer->UserActivated();
    else if (e->type() == QEvent::WindowStateChange)
        peer->UserStateChanged();
}

void FormWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (peer && isWindow() && e->spontaneous())
        peer->UserGeometryChanged();
}

void FormWindow::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    if (peer && isWindow() && e->spontaneous())
        peer->UserGeometryChanged();
}

void SurfaceWidget::paintEvent(QPaintEvent*)
{
    if (surface == nullptr || surface->Commands().empty())
        return;
    QPainter painter(this);
    ReplaySurface(painter, *surface, palette());
}

void FormWindow::keyPressEvent(QKeyEvent* e)
{
    if (peer)
        peer->UserKey(e);
    QMainWindow::keyPressEvent(e);
}

void ChildFrame::closeEvent(QCloseEvent* e)
{
    if (peer) {
        e->ignore();
        peer->UserCloseRequested();
        return;
    }
    QMdiSubWindow::closeEvent(e);
}

void ChildFrame::resizeEvent(QResizeEvent* e)
{
    QMdiSubWindow::resizeEvent(e);
    if (peer)
        peer->UserGeometryChanged();
}

void ChildFrame::moveEvent(QMoveEvent* e)
{
    QMdiSubWindow::moveEvent(e);
    if (peer)
        peer->UserGeometryChanged();
}

// ---------------------------------------------------------------- window peer

WindowPeerImpl::WindowPeerImpl(ui::Window& window) : window_(window)
{
    Syncing sync(syncing_);
    main_ = new FormWindow;
    main_->setAttribute(Qt::WA_DeleteOnClose, false);
    ui::Window* frameWindow = window.Kind() == ui::WindowKind::MdiChild ? ui::MdiFrameWindow() : nullptr;
    WindowPeerImpl* frame = frameWindow ? PeerOf(*frameWindow) : nullptr;
    if (window.Kind() == ui::WindowKind::MdiFrame) {
        // The frame's own controls form a bar across its top; the child windows' area starts
        // below the lowest of them, as an MDI frame's aligned tool bars do.
        client_ = new QWidget;
        client_->setAutoFillBackground(true);
        area_ = new QMdiArea(client_);
        main_->setCentralWidget(client_);
        barHook_ = std::make_unique<EventHook>([this](QObject*, QEvent* e) {
            if (e->type() == QEvent::Resize)
                LayOutMdiArea();
            return false;
        });
        client_->installEventFilter(barHook_.get());
        areaActivation_ = QObject::connect(area_, &QMdiArea::subWindowActivated, area_, [](QMdiSubWindow* s) {
            if (auto* child = dynamic_cast<ChildFrame*>(s); child && child->peer)
                child->peer->UserActivated();
        });
    } else {
        auto* surface = new SurfaceWidget;
        surface->surface = &window.Surface();
        client_ = surface;
        client_->setAutoFillBackground(true);
        main_->setCentralWidget(client_);
    }
    if (frame && frame->Area()) {
        sub_ = new ChildFrame;
        sub_->setWidget(main_);
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->Area()->addSubWindow(sub_);
        sub_->hide();
        sub_->peer = this;
    } else {
        main_->peer = this;
    }
    for (ui::Prop p : {ui::Prop::Caption, ui::Prop::Font, ui::Prop::BackColor, ui::Prop::Icon, ui::Prop::Enabled,
                       ui::Prop::MousePointer, ui::Prop::Geometry, ui::Prop::ZOrder, ui::Prop::CloseBox, ui::Prop::Visible})
        PropertyChanged(p);
    ready_ = true;
}

WindowPeerImpl::~WindowPeerImpl()
{
    if (menuHook_)
        menuHook_->Detach();
    if (areaActivation_)
        QObject::disconnect(areaActivation_);
    if (sub_) {
        sub_->peer = nullptr;
        sub_->hide();
        if (QMdiArea* a = sub_->mdiArea())
            a->removeSubWindow(sub_);
        sub_->deleteLater();  // we may be inside one of its own event handlers
    }
    if (auto* surface = dynamic_cast<SurfaceWidget*>(client_.data()))
        surface->surface = nullptr;  // the widget may be painted once more before it goes
    if (main_) {
        main_->peer = nullptr;
        if (!sub_) {
            main_->hide();
            main_->deleteLater();
        }
    }
}

void WindowPeerImpl::LayOutMdiArea()
{
    if (!area_ || !client_)
        return;
    int bar = 0;
    for (const ui::Control* c : window_.Controls()) {
        if (c->Container() != nullptr || !c->Visible())
            continue;
        auto* peer = dynamic_cast<ControlPeerBase*>(c->Peer());
        if (peer && peer->Widget())
            bar = std::max(bar, c->Top() + c->Height());
    }
    area_->setGeometry(0, bar, client_->width(), std::max(0, client_->height() - bar));
}

QWidget* WindowPeerImpl::Outer() const
{
    if (sub_)
        return sub_;
    return main_;
}

// The same measure both ways, so the client area keeps its height through a round trip.
int WindowPeerImpl::MenuHeight() const
{
    return hasMenu_ ? main_->menuBar()->sizeHint().height() : 0;
}

QMenuBar* WindowPeerImpl::MenuBar()
{
    if (!hasMenu_) {
        hasMenu_ = true;
        // The bar grows with its items; the window grows with it, not into the client area.
        // The bar measures its new items after this filter, so the window follows a round later.
        menuHook_ = std::make_unique<EventHook>([this](QObject*, QEvent* e) {
            if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved)
                QTimer::singleShot(0, menuHook_.get(), [this] {
                    Syncing sync(syncing_);
                    ApplyGeometry();
                });
            return false;
        });
        main_->menuBar()->installEventFilter(menuHook_.get());
        Syncing sync(syncing_);
        ApplyGeometry();
    }
    return main_->menuBar();
}

void WindowPeerImpl::PropertyChanged(ui::Prop what)
{
    if (!main_)
        return;
    Syncing sync(syncing_);
    switch (what) {
    case ui::Prop::Caption:
        main_->setWindowTitle(FromCp1252(window_.Caption()));
        if (sub_)
            sub_->setWindowTitle(FromCp1252(window_.Caption()));
        break;
    case ui::Prop::Geometry: ApplyGeometry(); break;
    case ui::Prop::Visible: ApplyVisible(); break;
    case ui::Prop::Enabled: Outer()->setEnabled(window_.Enabled() && !window_.BlockedByOwnedModal()); break;
    case ui::Prop::BackColor:
    case ui::Prop::ForeColor: ApplyColors(); break;
    case ui::Prop::Font: client_->setFont(ToQFont(window_.Font())); break;
    case ui::Prop::MousePointer:
        if (window_.MousePointer() == ui::kPointerHourglass)
            Outer()->setCursor(Qt::WaitCursor);
        else
            Outer()->unsetCursor();
        break;
    case ui::Prop::Icon: ApplyIcon(); break;
    case ui::Prop::ZOrder: ApplyZOrder(); break;
    case ui::Prop::Repaint: Outer()->update(); break;
    case ui::Prop::Paint: client_->update(); break;
    case ui::Prop::CloseBox: ApplyCloseBox(); break;
    default: break;
    }
}

void WindowPeerImpl::ApplyIcon()
{
    // The MDI frame's icon is the program's; a window without an icon of its own shows that
    // one, not the toolkit's logo.
    const bool own = !window_.Icon().Empty();
    const QIcon icon = own ? QIcon(LoadPicture(window_.Icon())) : QApplication::windowIcon();
    Outer()->setWindowIcon(icon);
    if (window_.Kind() != ui::WindowKind::MdiFrame || !own)
        return;
    QApplication::setWindowIcon(icon);
    for (const ui::Window* w : ui::LoadedWindows())
        if (w != &window_ && w->Icon().Empty())
            w->Notify(ui::Prop::Icon);
}

void WindowPeerImpl::ApplyColors()
{
    QPalette p = client_->palette();
    p.setColor(QPalette::Window, ToQColor(window_.BackColor(), QApplication::palette()));
    p.setColor(QPalette::WindowText, ToQColor(window_.ForeColor(), QApplication::palette()));
    if (area_)
        area_->setBackground(ToQColor(window_.BackColor() == ui::syscolor::ButtonFace ? ui::syscolor::ApplicationWorkspace
                                                                                      : window_.BackColor()));
    else
        client_->setPalette(p);
}

void WindowPeerImpl::ApplyGeometry()
{
    if (sub_) {
        if (window_.State() == ui::WindowState::Normal)
            sub_->setGeometry(window_.Left(), window_.Top(), window_.Width(), window_.Height());
    } else {
        // The client area goes where the model's frame puts it; the window manager draws its
        // own frame around it, whatever its size, so nothing drifts when shown again.
        const QRect client = ScreenClientRect(window_);
        main_->setGeometry(client.x(), client.y(), client.width(), client.height() + MenuHeight());
        // Shrunk to nothing, a window is out of sight; given a size again, it comes back.
        if (window_.Visible() && Collapsed() == main_->isVisible())
            ApplyVisible();
    }
    if (Outer()->isVisible()) {
        Qt::WindowStates want = window_.State() == ui::WindowState::Minimized   ? Qt::WindowMinimized
                                : window_.State() == ui::WindowState::Maximized ? Qt::WindowMaximized
                                                                                : Qt::WindowNoState;
        if ((Outer()->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) != want)
            Outer()->setWindowState(want);
    }
}

void WindowPeerImpl::ApplyVisible()
{
    QWidget* outer = Outer();
    if (!window_.Visible() || (!sub_ && Collapsed())) {
        outer->hide();
        return;
    }
    if (!sub_)
        main_->setWindowModality(Modality());
    if (sub_)
        main_->show();
    outer->show();
    ApplyGeometry();
}

void WindowPeerImpl::ApplyCloseBox()
{
    QWidget* outer = Outer();
    const bool want = window_.HasCloseBox();
    const bool customized = outer->windowFlags().testFlag(Qt::CustomizeWindowHint);
    if (want != customized)
        return;  // the decorations are as wanted already
    // Changing the flags of a shown window hides it; show it again as it was.
    const bool shown = outer->isVisible();
    Qt::WindowFlags flags = outer->windowFlags();
    if (want)
        flags &= ~(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    else
        flags = (flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint) &
                ~Qt::WindowCloseButtonHint;
    outer->setWindowFlags(flags);
    if (shown)
        outer->show();
}

void WindowPeerImpl::ApplyZOrder()
{
    QWidget* outer = Outer();
    if (!sub_ && outer->isVisible() && main_->windowModality() != Modality()) {
        // Shown modally while already on screen: modality takes effect on the next show.
        main_->hide();
        main_->setWindowModality(Modality());
        main_->show();
    }
    if (!sub_) {
        bool top = outer->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (top != window_.AlwaysOnTop()) {
            bool shown = outer->isVisible();
            outer->setWindowFlag(Qt::WindowStaysOnTopHint, window_.AlwaysOnTop());
            if (shown)
                outer->show();
        }
    }
    if (!outer->isVisible())
        return;
    if (AtFrontOfItsLayer()) {
        // Brought to the front by the program (shown, or ZOrder 0): on a desktop that also makes
        // it the active window, or the user would not see that anything happened.
        outer->raise();
        if (sub_ && sub_->mdiArea() && IsActive())
            sub_->mdiArea()->setActiveSubWindow(sub_);
        else if (!sub_ && !userActivating_)
            outer->activateWindow();
    } else if (AtBackOfItsLayer()) {
        outer->lower();
    }
}

std::vector<ui::Window*> WindowPeerImpl::Siblings() const
{
    if (window_.Kind() != ui::WindowKind::MdiChild)
        return ui::TopLevelWindows();
    ui::Window* frame = ui::MdiFrameWindow();
    return frame ? frame->MdiChildren() : std::vector<ui::Window*>{};
}

bool WindowPeerImpl::AtFrontOfItsLayer() const
{
    // Always-on-top windows come first in the order, hidden ones included (a hidden window may
    // stay loaded); a window counts as in front when only such windows lie before it.
    for (const ui::Window* w : Siblings()) {
        if (w == &window_)
            return true;
        if (!w->AlwaysOnTop() || window_.AlwaysOnTop())
            return false;
    }
    return false;
}

bool WindowPeerImpl::AtBackOfItsLayer() const
{
    const std::vector<ui::Window*> order = Siblings();
    return !order.empty() && order.back() == &window_;
}

Qt::WindowModality WindowPeerImpl::Modality() const
{
    // A dialog that blocks only its owners leaves Qt's modality alone: its owners are disabled.
    return window_.IsModal() && window_.GetModalRule() == ui::ModalRule::BlocksAll ? Qt::ApplicationModal
                                                                                  : Qt::NonModal;
}

bool WindowPeerImpl::Collapsed() const
{
    return window_.Width() == 0 && window_.Height() == 0;
}

bool WindowPeerImpl::IsActive() const
{
    // MDI children are active among themselves, inside their active frame.
    return (window_.Kind() == ui::WindowKind::MdiChild ? ui::ActiveMdiChild() : ui::ActiveWindow()) == &window_;
}

void WindowPeerImpl::UserCloseRequested()
{
    if (syncing_)
        return;
    Input([this] { window_.UserClose(); });
}

void WindowPeerImpl::UserActivated()
{
    if (syncing_ || !ready_ || IsActive())
        return;
    // Qt made it active already; the model's restacking must not ask for that again, or
    // activations still queued would keep handing the focus round.
    Syncing activating(userActivating_);
    Input([this] { window_.UserActivate(); });
}

void WindowPeerImpl::UserStateChanged()
{
    if (syncing_ || !ready_)
        return;
    Qt::WindowStates s = Outer()->windowState();
    ui::WindowState state = s.testFlag(Qt::WindowMinimized)   ? ui::WindowState::Minimized
                            : s.testFlag(Qt::WindowMaximized) ? ui::WindowState::Maximized
                                                              : ui::WindowState::Normal;
    if (state != window_.State())
        Input([this, state] { window_.SetState(state); });
}

void WindowPeerImpl::UserGeometryChanged()
{
    if (syncing_ || !ready_ || !Outer()->isVisible() || window_.State() != ui::WindowState::Normal)
        return;
    QRect r;
    if (sub_) {
        r = sub_->geometry();
    } else {
        // geometry(), not pos(): the client area, never the window manager's frame.
        r = ModelRect(main_->geometry().topLeft(), main_->width(), main_->height() - MenuHeight());
    }
    if (r.x() == window_.Left() && r.y() == window_.Top() && r.width() == window_.Width() &&
        r.height() == window_.Height())
        return;
    // The user moved or sized the window: the model takes it as if set (it raises Resize).
    Input([this, r] { window_.Move(r.x(), r.y(), r.width(), r.height()); });
}

void WindowPeerImpl::UserKey(QKeyEvent* e)
{
    // Keys reach the window itself only when no control has the focus.
    if (syncing_ || window_.ActiveControl())
        return;
    int code = KeyCodeOf(e->key());
    if (code == ui::kKeyNone)
        return;
    int shift = (e->modifiers() & Qt::ShiftModifier ? ui::kShiftMask : 0) |
                (e->modifiers() & Qt::ControlModifier ? ui::kCtrlMask : 0) |
                (e->modifiers() & Qt::AltModifier ? ui::kAltMask : 0);
    Input([this, code, shift] { window_.UserKeyDown(code, shift); });
}

}  // namespace qtshell::detail
