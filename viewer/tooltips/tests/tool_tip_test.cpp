// The tool-tip window wrapper and the settings window's tool tips: what each call would send,
// what the registered controls get, and the 65 texts against the table in tests/data.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tooltips/setup_tool_tips.h"
#include "tooltips/tool_tip_ex.h"
#include "setup_fixture.h"
#ifdef QPX_TOOLTIP_QT
#include "qtshell/text.h"
#endif

namespace {

using sentavo::about::clsToolTipEx;
using Message = clsToolTipEx::Message;

// "\r", "\n", "\x92" and "\\" of the table file as bytes.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
        } else if (s.compare(i, 4, "\\x92") == 0) {
            // Must be tested before the general escape below, which would turn the four characters
            // into the plain text "x92".
            out += '\x92';
            // Together with the loop's own step this skips all four characters of the escape.
            i += 3;
        } else {
            // at() throws when a backslash is the last character of a row, so a broken table row
            // ends the test instead of reading past the text.
            const char c = s.at(++i);
            // Any other character stands for itself, so a doubled backslash becomes a single one.
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        }
    }
    return out;
}

struct Expected {
    std::string control;  // name, with "(index)" for an array element
    std::string text;
};

// A table that cannot be opened yields no rows, which the callers notice through their check for
// 65 rows.
std::vector<Expected> ExpectedTips()
{
    std::ifstream in(QPX_TOOLTIP_TABLE, std::ios::binary);
    std::vector<Expected> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        // The first tab separates name and text, so later tabs stay in the text. Without a tab,
        // find gives npos, npos + 1 wraps to 0, and both fields receive the whole line.
        rows.push_back({line.substr(0, tab), Unescape(line.substr(tab + 1))});
    }
    return rows;
}

// Builds the name as the table spells it: a negative index means a single control, while index 1
// of a control named "A" gives "A(1)".
std::string ControlName(const ui::Control& c)
{
    return c.Index() < 0 ? c.Name() : c.Name() + "(" + std::to_string(c.Index()) + ")";
}

// Copies the messages of one kind out of the log and keeps their order, so index i is the i-th
// such call.
std::vector<Message> Sent(const clsToolTipEx& tips, runtime::Long msg)
{
    std::vector<Message> out;
    for (const Message& m : tips.Messages())
        if (m.msg == msg)
            out.push_back(m);
    return out;
}

class ToolTipTest : public windowstest::SetupWindowTest {
protected:
    // The base class has to set up first, since Form() is used right after it. Loading here gives
    // the tests a form handle to pass to Create.
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        Form().Load();
    }
    ui::Control& Some() { return Form().SensSlotWidth; }
};

