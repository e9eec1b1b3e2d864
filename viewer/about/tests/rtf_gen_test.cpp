/*
 * Checks the RTF generator in three stages: the control words of one run, the escaping of its
 * text, and a whole panel made by a header call and several appended runs. The panel test passes
 * the same box and string to each call, so RTFHeader has to come first to clear what both held
 * before.
 */
#include <gtest/gtest.h>

#include <string>

#include "about/rtf_gen.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace {

TEST(RtfRunWords, FlagsColoursHighlightsAndAlignment)
{
    struct Case {
        bool b, i, u;
        long colour, align, highlight;
        const char* words;
    };
    // Alignments 0, 1 and 2 give \ql, \qr and \qc; other values such as 3 and -1 add no word.
    // Highlight -1 means none, while 0 is a real colour and gives \highlight1.
    const Case cases[] = {
        {false, false, false, 0, 0, -1, "\\cf1\\ql"},
        {true, true, true, 255, 1, 0, "\\b\\i\\ul\\cf2\\highlight1\\qr"},
        {false, true, false, 65280, 2, 255, "\\i\\cf3\\highlight2\\qc"},
        {false, false, false, 12632256, 3, 65280, "\\cf4\\highlight3"},
        {false, false, false, 16711680, -1, 16711680, "\\cf4\\highlight4"},
        {false, false, false, 49152, 0, 12632256, "\\cf5\\highlight5\\ql"},
        {true, false, false, 123, 0, 49152, "\\b\\cf1\\ql"},  // other colours: black, no highlight
    };
    for (const Case& c : cases)
        EXPECT_EQ(about::RTFRunWords(c.b, c.i, c.u, c.colour, c.align, c.highlight), c.words) << c.words;
}

// Escaping is a single pass: "{" becomes "\{", and the backslash just added is not doubled again.
TEST(RtfEscape, BackslashesAndBraces)
{
    EXPECT_EQ(about::RTFEscape("C:\\x {y}"), "C:\\\\x \\{y\\}");
    EXPECT_EQ(about::RTFEscape("plain text"), "plain text");
}

class RtfPanelTest : public ::testing::Test {
protected:
    // Declared first, so the loop exists before the window and the box and is destroyed after
    // them.
    ui::ScopedHeadlessLoop loop_;
    ui::Window form{"AboutForm"};
    ui::RichTextBox box{form, "SysInfoValue"};
    std::string rtf = "old";
};

TEST_F(RtfPanelTest, HeaderThenRunsBuildTheWholePanel)
{
    box.SetText("previous");
    about::RTFHeader(box, rtf, "Lucida Console");
    EXPECT_EQ(box.Font().name, "Lucida Console");
    EXPECT_EQ(rtf, about::kReportColorTable);
    EXPECT_EQ(box.TextRTF(), about::kReportColorTable);
    EXPECT_EQ(box.Text(), "");

    // The first flag ends the paragraph with \par; the next two are bold and italic.
    about::RTFAppend(box, rtf, "Operating system", true, true, false, false, 0, 0, -1);
    about::RTFAppend(box, rtf, " Path", false, false, true, false, 0, 0, -1);
    about::RTFAppend(box, rtf, "C:\\dir {x}", true, false, false, false, 0, 0, -1);
    // One outer group wraps the colour table and the runs. In "\ql  Path" the first blank ends the
    // control word and the second belongs to the text.
    const std::string expected = std::string("{\\plain\\fs20") + about::kReportColorTable +
                                 "{\\b\\cf1\\ql Operating system\\par}{\\i\\cf1\\ql  Path}"
                                 "{\\cf1\\ql C:\\\\dir \\{x\\}\\par}}";
    EXPECT_EQ(box.TextRTF(), expected);
    EXPECT_EQ(box.Text(), "Operating system\r\n PathC:\\dir {x}\r\n");
    // The caret goes to the end of the text.
    EXPECT_EQ(box.SelStart(), static_cast<int>(box.Text().size()));
    // Two paragraphs with text and the empty one after the last \par. The second holds two runs,
    // the italic label and the plain path, because the label was appended without a paragraph end.
    ASSERT_EQ(box.Paragraphs().size(), 3u);
    EXPECT_TRUE(box.Paragraphs()[0].runs[0].bold);
    EXPECT_TRUE(box.Paragraphs()[1].runs[0].italic);
    EXPECT_FALSE(box.Paragraphs()[1].runs[1].italic);
}

}  // namespace
