// What every control's Qt peer shares: placing and restacking its widget, the common
// properties, tool tips on the layer's own timer, and turning focus, key and mouse input into
// the control's events.

#include <algorithm>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include "peer_base.h"
#include "qtshell/color.h"
#include "qtshell/loop.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell {

QPixmap LoadPicture(const ui::Picture& picture)
{
    if (picture.Empty())
        return {};
    // Sources are file names: file-system bytes.
    const QString source = QFile::decodeName(QByteArray::fromStdString(picture.source));
    QPixmap pixmap(source);
    // A relative source has just been tried from the working directory; the program's folder is
    // the second choice. An absolute path gets no second try, since filePath would return it
    // unchanged.
    if (pixmap.isNull() && QFileInfo(source).isRelative())
        pixmap = QPixmap(QDir(QCoreApplication::applicationDirPath()).filePath(source));
    return pixmap;
}

// Letters give their capital's code whether or not Shift is down; the modifiers travel separately,
// through ShiftOf. The ranges rely on consecutive codes on both sides: F5 becomes kKeyF1 + 4.
int KeyCodeOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return ui::kKeyF1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return ui::kKeyBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; the model sees Tab with the shift mask.
    case Qt::Key_Backtab: return ui::kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ui::kKeyReturn;
    case Qt::Key_Shift: return ui::kKeyShift;
    case Qt::Key_Control: return ui::kKeyControl;
    case Qt::Key_Alt: return ui::kKeyAlt;
    case Qt::Key_Pause: return ui::kKeyPause;
    case Qt::Key_Escape: return ui::kKeyEscape;
    case Qt::Key_Space: return ui::kKeySpace;
    case Qt::Key_PageUp: return ui::kKeyPageUp;
    case Qt::Key_PageDown: return ui::kKeyPageDown;
    case Qt::Key_End: return ui::kKeyEnd;
    case Qt::Key_Home: return ui::kKeyHome;
    case Qt::Key_Left: return ui::kKeyLeft;
    case Qt::Key_Up: return ui::kKeyUp;
    case Qt::Key_Right: return ui::kKeyRight;
    case Qt::Key_Down: return ui::kKeyDown;
    case Qt::Key_Insert: return ui::kKeyInsert;
    case Qt::Key_Delete: return ui::kKeyDelete;
    default: return ui::kKeyNone;
    }
}

