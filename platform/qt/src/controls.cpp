#include <algorithm>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include "peer_base.h"
#include "qtshell/color.h"
#include "qtshell/loop.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell {

QFont ToQFont(const runtime::FontSpec& spec)
{
    QFont f(FromCp1252(spec.name));
    f.setPointSizeF(spec.size > 0 ? spec.size : 8.25);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    return f;
}

QPixmap LoadPicture(const ui::Picture& picture)
{
    if (picture.Empty())
        return {};
    // Sources are file names: file-system bytes.
    const QString source = QFile::decodeName(QByteArray::fromStdString(picture.source));
    QPixmap pixmap(source);
    if (pixmap.isNull() && QFileInfo(source).isRelative())
        pixmap = QPixmap(QDir(QCoreApplication::applicationDirPath()).filePath(source));
    return pixmap;
}

int KeyCodeOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return ui::kKeyF1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ui::kKeyReturn;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return ui::kKeyEscape;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

namespace detail {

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
WindowPeerImpl* PeerOf(const ui::Window& w) { return dynamic_cast<WindowPeerImpl*>(w.Peer()); }
ControlPeerBase* PeerOf(const ui::Control& c) { return dynamic_cast<ControlPeerBase*>(c.Peer()); }

struct KeySeen {
    const QEvent* event = nullptr;
    quint64 time = 0;
    int key = 0;
};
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
                QPoint at = w->mapTo(up, QPoint(0, 0));
                bool shown = !w->isHidden();
                w->setParent(up);
                w->move(at);
                w->setVisible(shown);
            }
    }
    widget_->hide();
    widget_->deleteLater();  // we may be inside one of its signals
    widget_ = nullptr;
}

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
    widget->setParent(ParentWidget());
    widget->setProperty("qpxControl", true);
    if (!hook_)
        hook_ = std::make_unique<EventHook>([this](QObject* o, QEvent* e) { return Filter(o, e); });
    widget->installEventFilter(hook_.get());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->installEventFilter(hook_.get());
    ApplyAll();
}

void ControlPeerBase::Watch(QObject* part)
{
    if (hook_)
        part->installEventFilter(hook_.get());
}

void ControlPeerBase::ApplyAll()
{
    for (ui::Prop p : {ui::Prop::Style, ui::Prop::Geometry, ui::Prop::Font, ui::Prop::BackColor, ui::Prop::ToolTip,
                       ui::Prop::Caption, ui::Prop::Text, ui::Prop::Items, ui::Prop::ListIndex, ui::Prop::Value,
                       ui::Prop::Picture, ui::Prop::Cells, ui::Prop::Axes, ui::Prop::Plots, ui::Prop::Cursors,
                       ui::Prop::Annotations, ui::Prop::TrackMode, ui::Prop::Selection, ui::Prop::Pressed,
                       ui::Prop::Enabled, ui::Prop::Visible, ui::Prop::Focus})
        PropertyChanged(p);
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
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [index, w] : order)
        w->raise();
}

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
    const QPalette& app = QApplication::palette();
    QColor back = ToQColor(control_.BackColor(), app);
    QColor fore = ToQColor(control_.ForeColor(), app);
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
    tipLoop_ = loop.WeakRef();
    tipTimer_ = loop.StartTimer(static_cast<std::uint32_t>(std::max(1, control_.ToolTipInfo().showDelayMs)),
                                     [this] { ShowTip(); });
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
    StopTip();
    if (!widget_ || !widget_->isVisible())
        return;
    const ui::ToolTip& tip = control_.ToolTipInfo();
    QToolTip::showText(QCursor::pos(), ToolTipText(tip, QToolTip::font()), widget_, QRect(),
                       tip.visibleMs > 0 ? tip.visibleMs : -1);
}

