// Panels on live dialogs: background and font choices and their archive, font buttons and their
// bitmaps, and the right-aligned text element.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "mfc/archive.h"
#include "mfc/gdi.h"
#include "mfc/wnd.h"
#include "controls/panel_element.h"
#include "controls/user_resize.h"
#include "qpx_test/window_fixture.h"

using qpx_test::Item;

namespace {

// The ids tie the template items, the command handlers and the layout rules together. Id 4999,
// used below, is deliberately not among them.
enum : std::int32_t { kPanel = 4001, kFont = 4002, kColour = 4003, kReading = 4005, kZero = 4006 };

// Client 300 x 200: a text panel with its font and colour buttons, a right-aligned reading
// placeholder scaled with the dialog, and an owner-drawn font button.
class PanelDialog : public mfc::CDialog {
public:
    PanelDialog() : CDialog(410)
    {
        auto& t = Template();
        t.clientWidth = 300;
        t.clientHeight = 200;
        t.items = {
            {mfc::DialogItem::Edit, kPanel, "", {10, 10, 200, 100}, mfc::WS_VISIBLE | mfc::ES_MULTILINE},
            {mfc::DialogItem::Button, kFont, "Font", {210, 10, 240, 30}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
            {mfc::DialogItem::Button, kColour, "Color", {250, 10, 280, 30}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
            {mfc::DialogItem::Static, kReading, "0.00 dBm", {20, 120, 180, 150},
             mfc::WS_VISIBLE | mfc::SS_RIGHT_STYLE},
            {mfc::DialogItem::Button, kZero, "Zero", {200, 150, 264, 172}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
            {mfc::DialogItem::Button, mfc::IDOK, "OK", {10, 170, 60, 190}, mfc::WS_VISIBLE},
        };
        // The layout needs its parent before OnCreate registers the panes. The panel takes the
        // address of an edit member that has no window yet; DoDataExchange binds it later.
        layout.SetParentWnd(this);
        panel.InitPanel(&edit, this);
        OnCommandId(kFont, [this] { panel.ChooseFont(); });
        OnCommandId(kColour, [this] { panel.ChooseBackColor(); });
    }
    // Opens the layout pass that OnInitDialog closes, so the registration of the panes falls
    // inside it.
    int OnCreate() override
    {
        layout.DeleteAllPanes();
        layout.AddStretchXY(kPanel);
        layout.AddScale(kReading);
        layout.BeginLayout();
        return 0;
    }
    bool OnInitDialog() override
    {
        // The base class has to run first: its data exchange binds the edit control, which the
        // panel needs before its style can be shown.
        CDialog::OnInitDialog();
        layout.EndLayout();
        attached = panel.AttachButtons(kFont, kColour);
        panel.RefreshPanel(-1, -1);
        return true;
    }
    void DoDataExchange(mfc::CDataExchange* dx) override { mfc::DDX_Control(dx, kPanel, edit); }
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override
    {
        // The base class answers first and its brush is handed to the panel, which decides on the
        // brush returned.
        return panel.CtlColor(dc, control, CDialog::OnCtlColor(dc, control, kind));
    }

    ui::TextBox& Panel() { return Item<ui::TextBox>(*this, kPanel); }
    // The bitmap of the last copy drawn onto the dialog.
    std::string LastBitmap()
    {
        // Walks the recorded commands from the newest back. Copies without a bitmap name are
        // passed over, so an off-screen copy does not hide the last button bitmap. The result is
        // empty if there is none.
        const auto& drawn = GetDC()->Commands();
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (it->kind == mfc::DrawCommand::Blit && !it->bitmap.empty())
                return it->bitmap;
        return {};
    }
    // The pointer reaches into the command list of the dialog's dc, so it has to be used before
    // more is drawn or the list is cleared. It is null when no text was drawn.
    const mfc::DrawCommand* LastText()
    {
        const auto& drawn = GetDC()->Commands();
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (it->kind == mfc::DrawCommand::Text)
                return &*it;
        return nullptr;
    }

    mfc::CEdit edit;
    updater::CPanelElement panel;
    updater::CUserResize layout;
    bool attached = false;
};

class PanelWindowTest : public qpx_test::WindowTest {
protected:
    // Some tests clear the bitmap resources to provoke failures; registering before and clearing
    // after each test keeps that from reaching the next one.
    void SetUp() override { updater::RegisterPanelBitmaps(); }
    void TearDown() override { mfc::ClearBitmapResources(); }
};

TEST_F(PanelWindowTest, ChosenBackgroundShowsAndSurvivesTheArchive)
{
    std::vector<std::uint8_t> stored;
    {
        PanelDialog dlg;
        ASSERT_TRUE(dlg.Create());
        // Colours carry blue, green and red from the high byte down, so 0xE1FFFF is blue E1 with
        // full green and red, and 0x0000FF is full red.
        EXPECT_EQ(dlg.Panel().BackColor(), 0xE1FFFFu);  // pale yellow, red text
        EXPECT_EQ(dlg.Panel().ForeColor(), 0x0000FFu);
        EXPECT_EQ(dlg.Panel().Font().name, "Courier New");
        // The answer is queued before the click, because the colour dialog is run from within the
        // button's handler.
        dialogs_->AnswerColor(0xAA5500);
        Item<ui::CommandButton>(dlg, kColour).UserClick();
        EXPECT_EQ(dlg.Panel().BackColor(), 0xAA5500u);
        // The dialog was opened once, with the background in use at that moment as its starting
        // colour.
        EXPECT_EQ(dialogs_->colorDialogs, (std::vector<ui::Color>{0xE1FFFF}));
        stored = archivetest::StoredBy([&](mfc::CArchive& ar) { dlg.panel.SerializePanel(ar); });
    }
    ASSERT_EQ(stored.size(), 76u);

    PanelDialog again;
    // The settings are loaded while the panel has no window, and creating the dialog must then
    // show them instead of the defaults.
    ASSERT_TRUE(archivetest::LoadedBy(stored, [&](mfc::CArchive& ar) { again.panel.SerializePanel(ar); }));
    ASSERT_TRUE(again.Create());
    EXPECT_EQ(again.Panel().BackColor(), 0xAA5500u);

    dialogs_->AnswerColor(std::nullopt);  // cancelled: nothing changes
    Item<ui::CommandButton>(again, kColour).UserClick();
    EXPECT_EQ(again.Panel().BackColor(), 0xAA5500u);
}

TEST_F(PanelWindowTest, FontDialogColourBecomesTheTextColour)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ui::FontChoice choice;
    choice.font.name = "Arial";
    choice.font.size = 12;
    choice.color = 0x00FF00;
    dialogs_->AnswerFont(choice);
    Item<ui::CommandButton>(dlg, kFont).UserClick();
    EXPECT_EQ(dlg.panel.Style().textColour, 0x00FF00u);
    // The 12 points become pixels at 96 to the inch: 12 * 96 / 72 = 16. The negative sign asks for
    // character height rather than cell height.
    EXPECT_EQ(dlg.panel.Style().fontHeight, -16);
    EXPECT_EQ(dlg.Panel().ForeColor(), 0x00FF00u);
    EXPECT_EQ(dlg.Panel().Font().name, "Arial");
}

TEST_F(PanelWindowTest, ButtonsTakeTheirBitmapsOrStayPlain)
{
    {
        PanelDialog dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_TRUE(dlg.attached);
        // The button shrinks from 30 x 20 to the 20 x 20 of its bitmap and keeps its top left
        // corner.
        EXPECT_EQ(dlg.GetDlgItem(kFont)->GetWindowRect(), (mfc::RECT{210, 10, 230, 30}));
        EXPECT_EQ(Item<ui::CommandButton>(dlg, kColour).Image().source, "IDB_BCKCOLU");
        // Disabling repaints the button at once with another bitmap of its set, so no Invalidate
        // is needed before the check.
        dlg.GetDlgItem(kColour)->EnableWindow(false);
        EXPECT_EQ(dlg.LastBitmap(), "IDB_BCKCOLX");
    }
    mfc::ClearBitmapResources();
    // One bitmap of the set is not enough. Attaching fails and the colour button keeps its
    // template width of 30 and has no image.
    mfc::RegisterBitmapResource("IDB_FONTU", 20, 20);  // the rest is missing
    PanelDialog plain;
    ASSERT_TRUE(plain.Create());
    EXPECT_FALSE(plain.attached);
    EXPECT_TRUE(Item<ui::CommandButton>(plain, kColour).Image().Empty());
    EXPECT_EQ(plain.GetDlgItem(kColour)->GetWindowRect(), (mfc::RECT{250, 10, 280, 30}));

    // InitPanel was never called, so this panel has no dialog in which to look for the buttons.
    updater::CPanelElement ownerless;
    EXPECT_FALSE(ownerless.AttachButtons(kFont, kColour));
}

TEST_F(PanelWindowTest, FontThatCannotBeMadeIsReportedAndTheOldOneStays)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // Changes the style only. ApplyFont tries to make the font, and when that fails both the
    // window and the panel's own font object keep the previous one.
    dlg.panel.SetFaceName("");
    EXPECT_FALSE(dlg.panel.ApplyFont());
    // An assertion rather than an expectation, since back() on an empty list is undefined.
    ASSERT_FALSE(dialogs_->messageBoxes.empty());
    EXPECT_EQ(dialogs_->messageBoxes.back().text, "can't set font ");
    EXPECT_EQ(dlg.Panel().Font().name, "Courier New");
    EXPECT_STREQ(dlg.panel.Font().Description().faceName, "Courier New");
}

TEST_F(PanelWindowTest, TextElementDrawsRightAlignedInThePlaceholdersPlace)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    updater::CTextElement reading;
    // The placeholder gives its text and rectangle to the element and is then hidden, so that the
    // two are not drawn over each other.
    ASSERT_TRUE(reading.AttachToControl(&dlg, dlg.GetDC(), kReading, &dlg.layout));
    EXPECT_FALSE(dlg.GetDlgItem(kReading)->IsWindowVisible());
    EXPECT_EQ(reading.Text(), "0.00 dBm");
    EXPECT_EQ(reading.DrawRect(), (mfc::RECT{20, 120, 180, 150}));