namespace detail {

// A maximum width of 0 or less means no wrapping. With a limit of 100, words 40 wide and spaces 5
// wide, two words take 85 and stay together; a third would make 130 and starts the next line. Line
// breaks already in the text are kept.
QString ToolTipText(const ui::ToolTip& tip, const QFont& font)
{
    QString text = FromCp1252Lines(tip.text);
    if (tip.maxWidthPx <= 0 || text.isEmpty())
        return text;
    // Greedy word wrap to the tip's width; a word longer than a line keeps a line of its own.
    QFontMetrics fm(font);
    QStringList out;
    for (const QString& para : text.split(QChar('\n'))) {
        QString line;
        for (const QString& word : para.split(QChar(' '))) {
            QString candidate = line.isEmpty() ? word : line + QChar(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) > tip.maxWidthPx) {
                out << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        out << line;
    }
    return out.join(QChar('\n'));
}

namespace {
// Identifies the key press handled last. The event pointer is only compared, never followed, as
// the event may be long gone; time and key tell a new event at the same address from the old one.
struct KeySeen {
    const QEvent* event = nullptr;
    quint64 time = 0;
    int key = 0;
};
// One record for all peers, because the filter that sees the event again belongs to another
// control, the container.
KeySeen& LastKey()
{
    static KeySeen last;
    return last;
}

int ShiftOf(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? ui::kShiftMask : 0) | (m & Qt::ControlModifier ? ui::kCtrlMask : 0) |
           (m & Qt::AltModifier ? ui::kAltMask : 0);
}
}  // namespace

// ---------------------------------------------------------------- control peer base

ControlPeerBase::ControlPeerBase(ui::Control& control, WindowPeerImpl& window)
    : control_(control), window_(window), ctx_(std::make_unique<QObject>())
{
}

ControlPeerBase::~ControlPeerBase() { Release(); }

// Lets go of the widget and leaves the peer ready for another Attach. With no widget left, a
// second call changes nothing visible, so the destructor may follow an earlier Release.
void ControlPeerBase::Release()
{
    StopTip();
    ctx_ = std::make_unique<QObject>();  // ends every connection made for the old widget
    if (hook_) {
        // We may be inside its eventFilter: it goes later, and calls nothing meanwhile.
        hook_->Detach();
        hook_.release()->deleteLater();
    }
    if (!widget_)
        return;
    if (ContentsParent()) {
        // Contents that outlive their container move up to the next one.
        QWidget* up = ParentWidget();
        for (QObject* o : widget_->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->property("qpxControl").toBool()) {
                // setParent hides a widget and moves it to the new parent's origin, so position
                // and visibility are taken first and put back after. isHidden is asked rather than
                // isVisible, because a child of a window not yet shown is invisible without having
                // been hidden itself.
                QPoint at = w->mapTo(up, QPoint(0, 0));
                bool shown = !w->isHidden();
                w->setParent(up);
                w->move(at);
                w->setVisible(shown);
            }
    }
    // Deletion waits for the event loop, so the widget is hidden at once. The hook is already
    // detached, so this Hide does not come back to Filter.
    widget_->hide();
    widget_->deleteLater();  // we may be inside one of its signals
    widget_ = nullptr;
}

// Falls back to the window's client area when the container has no peer or offers no widget for
// contents; containers further out are not tried.
QWidget* ControlPeerBase::ParentWidget() const
{
    if (ui::Control* c = control_.Container())
        if (ControlPeerBase* p = PeerOf(*c))
            if (QWidget* w = p->ContentsParent())
                return w;
    return window_.Client();
}

void ControlPeerBase::Attach(QWidget* widget)
{
    widget_ = widget;
    // setParent leaves the widget hidden; the Visible step of ApplyAll shows it if the control is
    // visible.
    widget->setParent(ParentWidget());
    widget->setProperty("qpxControl", true);
    if (!hook_)
        hook_ = std::make_unique<EventHook>([this](QObject* o, QEvent* e) { return Filter(o, e); });
    widget->installEventFilter(hook_.get());
    // A scroll area's mouse events arrive at its viewport, so the filter has to sit on both.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(hook_.get());
    ApplyAll();
}

// Sends the events of an inner part through Filter too. Without a hook it does nothing, so call it
// once Attach has made one.
void ControlPeerBase::Watch(QObject* part)
{
    if (hook_)
        part->installEventFilter(hook_.get());
}

void ControlPeerBase::ApplyAll()
{
    // The order counts: items must exist before an index can select one, Visible comes late so the
    // widget appears fully set up, and Focus follows Enabled because a disabled widget cannot take
    // it.
    for (ui::Prop p : {ui::Prop::Style, ui::Prop::Geometry, ui::Prop::Font, ui::Prop::BackColor, ui::Prop::ToolTip,
                       ui::Prop::Caption, ui::Prop::Text, ui::Prop::Items, ui::Prop::ListIndex, ui::Prop::Value,
                       ui::Prop::Picture, ui::Prop::Cells, ui::Prop::Axes, ui::Prop::Plots, ui::Prop::Cursors,
                       ui::Prop::Annotations, ui::Prop::TrackMode, ui::Prop::Selection, ui::Prop::Pressed,
                       ui::Prop::Enabled, ui::Prop::Visible, ui::Prop::Focus})
        PropertyChanged(p);
    // A control that was never restacked keeps the place Qt gives a new child, above its earlier
    // siblings.
    if (control_.Restacked())
        PropertyChanged(ui::Prop::ZOrder);
}

void ControlPeerBase::Restack()
{
    // Every sibling in the same Qt parent, raised from the back to the front.
    std::vector<std::pair<int, QWidget*>> order;
    for (ui::Control* c : control_.Parent().Controls()) {
        if (c->Container() != control_.Container())
            continue;
        auto* peer = dynamic_cast<ControlPeerBase*>(c->Peer());
        if (peer == nullptr || !peer->Widget() || peer->Widget()->parentWidget() != widget_->parentWidget())
            continue;
        order.emplace_back(c->ZIndex(), peer->Widget());
    }
    // The highest ZIndex lies at the back. Indexes 0, 2, 1 are raised as 2, 1, 0, and the last one
    // raised ends on top. Equal indexes keep their order in Controls().
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [index, w] : order)
        w->raise();
}