bool ControlPeerBase::Filter(QObject*, QEvent* e)
{
    if (syncing_ || !widget_)
        return false;
    switch (e->type()) {
    case QEvent::Enter: StartTip(); return false;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        if (tipTimer_)
            StopTip();
        else if (e->type() != QEvent::MouseButtonPress && QToolTip::isVisible())
            QToolTip::hideText();
        return false;
    case QEvent::ToolTip: return !control_.ToolTipInfo().text.empty();  // shown by our own timer
    case QEvent::FocusIn: {
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || control_.HasFocus())
            return false;
        bool accepted = false;
        if (!Input([&] { accepted = control_.UserFocus(); }))
            return true;
        if (!accepted) {
            // Validate kept the focus where it was: give it back there.
            if (ui::Control* keep = control_.Parent().ActiveControl())
                if (ControlPeerBase* p = PeerOf(*keep); p && p->Widget()) {
                    QPointer<QWidget> target = p->Widget();
                    QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
                }
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        int code = KeyCodeOf(k->key());
        if (code == 0)
            return false;
        // A key a widget leaves unused travels on to its parents as the same event: it is
        // one keystroke. The key's release ends it.
        if (LastKey().event == e && LastKey().time == k->timestamp() && LastKey().key == k->key())
            return false;
        LastKey() = {e, k->timestamp(), k->key()};
        int shift = ShiftOf(k->modifiers());
        return !Input([&] { control_.UserKeyDown(code, shift); });
    }
    case QEvent::KeyRelease: LastKey() = {}; return false;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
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

// ---------------------------------------------------------------- kinds

namespace {

class LabelPeer final : public ControlPeerBase {
public:
    LabelPeer(ui::Label& c, WindowPeerImpl& w) : ControlPeerBase(c, w), label_(c)
    {
        auto* l = new QLabel;
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Attach(l);
    }

protected:
    void Apply(ui::Prop what) override
    {
        if (what == ui::Prop::Caption)
            static_cast<QLabel*>(widget_.data())->setText(FromCp1252Lines(label_.Caption()));
        else
            ApplyCommon(what);
    }
    bool ClickOnRelease() const override { return true; }
    bool DblClickOnWidget() const override { return true; }
    bool FillsBackground() const override { return true; }

private:
    ui::Label& label_;
};

// Character positions: the model counts CR LF as two, a multi-line widget shows one.
int ModelToWidget(const std::string& text, int index, bool lines)
{
    if (!lines)
        return index;
    int q = 0;
    for (int i = 0; i < index && i < static_cast<int>(text.size()); ++q)
        i += (text[static_cast<std::size_t>(i)] == '\r' && i + 1 < static_cast<int>(text.size()) &&
              text[static_cast<std::size_t>(i) + 1] == '\n')
                 ? 2
                 : 1;
    return q;
}

int WidgetToModel(const std::string& text, int index, bool lines)
{
    if (!lines)
        return index;
    int i = 0;
    for (int q = 0; q < index && i < static_cast<int>(text.size()); ++q)
        i += (text[static_cast<std::size_t>(i)] == '\r' && i + 1 < static_cast<int>(text.size()) &&
              text[static_cast<std::size_t>(i) + 1] == '\n')
                 ? 2
                 : 1;
    return i;
}

class TextBoxPeer final : public ControlPeerBase {
public:
    TextBoxPeer(ui::TextBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), box_(c) { Build(); }

protected:
    void Apply(ui::Prop what) override
    {
        switch (what) {
        case ui::Prop::Style:
            if (box_.MultiLine() != multi_) {
                Release();
                Build();  // applies everything again
                return;
            }
            if (multi_)
                static_cast<QPlainTextEdit*>(widget_.data())->setReadOnly(box_.ReadOnly());
            else
                static_cast<QLineEdit*>(widget_.data())->setReadOnly(box_.ReadOnly());
            break;
        case ui::Prop::Text: ShowText(); break;
        case ui::Prop::Selection:
            if (!typing_)
                ShowSelection();
            break;
        default: ApplyCommon(what);
        }
    }

private:
    void Build()
    {
        multi_ = box_.MultiLine();
        if (multi_) {
            auto* e = new QPlainTextEdit;
            QObject::connect(e, &QPlainTextEdit::textChanged, Ctx(), [this, e] {
                if (!syncing_)
                    Typed(ToCp1252Lines(e->toPlainText()));
            });
            QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, Ctx(), [this] { Selected(); });
            QObject::connect(e, &QPlainTextEdit::selectionChanged, Ctx(), [this] { Selected(); });
            QObject::connect(e->verticalScrollBar(), &QScrollBar::valueChanged, Ctx(), [this](int line) {
                if (!syncing_ && !typing_)
                    Input([this, line] { box_.UserScroll(line); });
            });
            Attach(e);
        } else {
            auto* e = new QLineEdit;
            QObject::connect(e, &QLineEdit::textEdited, Ctx(), [this](const QString& t) { Typed(ToCp1252(t)); });
            QObject::connect(e, &QLineEdit::cursorPositionChanged, Ctx(), [this] { Selected(); });
            QObject::connect(e, &QLineEdit::selectionChanged, Ctx(), [this] { Selected(); });
            Attach(e);
        }
    }
    void ShowText()
    {
        if (multi_) {
            auto* e = static_cast<QPlainTextEdit*>(widget_.data());
            QString t = FromCp1252Lines(box_.Text());
            if (e->toPlainText() != t)
                e->setPlainText(t);
        } else {
            auto* e = static_cast<QLineEdit*>(widget_.data());
            QString t = FromCp1252(box_.Text());
            if (e->text() != t)
                e->setText(t);
        }
    }
    void ShowSelection()
    {
        const std::string& text = box_.Text();
        const int start = ModelToWidget(text, box_.SelStart(), multi_);
        const int end = ModelToWidget(text, box_.SelStart() + box_.SelLength(), multi_);
        if (multi_) {
            auto* e = static_cast<QPlainTextEdit*>(widget_.data());
            QTextCursor c = e->textCursor();
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            e->setTextCursor(c);
            e->verticalScrollBar()->setValue(box_.FirstVisibleLine());
        } else {
            auto* e = static_cast<QLineEdit*>(widget_.data());
            if (end > start)
                e->setSelection(start, end - start);
            else
                e->setCursorPosition(start);
        }
    }
    // The widget's selection as the model counts it.
    std::pair<int, int> WidgetSelection() const
    {
        int start = 0, end = 0;
        if (multi_) {
            const QTextCursor c = static_cast<QPlainTextEdit*>(widget_.data())->textCursor();
            start = c.selectionStart();
            end = c.selectionEnd();
        } else {
            auto* e = static_cast<QLineEdit*>(widget_.data());
            start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            end = e->hasSelectedText() ? e->selectionEnd() : start;
        }
        const std::string& text = box_.Text();
        const int s = WidgetToModel(text, start, multi_);
        return {s, WidgetToModel(text, end, multi_) - s};
    }
    void Selected()
    {
        if (syncing_ || typing_ || !widget_)
            return;
        const std::pair<int, int> sel = WidgetSelection();
        const int start = sel.first, length = sel.second;
        if (start != box_.SelStart() || length != box_.SelLength())
            Input([this, start, length] { box_.UserSetSel(start, length); });
    }
    void Typed(const std::string& text)
    {
        {
            // The model resets its selection for a new text; the caret stays where the user has it.
            Syncing typing(typing_);
            if (!Input([&] { box_.UserSetText(text); }) || !widget_)
                return;
            Syncing sync(syncing_);
            ShowText();  // refused input or a Change handler's own text
        }
        Selected();
    }
    ui::TextBox& box_;
    bool multi_ = false;
    bool typing_ = false;
};

// A push button whose face the program may draw itself (onto its window's surface).
class FaceButton : public QPushButton {
public:
    bool ownerDrawn = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!ownerDrawn)
            QPushButton::paintEvent(e);
    }
};

