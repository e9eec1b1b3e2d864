// The non-window parts of layouts and panels: each pane rule, pane state, the size constraint,
// panel styles and fonts, and the golden bytes of their archive records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "controls/pane_layout.h"
#include "controls/panel_style.h"
#include "mfc/archive.h"

using archivetest::Bytes;
using archivetest::Le32;
using updater::ConstrainInput;
using updater::PaneRule;
using updater::Size;

// The fourteen rows share one base rectangle and one design size, so no row depends on the result
// of the row before it. They cover a growth of both sides and a shrink small enough for rounding
// to show.
TEST(PaneRules, EachRuleOnGrowAndShrink)
{
    const mfc::RECT base{10, 20, 110, 70};
    const Size design{400, 300};
    struct Case {
        PaneRule rule;
        Size size;
        mfc::RECT expected;
    };
    // The whole size difference goes to right or bottom for a stretch and to both edges for a
    // move; centring adds half of it to both edges. Scale multiplies each edge by new size over
    // design size: at 397 the left edge is 10 * 397 / 400 = 9.925, cut to 9. Centring at -3 adds
    // -1, not -2, so left 10 becomes 9, and at -1 it adds 0.
    const Case cases[] = {
        // dx = 100, dy = 60
        {PaneRule::StretchX, {500, 360}, {10, 20, 210, 70}},
        {PaneRule::StretchY, {500, 360}, {10, 20, 110, 130}},
        {PaneRule::StretchXY, {500, 360}, {10, 20, 210, 130}},
        {PaneRule::MoveX, {500, 360}, {110, 20, 210, 70}},
        {PaneRule::MoveY, {500, 360}, {10, 80, 110, 130}},
        {PaneRule::MoveXY, {500, 360}, {110, 80, 210, 130}},
        {PaneRule::CenterX, {500, 360}, {60, 20, 160, 70}},
        {PaneRule::CenterY, {500, 360}, {10, 50, 110, 100}},
        {PaneRule::CenterXY, {500, 360}, {60, 50, 160, 100}},
        {PaneRule::Scale, {500, 360}, {12, 24, 137, 84}},  // 12.5, 24, 137.5, 84 truncated
        // dx = -3, dy = -1: halves round towards zero
        {PaneRule::CenterXY, {397, 299}, {9, 20, 109, 70}},
        {PaneRule::Scale, {397, 299}, {9, 19, 109, 69}},
        {PaneRule::StretchXY, {397, 299}, {10, 20, 107, 69}},
        {PaneRule::MoveXY, {397, 299}, {7, 19, 107, 69}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updater::ApplyPaneRule(c.rule, base, design, c.size), c.expected)
            << static_cast<int>(c.rule) << " at " << c.size.width << "x" << c.size.height;
    }
}