// The way in for changes from the model. While syncing_ is set, Filter ignores events, so a focus
// or visibility change made here is not reported back as the user's.
void ControlPeerBase::PropertyChanged(ui::Prop what)
{
    if (!widget_)
        return;
    Syncing sync(syncing_);
    Apply(what);
}

void ControlPeerBase::ApplyCommon(ui::Prop what)
{
    switch (what) {
    case ui::Prop::Geometry:
        widget_->setGeometry(control_.Left(), control_.Top(), std::max(0, control_.Width()),
                             std::max(0, control_.Height()));
        // A control inside a container has no bearing on the MDI area; one placed directly on the
        // window does, so the area is laid out again.
        if (!control_.Container())
            window_.LayOutMdiArea();
        break;
    case ui::Prop::Visible:
        widget_->setVisible(control_.Visible());
        if (!control_.Container())
            window_.LayOutMdiArea();
        break;
    case ui::Prop::Enabled: widget_->setEnabled(control_.Enabled()); break;
    case ui::Prop::BackColor:
    case ui::Prop::ForeColor: ApplyColors(); break;
    case ui::Prop::Font:
        widget_->setFont(ToQFont(control_.Font()));
        Apply(ui::Prop::ToolTip);
        break;
    case ui::Prop::ToolTip:
        widget_->setToolTip(ToolTipText(control_.ToolTipInfo(), QToolTip::font()));
        widget_->setToolTipDuration(control_.ToolTipInfo().visibleMs > 0 ? control_.ToolTipInfo().visibleMs : -1);
        break;
    case ui::Prop::Focus:
        // Focus is only given, never taken away: a control that lost it waits for the new owner's
        // widget to claim it.
        if (control_.HasFocus() && !widget_->hasFocus())
            widget_->setFocus(Qt::OtherFocusReason);
        break;
    case ui::Prop::Repaint: widget_->update(); break;
    case ui::Prop::ZOrder: Restack(); break;
    default: break;
    }
}

void ControlPeerBase::ApplyColors()
{
    QPalette p = widget_->palette();
    // System colours are resolved against the application's palette, since the widget's own has
    // been overwritten by earlier calls.
    const QPalette& app = QApplication::palette();
    QColor back = ToQColor(control_.BackColor(), app);
    QColor fore = ToQColor(control_.ForeColor(), app);
    // Widgets paint their surface from different roles, so all three background roles get the same
    // colour, and likewise the text roles. The Disabled group stays untouched, which keeps the
    // greyed look.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Window, back);
        p.setColor(g, QPalette::Base, back);
        p.setColor(g, QPalette::Button, back);
        p.setColor(g, QPalette::WindowText, fore);
        p.setColor(g, QPalette::Text, fore);
        p.setColor(g, QPalette::ButtonText, fore);
    }
    widget_->setPalette(p);
    // A system colour is the surface the control sits on: let that show through.
    widget_->setAutoFillBackground(FillsBackground() && !ui::IsSystemColor(control_.BackColor()));
}