class ButtonPeer final : public ControlPeerBase {
public:
    ButtonPeer(ui::CommandButton& c, WindowPeerImpl& w) : ControlPeerBase(c, w), button_(c)
    {
        auto* b = new FaceButton;
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, Ctx(), [this] { Input([this] { button_.UserClick(); }); });
        QObject::connect(b, &QPushButton::pressed, Ctx(), [this] { Pressed(true); });
        QObject::connect(b, &QPushButton::released, Ctx(), [this] { Pressed(false); });
        Attach(b);
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<FaceButton*>(widget_.data());
        switch (what) {
        case ui::Prop::Caption: b->setText(FromCp1252(button_.Caption())); break;
        case ui::Prop::Picture: b->setIcon(QIcon(LoadPicture(button_.Image()))); break;
        case ui::Prop::Style:
            b->ownerDrawn = button_.OwnerDrawn();
            // The window's surface beneath shows the program's drawing.
            b->setAttribute(Qt::WA_NoSystemBackground, b->ownerDrawn);
            b->update();
            break;
        case ui::Prop::Pressed:
            if (b->isDown() != button_.Pressed())
                b->setDown(button_.Pressed());
            break;
        default: ApplyCommon(what);
        }
    }

private:
    void Pressed(bool down)
    {
        if (syncing_)
            return;
        if (Input([this, down] { button_.UserPress(down); }) && widget_) {
            Syncing sync(syncing_);
            Apply(ui::Prop::Pressed);
        }
    }
    ui::CommandButton& button_;
};

