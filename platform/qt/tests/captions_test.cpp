// Captions on the screen: a menu caption "-" is a separator line and nothing else, and in a
// static label "&" marks the mnemonic while "&&" shows one "&".

#include <QAction>
#include <QLabel>

#include "qt_fixture.h"
#include "qtshell/widgets.h"
#include "ui/control.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

class MenuWindow : public ui::Window {
public:
    MenuWindow() : ui::Window("Menus") { Move(0, 0, 300, 200); }
    ui::MenuItem file{*this, "mnuFile"};
    ui::MenuItem open{*this, "mnuOpen", &file};
    ui::MenuItem line{*this, "mnuLine", &file};
    ui::MenuItem exit{*this, "mnuExit", &file};
    ui::Label label{*this, "lblName"};
};

TEST_F(ShellTest, AMenuCaptionOfADashIsASeparatorLineOnly)
{
    MenuWindow w;
    w.file.SetCaption("&File");
    w.open.SetCaption("&Open...");
    w.line.SetCaption("-");
    w.exit.SetCaption("E&xit");
    w.Show();
    Settle();
    QAction* line = qtshell::MenuAction(w.line);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isSeparator());
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(qtshell::MenuAction(w.open)->isSeparator());
    EXPECT_EQ(qtshell::MenuAction(w.exit)->text(), QStringLiteral("E&xit"));  // Qt's own mnemonic mark

    // A new caption turns it into an item, "-" back into a line.
    w.line.SetCaption("Recent");
    EXPECT_FALSE(line->isSeparator());
    EXPECT_EQ(line->text(), QStringLiteral("Recent"));
    w.line.SetCaption("-");
    EXPECT_TRUE(line->isSeparator());
    EXPECT_EQ(line->text(), QString());
}

TEST_F(ShellTest, AStaticLabelShowsItsCaptionWithoutMnemonicMarks)
{
    MenuWindow w;
    w.Show();
    Settle();
    auto* label = qobject_cast<QLabel*>(qtshell::ControlWidget(w.label));
    ASSERT_NE(label, nullptr);
    const struct {
        const char* caption;
        const char* shown;
    } cases[] = {
        {"&Name:", "Name:"},
        {"Save && Exit", "Save & Exit"},
        {"R&&D &Notes", "R&D Notes"},
        {"&&&x", "&x"},
        {"Ends in &", "Ends in "},
        {"Plain text", "Plain text"},
        {"Two\r\n&Lines", "Two\nLines"},
    };
    for (const auto& c : cases) {
        w.label.SetCaption(c.caption);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown)) << c.caption;
    }
    EXPECT_EQ(w.label.Caption(), "Two\r\n&Lines");  // the model keeps the caption as set
}

}  // namespace
