// Layer windows shown as Qt windows: rendering, property changes of every kind, and the user's
// clicks, typing, keys, focus, drags and tips reaching the model as its events.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolTip>
#include <QWindow>
#include <QtTest/QTest>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "../demo/all_kinds.h"
#include "qt_fixture.h"
#include "qtshell/color.h"
#include "ui/control.h"
#include "ui/forms.h"
#include "ui/graph.h"
#include "ui/grid.h"

namespace {

using qttest::ShellTest;

using qtdemo::AllKinds;

// Typing characters QTest's key table does not know.
void Type(QWidget* w, const QString& text)
{
    // The key code is 0 and the character travels as the event's text, which is what an edit field
    // inserts. A QChar is one UTF-16 unit, so a character outside the basic plane would be sent as
    // two halves.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// Gives the Qt widget of a control as the expected class, or null when the control has no widget
// or one of another class. Tests also use it to check which class a control is shown with.
template <class W>
W* As(const ui::Control& c)
{
    return qobject_cast<W*>(qtshell::ControlWidget(c));
}

class ShellWindowTest : public ShellTest {
protected:
    // The window is made here and not as a plain member, so that the application, the clock and
    // the shell are running before it. Settle completes layout and painting before a test measures
    // anything.
    void SetUp() override
    {
        w = std::make_unique<AllKinds>();
        w->Show();
        Settle();
    }
    // The window goes first, and Settle then carries out the deferred deletions while the shell
    // still lives. A test that provokes an error must clear the list itself, or it fails here. The
    // first error is read only when the check fails.
    void TearDown() override
    {
        w.reset();
        Settle();
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    // The colour of a pixel of a control's widget as it is drawn.
    static QColor PixelOf(QWidget* widget, QPoint at)
    {
        QImage img = widget->grab().toImage();
        return img.pixelColor(at);
    }
    std::unique_ptr<AllKinds> w;
};

// ---------------------------------------------------------------- drawing

TEST_F(ShellWindowTest, RendersTheWholeWindowWithGridCellsTracesAndCursorsInTheirColours)
{
    QWidget* top = qtshell::WindowWidget(*w);
    ASSERT_NE(top, nullptr);
    QImage shot = top->grab().toImage();
    const char* dir = std::getenv("QPX_TEST_TMP");
    shot.save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/qt_shell_window.png");
    // Non-trivial: many colours, not a blank rectangle.
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough for this rough check and saves three
    // quarters of the work.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
    // The picture is as wide as the client area, so no window border is part of the widget.
    EXPECT_EQ(shot.width(), w->ClientWidth());

    // Grid: the cell given its own back colour, right-aligned text, header cells in the fixed colour.
    auto* table = As<QTableView>(w->grid);
    ASSERT_NE(table, nullptr);
    // The viewport is grabbed, not the whole table, because visualRect gives its rectangles in
    // viewport coordinates.
    QImage cells = table->viewport()->grab().toImage();
    QRect magenta = table->visualRect(table->model()->index(2, 2));
    // The sample lies 3 pixels in from the corner, clear of the grid line and, on the left, of the
    // right-aligned text.
    EXPECT_EQ(cells.pixelColor(magenta.left() + 3, magenta.top() + 3), QColor(255, 0, 255));
    EXPECT_EQ(table->model()->index(2, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    // The fixed row is row 0 of the same table model, not a Qt header, so it is found with an
    // ordinary index.
    QRect header = table->visualRect(table->model()->index(0, 1));
    EXPECT_EQ(cells.pixelColor(header.left() + 3, header.top() + 3), qtshell::ToQColor(w->grid.BackColorFixed()));
    EXPECT_EQ(table->model()->index(3, 2).data().toString(), QStringLiteral("r3c2"));

    // Graph: trace 1 is the line y = 50 across the plot; trace 2 steps from 20 to 80 at x = 5;
    // cursor 1 is a red cross at (2, 20), cursor 2 blue at (8, 70).
    QWidget* g = qtshell::ControlWidget(w->graph);
    // The graph is drawn into a picture once, and the checks below read from that picture.
    QImage plot = g->grab().toImage();
    auto near = [&](ui::GraphPoint p, QColor want) {
        // Turns a point in graph units into a pixel and accepts the exact colour anywhere in the 3
        // by 3 block around it, since rounding may put a thin line one pixel off.
        QPointF c = qtshell::GraphToWidget(w->graph, p);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (plot.pixelColor(int(std::lround(c.x())) + dx, int(std::lround(c.y())) + dy) == want)
                    return true;
        return false;
    };
    EXPECT_TRUE(near({3.5, 50}, QColor(255, 255, 0))) << "line trace";
    // Step plot (0,20) (5,80) (10,40): the slot 0..5 lies at 80, the slot 5..10 at 40.
    EXPECT_TRUE(near({2.5, 80}, QColor(0, 255, 0))) << "step: first slot at its own height";
    EXPECT_TRUE(near({7.5, 40}, QColor(0, 255, 0))) << "step: second slot at its own height";
    EXPECT_TRUE(near({5, 60}, QColor(0, 255, 0))) << "step: the riser at the slot edge";
    // A sloped line from (5,80) to (10,40) would pass through its midpoint (7.5,60), so that point
    // tells the two kinds of plot apart.
    EXPECT_FALSE(near({7.5, 60}, QColor(0, 255, 0))) << "a step plot is no sloped line";
    // The point is far from the cursor's own position (2,20), so a hit shows that the line runs on
    // beyond it.
    EXPECT_TRUE(near({2, 90}, QColor(255, 0, 0))) << "cursor 1 vertical line";
    EXPECT_TRUE(near({9.5, 20}, QColor(255, 0, 0))) << "cursor 1 horizontal line";
    EXPECT_TRUE(near({8, 5}, QColor(0, 0, 255))) << "cursor 2 vertical line";
    EXPECT_TRUE(near({1, 90}, QColor(0, 0, 0))) << "plot area";
}

// ---------------------------------------------------------------- mirroring the model

TEST_F(ShellWindowTest, MirrorsPropertyChangesOfEveryKind)
{
    // Texts arrive as Windows-1252.
    EXPECT_EQ(qtshell::WindowWidget(*w)->windowTitle(), QString::fromUtf8("All kinds \u2013 caf\u00e9"));
    w->label.SetCaption("Line 1\r\nLine 2");
    EXPECT_EQ(As<QLabel>(w->label)->text(), QStringLiteral("Line 1\nLine 2"));
    w->text.SetText("\x80 5");
    EXPECT_EQ(As<QLineEdit>(w->text)->text(), QString::fromUtf8("\u20ac 5"));
    // The value 2 is the third state of a check box, neither clear nor set.
    w->check.SetValue(2);
    EXPECT_EQ(As<QCheckBox>(w->check)->checkState(), Qt::PartiallyChecked);
    w->optB.SetValue(true);
    EXPECT_TRUE(As<QRadioButton>(w->optB)->isChecked());
    // Only optB was changed; optA is cleared because the two share a group.
    EXPECT_FALSE(As<QRadioButton>(w->optA)->isChecked());
    w->combo.AddItem("Max");
    // The list had three entries, so the one just added has index 3.
    w->combo.SetListIndex(3);
    EXPECT_EQ(As<QComboBox>(w->combo)->count(), 4);
    EXPECT_EQ(As<QComboBox>(w->combo)->currentText(), QStringLiteral("Max"));
    w->list.SetListIndex(2);
    EXPECT_EQ(As<QListWidget>(w->list)->currentRow(), 2);
    w->list.RemoveItem(2);
    EXPECT_EQ(As<QListWidget>(w->list)->count(), 2);
    // The selected row was the one removed. A Qt list moves on to a neighbouring row in that case,
    // but the model then has no selection, and the widget has to agree with the model.
    EXPECT_EQ(As<QListWidget>(w->list)->currentRow(), -1);
    w->progress.SetValue(75);
    EXPECT_EQ(As<QProgressBar>(w->progress)->value(), 75);
    w->button.SetCaption("Go");
    EXPECT_EQ(As<QPushButton>(w->button)->text(), QStringLiteral("Go"));

    // Geometry is pixels in the container; a frame disables and hides its contents.
    w->button.Move(20, 300, 90, 26);
    EXPECT_EQ(As<QPushButton>(w->button)->geometry(), QRect(20, 300, 90, 26));
    w->frame.SetEnabled(false);
    EXPECT_FALSE(As<QRadioButton>(w->optB)->isEnabled());
    w->frame.SetEnabled(true);
    EXPECT_TRUE(As<QRadioButton>(w->optB)->isEnabled());
    w->frame.SetVisible(false);
    EXPECT_FALSE(As<QRadioButton>(w->optA)->isVisible());
    w->frame.SetVisible(true);
    EXPECT_TRUE(As<QRadioButton>(w->optA)->isVisible());
    EXPECT_EQ(As<QRadioButton>(w->optA)->parentWidget(), As<QGroupBox>(w->frame));

    // Colours swap their bytes; tool tips take their CR LF apart.
    w->label.SetBackColor(ui::RGB(10, 20, 30));
    EXPECT_EQ(As<QLabel>(w->label)->palette().color(QPalette::Window), QColor(10, 20, 30));
    // A child widget paints its own background only with this flag on; the palette colour alone
    // would not be seen.
    EXPECT_TRUE(As<QLabel>(w->label)->autoFillBackground());
    w->button.SetToolTipText("first\r\nsecond");
    EXPECT_EQ(As<QPushButton>(w->button)->toolTip(), QStringLiteral("first\nsecond"));

    // Menu items are actions in the window's menu bar.
    QAction* exitAction = qtshell::MenuAction(w->exitItem);
    ASSERT_NE(exitAction, nullptr);
    EXPECT_EQ(exitAction->text(), QStringLiteral("E&xit"));
    w->exitItem.SetChecked(true);
    EXPECT_TRUE(exitAction->isChecked());
    w->exitItem.SetEnabled(false);
    EXPECT_FALSE(exitAction->isEnabled());

    // Timers and image lists have nothing to show.
    EXPECT_EQ(qtshell::ControlWidget(w->timer), nullptr);
    EXPECT_EQ(qtshell::ControlWidget(w->images), nullptr);
}

TEST_F(ShellWindowTest, ATopLevelWindowSizedZeroByZeroIsOutOfSightUntilItGetsASize)
{
    QWidget* widget = qtshell::WindowWidget(*w);
    ASSERT_TRUE(widget->isVisible());
    w->Move(30, 40, 0, 0);
    Settle();
    // The model still calls the window visible. Being out of sight is a matter of the Qt widget
    // alone, which is why both are checked.
    EXPECT_TRUE(w->Visible());
    EXPECT_FALSE(widget->isVisible());
    // Shown again while still without a size, it stays out of sight.
    w->Hide();
    w->Show();
    Settle();
    EXPECT_FALSE(widget->isVisible());
    w->Move(30, 40, 300, 200);
    Settle();
    EXPECT_TRUE(widget->isVisible());
    // Only both sides at 0 hide it.
    w->Move(30, 40, 0, 200);
    Settle();
    EXPECT_TRUE(widget->isVisible());
}

TEST_F(ShellWindowTest, PictureBoxesShowTheirImageFile)
{
    const char* tmp = std::getenv("QPX_TEST_TMP");
    const QString file = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/qt_shell_picture.png";
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(QColor(0, 128, 255));
    ASSERT_TRUE(img.save(file));
    w->picture.SetPicture(ui::Picture{file.toStdString()});
    QImage shot = qtshell::ControlWidget(w->picture)->grab().toImage();
    // PNG keeps colours exactly, so an exact match is fair. The image is 8 by 8 pixels: (2,2) lies
    // inside it and (20,20) beyond it.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(0, 128, 255));
    EXPECT_EQ(shot.pixelColor(20, 20), QColor(255, 255, 225)) << "beyond the image: the back colour";
    // A picture that cannot be read shows nothing and breaks nothing.
    w->picture.SetPicture(ui::Picture{"no-such-picture.bmp"});
    shot = qtshell::ControlWidget(w->picture)->grab().toImage();
    // The earlier image must be gone as well; leaving it up after a failed load would show the
    // wrong picture.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 255, 225));
}

TEST_F(ShellWindowTest, ProgramChangesAreNotEchoedBackAsInput)
{
    int changes = 0;
    w->text.OnChange = [&] { ++changes; };
    w->text.SetText("abc");
    // The model raises this one Change. A second would mean that the widget's own signal about its
    // new text had come back as typing.
    EXPECT_EQ(changes, 1);
    // A multi-line box shows LF; the model keeps its CR LF and hears one Change.
    w->text.SetMultiLine(true);
    // An edit line cannot become a multi-line box, so the control now has another widget, and a
    // pointer taken before this must not be used any more.
    ASSERT_NE(As<QPlainTextEdit>(w->text), nullptr);
    w->text.SetText("a\r\nb");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(w->text.Text(), "a\r\nb");
    EXPECT_EQ(As<QPlainTextEdit>(w->text)->toPlainText(), QStringLiteral("a\nb"));

    int clicks = 0;
    w->combo.OnClick = [&] { ++clicks; };
    w->combo.SetListIndex(2);
    w->combo.Clear();
    w->combo.AddItem("x");
    // The one Click comes from SetListIndex. Clearing and refilling also move the combo box's
    // current entry in Qt, but that must not reach the model as a choice.
    EXPECT_EQ(clicks, 1);
    w->list.OnClick = [&] { ++clicks; };
    w->list.SetListIndex(1);
    w->list.Clear();
    EXPECT_EQ(clicks, 2);
}

// ---------------------------------------------------------------- the user's input

TEST_F(ShellWindowTest, ClicksTypingAndSelectionsReachTheModelAsItsEvents)
{
    // The clicks land in the middle of each widget. The log shows that the model had taken the new
    // state before its handler ran, as the check box already reports 1.
    QTest::mouseClick(As<QPushButton>(w->button), Qt::LeftButton);
    QTest::mouseClick(As<QCheckBox>(w->check), Qt::LeftButton);
    QTest::mouseClick(As<QRadioButton>(w->optB), Qt::LeftButton);
    QTest::mouseClick(As<QLabel>(w->label), Qt::LeftButton);
    EXPECT_EQ(w->log, (std::vector<std::string>{"button Click", "check Click 1", "optB Click", "label Click"}));
    // A label in a frame: its click is not also the frame's.
    ui::Label inner(*w, "lblInner", &w->frame);
    inner.Move(110, 20, 60, 18);
    // The label is made while the window is already up, so the window is told about it before its
    // widget is asked for.
    w->ControlReady(inner);
    inner.OnClick = [this] { w->Log("inner Click"); };
    w->frame.OnClick = [this] { w->Log("frame Click"); };
    w->log.clear();
    QTest::mouseClick(As<QLabel>(inner), Qt::LeftButton);
    // The point (150,60) lies below the label, which covers 110 to 170 across and 20 to 38 down,
    // so the frame itself gets this click.
    QTest::mouseClick(As<QGroupBox>(w->frame), Qt::LeftButton, Qt::NoModifier, QPoint(150, 60));
    EXPECT_EQ(w->log, (std::vector<std::string>{"inner Click", "frame Click"}));
    EXPECT_FALSE(w->optA.Value());
    EXPECT_FALSE(As<QRadioButton>(w->optA)->isChecked()) << "the group is the model's";
    // A second click on an option button that is already set does not clear it.
    QTest::mouseClick(As<QRadioButton>(w->optB), Qt::LeftButton);
    EXPECT_TRUE(As<QRadioButton>(w->optB)->isChecked());
    EXPECT_TRUE(w->optB.Value());

    w->log.clear();
    w->frame.OnClick = nullptr;
    QLineEdit* edit = As<QLineEdit>(w->text);
    edit->setFocus();
    // Position 5 is the end of "Probe", so the typed characters follow it. Each one must raise its
    // own Change with the text as it is by then.
    edit->setCursorPosition(5);
    Type(edit, QString::fromUtf8("\u00e9!"));
    EXPECT_EQ(w->text.Text(), "Probe\xe9!");
    EXPECT_EQ(w->log, (std::vector<std::string>{"text Change Probe\xe9", "text Change Probe\xe9!"}));

    w->log.clear();
    QComboBox* combo = As<QComboBox>(w->combo);
    combo->setFocus();
    // Keys change the choice without opening the list: Down goes from the first entry to Low, End
    // to the last one, High. Each move counts as a click.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w->combo.ListIndex(), 1);
    QTest::keyClick(combo, Qt::Key_End);
    EXPECT_EQ(w->log, (std::vector<std::string>{"combo Click 1 Low", "combo Click 2 High"}));

    w->log.clear();
    QListWidget* list = As<QListWidget>(w->list);
    QRect item = list->visualItemRect(list->item(1));
    // Item views take mouse events on their viewport, so the click goes there with viewport
    // coordinates; the grid below is handled in the same way.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    EXPECT_EQ(w->list.ListIndex(), 1);

    QTableView* table = As<QTableView>(w->grid);
    QRect cell = table->visualRect(table->model()->index(3, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(w->grid.Row(), 3);
    EXPECT_EQ(w->grid.Col(), 2);

    // Triggering the action is what Qt does when the user picks the menu item, so no menu needs to
    // be opened.
    qtshell::MenuAction(w->exitItem)->trigger();
    EXPECT_EQ(w->log, (std::vector<std::string>{"list Click 1", "grid Click 3,2", "exit Click"}));
}

TEST_F(ShellWindowTest, AListTakingTheFocusSelectsNothingUntilARowIsPicked)
{
    QListWidget* list = As<QListWidget>(w->list);
    ASSERT_GT(list->count(), 1);
    w->list.SetListIndex(-1);
    w->log.clear();
    // Qt gives an item view a current row when it takes the focus without having one. That is not
    // a choice by the user and must not be passed on to the model.
    list->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->list.ListIndex(), -1);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    QTest::keyClick(list, Qt::Key_Down);
    // Which row Down arrives at is left open. What matters is that one is selected and that model
    // and widget name the same one.
    EXPECT_GE(w->list.ListIndex(), 0);
    EXPECT_EQ(w->list.ListIndex(), list->row(list->selectedItems().front()));
}

TEST_F(ShellWindowTest, AnEditableComboTakesTypingAndAKeyIsOneKeyDown)
{
    w->combo.SetStyle(ui::ComboBox::DropdownCombo);
    std::vector<std::string> seen;
    w->combo.OnChange = [&] { seen.push_back("Change " + w->combo.Text()); };
    w->combo.OnKeyDown = [&](int& key, int) { seen.push_back("KeyDown " + std::to_string(key)); };
    // Fetched after the change of style, so that the pointer belongs to the widget that shows the
    // new style.
    QComboBox* combo = As<QComboBox>(w->combo);
    ASSERT_TRUE(combo->isEditable());
    combo->lineEdit()->setFocus();
    combo->lineEdit()->selectAll();
    // The selected text is replaced by the typing. "Lo" is the beginning of the entry Low, yet it
    // must stay as typed and select nothing, hence the index -1.
    QTest::keyClicks(combo->lineEdit(), "Lo");
    EXPECT_EQ(w->combo.Text(), "Lo");
    EXPECT_EQ(w->combo.ListIndex(), -1);
    // Drops the entries made by the typing, so that the list below holds F1 alone.
    seen.clear();
    // F1 goes unused through the edit field to the combo box: still one keystroke.
    QTest::keyClick(combo->lineEdit(), Qt::Key_F1);
    EXPECT_EQ(seen, (std::vector<std::string>{"KeyDown 112"}));
}

TEST_F(ShellWindowTest, KeysArriveWithTheirCodesAndShiftState)
{
    QPushButton* b = As<QPushButton>(w->button);
    b->setFocus();
    w->log.clear();
    QTest::keyClick(b, Qt::Key_F1);
    // QTest presses the modifier keys before the letter, which explains the entries for 16 and 17.
    // The second number adds up the modifiers held, 1 for Shift and 2 for Control, so the letter
    // arrives with 3.
    QTest::keyClick(b, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(b, Qt::Key_Escape);
    QTest::keyClick(b, Qt::Key_Escape);
    // The modifier keys are keystrokes of their own, as they were on the original platform.
    EXPECT_EQ(w->log, (std::vector<std::string>{"button KeyDown 112 0", "button KeyDown 16 1", "button KeyDown 17 3",
                                                "button KeyDown 65 3", "button KeyDown 27 0", "button KeyDown 27 0"}));
}

TEST_F(ShellWindowTest, DraggingACursorRaisesCursorChangeAndMovesIt)
{
    QWidget* g = qtshell::ControlWidget(w->graph);
    QPointF from = qtshell::GraphToWidget(w->graph, {2, 20});
    QPointF to = qtshell::GraphToWidget(w->graph, {6, 40});
    // Data per pixel, for the tolerance of a mouse position.
    QPointF origin = qtshell::GraphToWidget(w->graph, {0, 0});
    QPointF unit = qtshell::GraphToWidget(w->graph, {1, 1});
    // One pixel expressed in data units. If one unit of x were 40 pixels wide, the tolerance would
    // be 0.025; the tiny addition covers rounding in the division.
    double xTol = 1.0 / std::abs(unit.x() - origin.x()) + 1e-9;
    double yTol = 1.0 / std::abs(unit.y() - origin.y()) + 1e-9;

    Drag(g, from, to);
    ASSERT_FALSE(w->drags.empty());
    EXPECT_EQ(w->drags.front().index, 1);
    EXPECT_NEAR(w->drags.back().x, 6, xTol);
    EXPECT_NEAR(w->drags.back().y, 40, yTol);
    EXPECT_NEAR(w->graph.Cursors().Item(1).XPosition(), 6, xTol);
    EXPECT_NEAR(w->graph.Cursors().Item(2).XPosition(), 8, 1e-12) << "the other cursor stays";
    // The drag is made of several moves, but its end is reported once, on release.
    EXPECT_EQ(w->log, (std::vector<std::string>{"graph End"}));
    EXPECT_EQ(w->graph.DraggedCursor(), 0);

    // The handler's correction is what the cursor takes, and what is drawn.
    w->graph.OnCursorChange = [](int, double& x, double&) { x = std::round(x); };
    Drag(g, qtshell::GraphToWidget(w->graph, {8, 70}), qtshell::GraphToWidget(w->graph, {4.3, 70}));
    EXPECT_DOUBLE_EQ(w->graph.Cursors().Item(2).XPosition(), 4);

    // A press away from every cursor drags nothing.
    w->log.clear();
    // By now the cursors stand near x = 6 and at x = 4, so a press at x = 5 is clear of both. The
    // drag then crosses the line at 6, which must not pick that cursor up.
    Drag(g, qtshell::GraphToWidget(w->graph, {5, 95}), qtshell::GraphToWidget(w->graph, {9, 95}));
    EXPECT_TRUE(w->log.empty());
}

TEST_F(ShellWindowTest, TimeAndLevelCursorsAreSingleLinesAndTakeTheMouseOnlyOnTheirLine)
{
    // Cursor 1 a time marker (vertical line), cursor 2 a level marker (horizontal line).
    w->graph.Cursors().Item(1).SetFirstStyle(2);
    w->graph.Cursors().Item(2).SetFirstStyle(6);
    Settle();
    QWidget* g = qtshell::ControlWidget(w->graph);
    QImage img = g->grab().toImage();
    const QPoint c1 = qtshell::GraphToWidget(w->graph, {2, 20}).toPoint();
    const QPoint c2 = qtshell::GraphToWidget(w->graph, {8, 70}).toPoint();
    const QPoint empty = qtshell::GraphToWidget(w->graph, {5, 90}).toPoint();
    // A line may fall on the pixel next to the rounded position.
    auto near = [&](int x, int y, const QColor& colour) {
        // The search moves sideways only for the time marker's column and up or down only for the
        // level marker's row. At other places the exact pixel counts.
        for (int d = -1; d <= 1; ++d)
            if (img.pixelColor(x + (c1.x() == x ? d : 0), y + (c2.y() == y ? d : 0)) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(near(c1.x(), empty.y(), QColor(255, 0, 0))) << "the time marker runs top to bottom";
    EXPECT_FALSE(near(empty.x(), c1.y() + 0, QColor(255, 0, 0))) << "and has no horizontal line";
    EXPECT_TRUE(near(empty.x(), c2.y(), QColor(0, 0, 255))) << "the level marker runs left to right";
    EXPECT_FALSE(near(c2.x(), empty.y(), QColor(0, 0, 255))) << "and has no vertical line";

    // A press on the row of the time marker's point but away from its line takes nothing;
    // on the level marker's line anywhere takes that one.
    Drag(g, QPointF(empty.x(), c1.y()), QPointF(empty.x() + 10, c1.y()));
    EXPECT_TRUE(w->drags.empty());
    // The press is 40 pixels to the right of the time marker, but exactly on the level marker's
    // row.
    Drag(g, QPointF(c1.x() + 40, c2.y()), QPointF(c1.x() + 40, c2.y() + 10));
    ASSERT_FALSE(w->drags.empty());
    EXPECT_EQ(w->drags.front().index, 2);
    // Emptied so that front() below belongs to the next drag.
    w->drags.clear();
    Drag(g, QPointF(c1.x(), empty.y()), QPointF(c1.x() + 10, empty.y()));
    ASSERT_FALSE(w->drags.empty());
    EXPECT_EQ(w->drags.front().index, 1);
}

TEST_F(ShellWindowTest, AZoomRectangleSetsBothAxisRanges)
{
    w->graph.SetTrackMode(ui::TrackMode::ZoomRect);
    QWidget* g = qtshell::ControlWidget(w->graph);
    QPointF origin = qtshell::GraphToWidget(w->graph, {0, 0});
    QPointF unit = qtshell::GraphToWidget(w->graph, {1, 1});
    double xTol = 1.0 / std::abs(unit.x() - origin.x()) + 1e-9;
    double yTol = 1.0 / std::abs(unit.y() - origin.y()) + 1e-9;
    // Dragged from the lower right to the upper left: the corners come in any order.
    QPointF a = qtshell::GraphToWidget(w->graph, {7, 20});
    QPointF b = qtshell::GraphToWidget(w->graph, {3, 60});
    Drag(g, a, b);
    EXPECT_NEAR(w->graph.AxisMinimum(1), 3, xTol);
    EXPECT_NEAR(w->graph.AxisMaximum(1), 7, xTol);
    EXPECT_NEAR(w->graph.AxisMinimum(2), 20, yTol);
    EXPECT_NEAR(w->graph.AxisMaximum(2), 60, yTol);
    EXPECT_EQ(w->log, (std::vector<std::string>{"graph End"}));
    EXPECT_TRUE(w->drags.empty()) << "no cursor drag in zoom mode";

    // A click without a rectangle leaves the ranges alone.
    Drag(g, a, a, 1);
    EXPECT_NEAR(w->graph.AxisMaximum(1), 7, xTol);
}

TEST_F(ShellWindowTest, ATipShowsAfterTheControlsOwnDelayOnTheLoopsClock)
{
    ui::ToolTip tip;
    tip.text = "Applies the\r\nsettings";
    tip.showDelayMs = 300;
    w->button.SetToolTip(tip);
    QWidget* b = qtshell::ControlWidget(w->button);
    QEvent enter(QEvent::Enter);
    // The event is sent by hand because no real pointer moves over the widget; it is what starts
    // the delay.
    QCoreApplication::sendEvent(b, &enter);
    auto spin = [this] {
        // The clock was moved by hand, so the loop is told to look at its timers again before the
        // events are run. No real time is waited for.
        shell.EventLoop().Rearm();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // One millisecond short of the 300 that were set, so nothing may show yet; the single step
    // that follows reaches the delay exactly.
    clock.Advance(299);
    spin();
    EXPECT_FALSE(QToolTip::isVisible());
    clock.Advance(1);
    spin();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Applies the\nsettings"));
    QToolTip::hideText();

    // Leaving before the delay shows nothing (the first tip may still be fading out).
    w->button.SetToolTipText("Second");
    QCoreApplication::sendEvent(b, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    clock.Advance(1000);
    spin();
    // Compares the text and not the visibility, because the fading first tip may still count as
    // visible.
    EXPECT_NE(QToolTip::text(), QStringLiteral("Second"));
}

TEST_F(ShellWindowTest, FocusMovesBothWaysAndValidateCanKeepIt)
{
    QWidget* top = qtshell::WindowWidget(*w);
    // In a window that is not active, Qt only remembers which widget should have the focus and
    // sends no focus events, so the handlers below would not be called.
    QApplication::setActiveWindow(top);
    Settle();
    std::vector<std::string> seen;
    w->combo.OnGotFocus = [&] { seen.push_back("combo GotFocus"); };
    As<QComboBox>(w->combo)->setFocus(Qt::TabFocusReason);  // the user tabs there
    EXPECT_EQ(w->ActiveControl(), &w->combo);
    EXPECT_EQ(seen, (std::vector<std::string>{"combo GotFocus"}));

    w->text.SetFocus();  // the program moves it
    EXPECT_TRUE(As<QLineEdit>(w->text)->hasFocus());

    bool refuse = true;
    // The cancel flag is passed by reference. The variable refuse lets the same handler first hold
    // the focus and later let it go.
    w->text.OnValidate = [&](bool& cancel) { cancel = refuse; };
    As<QPushButton>(w->button)->setFocus(Qt::TabFocusReason);
    // The refused move is judged after the queued events have run, since it is the final place of
    // the focus that counts.
    Settle();
    EXPECT_EQ(w->ActiveControl(), &w->text);
    EXPECT_TRUE(As<QLineEdit>(w->text)->hasFocus()) << "the focus went back where Validate kept it";
    refuse = false;
    As<QPushButton>(w->button)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w->ActiveControl(), &w->button);
}

TEST_F(ShellWindowTest, DroppingDownAComboLetsItsHandlerFillTheList)
{
    w->combo.OnDropDown = [this] {
        w->combo.Clear();
        for (const char* s : {"COM1", "COM2"})
            w->combo.AddItem(s);
    };
    QComboBox* combo = As<QComboBox>(w->combo);
    combo->showPopup();
    // The entries are there as soon as showPopup returns, so the handler ran before the list was
    // shown and not in a later round of the loop.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("COM2"));
    // Closes the list again, so that no open popup goes on taking input.
    combo->hidePopup();
}

TEST_F(ShellWindowTest, TheMouseOverAGridCellIsTheModelsMouseRowAndCol)
{
    QTableView* table = As<QTableView>(w->grid);
    QRect cell = table->visualRect(table->model()->index(2, 1));
    // The table follows the mouse on its viewport. The model's row and column come from this move
    // alone, without any button being pressed.
    QTest::mouseMove(table->viewport(), cell.center());
    Settle();
    EXPECT_EQ(w->grid.MouseRow(), 2);
    EXPECT_EQ(w->grid.MouseCol(), 1);
    EXPECT_TRUE(w->log.empty()) << "moving is no click";
}

TEST_F(ShellWindowTest, TheWindowsHourglassAndEnabledStateReachItsQtWindow)
{
    QWidget* top = qtshell::WindowWidget(*w);
    w->SetMousePointer(ui::kPointerHourglass);
    EXPECT_EQ(top->cursor().shape(), Qt::WaitCursor);
    w->SetMousePointer(ui::kPointerDefault);
    // Going back to the default must also take the wait cursor off the widget, or it would stay
    // after the work is done.
    EXPECT_EQ(top->cursor().shape(), Qt::ArrowCursor);
    w->SetEnabled(false);
    EXPECT_FALSE(As<QPushButton>(w->button)->isEnabled());
    w->SetEnabled(true);
    EXPECT_TRUE(As<QPushButton>(w->button)->isEnabled());
    w->Hide();
    EXPECT_FALSE(top->isVisible());
}

TEST_F(ShellWindowTest, TheUsersResizeOfAWindowIsTheModelsResize)
{
    int resizes = 0;
    w->OnResize = [&] { ++resizes; };
    QWidget* top = qtshell::WindowWidget(*w);
    // What the Qt window has in height beyond the client area is the room for the menu bar. It is
    // measured, as it depends on the style and the font.
    const int menu = top->height() - w->ClientHeight();
    const int caption = runtime::Metrics().CaptionHeightPx();
    // The window system resizes the window (as a user dragging its border would).
    top->windowHandle()->resize(500, 300);
    Settle();
    EXPECT_EQ(w->Width(), 500 + 8);
    // From the Qt height to the model's: take off the menu bar, then add the borders and the
    // caption. With a menu bar of 22 and a caption of 20 pixels, 300 becomes 306.
    EXPECT_EQ(w->Height(), 300 - menu + 8 + caption);
    EXPECT_EQ(w->ClientWidth(), 500);
    EXPECT_EQ(resizes, 1);
    // The program's own size change is shown and not reported back again.
    w->Move(w->Left(), w->Top(), 400, 300);
    Settle();
    EXPECT_EQ(top->width(), w->ClientWidth());
    EXPECT_EQ(w->Width(), 400);
    // One resize came from the window system and one from Move. A third would mean that Qt's
    // report of the program's own change had been taken for the user's.
    EXPECT_EQ(resizes, 2);
}

// The model's rectangle is the client area in a notional frame (a 4-pixel border, the caption
// above); the window manager's real frame is outside the program's area, so a rectangle set,
// shown, hidden and shown again, or moved by the window system, comes back as it was.
TEST_F(ShellWindowTest, TheClientAreaSitsInsideTheModelsFrameBothWays)
{
    QWidget* top = qtshell::WindowWidget(*w);
    const int caption = runtime::Metrics().CaptionHeightPx();
    const int menu = top->height() - w->ClientHeight();
    w->Move(200, 150, 420, 300);
    Settle();
    // The client area starts one border in from the left, 200 + 4, and one border and the caption
    // down. The width loses both borders, 420 - 8 = 412. The Qt window also holds the menu bar, so
    // its height is added back.
    EXPECT_EQ(top->geometry(), QRect(204, 154 + caption, 412, 300 - 8 - caption + menu));
    EXPECT_EQ(qtshell::ClientWidget(*w)->height(), w->ClientHeight());

    // Collapsed and given its rectangle again, as a hidden parent dialog comes back.
    w->Move(200, 150, 0, 0);
    Settle();
    EXPECT_FALSE(top->isVisible());
    w->Move(200, 150, 420, 300);
    Settle();
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(top->geometry().topLeft(), QPoint(204, 154 + caption));

    // The window system moves the client area: the model's frame follows it exactly.
    top->windowHandle()->setPosition(310, 240);
    Settle();
    // The same sum the other way round: 310 - 4 = 306 across, and 240 - 4 less the caption down.
    // The size must not change through a mere move.
    EXPECT_EQ(w->Left(), 306);
    EXPECT_EQ(w->Top(), 236 - caption);
    EXPECT_EQ(w->Width(), 420);
    EXPECT_EQ(w->Height(), 300);
}

TEST_F(ShellWindowTest, AHandlerThatUnloadsItsWindowFromAClickIsSafe)
{
    // The handler runs while Qt is still delivering the click to the button, so the button's
    // widget must outlive this call. The model counts as unloaded at once; the Qt window
    // disappears only when Settle runs the deferred deletions.
    w->button.OnClick = [this] { w->Unload(); };
    QPointer<QWidget> top = qtshell::WindowWidget(*w);
    QTest::mouseClick(As<QPushButton>(w->button), Qt::LeftButton);
    EXPECT_FALSE(w->Loaded());
    Settle();
    EXPECT_TRUE(top.isNull()) << "the Qt window goes with the model's";
    // Loaded again, it gets new widgets that work.
    w->button.OnClick = [this] { w->Log("again"); };
    // Showing the window loads it again with new widgets, so the button's widget is looked up
    // again below.
    w->Show();
    Settle();
    QTest::mouseClick(As<QPushButton>(w->button), Qt::LeftButton);
    EXPECT_EQ(w->log.back(), "again");
}

TEST_F(ShellWindowTest, AGraphHandlerThatUnloadsTheWindowMidDragIsSafe)
{
    w->graph.OnCursorChange = [this](int, double&, double&) { w->Unload(); };
    QPointer<QWidget> g = qtshell::ControlWidget(w->graph);
    // The window is unloaded during one of the moves, yet Drag goes on sending the other moves and
    // the release through a plain pointer. The graph's widget must therefore stay alive until the
    // events are processed afterwards.
    Drag(g, qtshell::GraphToWidget(w->graph, {2, 20}), qtshell::GraphToWidget(w->graph, {6, 40}));
    EXPECT_FALSE(w->Loaded());
    Settle();
    EXPECT_TRUE(g.isNull());
}

TEST_F(ShellWindowTest, TheCloseBoxAsksQueryUnloadWhichMayRefuse)
{
    int asked = 0;
    w->OnQueryUnload = [&](int& cancel, int mode) {
        ++asked;
        EXPECT_EQ(mode, ui::kUnloadUserClose);
        // The first request is refused and the second let through, so both outcomes are tested
        // with one handler.
        cancel = asked == 1;
    };
    // Closing the widget goes the same way as the user's click on the close box, and the mode
    // passed to the handler confirms it.
    qtshell::WindowWidget(*w)->close();
    Settle();
    EXPECT_TRUE(w->Loaded());
    EXPECT_TRUE(qtshell::WindowWidget(*w)->isVisible());
    qtshell::WindowWidget(*w)->close();
    Settle();
    EXPECT_FALSE(w->Loaded());
    EXPECT_EQ(asked, 2);
}

TEST_F(ShellWindowTest, AHandlersErrorIsReportedAndTheWindowKeepsWorking)
{
    // An exception must not travel through Qt's event delivery, which is not made for it. It is
    // caught on the way and handed to the error handler, which the fixture uses to fill the list.
    w->button.OnClick = [] { throw std::runtime_error("no sensor"); };
    QTest::mouseClick(As<QPushButton>(w->button), Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "no sensor");
    // Needed because TearDown expects an empty list; this error was intended.
    errors.clear();
    QTest::mouseClick(As<QCheckBox>(w->check), Qt::LeftButton);
    EXPECT_EQ(w->check.Value(), 1);
}

TEST_F(ShellWindowTest, ControlsAddedWhileLoadedGetWidgetsAndLoseThemWhenDestroyed)
{
    ui::ControlArray<ui::CommandButton> keys(*w, "cmdKey");
    ui::CommandButton& k1 = keys.Load(1, &w->frame);
    k1.Move(110, 20, 60, 22);
    k1.SetCaption("K1");
    // A QPointer becomes null when its widget is deleted, which is how the end of the test can
    // tell that the widget is gone.
    QPointer<QWidget> widget = qtshell::ControlWidget(k1);
    ASSERT_FALSE(widget.isNull());
    EXPECT_EQ(widget->parentWidget(), As<QGroupBox>(w->frame));
    int clicked = -1;
    keys.OnClick = [&](int index) { clicked = index; };
    QTest::mouseClick(static_cast<QPushButton*>(widget.data()), Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    // Takes the control out of the array, so the reference k1 is not used after this line.
    keys.Unload(1);
    Settle();
    EXPECT_TRUE(widget.isNull());
}

// ---------------------------------------------------------------- MDI

class Frame : public ui::Window {
public:
    // The size is set in the constructor, before the window is loaded, so the Qt window gets it
    // when it is first made.
    Frame() : ui::Window("Main", ui::WindowKind::MdiFrame) { Move(0, 0, 600, 400); }
};
class Child : public ui::Window {
public:
    Child() : ui::Window("Child", ui::WindowKind::MdiChild)
    {
        Move(30, 20, 200, 150);
        SetCaption("Child");
    }
    ui::CommandButton ok{*this, "cmdOk"};
};

TEST_F(ShellTest, MdiChildrenLiveInTheFramesWorkspace)
{
    Frame frame;
    Child child;
    frame.Show();
    child.Show();
    Settle();
    auto* sub = qobject_cast<QMdiSubWindow*>(qtshell::WindowWidget(child));
    ASSERT_NE(sub, nullptr);
    auto* area = qtshell::ClientWidget(frame)->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(sub->mdiArea(), area);
    EXPECT_EQ(area->geometry(), qtshell::ClientWidget(frame)->rect());
    // A child's rectangle is taken over as it stands. Unlike a top-level window, it is not reduced
    // by a notional border and caption.
    EXPECT_EQ(sub->geometry(), QRect(30, 20, 200, 150));
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Child"));
    EXPECT_TRUE(sub->isVisible());
    EXPECT_TRUE(qtshell::ClientWidget(child)->isAncestorOf(qtshell::ControlWidget(child.ok)));

    int resizes = 0;
    child.OnResize = [&] { ++resizes; };
    // The model is checked straight away, without Settle, because the change must arrive while
    // resize is still running.
    sub->resize(260, 180);  // the user drags the corner
    EXPECT_EQ(child.Width(), 260);
    EXPECT_EQ(child.Height(), 180);
    EXPECT_EQ(resizes, 1);

    // Activating a second child in the workspace makes it the model's active child.
    Child other;
    other.Move(100, 60, 200, 150);
    other.Show();
    Settle();
    EXPECT_EQ(ui::ActiveMdiChild(), &other);
    // The activation comes from Qt's side here, as when the user clicks the other child, and the
    // model has to follow.
    area->setActiveSubWindow(sub);
    EXPECT_EQ(ui::ActiveMdiChild(), &child);
    EXPECT_EQ(area->activeSubWindow(), sub);

    // Only the frame is unloaded; its children must be taken down with it.
    frame.Unload();
    Settle();
    EXPECT_FALSE(child.Loaded());
    EXPECT_FALSE(other.Loaded());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShellTest, MdiFrameControlsFormABarAboveTheChildren)
{
    // The bar has controls of different kinds on purpose: a button that sits inside another
    // control, and a timer, which has no widget. Neither may disturb the place where the
    // children's area starts.
    struct BarFrame : Frame {
        ui::PictureBox tools{*this, "tools"};
        ui::Frame functions{*this, "functions"};
        ui::CommandButton start{*this, "start", &functions};
        ui::Timer timer{*this, "timer"};
    } frame;
    // The width of 2000 goes far beyond the frame. Only the lower edges count, here 40 and 60, so
    // the area starts at 60.
    frame.tools.Move(0, 0, 2000, 40);
    frame.functions.Move(0, 0, 300, 60);
    Child child;
    frame.Show();
    child.Show();
    Settle();
    QWidget* client = qtshell::ClientWidget(frame);
    auto* area = client->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    // The children's area starts below the lowest of the frame's own controls.
    EXPECT_EQ(area->geometry(), QRect(0, 60, client->width(), client->height() - 60));
    EXPECT_EQ(qtshell::ControlWidget(frame.start)->mapTo(client, QPoint(0, 0)), QPoint(0, 0));
    // The child's position counts from the top of the children's area: 20 within it and 60 for the
    // bar give 80.
    EXPECT_EQ(qtshell::WindowWidget(child)->mapTo(client, QPoint(0, 0)), QPoint(30, 80));
    // It follows their geometry and visibility, and the frame's size.
    frame.functions.SetVisible(false);
    // The hidden control no longer counts, so the lower edge of the other one, 40, decides.
    EXPECT_EQ(area->geometry().top(), 40);
    frame.tools.SetHeight(90);
    EXPECT_EQ(area->geometry().top(), 90);
    frame.SetHeight(500);
    Settle();
    EXPECT_EQ(area->geometry(), QRect(0, 90, client->width(), client->height() - 90));
    frame.Unload();
    Settle();
}

// ---------------------------------------------------------------- running a program

class Small : public ui::Window {
public:
    Small() : ui::Window("Small")
    {
        // Small and without a menu, so that the tests below know its size and have a button to
        // click from inside the loop.
        Move(0, 0, 200, 120);
        quit.Move(10, 10, 80, 24);
    }
    ui::CommandButton quit{*this, "cmdQuit"};
};

// Ends Qt's loop with -99 after this many rounds of it, so that a Run that would never end
// fails instead of hanging.
// The chain ends with its owner, so it never reaches a later test's loop.
bool g_watchdogFired = false;
// Each round is a timer call of its own, so the loop gets its turn in between; with 100 rounds the
// 101st call ends the loop. The flag is kept apart from the exit code because Run need not return
// the -99.
void Watchdog(QObject* owner, int rounds)
{
    g_watchdogFired = false;
    // The owner is given as context, so Qt drops a pending call when the owner is destroyed.
    QTimer::singleShot(0, owner, [owner, rounds] {
        if (rounds <= 0) {
            g_watchdogFired = true;
            QCoreApplication::exit(-99);
        } else {
            Watchdog(owner, rounds - 1);
        }
    });
}

// A menu bar that arrives (or fills) while the window is shown takes its room above the client
// area, not out of it.
TEST_F(ShellTest, AMenuAddedToAShownWindowKeepsItsClientArea)
{
    Small s;
    s.Show();
    Settle();
    // Adopt takes over the item and gives back a reference, which is used to set the caption and
    // to serve as the parent of the next item.
    auto& file = s.Adopt(std::make_unique<ui::MenuItem>(s, "mnuFile"));
    file.SetCaption("&File");
    auto& open = s.Adopt(std::make_unique<ui::MenuItem>(s, "mnuOpen", &file));
    open.SetCaption("&Open");
    Settle();
    EXPECT_EQ(qtshell::ClientWidget(s)->height(), s.ClientHeight());
    // The menu bar's room is added to the Qt window, while the model's own height stays at the 120
    // it was given.
    EXPECT_EQ(s.Height(), 120);
}

TEST_F(ShellTest, RunEndsWithTheQuitCodeOfAHandler)
{
    QObject watchdog;
    Small s;
    s.quit.OnClick = [] { ui::Quit(3); };
    int code = shell.Run([&] {
        s.Show();
        // The start function runs before the loop does, so the click is put off until the loop is
        // turning. The watchdog is started after the click and thus counts only the rounds that
        // the loop needs to end.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(qobject_cast<QPushButton*>(qtshell::ControlWidget(s.quit)), Qt::LeftButton);
            Watchdog(&watchdog, 100);
        });
    });
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(g_watchdogFired) << "Qt's loop did not end with the quit";
}

TEST_F(ShellTest, RunEndsWhenTheLastWindowUnloads)
{
    QObject watchdog;
    Small s;
    s.quit.OnClick = [&] { s.Unload(); };
    bool clicked = false;
    int code = shell.Run([&] {
        s.Show();
        QTimer::singleShot(0, [&] {
            clicked = true;
            QTest::mouseClick(qobject_cast<QPushButton*>(qtshell::ControlWidget(s.quit)), Qt::LeftButton);
            Watchdog(&watchdog, 100);
        });
    });
    // Without this, a Run that returned 0 before the loop had started would pass as well.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(g_watchdogFired) << "Qt's loop did not end with the last window";
    EXPECT_FALSE(s.Loaded());
}

TEST_F(ShellTest, RunWithoutAWindowReturnsAtOnce)
{
    EXPECT_EQ(shell.Run([] {}), 0);
    // A quit asked for in the start function must not be lost, although no loop is running yet to
    // receive it.
    EXPECT_EQ(shell.Run([] { ui::Quit(4); }), 4);
    // A failed start gives the exit code 1, and its message goes to the error handler. The
    // exception does not leave Run.
    EXPECT_EQ(shell.Run([] { throw std::runtime_error("no settings"); }), 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"no settings"}));
}

TEST_F(ShellTest, RunEndsWithOneWhenTheStartFailsAfterLoadingWindows)
{
    QObject watchdog;
    Small shown;
    Small neverShown;
    // A window that is loaded but not shown would also keep the program running, so the failed
    // start has to end it in spite of two loaded windows.
    neverShown.Load();
    const int code = shell.Run([&] {
        shown.Show();
        // Started before the throw, so that it is already waiting if Run should go on into Qt's
        // loop after the failure.
        Watchdog(&watchdog, 100);
        throw std::bad_alloc();
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(g_watchdogFired) << "the failed start went on into Qt's loop";
    // The text of bad_alloc differs between standard libraries, so it is taken from a fresh one
    // and not written out.
    EXPECT_EQ(errors, (std::vector<std::string>{std::bad_alloc().what()}));
}

}  // namespace