class CheckPeer final : public ControlPeerBase {
public:
    CheckPeer(ui::CheckBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), check_(c)
    {
        auto* b = new QCheckBox;
        QObject::connect(b, &QCheckBox::clicked, Ctx(), [this] {
            if (Input([this] { check_.UserClick(); }) && widget_)
                PropertyChanged(ui::Prop::Value);
        });
        Attach(b);
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<QCheckBox*>(widget_.data());
        if (what == ui::Prop::Caption)
            b->setText(FromCp1252(check_.Caption()));
        else if (what == ui::Prop::Value)
            b->setCheckState(check_.Value() == 1   ? Qt::Checked
                             : check_.Value() == 2 ? Qt::PartiallyChecked
                                                   : Qt::Unchecked);
        else
            ApplyCommon(what);
    }

    bool FillsBackground() const override { return true; }

private:
    ui::CheckBox& check_;
};

class OptionPeer final : public ControlPeerBase {
public:
    OptionPeer(ui::OptionButton& c, WindowPeerImpl& w) : ControlPeerBase(c, w), option_(c)
    {
        auto* b = new QRadioButton;
        b->setAutoExclusive(false);  // the model keeps the group
        QObject::connect(b, &QRadioButton::clicked, Ctx(), [this] {
            if (Input([this] { option_.UserClick(); }) && widget_)
                PropertyChanged(ui::Prop::Value);
        });
        Attach(b);
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<QRadioButton*>(widget_.data());
        if (what == ui::Prop::Caption)
            b->setText(FromCp1252(option_.Caption()));
        else if (what == ui::Prop::Value)
            b->setChecked(option_.Value());
        else
            ApplyCommon(what);
    }

    bool FillsBackground() const override { return true; }

private:
    ui::OptionButton& option_;
};

class DropCombo : public QComboBox {
public:
    std::function<void()> onDropDown;
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();  // the handler may fill the list first
        QComboBox::showPopup();
    }
};

