// Rich text: colour tables, runs and paragraphs, escapes and broken input, plain text.

#include <gtest/gtest.h>

#include "qpx_test/window_fixture.h"
#include "ui/richtext.h"

namespace {

using qpx_test::UiTest;

// The empty entry before the first semicolon is slot 0, the unset colour, so black, red, green,
// grey and dark green sit at 1 to 5. The \cf and \highlight numbers in the tests index this list,
// so reordering it breaks them.
constexpr const char* kColorTable =
    "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
    "\\red127\\green127\\blue127;\\red0\\green127\\blue0;}";

std::string Panel(const std::string& runs)
{
    // The outer group stays open around the runs, so their braces have to balance or it would end
    // early.
    return std::string("{\\plain\\fs20") + kColorTable + runs + "}";
}

class RichTextTest : public UiTest {
protected:
    // The box is built on the form, so the form has to be declared first; it is then also
    // destroyed last.
    ui::Window form{"AboutForm"};
    ui::RichTextBox box{form, "SysInfoValue"};
};

TEST(RichTextParse, ColourTableOfAReportPanel)
{
    const ui::RichDocument doc = ui::ParseRichText(kColorTable);
    ASSERT_EQ(doc.colors.size(), 6u);
    EXPECT_FALSE(doc.colors[0].has_value());
    EXPECT_EQ(doc.colors[1], ui::RGB(0, 0, 0));
    EXPECT_EQ(doc.colors[2], ui::RGB(255, 0, 0));
    EXPECT_EQ(doc.colors[3], ui::RGB(0, 255, 0));
    EXPECT_EQ(doc.colors[4], ui::RGB(127, 127, 127));
    EXPECT_EQ(doc.colors[5], ui::RGB(0, 127, 0));
    // The bare table shows nothing.
    EXPECT_EQ(doc.text, "");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    EXPECT_TRUE(doc.paragraphs[0].runs.empty());
}

TEST(RichTextParse, RunsCarryTheirLooksAndParagraphsTheirAlignment)
{
    // Two \par words give three paragraphs, as the end of input closes the last one. The blank
    // that ends a control word is swallowed, but the one after "red" is text and stays.
    const ui::RichDocument doc = ui::ParseRichText(
        Panel("{\\b\\cf1\\ql Product:\\par}{\\cf2\\highlight3\\qr red }{\\i\\ul\\cf5\\qc green\\par}"
              "{\\cf1 last}"));
    EXPECT_EQ(doc.text, "Product:\r\nred green\r\nlast");
    ASSERT_EQ(doc.paragraphs.size(), 3u);
    EXPECT_EQ(doc.paragraphs[0].align, ui::RichAlign::Left);
    // A paragraph takes the alignment in force where it ends.
    EXPECT_EQ(doc.paragraphs[1].align, ui::RichAlign::Center);
    // The last group sets no alignment, and the \qc before it ended with its own group.
    EXPECT_EQ(doc.paragraphs[2].align, ui::RichAlign::Left);

    ASSERT_EQ(doc.paragraphs[0].runs.size(), 1u);
    // After the text come the three style flags, bold first, then the text and highlight colours
    // as table indices, with 0 where none was set.
    EXPECT_EQ(doc.paragraphs[0].runs[0], (ui::RichRun{"Product:", true, false, false, 1, 0}));
    ASSERT_EQ(doc.paragraphs[1].runs.size(), 2u);
    EXPECT_EQ(doc.paragraphs[1].runs[0], (ui::RichRun{"red ", false, false, false, 2, 3}));
    EXPECT_EQ(doc.paragraphs[1].runs[1], (ui::RichRun{"green", false, true, true, 5, 0}));
    EXPECT_EQ(doc.paragraphs[2].runs[0], (ui::RichRun{"last", false, false, false, 1, 0}));
}

TEST(RichTextParse, EscapesAndUnknownWordsAndBrokenInput)
{
    struct Case {
        const char* rtf;
        const char* text;
    };
    // Four backslashes in the C++ source are two in the RTF and one in the text. A number too long
    // for an integer must not stop the parser, and the \' escape takes its two hex digits with it,
    // leaving the x.
    const Case cases[] = {
        {"{\\cf1 C:\\\\dir\\\\file}", "C:\\dir\\file"},
        {"{\\cf1 a \\{b\\} c}", "a {b} c"},
        {"{\\cf1 x\\unknownword12 y\\~z}", "xyz"},           // unknown word and symbol skipped
        {"{\\fonttbl{\\f0 Arial;}}{\\cf1 t}", "t"},             // font table not shown
        {"{\\*\\generator Writer;}ok", "ok"},                   // optional destination skipped
        {"{\\cf1 a\r\nb}", "ab"},                              // source line breaks are not text
        {"{\\b1 on\\b0 off}", "onoff"},
        {"}}}{{{text", "text"},                                 // unbalanced groups
        {"trailing \\", "trailing "},
        {"\\cf99999999999999999 big\\cf-3 neg", "bigneg"},  // the blank ends the word
        {"\\'e9x", "x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ParseRichText(c.rtf).text, c.text) << c.rtf;

    const ui::RichDocument bold = ui::ParseRichText("{\\b1 on\\b0 off}");
    // A change of looks starts a new run, so "on" and "off" are separate although no group divides
    // them.
    ASSERT_EQ(bold.paragraphs[0].runs.size(), 2u);
    EXPECT_TRUE(bold.paragraphs[0].runs[0].bold);
    EXPECT_FALSE(bold.paragraphs[0].runs[1].bold);
    // A group's looks end with it.
    const ui::RichDocument grouped = ui::ParseRichText("{{\\b in}out}");
    ASSERT_EQ(grouped.paragraphs[0].runs.size(), 2u);
    EXPECT_FALSE(grouped.paragraphs[0].runs[1].bold);
}

TEST_F(RichTextTest, TextRtfGivesPlainTextAndCaretIsClamped)
{
    box.SetTextRTF(Panel("{\\cf1 abc\\par}{\\cf1 de}"));
    EXPECT_EQ(box.Text(), "abc\r\nde");
    EXPECT_EQ(box.TableColor(2), ui::RGB(255, 0, 0));
    EXPECT_FALSE(box.TableColor(0).has_value());
    EXPECT_FALSE(box.TableColor(6).has_value());

    // The caret set to the length of TextRTF goes to the end of the text.
    box.SetSelStart(static_cast<int>(box.TextRTF().size()));
    // The markup makes TextRTF longer than the plain text, which has 3 + 2 + 2 = 7 characters, so
    // the position is cut to 7.
    EXPECT_EQ(box.SelStart(), 7);
    box.SetSelStart(-4);
    EXPECT_EQ(box.SelStart(), 0);
    box.SetSelStart(3);
    box.SetTextRTF(kColorTable);  // a shorter text pulls the caret back
    EXPECT_EQ(box.SelStart(), 0);
}

TEST_F(RichTextTest, PlainTextKeepsItsLinesAndBraces)
{
    box.SetText("a {b}\\c\r\nsecond\r\n");
    EXPECT_EQ(box.Text(), "a {b}\\c\r\nsecond\r\n");
    // The final line break opens a third, empty paragraph.
    EXPECT_EQ(box.Paragraphs().size(), 3u);
    // Parsing gives the same text back only if TextRTF escapes the braces and the backslash.
    EXPECT_EQ(ui::ParseRichText(box.TextRTF()).text, box.Text());
    box.SetText("");
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.Paragraphs().size(), 1u);
}

}  // namespace