    reading.SetText("-12.34 dBm");
    // SetText draws at once; nothing else is called before the drawn text is looked at.
    const mfc::DrawCommand* drawn = dlg.LastText();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->text, "-12.34 dBm");
    EXPECT_EQ(drawn->rect, (mfc::RECT{20, 120, 180, 150}));
    EXPECT_EQ(drawn->flags, mfc::DT_SINGLELINE | mfc::DT_RIGHT);
    EXPECT_EQ(drawn->textColour, 0x0000FFu);

    // Off screen: one copy onto the dialog carrying the text at the same place.
    mfc::CDC background;
    reading.SetBackgroundDc(&background);
    // The list is emptied so that front() is the first command of this Redraw and not of an
    // earlier drawing.
    dlg.GetDC()->ClearCommands();
    reading.Redraw();
    const auto& commands = dlg.GetDC()->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front().kind, mfc::DrawCommand::Blit);
    EXPECT_EQ(commands.front().rect, (mfc::RECT{20, 120, 180, 150}));
    // The text is recorded in dialog coordinates, not relative to the off-screen bitmap it was
    // drawn into.
    EXPECT_EQ(dlg.LastText()->rect, (mfc::RECT{20, 120, 180, 150}));
    EXPECT_EQ(dlg.LastText()->text, "-12.34 dBm");

    // Twice the design size: twice the rectangle and the font.
    reading.ScaleToSize(600, 400);
    // Each edge of 20, 120, 180, 150 is doubled, since 600 x 400 is twice the design size of 300 x
    // 200. The font height goes from -14 to -28 in step.
    EXPECT_EQ(reading.DrawRect(), (mfc::RECT{40, 240, 360, 300}));
    EXPECT_EQ(reading.Style().logFont.height, -28);
    // Scaling must not bring the hidden placeholder back.
    EXPECT_FALSE(dlg.GetDlgItem(kReading)->IsWindowVisible());

    reading.DrawPrintf("%s", std::string(1500, 'x').c_str());
    // Formatted text is cut at 999 characters; the other 501 are dropped without an error.
    EXPECT_EQ(dlg.LastText()->text.size(), 999u);
    EXPECT_EQ(reading.Text(), "-12.34 dBm");  // a printf is not kept

    updater::CTextElement none;
    EXPECT_FALSE(none.AttachToControl(&dlg, dlg.GetDC(), 4999, &dlg.layout));
}