void ControlPeerBase::StartTip()
{
    StopTip();
    if (control_.ToolTipInfo().text.empty())
        return;
    ui::EventLoop& loop = ui::Loop();
    // The timer's number means something only to the loop that issued it. The weak reference lets
    // StopTip reach that same loop, or skip the call if it has gone.
    tipLoop_ = loop.WeakRef();
    // The delay is at least 1 ms; a negative one would turn into a huge unsigned wait.
    tipTimer_ = loop.StartTimer(static_cast<std::uint32_t>(std::max(1, control_.ToolTipInfo().showDelayMs)),
                                     [this] { ShowTip(); });
    // Qt's timer is armed for the earliest due time known so far, and this one may be earlier.
    if (auto* qtLoop = dynamic_cast<QtLoop*>(&loop))
        qtLoop->Rearm();
}

void ControlPeerBase::StopTip()
{
    if (tipTimer_ != 0)
        if (auto loop = tipLoop_.lock())
            (*loop)->StopTimer(tipTimer_);
    tipTimer_ = 0;
    tipLoop_.reset();
}

void ControlPeerBase::ShowTip()
{
    // Ending the timer first gives one showing per entry and resets tipTimer_, by which Filter
    // tells a waiting tip from one already shown.
    StopTip();
    // The widget may have been released or hidden during the delay.
    if (!widget_ || !widget_->isVisible())
        return;
    const ui::ToolTip& tip = control_.ToolTipInfo();
    QToolTip::showText(QCursor::pos(), ToolTipText(tip, QToolTip::font()), widget_, QRect(),
                       tip.visibleMs > 0 ? tip.visibleMs : -1);
}

// Sees events of the widget, its viewport and watched parts before they do. Returning true stops
// the event there; false lets Qt carry on as usual.
bool ControlPeerBase::Filter(QObject*, QEvent* e)
{
    if (syncing_ || !widget_)
        return false;
    switch (e->type()) {
    case QEvent::Enter: StartTip(); return false;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        // A waiting tip is cancelled. Otherwise leaving or hiding takes down a visible one; a
        // mouse press leaves that to Qt.
        if (tipTimer_)
            StopTip();
        else if (e->type() != QEvent::MouseButtonPress && QToolTip::isVisible())
            QToolTip::hideText();
        return false;
    case QEvent::ToolTip: return !control_.ToolTipInfo().text.empty();  // shown by our own timer
    case QEvent::FocusIn: {
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        // A closing popup or a reactivated window returns focus to where it was, which is no move
        // between controls. If the control already has the focus, the model knows.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || control_.HasFocus())
            return false;
        bool accepted = false;
        if (!Input([&] { accepted = control_.UserFocus(); }))
            return true;
        if (!accepted) {
            // Validate kept the focus where it was: give it back there.
            if (ui::Control* keep = control_.Parent().ActiveControl())
                if (ControlPeerBase* p = PeerOf(*keep); p && p->Widget()) {
                    // Qt is still in the middle of this focus change, so the return waits for the
                    // next turn of the loop. With target as context, the call lapses if the widget
                    // is deleted first.
                    QPointer<QWidget> target = p->Widget();
                    QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
                }
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        int code = KeyCodeOf(k->key());
        if (code == ui::kKeyNone)
            return false;
        // A key a widget leaves unused travels on to its parents as the same event: it is
        // one keystroke. The key's release ends it.
        if (LastKey().event == e && LastKey().time == k->timestamp() && LastKey().key == k->key())
            return false;
        LastKey() = {e, k->timestamp(), k->key()};
        int shift = ShiftOf(k->modifiers());
        return !Input([&] { control_.UserKeyDown(code, shift); });
    }
    // Clearing the record lets the next press count as new.
    case QEvent::KeyRelease: LastKey() = {}; return false;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Qt keeps sending mouse events to the pressed widget, so a release may lie outside it;
        // dragging off before letting go thus cancels the click.
        if (!ClickOnRelease() || m->button() != Qt::LeftButton || !widget_->rect().contains(m->position().toPoint()))
            return false;
        Input([&] { control_.UserClick(); });
        return true;  // the click is this control's, not also its container's
    }
    case QEvent::MouseButtonDblClick:
        if (!DblClickOnWidget())
            return false;
        Input([&] { control_.UserDblClick(); });
        return true;
    default: return false;
    }
}

}  // namespace detail
}  // namespace qtshell