// Checks what a pane remembers between passes: its first rectangle, the last size it was laid out
// for, and whether it is hidden. A false result means there is nothing to move, and for the hidden
// pane the output rectangle also stays as it was.
TEST(PaneState, BaseFromFirstUseSkipsSameSizeAndHidden)
{
    updater::PaneState pane;
    pane.controlId = 1001;
    pane.baseSize = {400, 300};
    mfc::RECT r{};
    // The pane has no rectangle yet, so the one passed in becomes its base. 450 - 400 = 50 moves
    // left from 10 to 60.
    ASSERT_TRUE(pane.Arrange(PaneRule::MoveX, {10, 20, 110, 70}, {450, 300}, r));
    EXPECT_EQ(r, (mfc::RECT{60, 20, 160, 70}));
    // Later passes start from the first rectangle, not from where the control is now.
    ASSERT_TRUE(pane.Arrange(PaneRule::MoveX, r, {420, 300}, r));
    // 420 is 20 above the design width, so left is 10 + 20 = 30. Counted from the rectangle passed
    // in, it would be 80, and the error would grow with each resize.
    EXPECT_EQ(r, (mfc::RECT{30, 20, 130, 70}));
    EXPECT_FALSE(pane.Arrange(PaneRule::MoveX, r, {420, 300}, r));  // same size again

    updater::PaneState hidden;
    hidden.baseSize = {400, 300};
    hidden.hidden = true;
    mfc::RECT untouched{1, 2, 3, 4};
    // The call is refused but still records the rectangle as the base, which the last check of
    // this test relies on.
    EXPECT_FALSE(hidden.Arrange(PaneRule::StretchXY, {10, 20, 110, 70}, {500, 400}, untouched));
    EXPECT_EQ(untouched, (mfc::RECT{1, 2, 3, 4}));
    hidden.hidden = false;  // shown again: laid out from its first rectangle
    // The size is the same as in the refused call, so that call must not have counted 500x400 as
    // laid out, or this one would be skipped. {0, 0, 5, 5} is ignored: the recorded right and
    // bottom, 110 and 70, each grow by 100.
    ASSERT_TRUE(hidden.Arrange(PaneRule::StretchXY, {0, 0, 5, 5}, {500, 400}, untouched));
    EXPECT_EQ(untouched, (mfc::RECT{10, 20, 210, 170}));
}

TEST(PaneConstrain, DesignFloorAspectAndScreen)
{
    ConstrainInput plain;
    plain.designSize = {400, 300};
    plain.lastSize = {400, 300};
    // The ratio is given as width over height. It has no effect on rows where keepAspect is off.
    plain.aspectRatio = 400.0 / 300.0;

    struct Case {
        const char* what;
        bool keepAspect;
        Size last;
        Size requested;
        Size expected;
    };
    // With keepAspect, the side that differs from the last size leads. Width 600 gives 600 / (4/3)
    // = 450 high; height 500 gives 666.67 wide, rounded to 667 and not cut as in the pane rules.
    // In the last row 300 wide gives 225 high, and since both are below the design the result is
    // 400x300.
    const Case cases[] = {
        {"smaller than the design", false, {500, 400}, {350, 280}, {400, 300}},
        {"one side below the design", false, {500, 400}, {600, 200}, {600, 300}},
        {"free growth", false, {400, 300}, {640, 310}, {640, 310}},
        {"wider only: height follows", true, {400, 300}, {600, 300}, {600, 450}},
        {"taller only: width follows", true, {400, 300}, {400, 450}, {600, 450}},
        {"narrower: height follows", true, {800, 600}, {700, 600}, {700, 525}},
        {"lower: width follows", true, {800, 600}, {800, 500}, {667, 500}},
        {"aspect then floor", true, {500, 375}, {300, 375}, {400, 300}},
    };
    for (const Case& c : cases) {
        // A fresh copy per row keeps one row's flags and sizes out of the next.
        ConstrainInput in = plain;
        in.keepAspect = c.keepAspect;
        in.lastSize = c.last;
        in.requested = c.requested;
        EXPECT_EQ(updater::ConstrainSize(in), c.expected) << c.what;
    }

    // Unchanged size or a running layout pass: taken as given, even below the design.
    ConstrainInput same = plain;
    same.lastSize = {100, 100};
    same.requested = {100, 100};
    EXPECT_EQ(updater::ConstrainSize(same), (Size{100, 100}));
    ConstrainInput running = plain;
    // The last size is still 400x300 here, so the request does count as a change and only the
    // running flag lets 50x60 through.
    running.layoutRunning = true;
    running.requested = {50, 60};
    EXPECT_EQ(updater::ConstrainSize(running), (Size{50, 60}));

    // Too large for the screen: cut to it, the other side following the ratio.
    ConstrainInput screen = plain;
    screen.keepAspect = true;
    // The frame is taken off the screen before comparing: 1024 - 16 = 1008 and 768 - 39 = 729 are
    // the largest client sides.
    screen.frame = {16, 39};
    screen.screen = {1024, 768};
    screen.requested = {1200, 300};
    // 1200 x 900; width to 1008 gives 756; height to 729 gives 972.
    EXPECT_EQ(updater::ConstrainSize(screen), (Size{972, 729}));
}