TEST_F(PanelWindowTest, FontButtonPaintsItsStateAndDisabledAlwaysState4)
{
    struct Case {
        const char* name;
        bool disabled, focus, held, pushedLook, checkedLook;
        const char* bitmap;
    };
    // Disabled wins over focus and the checked look. The checked look shares its bitmap with the
    // held state, and setting pushedLook makes a held button paint as a normal one.
    const Case cases[] = {
        {"normal", false, false, false, false, false, "#131"},
        {"focused", false, true, false, false, false, "#129"},
        {"held", false, false, true, false, false, "#127"},
        {"held and focused", false, true, true, false, false, "#144"},
        {"held with pushed look off", false, false, true, true, false, "#131"},
        {"checked look", false, false, false, false, true, "#127"},
        {"disabled with focus", true, true, false, false, false, "#125"},
        {"disabled and checked", true, false, false, false, true, "#125"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog and button for each case keep focus, held and disabled states from carrying
        // over. The button is declared after the dialog and so is destroyed before it.
        PanelDialog dlg;
        ASSERT_TRUE(dlg.Create());
        updater::CFontButton zero;
        ASSERT_TRUE(zero.Setup(&dlg, dlg.GetDC(), kZero, &dlg.layout));
        // Unlike the text element's placeholder, the control stays visible, as it still has to
        // take clicks and focus.
        EXPECT_TRUE(dlg.GetDlgItem(kZero)->IsWindowVisible());
        if (c.focus)
            dlg.ItemControl(kZero)->SetFocus();
        zero.SetState(c.held);
        zero.SetPushedLook(c.pushedLook);
        zero.SetCheckedLook(c.checkedLook);
        if (c.disabled)
            zero.EnableWindow(false);
        // Repaints after all the states are set, so the last bitmap shows their combination and
        // not a step on the way.
        dlg.Invalidate();
        EXPECT_EQ(dlg.LastBitmap(), c.bitmap);
        ASSERT_NE(dlg.LastText(), nullptr);
        EXPECT_EQ(dlg.LastText()->text, "Zero");  // the label over the bitmap
        EXPECT_EQ(dlg.LastText()->textColour, 0u);
        EXPECT_EQ(dlg.LastText()->font.weight, 700);
    }
}

TEST_F(PanelWindowTest, PanelOnALiveControlStartsFromItsFont)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::LOGFONT font{};
    std::strcpy(font.faceName, "Lucida Console");
    font.height = -20;
    font.weight = 400;
    dlg.edit.SetFont(font);
    // Given a control that already has a window, the panel takes over its font. The detached panel
    // below has none to ask and falls back to Courier New at -14.
    updater::CPanelElement panel(&dlg.edit, &dlg);
    EXPECT_STREQ(panel.Style().logFont.faceName, "Lucida Console");
    EXPECT_EQ(panel.Style().logFont.height, -20);

    updater::CPanelElement detached;
    detached.InitPanel();
    EXPECT_STREQ(detached.Style().logFont.faceName, "Courier New");
    EXPECT_EQ(detached.Style().logFont.height, -14);
}

