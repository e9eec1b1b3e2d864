// The Qt peers of the layer's control kinds, and the factory that makes them.

#include <functional>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>

#include "peer_base.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell {
namespace detail {
namespace {

// Character positions: the model counts CR LF as two, a multi-line widget shows one.
// How many of the model's characters at i make the widget's one.
int ModelStep(const std::string& text, int i)
{
    // i must be a valid index into text. Only a CR directly followed by LF counts as two; a lone
    // CR, a lone LF or a CR at the very end counts as one. In "a\r\nb" the step is 1 at 0, 2 at 1
    // and 1 at 3.
    const auto at = static_cast<std::size_t>(i);
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// Walks the model's text one widget character at a time and counts the steps. For "a\r\nb" and
// index 3, i goes 0, 1, 3 and the result is 2. An index of 2, between CR and LF, also gives 2, so
// it moves past the line break. With lines set, an index beyond the text stops at the widget's
// length; without it the index comes back unchecked.
int ModelToWidget(const std::string& text, int index, bool lines)
{
    if (!lines)
        return index;
    int q = 0;
    for (int i = 0; i < index && i < static_cast<int>(text.size()); ++q)
        i += ModelStep(text, i);
    return q;
}

// The reverse walk: q counts widget characters while i moves through the model's. For "a\r\nb" and
// index 2, i goes 0, 1, 3 and the result is 3. It never stops between a CR and its LF.
int WidgetToModel(const std::string& text, int index, bool lines)
{
    if (!lines)
        return index;
    int i = 0;
    for (int q = 0; q < index && i < static_cast<int>(text.size()); ++q)
        i += ModelStep(text, i);
    return i;
}

// One peer for two different Qt widgets. multi_ records which of them was built last, and the
// casts of widget_ in this class depend on it, not on the model's current MultiLine. syncing_
// marks changes made by the peer itself, typing_ marks a user's edit on its way through the model.
class TextBoxPeer final : public ControlPeerBase {
public:
    TextBoxPeer(ui::TextBox& c, WindowPeerImpl& w) : ControlPeerBase(c, w), box_(c) { Build(); }

protected:
    void Apply(ui::Prop what) override
    {
        switch (what) {
        case ui::Prop::Style:
            // Qt has separate classes for one line and many, so a change of MultiLine can't be set
            // on the existing widget; it is released and the other kind is built.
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
            // During Typed the model has just reset its selection, and showing that would pull the
            // caret away from where the user is typing.
            if (!typing_)
                ShowSelection();
            break;
        default: ApplyCommon(what);
        }
    }

private:
    void Build()
    {
        // Set before Attach, because applying the properties to the new widget already casts by
        // multi_.
        multi_ = box_.MultiLine();
        if (multi_) {
            auto* e = new QPlainTextEdit;
            // textChanged also fires when ShowText sets the text, so syncing_ has to filter that
            // out. The single-line widget's textEdited comes from user edits alone and needs no
            // such check.
            QObject::connect(e, &QPlainTextEdit::textChanged, Ctx(), [this, e] {
                if (!syncing_)
                    Typed(ToCp1252Lines(e->toPlainText()));
            });
            QObject::connect(e, &QPlainTextEdit::cursorPositionChanged, Ctx(), [this] { Selected(); });
            QObject::connect(e, &QPlainTextEdit::selectionChanged, Ctx(), [this] { Selected(); });
            // This scroll bar counts lines, not pixels, so its value can go to the model as it is.
            // ShowSelection sets it back in the same unit.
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
    // Writes only when the text differs. Setting a text in Qt moves the caret and drops the undo
    // history even if the new text is the same, which would disturb the user after each accepted
    // key.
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
        // The end is converted by itself, not the length: a line break inside the selection is two
        // characters in the model and one in the widget. In "a\r\nb", SelStart 1 and SelLength 2
        // become 1 and 2, a selection of one widget character.
        const int end = ModelToWidget(text, box_.SelStart() + box_.SelLength(), multi_);
        if (multi_) {
            auto* e = static_cast<QPlainTextEdit*>(widget_.data());
            QTextCursor c = e->textCursor();
            // The first call moves caret and anchor to the start, the second takes only the caret
            // to the end, leaving the range between them selected.
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            e->setTextCursor(c);
            // Comes after the cursor, since setting a cursor may scroll the view to show it.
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
        // The widget must exist. Positions are converted through the model's text, so the result
        // is right only while that text matches what the widget shows.
        int start = 0, end = 0;
        if (multi_) {
            const QTextCursor c = static_cast<QPlainTextEdit*>(widget_.data())->textCursor();
            start = c.selectionStart();
            end = c.selectionEnd();
        } else {
            auto* e = static_cast<QLineEdit*>(widget_.data());
            // QLineEdit gives -1 as the selection's start when nothing is selected, so the caret's
            // position stands for an empty selection.
            start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            end = e->hasSelectedText() ? e->selectionEnd() : start;
        }
        const std::string& text = box_.Text();
        // Returns start and length, both in model characters. For "a\r\nb" with the widget's 1 to
        // 2 selected, the ends become 1 and 3, so the pair is {1, 2}.
        const int s = WidgetToModel(text, start, multi_);
        return {s, WidgetToModel(text, end, multi_) - s};
    }
    // Connected to both the caret's and the selection's signal, which can both fire for one move.
    // Comparing with the model first means that a position it already holds isn't reported again.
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
            // Input runs program code, and a handler may take the widget away, so widget_ is
            // tested again before anything is shown.
            if (!Input([&] { box_.UserSetText(text); }) || !widget_)
                return;
            // Without this, the multi-line widget's textChanged would report the text being put
            // back as another edit by the user.
            Syncing sync(syncing_);
            ShowText();  // refused input or a Change handler's own text
        }
        // Runs after typing_ is cleared, as Selected ignores calls while it is set. The caret
        // moves skipped during the edit reach the model here, measured against its new text.
        Selected();
    }
    ui::TextBox& box_;
    bool multi_ = false;
    bool typing_ = false;
};

// A push button whose face the program may draw itself (onto its window's surface).
class FaceButton : public QPushButton {
public:
    // Set from the model when Style is applied; the next paint follows it.
    bool ownerDrawn = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // An owner-drawn button paints nothing at all, but it is still a push button for the
        // mouse, the keyboard and the focus.
        if (!ownerDrawn)
            QPushButton::paintEvent(e);
    }
};

class ButtonPeer final : public ControlPeerBase {
public:
    ButtonPeer(ui::CommandButton& c, WindowPeerImpl& w) : ControlPeerBase(c, w), button_(c)
    {
        auto* b = new FaceButton;
        // In a dialog Qt makes push buttons auto-default, so Enter would click whichever of them
        // has the focus. Turning it off keeps Qt from choosing a default button itself.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, Ctx(), [this] { Input([this] { button_.UserClick(); }); });
        QObject::connect(b, &QPushButton::pressed, Ctx(), [this] { Pressed(true); });
        QObject::connect(b, &QPushButton::released, Ctx(), [this] { Pressed(false); });
        Attach(b);
    }

protected:
    void Apply(ui::Prop what) override
    {
        // The cast holds because the constructor attaches a FaceButton and this class never builds
        // another widget.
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
    // The model decides whether the button counts as pressed. Its answer is applied at once, so if
    // it refuses the press, the face goes up again although the mouse button is still down.
    // setDown sends no pressed or released signal, so this doesn't come round again.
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
        // Qt has already changed the check mark when clicked arrives. Showing Value again
        // afterwards makes the box follow the model, also where the model or a handler chose
        // another state. clicked isn't sent for setCheckState, so no syncing_ test is needed here.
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
        // With Qt's own grouping on, a click would clear sibling buttons without the model
        // knowing. With it off, a click on a chosen button clears it in Qt, and the
        // PropertyChanged below puts the model's value back.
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

// QComboBox has no signal that comes before its list opens, so showPopup is overridden to call out
// first. An empty onDropDown is skipped.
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
        // Otherwise Enter in an editable combo would add the typed text as an item, and Qt's row
        // numbers would no longer match the model's list.
        b->setInsertPolicy(QComboBox::NoInsert);
        b->onDropDown = [this] { Input([this] { combo_.UserDropDown(); }); };
        QObject::connect(b, &QComboBox::activated, Ctx(), [this](int index) {
            if (syncing_)
                return;
            // The model may refuse the row or a handler may choose another, so the index and text
            // are read back from it.
            if (Input([this, index] { combo_.UserSelect(index); }) && widget_)
                Resync();
        });
        Attach(b);
    }
    ~ComboPeer() override
    {
        // The callback holds this peer's address and isn't a connection that ends with Ctx(). If
        // the widget outlives the peer, opening its list would otherwise call into a destroyed
        // object.
        if (widget_)
            static_cast<DropCombo*>(widget_.data())->onDropDown = nullptr;
    }

protected:
    // Some cases lead on to others: Style and Items end in ListIndex, and ListIndex ends in Text.
    // The order matters because setCurrentIndex overwrites the edit field: with ListIndex -1 and
    // Text "abc" it empties the field, and the Text step then writes "abc" back.
    void Apply(ui::Prop what) override
    {
        auto* b = static_cast<QComboBox*>(widget_.data());
        switch (what) {
        case ui::Prop::Style: {
            bool editable = combo_.ComboStyle() != ui::ComboBox::DropdownList;
            if (b->isEditable() != editable) {
                b->setEditable(editable);
                if (editable) {
                    // setEditable(true) makes a new line edit and setEditable(false) destroys it,
                    // so watching and connecting are done again each time the combo turns
                    // editable. The test above keeps an existing edit from being connected twice.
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
            // Clearing loses the current row, and Qt may select the first item added to an empty
            // list by itself. Applying ListIndex afterwards restores the model's choice, including
            // none.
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
            // A combo that isn't editable shows its current item and has no text to set. The
            // comparison keeps the caret in place when the field already shows the model's text.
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
        // Only Text is applied, not ListIndex as in Resync: setting the index would rewrite the
        // field and move the caret at every key.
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
            // The list is empty when a selection is cleared, which is no pick. Single selection
            // mode means there is at most one entry, so front() is the whole of it.
            const QList<QListWidgetItem*> picked = l->selectedItems();
            if (syncing_ || picked.isEmpty())
                return;
            const int row = l->row(picked.front());
            // Shows the model's row again, in case it refused the pick or a handler moved it.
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
            // Refilling dropped the selection, so the model's row is selected again once the items
            // exist.
            Apply(ui::Prop::ListIndex);
        } else if (what == ui::Prop::ListIndex) {
            // In single selection mode this also selects the row. A negative index means no row,
            // and then the selection is cleared as well.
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

// Labels, frames and picture boxes take no input of their own: the widget shows one property
// of the model, and a plain click or double click on it is the control's.
template <class Model, class View>
struct PassiveKind {
    // Plain function pointers, so the lambdas that fill them can't capture anything. The new
    // widget has no parent yet and goes straight to Attach.
    View* (*make)();
    ui::Prop shown;
    void (*show)(View& view, const Model& model);
    bool container;        // its contents' widgets live inside this one
    bool fillsBackground;  // an own back colour fills it (it has no face of its own)
};

// What differs between these controls lies in the kind's table; the peer itself only passes the
// one shown property to show and leaves the rest to ApplyCommon.
template <class Model, class View>
class PassivePeer final : public ControlPeerBase {
public:
    PassivePeer(Model& c, WindowPeerImpl& w, const PassiveKind<Model, View>& kind)
        : ControlPeerBase(c, w), model_(c), kind_(kind)
    {
        Attach(kind_.make());
    }
    // In a base class destructor a virtual call no longer reaches this class, so a release left to
    // the base would get the base's answer.
    ~PassivePeer() override { Release(); }  // while ContentsParent still answers
    QWidget* ContentsParent() const override { return kind_.container ? widget_.data() : nullptr; }

protected:
    void Apply(ui::Prop what) override
    {
        if (what == kind_.shown)
            kind_.show(*static_cast<View*>(widget_.data()), model_);
        else
            ApplyCommon(what);
    }
    bool ClickOnRelease() const override { return true; }
    bool DblClickOnWidget() const override { return true; }
    bool FillsBackground() const override { return kind_.fillsBackground; }

private:
    Model& model_;
    // Kept by reference, so a kind has to outlive its peers; the ones in use are constants at
    // namespace level.
    const PassiveKind<Model, View>& kind_;
};

// A static label's "&" marks its mnemonic and is not shown; "&&" shows one "&".
QString WithoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The ++i steps over the marker, so the character after it is copied whatever it is.
        // "&File" gives "File", "A && B" gives "A & B" and "Save&" gives "Save".
        if (caption[i] == QChar('&') && ++i == caption.size())
            break;  // a lone "&" at the end marks nothing
        out += caption[i];
    }
    return out;
}

const PassiveKind<ui::Label, QLabel> kLabelKind{
    [] {
        auto* l = new QLabel;
        // By default QLabel guesses whether a text is rich text, and a caption with tags such as
        // "<b>" would be shown formatted.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    },
    ui::Prop::Caption,
    [](QLabel& l, const ui::Label& m) { l.setText(WithoutMnemonic(FromCp1252Lines(m.Caption()))); },
    false,
    true,
};

// The caption is passed with its "&" in place, since QGroupBox handles mnemonics in its title
// itself.
const PassiveKind<ui::Frame, QGroupBox> kFrameKind{
    [] { return new QGroupBox; },
    ui::Prop::Caption,
    [](QGroupBox& g, const ui::Frame& m) { g.setTitle(FromCp1252(m.Caption())); },
    true,
    true,
};

class PictureWidget : public QWidget {
public:
    QPixmap pixmap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The background is filled first, so areas the picture doesn't cover show the palette's
        // colour. The picture is drawn at the top left in its own size, cut off at the widget's
        // edge.
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (!pixmap.isNull())
            p.drawPixmap(0, 0, pixmap);
    }
};

const PassiveKind<ui::PictureBox, PictureWidget> kPictureKind{
    [] {
        auto* p = new PictureWidget;
        // A plain QWidget takes no focus; this one takes it by a click but is not a Tab stop.
        p->setFocusPolicy(Qt::ClickFocus);
        return p;
    },
    ui::Prop::Picture,
    [](PictureWidget& p, const ui::PictureBox& m) {
        p.pixmap = LoadPicture(m.Image());
        // pixmap is a plain field, so without this call nothing would repaint the widget.
        p.update();
    },
    true,
    false,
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
            // The range goes first because QProgressBar ignores a value outside it: going from
            // 0..10 to 0..200 with Value 150, the value would be lost in the other order.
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
        // Stored on the action so that later elements of the same array can find it among the
        // host's actions.
        action_->setProperty("qpxName", QString::fromStdString(item.Name()));
        QWidget* host = HostWidget();
        // A new element of a menu array goes right after the array's last one.
        QList<QAction*> actions = host->actions();
        QAction* before = nullptr;
        // Searches from the end, so the first match is the array's last element. With File, Item,
        // Item, Exit and a new Item, i stops at 2 and before is Exit. If the match is the host's
        // last action, or there is none, before stays null and the action is appended.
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
            // An item with a drop-down reports its Click when the menu opens, so its triggered
            // signal is ignored. The read-back of Checked below undoes Qt's own toggling of a
            // checkable action.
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
        // The action disappears at once but is deleted later, as this may run inside its own
        // triggered signal. For an item in the menu bar HostWidgetIfAny gives null; hiding covers
        // it until the deletion takes the action out of the bar.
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
        case ui::Prop::Caption: {
            // A caption of "-" makes the item a separator line and nothing else.
            const bool separator = item_.Caption() == "-";
            action_->setSeparator(separator);
            action_->setText(separator ? QString() : FromCp1252(item_.Caption()));
            break;
        }
        case ui::Prop::Checked:
            // Qt shows a check only on a checkable action, so that comes first. An item that was
            // never checked stays uncheckable, and a click can't toggle it.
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
            // QAction::setMenu doesn't take ownership, so the destructor deletes the menu itself.
            menu_ = new QMenu;
            action_->setMenu(menu_.data());
            // Opening a menu is its Click.
            QObject::connect(menu_, &QMenu::aboutToShow, &ctx_, [this] { Input([this] { item_.UserClick(); }); });
        }
        return menu_;
    }

private:
    // May create the container's drop-down as a side effect. The container's peer has to exist
    // already, otherwise the item lands in the menu bar.
    QWidget* HostWidget()
    {
        if (ui::Control* c = item_.Container())
            if (auto* parent = dynamic_cast<MenuPeer*>(c->Peer()))
                return parent->SubMenu();
        return window_.MenuBar();
    }
    // Unlike HostWidget it creates nothing, so removing an item can't give its container a new,
    // empty menu.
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
    // Receiver of the connections made here. It is destroyed with the peer and thereby ends them,
    // although the action and the menu live on until their deferred deletion.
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
    // The window's peer must be made before those of its controls; without it there is no peer for
    // the control either.
    WindowPeerImpl* w = PeerOf(control.Parent());
    if (!w)
        return nullptr;
    // The static casts below rely on Kind telling the control's real class, so a new kind needs
    // its case and its cast to match.
    switch (control.Kind()) {
    case ui::ControlKind::Label:
        return std::make_unique<PassivePeer<ui::Label, QLabel>>(static_cast<ui::Label&>(control), *w, kLabelKind);
    case ui::ControlKind::TextBox: return std::make_unique<TextBoxPeer>(static_cast<ui::TextBox&>(control), *w);
    case ui::ControlKind::CommandButton:
        return std::make_unique<ButtonPeer>(static_cast<ui::CommandButton&>(control), *w);
    case ui::ControlKind::CheckBox: return std::make_unique<CheckPeer>(static_cast<ui::CheckBox&>(control), *w);
    case ui::ControlKind::OptionButton:
        return std::make_unique<OptionPeer>(static_cast<ui::OptionButton&>(control), *w);
    case ui::ControlKind::ComboBox: return std::make_unique<ComboPeer>(static_cast<ui::ComboBox&>(control), *w);
    case ui::ControlKind::ListBox: return std::make_unique<ListPeer>(static_cast<ui::ListBox&>(control), *w);
    case ui::ControlKind::Frame:
        return std::make_unique<PassivePeer<ui::Frame, QGroupBox>>(static_cast<ui::Frame&>(control), *w, kFrameKind);
    case ui::ControlKind::PictureBox:
        return std::make_unique<PassivePeer<ui::PictureBox, PictureWidget>>(static_cast<ui::PictureBox&>(control), *w,
                                                                           kPictureKind);
    case ui::ControlKind::ProgressBar:
        return std::make_unique<ProgressPeer>(static_cast<ui::ProgressBar&>(control), *w);
    case ui::ControlKind::Menu: return std::make_unique<MenuPeer>(static_cast<ui::MenuItem&>(control), *w);
    case ui::ControlKind::Grid: return MakeGridPeer(control, *w);
    case ui::ControlKind::Graph: return MakeGraphPeer(control, *w);
    case ui::ControlKind::RichTextBox: return MakeRichTextPeer(control, *w);
    default: return nullptr;  // timers, image lists and kinds the shell does not know
    }
}

// Null as long as the window has no peer; ClientWidget and ControlWidget answer in the same way.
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
    // Gives null both for a control without a peer and for one that isn't a menu item.
    auto* p = dynamic_cast<detail::MenuPeer*>(menuItem.Peer());
    return p ? p->Action() : nullptr;
}

}  // namespace qtshell