// SetupToolTips returns one object for the whole process, and its log is not emptied between
// calls. The exact counts below therefore hold only if SetSetupFormToolTips has run once; a second
// run would show 130 add messages.
TEST_F(ToolTipTest, SettingsWindowRegistersThe65TextsInOrder)
{
    sentavo::about::SetSetupFormToolTips();
    const clsToolTipEx& tips = sentavo::about::SetupToolTips();
    EXPECT_EQ(tips.Owner(), Form().Handle());
    EXPECT_NE(tips.ToolTipWindow(), 0u);
    EXPECT_EQ(tips.Style(), 0x80000043u);

    const std::vector<Expected> expected = ExpectedTips();
    ASSERT_EQ(expected.size(), 65u);
    const std::vector<Message> added = Sent(tips, clsToolTipEx::TTM_ADDTOOLA);
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(added.size(), 65u);
    for (std::size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE("tip " + std::to_string(i + 1));
        const clsToolTipEx::ToolInfo& info = added[i].tool;
        ASSERT_NE(info.owner, nullptr);
        EXPECT_EQ(ControlName(*info.owner), expected[i].control);
        EXPECT_EQ(info.text, expected[i].text);
        EXPECT_EQ(info.size, 40);
        EXPECT_EQ(info.flags, 17);  // never centred
        EXPECT_EQ(info.rect.width, info.owner->Width());
        EXPECT_EQ(info.rect.height, info.owner->Height());
        // What the shell shows: the text with the window's width and times.
        EXPECT_EQ(info.owner->ToolTipInfo(), (ui::ToolTip{expected[i].text, 400, 490, 15000}));
    }

    // Twins registered alike, near-twins kept apart, and one scale box without a tip.
    sentavo::SetupFormWindow& f = Form();
    EXPECT_EQ(f.SensTriggerSlope[0].ToolTipInfo().text, f.SensTriggerSlope[1].ToolTipInfo().text);
    EXPECT_EQ(f.SensAVGState.ToolTipInfo().text, f.ScopeAVGState.ToolTipInfo().text);
    for (int i : {0, 1, 2})
        EXPECT_NE(f.SensAvgMode[i].ToolTipInfo().text, f.ScopeAvgMode[i].ToolTipInfo().text) << i;
    // This box has no row in the table, so its tip stays empty although chkAutoScaleScope has one.
    EXPECT_EQ(f.chkAutoScaleTime.ToolTipInfo().text, "");

    // Window set-up before the first tool: width 300 from construction, then 400, 15 s, 0.49 s.
    const std::vector<Message>& all = tips.Messages();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[0].msg, clsToolTipEx::TTM_SETMAXTIPWIDTH);
    EXPECT_EQ(all[0].lParam, 300);
    EXPECT_EQ(all[1].lParam, 400);
    // The visible time is sent before the initial delay, in the order of the calls in
    // SetSetupFormToolTips.
    EXPECT_EQ(all[2].wParam, clsToolTipEx::TTDT_AUTOPOP);
    EXPECT_EQ(all[2].lParam, 15000);
    EXPECT_EQ(all[3].wParam, clsToolTipEx::TTDT_INITIAL);
    EXPECT_EQ(all[3].lParam, 490);
    EXPECT_TRUE(Sent(tips, clsToolTipEx::TTM_SETTITLEA).empty());
    EXPECT_TRUE(Sent(tips, clsToolTipEx::WM_SETFONT).empty());
}

TEST_F(ToolTipTest, StyleBitsFollowTheFlags)
{
    // The base style is 0x80000002; alwaysTip adds 0x01 and balloon adds 0x40, so both together
    // give 0x80000043.
    const struct {
        bool always, balloon;
        std::uint32_t style;
    } cases[] = {{false, false, 0x80000002u}, {true, false, 0x80000003u}, {false, true, 0x80000042u},
                 {true, true, 0x80000043u}};
    for (const auto& c : cases) {
        clsToolTipEx tips;
        tips.Create(Form().Handle(), c.always, c.balloon);
        EXPECT_EQ(tips.Style(), c.style) << c.always << c.balloon;
    }
}

TEST_F(ToolTipTest, TimesAreClampedAndReachTheControls)
{
    clsToolTipEx tips;
    tips.Create(Form().Handle(), true, true);
    tips.AddControl(Some(), "a", true);
    // Centring adds 2 to the flags 17 of an ordinary tool.
    EXPECT_EQ(Sent(tips, clsToolTipEx::TTM_ADDTOOLA).at(0).tool.flags, 19);
    // Width 300 comes from construction, the delay of 500 and the visible time of 5000 from
    // Create.
    EXPECT_EQ(Some().ToolTipInfo(), (ui::ToolTip{"a", 300, 500, 5000}));

    const struct {
        bool visible;
        // Values outside 0 to 32767 move to the nearer limit: 40000 becomes 32767 and -5 becomes
        // 0. The other two cases pass unchanged, one of them exactly on the limit.
        runtime::Long given, sent;
    } cases[] = {{true, 40000, 32767}, {false, -5, 0}, {true, 32767, 32767}, {false, 700, 700}};
    for (const auto& c : cases) {
        c.visible ? tips.VisibleTime(c.given) : tips.DelayTime(c.given);
        // Updating the registered controls logs nothing, so the last message is still the one from
        // the call just made.
        const Message& m = tips.Messages().back();
        EXPECT_EQ(m.msg, clsToolTipEx::TTM_SETDELAYTIME);
        EXPECT_EQ(m.wParam, c.visible ? clsToolTipEx::TTDT_AUTOPOP : clsToolTipEx::TTDT_INITIAL);
        EXPECT_EQ(m.lParam, c.sent) << c.given;
        const ui::ToolTip& tip = Some().ToolTipInfo();
        EXPECT_EQ(c.visible ? tip.visibleMs : tip.showDelayMs, c.sent) << c.given;
    }
}