// Pins the stored layout byte for byte, because settings already saved must stay readable. A
// change of field order or width fails here even if saving and loading still agree with each
// other.
TEST(PaneLayoutRecord, GoldenBytesAndRoundTrip)
{
    updater::PaneLayoutState state;
    state.placement = {44, 0, 3, {-1, -1}, {-1, -1}, {100, 50, 740, 530}};
    state.savedPlacement = {44, 2, 1, {0, 0}, {0, 0}, {80, 40, 480, 340}};
    state.clientRect = {0, 0, 384, 261};
    state.lastClientRect = {0, 0, 624, 451};

    Bytes expected;
    // Eleven 32-bit values make up one placement of 44 bytes, which is also its first value. The
    // -1 coordinates are stored in two's complement as 0xFFFFFFFF.
    for (std::uint32_t v : {44u, 0u, 3u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 100u, 50u, 740u, 530u})
        Le32(expected, v);
    for (std::uint32_t v : {44u, 2u, 1u, 0u, 0u, 0u, 0u, 80u, 40u, 480u, 340u})
        Le32(expected, v);
    for (std::uint32_t v : {0u, 0u, 384u, 261u, 0u, 0u, 624u, 451u})
        Le32(expected, v);
    // Two placements of 44 bytes and two rectangles of 16 give 120. A wrong total stops the test
    // before the bytes are compared.
    ASSERT_EQ(expected.size(), updater::PaneLayoutState::kRecordSize);

    const Bytes stored = archivetest::Stored(state);
    EXPECT_EQ(stored, expected);

    updater::PaneLayoutState loaded;
    EXPECT_TRUE(archivetest::Loaded(loaded, stored));
    EXPECT_EQ(loaded, state);

    // 119 bytes: nothing taken.
    updater::PaneLayoutState untouched;
    // A record one byte short is refused as a whole. Fields read before the end was noticed must
    // not reach the state, so it still equals a default one.
    EXPECT_FALSE(archivetest::Loaded(untouched, Bytes(stored.begin(), stored.end() - 1)));
    EXPECT_EQ(untouched, updater::PaneLayoutState{});
}

TEST(PanelStyle, FontSizeArithmetic)
{
    struct Case {
        std::int32_t points;
        std::int32_t height;
    };
    // -(points * 100 / 72) rounded half away from zero
    const Case cases[] = {{8, -11}, {10, -14}, {7, -10}, {9, -13}, {18, -25}, {72, -100}, {0, 0}};
    for (const Case& c : cases) {
        updater::PanelStyle panel;
        panel.SetFontSize(c.points);
        EXPECT_EQ(panel.logFont.height, c.height) << c.points;
        EXPECT_EQ(panel.fontHeight, c.height) << c.points;
        EXPECT_EQ(panel.fontPoints, c.points);
    }
    updater::PanelStyle panel;
    panel.SetFontSize(8);
    panel.SetFontHeight(-30);
    // A negative size is not stored. The 8 points set earlier are converted again, so the height
    // ends at -11 and not at the -30 set in between.
    panel.SetFontSize(-1);  // keeps 8 points
    EXPECT_EQ(panel.logFont.height, -11);
}

