// Paint surfaces, stacking, selection and the pressed state of plain layer windows in the shell.

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QtTest/QTest>

#include "qt_fixture.h"
#include "ui/control.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

// The window the tests draw on and click. The labels overlap: low covers x 10 to 109 and y 10 to
// 49, high x 60 to 159 and y 20 to 59, so the point (70, 30) lies in both and tells which is on
// top.
class Painted : public ui::Window {
public:
    Painted() : ui::Window("Painted")
    {
        Move(10, 10, 300, 200);
        button.Move(150, 10, 80, 24);
        button.SetCaption("Hold");
        name.Move(10, 150, 120, 22);
        name.SetText("Probe 12");
        low.Move(10, 10, 100, 40);
        low.SetCaption("low");
        high.Move(60, 20, 100, 40);
        high.SetCaption("high");
    }
    ui::CommandButton button{*this, "Button"};
    ui::TextBox name{*this, "Name"};
    ui::Label low{*this, "Low"};
    ui::Label high{*this, "High"};
};

class SurfaceShellTest : public ShellTest {
protected:
    void SetUp() override
    {
        w.Show();
        Settle();
    }
    // Unloads the window before the bitmap names are cleared, so it no longer draws with them;
    // clearing keeps a name registered in one test from reaching the next.
    void TearDown() override
    {
        w.Unload();
        Settle();
        ui::ClearBitmaps();
    }
    QImage Shot() { return qtshell::ClientWidget(w)->grab().toImage(); }
    Painted w;
};

// Vertical alignment counts only together with SingleLine: Right and VCenter without it still give
// AlignTop and word wrap. With no horizontal bit the text goes left.
TEST(TextFlagsTest, AlignmentBitsBecomeQtFlags)
{
    namespace ta = ui::textalign;
    struct Case {
        std::uint32_t align;
        int flags;
    } cases[] = {
        {ta::Left, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
        {ta::Center, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap},
        {ta::Right | ta::VCenter, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap},  // needs single line
        {ta::Center | ta::VCenter | ta::SingleLine, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine},
        {ta::Right | ta::Bottom | ta::SingleLine, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine},
        {ta::SingleLine, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qtshell::ToQtTextFlags(c.align), c.flags) << c.align;
}

TEST_F(SurfaceShellTest, SurfaceIsDrawnInOrderAndBitmapsWithoutAnImageShowAFace)
{
    ui::PaintSurface& s = w.Surface();
    s.Fill({0, 60, 40, 40}, ui::RGB(255, 0, 0));
    // The fills share x 20 to 39, so (30, 80) shows the drawing order, while (5, 80) lies in the
    // red one alone.
    s.Fill({20, 60, 40, 40}, ui::RGB(0, 0, 255));  // later lies on top
    ui::RegisterBitmap("IDB_NOFILE", 30, 20);
    s.DrawBitmap("IDB_NOFILE", {100, 60, 30, 20});
    s.DrawBitmap("IDB_UNKNOWN", {200, 60, 30, 20});
    Settle();
    const QImage shot = Shot();
    EXPECT_EQ(shot.pixelColor(5, 80), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(30, 80), QColor(0, 0, 255));
    const QColor back = shot.pixelColor(250, 120);
    EXPECT_NE(shot.pixelColor(110, 79), back) << "a stand-in face with its shadow edge is drawn";
    EXPECT_EQ(shot.pixelColor(215, 70), back) << "an unknown bitmap draws nothing";
    s.Clear();
    Settle();
    EXPECT_EQ(Shot().pixelColor(5, 80), back);
}

TEST_F(SurfaceShellTest, BitmapFileIsDrawnFromTheSourceOffset)
{
    const char* dir = std::getenv("QPX_TEST_TMP");
    // Without the variable the path would become /two_halves.png in the root folder, so the test
    // stops here.
    ASSERT_NE(dir, nullptr);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    QPainter p(&image);
    p.fillRect(10, 0, 10, 10, QColor(255, 0, 255));
    p.end();
    const QString file = QString::fromLocal8Bit(dir) + QStringLiteral("/two_halves.png");
    ASSERT_TRUE(image.save(file));
    ui::RegisterBitmap("#131", 20, 10, file.toStdString());
    // Target column 5 reads source column 15, which is magenta; with the offset ignored it would
    // read column 5, which is green.
    w.Surface().DrawBitmap("#131", {0, 60, 10, 10}, 10, 0);  // only the right half
    Settle();
    EXPECT_EQ(Shot().pixelColor(5, 65), QColor(255, 0, 255));
}

TEST_F(SurfaceShellTest, StackingFollowsTheModelAlsoWhenSetBeforeLoading)
{
    QWidget* client = qtshell::ClientWidget(w);
    EXPECT_EQ(client->childAt(QPoint(70, 30)), qtshell::ControlWidget(w.high)) << "made later lies above";
    w.low.ZOrder(0);
    Settle();
    EXPECT_EQ(client->childAt(QPoint(70, 30)), qtshell::ControlWidget(w.low));

    w.Unload();
    // The order changes while the window is unloaded, so Show has to take it from the model. The
    // client widget is then fetched anew, not reused from before Unload.
    w.low.ZOrder(1);
    w.Show();
    Settle();
    EXPECT_EQ(qtshell::ClientWidget(w)->childAt(QPoint(70, 30)), qtshell::ControlWidget(w.high));
}

TEST_F(SurfaceShellTest, LineEditSelectionGoesBothWays)
{
    auto* edit = static_cast<QLineEdit*>(qtshell::ControlWidget(w.name));
    // Start 6 and length 2 of "Probe 12" select "12".
    w.name.SetSel(6, 2);
    Settle();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12"));
    edit->setSelection(0, 5);
    Settle();
    EXPECT_EQ(w.name.SelText(), "Probe");
    // Moving the cursor drops Qt's selection, so the model must report start 3 and length 0.
    edit->setCursorPosition(3);
    Settle();
    EXPECT_EQ(w.name.SelStart(), 3);
    EXPECT_EQ(w.name.SelLength(), 0);
}

TEST_F(SurfaceShellTest, PressedStateFollowsTheMouseAndTheProgram)
{
    std::vector<bool> seen;
    // Reads the state inside the callback, so each entry also shows that Pressed() is already
    // updated when it runs.
    w.button.OnPressedChange = [&] { seen.push_back(w.button.Pressed()); };
    auto* b = static_cast<QPushButton*>(qtshell::ControlWidget(w.button));
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(w.button.Pressed());
    QTest::mouseRelease(b, Qt::LeftButton);
    EXPECT_FALSE(w.button.Pressed());
    // A press set by the program raises the callback too, which gives the third entry; the widget
    // shows it after Settle.
    w.button.SetPressed(true);
    Settle();
    EXPECT_TRUE(b->isDown()) << "the program's pushed look is shown";
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

}  // namespace