TEST_F(ToolTipTest, MaxWidthBeforeCreateTakesEffect)
{
    clsToolTipEx fresh;
    EXPECT_EQ(fresh.MaxWidth(), 300);
    fresh.Create(Form().Handle(), false, false);
    EXPECT_EQ(fresh.Messages().back().lParam, 300);

    clsToolTipEx early;
    // Unlike the times, the width is kept when it is set without a window, and Create sends it as
    // its last message.
    early.MaxWidth(400);
    early.Create(Form().Handle(), false, false);
    EXPECT_EQ(early.Messages().back().msg, clsToolTipEx::TTM_SETMAXTIPWIDTH);
    EXPECT_EQ(early.Messages().back().lParam, 400);
    early.AddControl(Some(), "x", false);
    EXPECT_EQ(Some().ToolTipInfo().maxWidthPx, 400);
}

TEST_F(ToolTipTest, WithoutAWindowNothingReachesTheControls)
{
    clsToolTipEx tips;
    // Handle 0 names no window, so Create leaves the tool-tip handle at 0 and later calls reach
    // only the log.
    tips.Create(0, true, true);
    EXPECT_EQ(tips.ToolTipWindow(), 0u);
    tips.MaxWidth(500);
    tips.AddControl(Some(), "lost", false);
    EXPECT_EQ(Some().ToolTipInfo(), ui::ToolTip{});
    for (const Message& m : tips.Messages())
        EXPECT_EQ(m.window, 0u);
}

TEST_F(ToolTipTest, FontWithoutObjectChangesNothing)
{
    clsToolTipEx tips;
    tips.Create(Form().Handle(), true, true);
    const std::size_t before = tips.Messages().size();
    tips.Font(nullptr);
    // A null font is dropped before anything is logged.
    EXPECT_EQ(tips.Messages().size(), before);

    // 12.75 pt counts as 12 whole points; 15 twips a pixel is 96 pixels an inch.
    runtime::FontSpec font{"Arial", 12.75, true, true, false};
    tips.Font(&font);
    const Message& m = tips.Messages().back();
    EXPECT_EQ(m.msg, clsToolTipEx::WM_SETFONT);
    EXPECT_EQ(m.lParam, 1);
    // 1440 / 15 gives 96 pixels an inch, and 12 * 96 / 72 gives 16. Unrounded points would give
    // 12.75 * 96 / 72 = 17.
    EXPECT_EQ(m.fontHeight, -16);
    EXPECT_EQ(m.font.name, "Arial");
}

TEST(ToolTipTextTest, LinesAndTheRightQuoteAsTheShellShowsThem)
{
    const std::vector<Expected> tips = ExpectedTips();
    ASSERT_EQ(tips.size(), 65u);
    // Tip 33: a double CR LF is an empty line between two texts.
    std::vector<std::string> lines;
    std::string text = tips[32].text, line;
    // Each turn cuts the text after the next CR LF, so two breaks in a row leave an empty piece.
    // Two such pairs between three paragraphs make five lines.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos; text.erase(0, at + 2))
        lines.push_back(text.substr(0, at));
    lines.push_back(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[3], "");
#ifdef QPX_TOOLTIP_QT
    const QString shown = qtshell::FromCp1252Lines(tips[11].text);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("sensor\u2019s intrinsic")));
    // The list counts from 0, so index 32 is tip 33. Each CR LF is expected to arrive as a single
    // line feed, which makes every empty line a pair of them.
    EXPECT_EQ(qtshell::FromCp1252Lines(tips[32].text).count(QStringLiteral("\n\n")), 2);
#endif
}

}  // namespace
