// The framework's dialog as the Qt shell shows it (offscreen): what the program drew, the
// button's state bitmaps under the mouse, the edit's selection both ways, the combo's text,
// stacking of group boxes and raised controls, the user's move of the window, an animation
// playing on the dialog's surface beneath its controls, and the face its texts are shown in.

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QWindow>
#include <QtTest/QTest>

#include "../demo/panel_dialog.h"
#include "mfc/animate.h"
#include "../demo/state_bitmaps.h"
#include "qt_fixture.h"
#include "ui/control.h"
#include "ui/window.h"

namespace {

using mfcdemo::PanelDialog;

class LoggingDialog : public PanelDialog {
public:
    void OnMove(std::int32_t x, std::int32_t y) override
    {
        moves.push_back(std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> moves;
};

class MfcQtTest : public qttest::ShellTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pictures.isValid());
        ASSERT_TRUE(mfcdemo::MakeStateBitmaps(pictures.path()));
        ASSERT_TRUE(dlg.Create());
        dlg.Invalidate();
        Settle();
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        Settle();
        mfc::ClearBitmapResources();
    }
    QWidget* Widget(std::int32_t id) { return qtshell::ControlWidget(*dlg.ItemControl(id)); }
    QWidget* Client() { return qtshell::ClientWidget(*dlg.UiWindow()); }
    QImage Shot() { return Client()->grab().toImage(); }

    QTemporaryDir pictures;
    LoggingDialog dlg;
};

TEST_F(MfcQtTest, PanelTextAndButtonBitmapAreOnScreen)
{
    const QImage shot = Shot();
    const mfc::RECT r = mfcdemo::kPanelRect;
    // Corners of the panel are its fill (0x00BBGGRR 0x400000 is dark blue).
    EXPECT_EQ(shot.pixelColor(r.left + 1, r.top + 1), QColor(0, 0, 0x40));
    EXPECT_EQ(shot.pixelColor(r.right - 2, r.bottom - 2), QColor(0, 0, 0x40));
    // The yellow text sits in the middle of the panel, not at its top-left.
    int yellowLeft = 1 << 20, yellowTop = 1 << 20, yellowRight = -1, yellowBottom = -1;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() < 80) {
                yellowLeft = std::min(yellowLeft, x);
                yellowRight = std::max(yellowRight, x);
                yellowTop = std::min(yellowTop, y);
                yellowBottom = std::max(yellowBottom, y);
            }
        }
    ASSERT_GE(yellowRight, 0) << "no text drawn";
    const int centreX = (yellowLeft + yellowRight) / 2, centreY = (yellowTop + yellowBottom) / 2;
    EXPECT_NEAR(centreX, (r.left + r.right) / 2, 4);
    EXPECT_NEAR(centreY, (r.top + r.bottom) / 2, 4);

    // The up bitmap: white top-left bevel; Qt draws no button face over it.
    const QRect b = Widget(mfcdemo::kFont)->geometry();
    EXPECT_EQ(b.size(), QSize(mfcdemo::kFontButtonWidth, mfcdemo::kFontButtonHeight));
    EXPECT_EQ(shot.pixelColor(b.left(), b.top()), QColor(Qt::white));
}

// A dialog that names no font shows its texts in the dialog face's metric-compatible stand-in,
// at the 11 pixels of its 8.25 points, so a caption takes the width its template gave it.
TEST_F(MfcQtTest, DialogTextsAreShownInTheDialogFacesStandIn)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
        GTEST_SKIP() << "Liberation Sans is not installed (Debian package fonts-liberation2)";
    auto* group = qobject_cast<QGroupBox*>(Widget(mfcdemo::kGroup));
    ASSERT_NE(group, nullptr);
    const QFontInfo face(group->font());
    EXPECT_EQ(face.family().toStdString(), "Liberation Sans");
    EXPECT_EQ(face.pixelSize(), 11);
    EXPECT_LE(group->minimumSizeHint().width(), group->width());
}