class ComboPeer final : public ControlPeerBase {
public:
    ComboPeer(ui::ComboBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), combo_(c)
    {
        auto* b = new DropCombo;
        b->setInsertPolicy(QComboBox::NoInsert);
        b->onDropDown = [this] { Input([this] { combo_.UserDropDown(); }); };
        QObject::connect(b, &QComboBox::activated, Ctx(), [this](int index) {
            if (syncing_)
                return;
            if (Input([this, index] { combo_.UserSelect(index); }) && widget_)
                Resync();
        });
        Attach(b);
    }
    ~ComboPeer() override
    {
        if (widget_)
            static_cast<DropCombo*>(widget_.data())->onDropDown = nullptr;
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<QComboBox*>(widget_.data());
        switch (what) {
        case ui::Prop::Style: {
            bool editable = combo_.ComboStyle() != ui::ComboBox::DropdownList;
            if (b->isEditable() != editable) {
                b->setEditable(editable);
                if (editable) {
                    Watch(b->lineEdit());
                    QObject::connect(b->lineEdit(), &QLineEdit::textEdited, Ctx(), [this](const QString& t) {
                        if (!syncing_)
                            Typed(ToCp1252(t));
                    });
                }
                Apply(ui::Prop::ListIndex);
            }
            break;
        }
        case ui::Prop::Items:
            b->clear();
            for (int i = 0; i < combo_.ListCount(); ++i)
                b->addItem(FromCp1252(combo_.List(i)));
            Apply(ui::Prop::ListIndex);
            break;
        case ui::Prop::ListIndex:
            b->setCurrentIndex(combo_.ListIndex());
            Apply(ui::Prop::Text);
            break;
        case ui::Prop::Text:
            if (b->isEditable() && b->currentText() != FromCp1252(combo_.Text()))
                b->setEditText(FromCp1252(combo_.Text()));
            break;
        default: ApplyCommon(what);
        }
    }

private:
    void Resync()
    {
        Syncing sync(syncing_);
        Apply(ui::Prop::ListIndex);
    }
    void Typed(const std::string& text)
    {
        if (Input([&] { combo_.UserSetText(text); }) && widget_) {
            Syncing sync(syncing_);
            Apply(ui::Prop::Text);
        }
    }
    ui::ComboBox& combo_;
};

class ListPeer final : public ControlPeerBase {
public:
    ListPeer(ui::ListBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), list_(c)
    {
        auto* l = new QListWidget;
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        // Selection, not the current row: Qt makes the first row current when the list takes the
        // focus, which selects nothing, so the program must not see a pick there.
        QObject::connect(l, &QListWidget::itemSelectionChanged, Ctx(), [this, l] {
            const QList<QListWidgetItem*> picked = l->selectedItems();
            if (syncing_ || picked.isEmpty())
                return;
            const int row = l->row(picked.front());
            if (Input([this, row] { list_.UserSelect(row); }) && widget_)
                PropertyChanged(ui::Prop::ListIndex);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, Ctx(),
                         [this] { Input([this] { list_.UserDblClick(); }); });
        Attach(l);
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* l = static_cast<QListWidget*>(widget_.data());
        if (what == ui::Prop::Items) {
            l->clear();
            for (int i = 0; i < list_.ListCount(); ++i)
                l->addItem(FromCp1252(list_.List(i)));
            Apply(ui::Prop::ListIndex);
        } else if (what == ui::Prop::ListIndex) {
            l->setCurrentRow(list_.ListIndex());
            if (list_.ListIndex() < 0)
                l->clearSelection();
        } else {
            ApplyCommon(what);
        }
    }

private:
    ui::ListBox& list_;
};

class FramePeer final : public ControlPeerBase {
public:
    FramePeer(ui::Frame& c, WindowPeerImpl& w) : ControlPeerBase(c, w), frame_(c)
    {
        auto* g = new QGroupBox;
        Attach(g);
    }
    ~FramePeer() override { Release(); }
    QWidget* ContentsParent() const override { return widget_; }

protected:
    void Apply(ui::Prop what) override
    {
        if (what == ui::Prop::Caption)
            static_cast<QGroupBox*>(widget_.data())->setTitle(FromCp1252(frame_.Caption()));
        else
            ApplyCommon(what);
    }
    bool ClickOnRelease() const override { return true; }
    bool DblClickOnWidget() const override { return true; }
    bool FillsBackground() const override { return true; }

private:
    ui::Frame& frame_;
};

class PictureWidget : public QWidget {
public:
    QPixmap pixmap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (!pixmap.isNull())
            p.drawPixmap(0, 0, pixmap);
    }
};