TEST(PanelStyle, InitialFontAndScaling)
{
    updater::PanelStyle panel;
    // The colours are in place before InitPanel runs; that call is needed for the font.
    EXPECT_EQ(panel.backColour, 0xE1FFFFu);
    EXPECT_EQ(panel.textColour, 0x0000FFu);
    panel.InitPanel();
    EXPECT_STREQ(panel.logFont.faceName, "Courier New");
    EXPECT_EQ(panel.logFont.height, -14);
    EXPECT_EQ(panel.logFont.width, 0);
    EXPECT_EQ(panel.logFont.weight, 400);
    EXPECT_EQ(panel.logFont.charSet, 255);
    EXPECT_EQ(panel.logFont.italic, 0);

    mfc::LOGFONT controlFont;
    controlFont.height = -20;
    // Six bytes are the five letters and the closing zero.
    std::memcpy(controlFont.faceName, "Arial", 6);
    updater::PanelStyle fromControl;
    // A font passed in takes the place of the Courier New default, face and height alike.
    fromControl.InitPanel(&controlFont);
    EXPECT_STREQ(fromControl.logFont.faceName, "Arial");
    EXPECT_EQ(fromControl.logFont.height, -20);

    panel.SetFontWidth(6);
    panel.SetReferenceSize(400, 300);
    struct Case {
        std::int32_t w, h, width, height;
    };
    // Width and height scale separately and are cut towards zero: 6 * 500 / 400 = 7.5 gives 7, and
    // -14 * 310 / 300 = -14.47 gives -14.
    const Case cases[] = {{800, 450, 12, -21}, {500, 310, 7, -14}, {400, 300, 6, -14}, {200, 150, 3, -7}};
    for (const Case& c : cases) {
        // The same panel goes through all rows, so scaling must start from the set font size, not
        // from the last result. After the first row's width of 12, the second would otherwise give
        // 15 instead of 7.
        panel.ScaleFont(c.w, c.h);
        EXPECT_EQ(panel.logFont.width, c.width) << c.w;
        EXPECT_EQ(panel.logFont.height, c.height) << c.h;
    }
    updater::PanelStyle noReference;
    noReference.InitPanel();
    noReference.ScaleFont(800, 600);  // no reference size: unchanged, no division by zero
    EXPECT_EQ(noReference.logFont.height, -14);

    mfc::LOGFONT chosen = panel.logFont;
    chosen.height = -33;
    // The chosen height must also reach fontHeight, which is kept beside the font itself, and the
    // colour arrives as a separate argument.
    panel.TakeChosenFont(chosen, 0x00808000);
    EXPECT_EQ(panel.textColour, 0x00808000u);
    EXPECT_EQ(panel.fontHeight, -33);
}

// The record is four 32-bit values followed by the font. The black text colour is chosen on
// purpose: it is zero and differs from the default, so a load that took zero for "not set" would
// fail here.
TEST(PanelRecord, GoldenBytesAndColourSurvivesSaveAndLoad)
{
    updater::PanelStyle panel;
    panel.InitPanel();
    panel.SetBackColor(0x00C08040);
    panel.SetTextColor(0x00000000);
    panel.SetFontWidth(6);
    panel.SetFontSize(8);

    Bytes expected;
    Le32(expected, 0x00C08040);
    Le32(expected, 0);
    Le32(expected, 6);
    Le32(expected, static_cast<std::uint32_t>(-11));
    // Width and height change places between the two parts: the panel's own values are stored
    // width first, the font's height first.
    Le32(expected, static_cast<std::uint32_t>(-11));  // font record: height, width, ...
    Le32(expected, 6);
    Le32(expected, 0);
    Le32(expected, 0);
    Le32(expected, 400);
    // The font's single-byte fields. The 255 is the character set that InitPanel puts in, and it
    // must survive as an unsigned byte.
    for (std::uint8_t b : {0, 0, 0, 255, 0, 0, 0, 0})
        expected.push_back(b);
    const std::string face = "Courier New";
    expected.insert(expected.end(), face.begin(), face.end());
    // The face name always takes 32 bytes, so 21 zeros follow the 11 letters.
    expected.resize(expected.size() + 32 - face.size(), 0);
    // 16 bytes of panel values, 20 of font numbers, 8 single bytes and 32 of face name give 76.
    ASSERT_EQ(expected.size(), updater::PanelStyle::kRecordSize);

    const Bytes stored = archivetest::StoredBy([&](mfc::CArchive& ar) { panel.SerializePanel(ar); });
    EXPECT_EQ(stored, expected);

    // InitPanel is not called on this panel, so the font compared below can only come from the
    // record.
    updater::PanelStyle loaded;
    EXPECT_TRUE(archivetest::LoadedBy(stored, [&](mfc::CArchive& ar) { loaded.SerializePanel(ar); }));
    EXPECT_EQ(loaded.backColour, 0x00C08040u);
    EXPECT_EQ(loaded.textColour, 0u);
    EXPECT_EQ(loaded.fontWidth, 6);
    EXPECT_EQ(loaded.fontHeight, -11);
    EXPECT_EQ(loaded.logFont, panel.logFont);

    updater::PanelStyle untouched;
    // 75 of the 76 bytes: as with the pane layout, a short record changes nothing.
    EXPECT_FALSE(archivetest::LoadedBy(Bytes(stored.begin(), stored.begin() + 75),
                                       [&](mfc::CArchive& ar) { untouched.SerializePanel(ar); }));
    EXPECT_EQ(untouched, updater::PanelStyle{});
}