TEST_F(PanelWindowTest, FontButtonResizesItsLabelAndLetsGoOnRelease)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    updater::CFontButton zero;
    ASSERT_TRUE(zero.Setup(&dlg, dlg.GetDC(), kZero, &dlg.layout));
    // Read before resizing, so that the test depends on the ratio and not on the height the label
    // starts with.
    const std::int32_t height = zero.label.Style().logFont.height;
    zero.Resize(600, 400);
    EXPECT_EQ(zero.label.Style().logFont.height, height * 2);
    EXPECT_TRUE(dlg.GetDlgItem(kZero)->IsWindowVisible());
    EXPECT_EQ(dlg.LastText()->font.height, height * 2);

    // After the release the dialog no longer finds this object under the id. Repaint must draw
    // nothing, and repainting the dialog must not reach the button.
    zero.Release();
    EXPECT_FALSE(zero.Ready());
    EXPECT_FALSE(zero.HasWindow());
    EXPECT_NE(dlg.GetDlgItem(kZero), &zero);
    dlg.GetDC()->ClearCommands();
    zero.Repaint();
    dlg.Invalidate();
    for (const mfc::DrawCommand& c : dlg.GetDC()->Commands())
        EXPECT_NE(c.bitmap.rfind('#', 0), 0u) << c.bitmap;  // no state bitmap painted any more
}

TEST_F(PanelWindowTest, FontButtonWithoutItsBitmapsIsNotReady)
{
    mfc::ClearBitmapResources();
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    updater::CFontButton zero;
    // The dialog itself opens without the bitmaps; only Setup fails, and a later Repaint then has
    // to draw nothing.
    EXPECT_FALSE(zero.Setup(&dlg, dlg.GetDC(), kZero, &dlg.layout));
    EXPECT_FALSE(zero.Ready());
    dlg.GetDC()->ClearCommands();
    zero.Repaint();
    EXPECT_TRUE(dlg.GetDC()->Commands().empty());
}

}  // namespace