class PicturePeer final : public ControlPeerBase {
public:
    PicturePeer(ui::PictureBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), box_(c)
    {
        auto* p = new PictureWidget;
        p->setFocusPolicy(Qt::ClickFocus);
        Attach(p);
    }
    ~PicturePeer() override { Release(); }
    QWidget* ContentsParent() const override { return widget_; }

protected:
    void Apply(ui::Prop what) override
    {
        if (what == ui::Prop::Picture) {
            auto* p = static_cast<PictureWidget*>(widget_.data());
            p->pixmap = LoadPicture(box_.Image());
            p->update();
        } else {
            ApplyCommon(what);
        }
    }
    bool ClickOnRelease() const override { return true; }
    bool DblClickOnWidget() const override { return true; }

private:
    ui::PictureBox& box_;
};

class ProgressPeer final : public ControlPeerBase {
public:
    ProgressPeer(ui::ProgressBar& c, WindowPeerImpl& w) : ControlPeerBase(c, w), bar_(c)
    {
        auto* b = new QProgressBar;
        b->setTextVisible(false);
        Attach(b);
    }

protected:
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<QProgressBar*>(widget_.data());
        if (what == ui::Prop::Value) {
            b->setRange(bar_.Min(), bar_.Max());
            b->setValue(bar_.Value());
        } else {
            ApplyCommon(what);
        }
    }

private:
    ui::ProgressBar& bar_;
};

// Menu items are actions, in the window's menu bar or in their container's menu.
class MenuPeer final : public ui::ControlPeer, public PeerBase {
public:
    MenuPeer(ui::MenuItem& item, WindowPeerImpl& window) : item_(item), window_(window)
    {
        action_ = new QAction;
        action_->setProperty("qpxName", QString::fromStdString(item.Name()));
        QWidget* host = HostWidget();
        // A new element of a menu array goes right after the array's last one.
        QList<QAction*> actions = host->actions();
        QAction* before = nullptr;
        for (qsizetype i = actions.size() - 1; i >= 0; --i)
            if (actions[i]->property("qpxName").toString() == action_->property("qpxName").toString()) {
                before = i + 1 < actions.size() ? actions[i + 1] : nullptr;
                break;
            }
        if (before)
            host->insertAction(before, action_);
        else
            host->addAction(action_);
        QObject::connect(action_, &QAction::triggered, &ctx_, [this] {
            if (syncing_ || menu_)
                return;
            if (Input([this] { item_.UserClick(); }))
                PropertyChanged(ui::Prop::Checked);
        });
        for (ui::Prop p : {ui::Prop::Caption, ui::Prop::Checked, ui::Prop::Enabled, ui::Prop::Visible})
            PropertyChanged(p);
    }
    ~MenuPeer() override
    {
        action_->setVisible(false);
        if (QWidget* host = HostWidgetIfAny())
            host->removeAction(action_);
        action_->deleteLater();
        if (menu_)
            menu_->deleteLater();
    }
    void PropertyChanged(ui::Prop what) override
    {
        Syncing sync(syncing_);
        switch (what) {
        case ui::Prop::Caption:
            action_->setSeparator(item_.Caption() == "-");
            action_->setText(FromCp1252(item_.Caption()));
            break;
        case ui::Prop::Checked:
            if (item_.Checked())
                action_->setCheckable(true);
            action_->setChecked(item_.Checked());
            break;
        case ui::Prop::Enabled: action_->setEnabled(item_.Enabled()); break;
        case ui::Prop::Visible: action_->setVisible(item_.Visible()); break;
        default: break;
        }
    }
    QAction* Action() const { return action_; }
    // The drop-down of this item, made when its first entry arrives.
    QMenu* SubMenu()
    {
        if (!menu_) {
            menu_ = new QMenu;
            action_->setMenu(menu_.data());
            // Opening a menu is its Click.
            QObject::connect(menu_, &QMenu::aboutToShow, &ctx_, [this] { Input([this] { item_.UserClick(); }); });
        }
        return menu_;
    }

private:
    QWidget* HostWidget()
    {
        if (ui::Control* c = item_.Container())
            if (auto* parent = dynamic_cast<MenuPeer*>(c->Peer()))
                return parent->SubMenu();
        return window_.MenuBar();
    }
    QWidget* HostWidgetIfAny() const
    {
        if (ui::Control* c = item_.Container())
            if (auto* parent = dynamic_cast<MenuPeer*>(c->Peer()))
                return parent->menu_;
        return nullptr;
    }
    ui::MenuItem& item_;
    WindowPeerImpl& window_;
    QAction* action_ = nullptr;
    QPointer<QMenu> menu_;
    QObject ctx_;
};

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------- factory and access