TEST(TextElement, DrawFlagsFollowThePlaceholder)
{
    using namespace updater;
    struct Case {
        std::uint32_t style;
        std::uint32_t flags;
    };
    // Horizontal and vertical placement are worked out separately and combined. Left and top have
    // the value zero in the platform's DT_ flags, so the plain style adds nothing to the single
    // line.
    const Case cases[] = {
        {0, DT_SINGLELINE},
        {SS_RIGHT, DT_SINGLELINE | DT_RIGHT},
        {SS_CENTER, DT_SINGLELINE | DT_CENTER},
        {SS_RIGHT | SS_CENTERIMAGE, DT_SINGLELINE | DT_RIGHT | DT_VCENTER},
        {SS_CENTERIMAGE, DT_SINGLELINE | DT_VCENTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextDrawFlags(c.style), c.flags) << c.style;
}

TEST(FontButton, PaintedStateFromTheDrawRecord)
{
    using namespace updater;
    struct Case {
        std::uint32_t item;
        bool pushedLook;
        bool checkedLook;
        std::int32_t state;
    };
    // Pushed counts 1, and focus or default counts 2 once, so both together give 3. Disabled or
    // grayed gives 4 whatever else is set. The first flag suppresses the pushed part but leaves
    // the focus part, and the second gives the pushed part without a press.
    const Case cases[] = {
        {0, false, false, 0},
        {ODS_FOCUS, false, false, 2},
        {ODS_SELECTED, false, false, 1},
        {ODS_SELECTED | ODS_FOCUS, false, false, 3},
        {ODS_SELECTED | ODS_DEFAULT, false, false, 3},
        {ODS_SELECTED | ODS_FOCUS, true, false, 2},  // pushed look off
        {0, false, true, 1},                         // checked look
        {ODS_DEFAULT, false, true, 3},
        {ODS_DISABLED, false, false, 4},
        {ODS_DISABLED | ODS_FOCUS | ODS_SELECTED, false, true, 4},
        {ODS_GRAYED | ODS_FOCUS, false, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontButtonState(c.item, c.pushedLook, c.checkedLook), c.state) << c.item;

    EXPECT_EQ(FontButtonBitmap(0, 0), 131u);
    EXPECT_EQ(FontButtonBitmap(0, 4), 125u);
    EXPECT_EQ(FontButtonBitmap(1, 3), 145u);
    EXPECT_EQ(FontButtonBitmap(1, 4), 126u);
    // Either argument out of range gives 0 instead of a bitmap number: the first may be 0 or 1,
    // and 5 is one past the last state.
    EXPECT_EQ(FontButtonBitmap(2, 0), 0u);
    EXPECT_EQ(FontButtonBitmap(0, 5), 0u);
}
