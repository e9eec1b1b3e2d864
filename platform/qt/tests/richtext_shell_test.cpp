// Rich-text boxes drawn by the shell: runs in their colours and alignment.

#include <QFontMetrics>
#include <QImage>
#include <QTextBlock>
#include <QTextEdit>
#include <cstdlib>

#include "qt_fixture.h"
#include "ui/richtext.h"
#include "ui/window.h"

namespace {

// The colour table opens with an empty entry, so numbering starts one later: cf1 is black, cf2
// red, highlight3 green and cf5 (0,127,0). Three \par marks split the text into four blocks. The
// byte \xe9 is the Windows-1252 e-acute, which has to be decoded on the way into Qt.
constexpr const char* kPanel =
    "{\\plain\\fs20{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
    "\\red127\\green127\\blue127;\\red0\\green127\\blue0;}"
    "{\\b\\cf1\\ql Product:             \\par}{\\cf2\\ql Name  caf\xe9\\par}"
    "{\\cf1\\highlight3\\qc centred\\par}{\\cf5\\qr right}}";

class RichWindow : public ui::Window {
public:
    RichWindow() : ui::Window("RichWindow")
    {
        Move(10, 10, 420, 200);
        box.Move(8, 8, 400, 180);
        box.SetFont({"Lucida Console", 10});
    }
    ui::RichTextBox box{*this, "SysInfoValue"};
};

class RichTextShellTest : public qttest::ShellTest {};

TEST_F(RichTextShellTest, DrawsRunsInTheirColoursAndAlignmentInAFixedPitchFont)
{
    RichWindow w;
    w.Show();
    w.box.SetTextRTF(kPanel);
    // There is no line break before this position, so the model's offset and Qt's cursor position
    // are the same number here.
    w.box.SetSelStart(9);  // after "Product:" and its padding's first blank
    Settle();

    auto* edit = qobject_cast<QTextEdit*>(qtshell::ControlWidget(w.box));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    // Columns line up: narrow and wide letters take the same room.
    const QFontMetrics metrics(edit->font());
    EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));
    const QTextDocument* doc = edit->document();
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_EQ(doc->findBlockByNumber(1).text(), QString::fromUtf8("Name  caf\u00e9"));
    EXPECT_EQ(doc->findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(doc->findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    auto formatAt = [&](int block) {
        // Looks at the first fragment of the block, which is enough because a block here holds a
        // single run. A block without text would have no fragment to read.
        return doc->findBlockByNumber(block).begin().fragment().charFormat();
    };
    EXPECT_TRUE(formatAt(0).font().bold());
    EXPECT_EQ(formatAt(1).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt(2).background().color(), QColor(0, 255, 0));
    EXPECT_EQ(formatAt(3).foreground().color(), QColor(0, 127, 0));
    EXPECT_EQ(edit->textCursor().position(), 9);
    // A caret beyond the first CR LF counts it as one break.
    w.box.SetSelStart(static_cast<int>(std::string("Product:             \r\nNa").size()));
    // With N characters before the break, the model's offset is N + 4 (CR, LF, N, a) and Qt's is N
    // + 3.
    EXPECT_EQ(edit->textCursor().position(), static_cast<int>(std::string("Product:             \nNa").size()));

    QImage shot = qtshell::WindowWidget(w)->grab().toImage();
    const char* dir = std::getenv("QPX_TEST_TMP");
    // The picture is kept for looking at; the result of save is not checked, so a folder that
    // cannot be written does not fail the test.
    shot.save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/qt_richtext.png");
    bool red = false;
    // The scan stops at the first pixel of exactly pure red. Blended edge pixels of the letters do
    // not count, so some pixel must be covered in full.
    for (int y = 0; y < shot.height() && !red; ++y)
        for (int x = 0; x < shot.width() && !red; ++x)
            red = shot.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red) << "the red run is drawn";
    EXPECT_TRUE(errors.empty());
}

}  // namespace