TEST_F(MfcQtTest, HoldingTheFontButtonShowsItsDownBitmapUntilReleased)
{
    auto* button = static_cast<QPushButton*>(Widget(mfcdemo::kFont));
    const QRect b = button->geometry();
    int clicks = 0;
    dlg.OnCommandId(mfcdemo::kFont, [&] { ++clicks; });
    QTest::mousePress(button, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(dlg.font.GetState());
    EXPECT_EQ(dlg.font.CurrentBitmap(), "IDB_FONTD");
    EXPECT_EQ(Shot().pixelColor(b.left(), b.top()), QColor(0x40, 0x40, 0x40)) << "sunken bevel";
    QTest::mouseRelease(button, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(dlg.font.GetState());
    EXPECT_EQ(Shot().pixelColor(b.left(), b.top()), QColor(Qt::white));
    EXPECT_EQ(clicks, 1);

    dlg.font.EnableWindow(false);
    dlg.Invalidate();
    Settle();
    EXPECT_EQ(dlg.font.CurrentBitmap(), "IDB_FONTX");
}

TEST_F(MfcQtTest, EditSelectionGoesBothWays)
{
    auto* edit = static_cast<QPlainTextEdit*>(Widget(mfcdemo::kLog));
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("Erasing flash"));
    // The user selects "block 1" on the third line; the program reads it in its own counting
    // (each line end is CR LF there).
    QTextCursor c = edit->textCursor();
    const int third = edit->toPlainText().indexOf(QStringLiteral("block 1"));
    c.setPosition(third);
    c.setPosition(third + 7, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    Settle();
    std::int32_t start = 0, end = 0;
    dlg.log.GetSel(start, end);
    const std::string text = dlg.log.GetWindowText();
    ASSERT_LE(static_cast<std::size_t>(end), text.size());
    EXPECT_EQ(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), "block 1");
    EXPECT_EQ(dlg.log.LineFromChar(-1), 2);

    // Typing keeps the caret where the user has it.
    QTest::keyClicks(edit, "X");
    Settle();
    dlg.log.GetSel(start, end);
    EXPECT_EQ(dlg.log.GetWindowText().substr(static_cast<std::size_t>(start) - 1, 1), "X");
    EXPECT_EQ(start, end);
}

TEST_F(MfcQtTest, ComboShowsTheTextWithoutSelectingTheEntry)
{
    auto* combo = static_cast<QComboBox*>(Widget(mfcdemo::kPort));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("USB 0"));
    dlg.port.SetWindowText("COM1");
    Settle();
    EXPECT_EQ(combo->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(dlg.port.GetCurSel(), -1);
}

TEST_F(MfcQtTest, GroupBoxLiesBeneathItsControlsAndRaisedControlsComeFirst)
{
    QWidget* client = Client();
    QWidget* edit = Widget(mfcdemo::kLog);
    const QPoint inEdit = edit->geometry().center();
    QWidget* hit = client->childAt(inEdit);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == edit || edit->isAncestorOf(hit)) << "the group box must not cover the edit";
    EXPECT_EQ(client->children().indexOf(Widget(mfcdemo::kGroup)) <
                  client->children().indexOf(Widget(mfcdemo::kPort)),
              true);

    // A control brought to the top covers one it overlaps.
    dlg.GetDlgItem(mfcdemo::kLog)->MoveWindow({200, 30, 300, 60});  // over the font button
    dlg.GetDlgItem(mfcdemo::kFont)->BringWindowToTop();
    Settle();
    EXPECT_EQ(client->childAt(QPoint(260, 35)), Widget(mfcdemo::kFont));
    dlg.GetDlgItem(mfcdemo::kLog)->BringWindowToTop();
    Settle();
    hit = client->childAt(QPoint(260, 35));
    EXPECT_TRUE(hit == edit || edit->isAncestorOf(hit));
}

TEST_F(MfcQtTest, TheUsersMoveOfTheDialogReachesItAsWmMove)
{
    QWidget* top = qtshell::WindowWidget(*dlg.UiWindow());
    const ui::Window& w = *dlg.UiWindow();
    const int leftBefore = w.Left();
    dlg.moves.clear();
    top->windowHandle()->setPosition(leftBefore > 200 ? 120 : 300, 90);  // as the window system would
    Settle();
    ASSERT_FALSE(dlg.moves.empty());
    EXPECT_NE(w.Left(), leftBefore);
    EXPECT_EQ(dlg.moves.back(), std::to_string(w.Left() + 4) + "," +
                                    std::to_string(w.Top() + 4 + runtime::Metrics().CaptionHeightPx()));
}

// Frame 0 is red, every later frame a green bar as wide as its number.
class AnimationQtTest : public qttest::ShellTest {
protected:
    class Dialog : public mfc::CDialog {
    public:
        Dialog() : CDialog(100)
        {
            Template().clientWidth = 120;
            Template().clientHeight = 60;
            Template().items = {{mfc::DialogItem::Animate, 1006, "", {10, 10, 110, 50}, mfc::WS_VISIBLE}};
        }
        mfc::CAnimateCtrl animate;
    };

    void SetUp() override
    {
        mfc::AnimationResource clip;
        clip.frameCount = 101;
        clip.frameMs = 40;
        clip.draw = [](std::uint32_t frame, std::int32_t, std::int32_t height, ui::PaintSurface& out) {
            if (frame == 0)
                out.Fill({0, 0, 100, height}, 0x0000FF);
            else
                out.Fill({0, 0, static_cast<int>(frame), height}, 0x00FF00);
        };
        mfc::RegisterAnimationResource(106, std::move(clip));
    }
    void TearDown() override { mfc::ClearAnimationResources(); }
    void NextFrame()
    {
        clock.Advance(40);
        shell.EventLoop().Rearm();
        Settle();
    }
};

TEST_F(AnimationQtTest, FramesShowOnTheDialogAsTheyPlay)
{
    Dialog d;
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(d.animate.SubclassDlgItem(1006, &d));
    ASSERT_TRUE(d.animate.Open(106));
    ASSERT_TRUE(d.animate.Play(0, mfc::CAnimateCtrl::kLastFrame, mfc::CAnimateCtrl::kForever));
    Settle();
    QWidget* client = qtshell::ClientWidget(*d.UiWindow());
    QImage shot = client->grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 30), QColor(255, 0, 0));  // through the control's empty label
    for (int i = 0; i < 50; ++i)
        NextFrame();
    shot = client->grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 30), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(58, 30), QColor(0, 255, 0));
    EXPECT_NE(shot.pixelColor(62, 30), QColor(0, 255, 0));
    EXPECT_NE(shot.pixelColor(62, 30), QColor(255, 0, 0));  // the first frame is gone
    d.DestroyWindow();
    Settle();
}

}  // namespace