std::unique_ptr<ui::WindowPeer> PeerFactory::CreateWindowPeer(ui::Window& window)
{
    return std::make_unique<detail::WindowPeerImpl>(window);
}

std::unique_ptr<ui::ControlPeer> PeerFactory::CreateControlPeer(ui::Control& control)
{
    using namespace detail;
    WindowPeerImpl* w = PeerOf(control.Parent());
    if (!w)
        return nullptr;
    switch (control.Kind()) {
    case ui::ControlKind::Label: return std::make_unique<LabelPeer>(static_cast<ui::Label&>(control), *w);
    case ui::ControlKind::TextBox: return std::make_unique<TextBoxPeer>(static_cast<ui::TextBox&>(control), *w);
    case ui::ControlKind::CommandButton:
        return std::make_unique<ButtonPeer>(static_cast<ui::CommandButton&>(control), *w);
    case ui::ControlKind::CheckBox: return std::make_unique<CheckPeer>(static_cast<ui::CheckBox&>(control), *w);
    case ui::ControlKind::OptionButton:
        return std::make_unique<OptionPeer>(static_cast<ui::OptionButton&>(control), *w);
    case ui::ControlKind::ComboBox: return std::make_unique<ComboPeer>(static_cast<ui::ComboBox&>(control), *w);
    case ui::ControlKind::ListBox: return std::make_unique<ListPeer>(static_cast<ui::ListBox&>(control), *w);
    case ui::ControlKind::Frame: return std::make_unique<FramePeer>(static_cast<ui::Frame&>(control), *w);
    case ui::ControlKind::PictureBox: return std::make_unique<PicturePeer>(static_cast<ui::PictureBox&>(control), *w);
    case ui::ControlKind::ProgressBar:
        return std::make_unique<ProgressPeer>(static_cast<ui::ProgressBar&>(control), *w);
    case ui::ControlKind::Menu: return std::make_unique<MenuPeer>(static_cast<ui::MenuItem&>(control), *w);
    case ui::ControlKind::Grid: return MakeGridPeer(control, *w);
    case ui::ControlKind::Graph: return MakeGraphPeer(control, *w);
    case ui::ControlKind::RichTextBox: return MakeRichTextPeer(control, *w);
    default: return nullptr;  // timers, image lists and kinds the shell does not know
    }
}

QWidget* WindowWidget(const ui::Window& window)
{
    auto* p = detail::PeerOf(window);
    return p ? p->Outer() : nullptr;
}

QWidget* ClientWidget(const ui::Window& window)
{
    auto* p = detail::PeerOf(window);
    return p ? p->Client() : nullptr;
}

QWidget* ControlWidget(const ui::Control& control)
{
    auto* p = detail::PeerOf(control);
    return p ? p->Widget() : nullptr;
}

QAction* MenuAction(const ui::Control& menuItem)
{
    auto* p = dynamic_cast<detail::MenuPeer*>(menuItem.Peer());
    return p ? p->Action() : nullptr;
}

}  // namespace qtshell
