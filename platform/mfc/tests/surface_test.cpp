// What the framework's dialogs hand to the window layer so a shell can show them: edit
// selection, combo selection, moves, stacking, owner drawing onto the paint surface,
// pressed buttons and group boxes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfc/dialogs.h"
#include "mfc/gdi.h"
#include "mfc/wnd.h"
#include "platform/clock.h"
#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

// Checks that the framework's dialog classes and the ui controls behind them stay in agreement,
// whichever side makes the change. A dialog is built from a template, Create makes its window and
// controls, and SubclassDlgItem then ties a framework object to one control by id. The tests act
// through the framework object and read the control, or call the control's User methods as a shell
// would and read the framework object. Drawing takes a similar path, from the dialog's device
// context to the paint surface of its window.
enum : std::int32_t { kLog = 2001, kPort = 2002, kFont = 2003, kGroup = 2004, kPanel = 2005, kPlain = 2006 };

class PanelDialog : public mfc::CDialog {
public:
    PanelDialog() : CDialog(150)
    {
        // Item rectangles are left, top, right, bottom, so the font button {160, 5, 224, 27} is 64
        // wide and 22 high. The tests rely on these numbers, on the client size and on the group
        // box being the last item.
        Template() = {.caption = "Panels", .clientWidth = 240, .clientHeight = 160, .items = {
            {mfc::DialogItem::Edit, kLog, "", {5, 5, 150, 60}, mfc::WS_VISIBLE | mfc::ES_MULTILINE},
            {mfc::DialogItem::Combo, kPort, "", {5, 65, 150, 85}, mfc::WS_VISIBLE | mfc::CBS_DROPDOWN},
            {mfc::DialogItem::Button, kFont, "", {160, 5, 224, 27}, mfc::WS_VISIBLE | mfc::BS_OWNERDRAW},
            {mfc::DialogItem::Button, kPlain, "Plain", {160, 30, 224, 50}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Static, kPanel, "", {160, 90, 230, 110}, mfc::WS_VISIBLE},
            // Listed last, as templates often do: it must still lie beneath what it surrounds.
            {mfc::DialogItem::GroupBox, kGroup, "Port", {0, 0, 155, 90}, mfc::WS_VISIBLE},
        }};
        OnNotify(kPort, mfc::CBN_SELCHANGE, [this] { log.push_back("selchange"); });
        OnNotify(kPort, mfc::CBN_EDITCHANGE, [this] { log.push_back("editchange"); });
    }
    // Moves, sizes and combo notifications go into one log, so a test can check their order and
    // also that nothing else was sent.
    void OnMove(std::int32_t x, std::int32_t y) override
    {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnSize(mfc::UINT, std::int32_t w, std::int32_t h) override
    {
        log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    // Dereferences the lookup directly, so the dialog must have been created and the id must be in
    // the template.
    ui::Control& Item(std::int32_t id) { return *ItemControl(id); }
    std::vector<std::string> log;
};

// Draws its state as a text into its own rectangle.
class StateButton : public mfc::CButton {
public:
    // One entry for each DrawItem call, so back() is the state the button was last drawn in.
    std::vector<mfc::UINT> states;
    void DrawItem(mfc::DRAWITEMSTRUCT& item) override
    {
        states.push_back(item.itemState);
        // The rectangle is in the dialog's client coordinates, so the fill lands on the window's
        // surface at the button's own place.
        const mfc::RECT r = GetWindowRect();
        item.dc->FillSolidRect(r, 0x808080);
    }
};

using MfcSurfaceTest = qpx_test::WindowTest;

TEST_F(MfcSurfaceTest, EditSelectionAndTopLineLiveInTheControlSoTheUsersChoiceIsSeen)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(kLog, &dlg));
    // Each line end counts as two characters, so the lines start at 0, 5, 10 and 17. "two" is
    // therefore 5 to 8.
    edit.SetWindowText("one\r\ntwo\r\nthree\r\nfour");
    auto& box = static_cast<ui::TextBox&>(dlg.Item(kLog));

    edit.SetSel(5, 8);
    EXPECT_EQ(box.SelStart(), 5);
    EXPECT_EQ(box.SelText(), "two");
    // The user selects "three" in the shell.
    ASSERT_TRUE(box.UserSetSel(10, 5));
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 15);
    EXPECT_EQ(edit.LineFromChar(-1), 2) << "the caret's line follows the user's selection";
    EXPECT_EQ(edit.LineIndex(-1), 10);

    // LineScroll moves relative to the current top line, while UserScroll names the new top line
    // itself.
    edit.LineScroll(2);
    EXPECT_EQ(box.FirstVisibleLine(), 2);
    ASSERT_TRUE(box.UserScroll(1));
    EXPECT_EQ(edit.GetFirstVisibleLine(), 1);
    // The top line is 1 here, so a plain 32-bit sum would overflow. The result stops at 3, the
    // last of four lines counted from zero.
    edit.LineScroll(0x7FFFFFFF);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 3) << "no overflow past the last line";

    edit.SetSel(-1, 0);
    edit.ReplaceSel("\r\nfive");
    // The 21 characters grow by 6, and the caret must end at 27 with nothing selected, which shows
    // that the new line was appended and did not replace the user's selection.
    EXPECT_EQ(edit.GetLineCount(), 5);
    edit.GetSel(start, end);
    EXPECT_EQ(start, static_cast<std::int32_t>(box.Text().size()));
    EXPECT_EQ(end, start);
    EXPECT_EQ(box.SelLength(), 0);
}

TEST_F(MfcSurfaceTest, ComboTextNeverSelectsAnEntry)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CComboBox combo;
    ASSERT_TRUE(combo.SubclassDlgItem(kPort, &dlg));
    combo.AddString("COM1");
    combo.AddString("COM2");
    auto& box = static_cast<ui::ComboBox&>(dlg.Item(kPort));

    combo.SetCurSel(0);
    EXPECT_EQ(combo.GetWindowText(), "COM1");
    // The text equals the second entry, yet the index becomes -1: setting text drops the selection
    // and does not search the list.
    combo.SetWindowText("COM2");
    EXPECT_EQ(combo.GetCurSel(), -1);
    EXPECT_EQ(box.ListIndex(), -1) << "the shell shows what the program reads";
    // An entry is selected again so that the user's typing has a selection to drop; the log is
    // then cleared to hold only what the user's two actions send.
    combo.SetCurSel(1);
    dlg.log.clear();
    ASSERT_TRUE(box.UserSetText("COM1"));
    EXPECT_EQ(combo.GetCurSel(), -1);
    ASSERT_TRUE(box.UserSelect(0));
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"editchange", "selchange"}));
}

TEST_F(MfcSurfaceTest, UsersMoveOfTheWindowSendsWmMove)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ui::Window& w = *dlg.UiWindow();
    dlg.log.clear();
    w.Move(40, 30, w.Width(), w.Height());  // what the shell reports
    // The dialog is told the position of its client area, not of the window: 4 pixels of frame
    // give 40 + 4 = 44, and the frame plus a 19 pixel caption give 30 + 4 + 19 = 53. The size is
    // unchanged, so no size entry follows.
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"move 44,53"}));
    dlg.log.clear();
    w.Move(40, 30, w.Width() + 10, w.Height());
    // Same position, wider window: only the size is reported, as the client area, 240 + 10 by 160.
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"size 250x160"}));
}

TEST_F(MfcSurfaceTest, BringWindowToTopRaisesTheControlAndGroupBoxesLieBeneath)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // ZIndex counts from 0 at the top, so with six items the bottom is 5. The group box must hold
    // that place even after another control is raised.
    const int last = static_cast<int>(dlg.Template().items.size()) - 1;
    EXPECT_EQ(dlg.Item(kGroup).ZIndex(), last);
    EXPECT_NE(dlg.Item(kLog).ZIndex(), 0);
    dlg.GetDlgItem(kLog)->BringWindowToTop();
    EXPECT_EQ(dlg.Item(kLog).ZIndex(), 0);
    EXPECT_EQ(dlg.Item(kGroup).ZIndex(), last);
}

TEST_F(MfcSurfaceTest, OwnerDrawnButtonPaintsOntoTheWindowSurfaceAndShowsTheUsersPress)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    StateButton button;
    ASSERT_TRUE(button.SubclassDlgItem(kFont, &dlg));
    auto& ui = static_cast<ui::CommandButton&>(dlg.Item(kFont));
    EXPECT_TRUE(ui.OwnerDrawn());
    EXPECT_FALSE(static_cast<ui::CommandButton&>(dlg.Item(kPlain)).OwnerDrawn());

    // Drops what was painted while the dialog was set up, so the commands checked below come from
    // the press and release.
    dlg.UiWindow()->Surface().Clear();
    ASSERT_TRUE(ui.UserPress(true));
    EXPECT_TRUE(button.GetState());
    ASSERT_FALSE(button.states.empty());
    EXPECT_NE(button.states.back() & mfc::ODS_SELECTED, 0u);
    ASSERT_TRUE(ui.UserPress(false));
    EXPECT_FALSE(button.GetState());
    EXPECT_EQ(button.states.back() & mfc::ODS_SELECTED, 0u);

    const auto& commands = dlg.UiWindow()->Surface().Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().kind, ui::PaintCommand::Fill);
    // The surface stores left, top, width and height, so the button's right and bottom edges, 224
    // and 27, become 64 and 22.
    EXPECT_EQ(commands.back().rect, (ui::Rect{160, 5, 64, 22}));
    EXPECT_EQ(commands.back().color, 0x808080u);

    button.SetState(true);  // the program's pushed look reaches the control too
    EXPECT_TRUE(ui.Pressed());

    // Styles changed later switch the shell's own face off or on.
    mfc::CButton plain;
    ASSERT_TRUE(plain.SubclassDlgItem(kPlain, &dlg));
    // ModifyStyle removes the bits of its first argument before adding those of the second, so the
    // button type is replaced and not mixed with the old one.
    plain.ModifyStyle(0x0F, mfc::BS_OWNERDRAW);
    EXPECT_TRUE(static_cast<ui::CommandButton&>(dlg.Item(kPlain)).OwnerDrawn());
    plain.ModifyStyle(0x0F, 0);
    EXPECT_FALSE(static_cast<ui::CommandButton&>(dlg.Item(kPlain)).OwnerDrawn());
}

TEST_F(MfcSurfaceTest, DialogDrawingReachesTheSurfaceAsFillsTextsAndNamedBitmaps)
{
    mfc::RegisterBitmapResource("IDB_FONTU", 20, 18);
    // A numeric id is registered under a name made of # and the number, so ids and names share one
    // lookup.
    mfc::RegisterBitmapResource(131u, 64, 22);
    ASSERT_TRUE(ui::FindBitmap("#131")) << "shells find the picture by the same name";
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CDC* dc = dlg.GetDC();
    ui::PaintSurface& surface = dlg.UiWindow()->Surface();
    surface.Clear();

    mfc::LOGFONT font{};
    std::strcpy(font.faceName, "Arial");
    // A negative height is the character height in pixels; at 96 pixels to the inch, 16 of them
    // make 16 * 72 / 96 = 12 points, the size expected below.
    font.height = -16;
    font.weight = 700;
    dc->SelectFont(font);
    dc->SetTextColor(0x0000FF);
    dc->SetBkColor(0x00FFFF);
    dc->SetBkMode(mfc::OPAQUE);
    dc->DrawText("-12.5 dBm", {160, 90, 230, 110}, mfc::DT_RIGHT | mfc::DT_VCENTER | mfc::DT_SINGLELINE);
    // Each text command keeps the colours and mode in force when it was drawn, so this change
    // affects "x" but not the text before it.
    dc->SetBkMode(mfc::TRANSPARENT);
    dc->DrawText("x", {0, 0, 10, 10}, mfc::DT_CENTER);

    mfc::CBitmap up;
    ASSERT_TRUE(up.LoadBitmap("IDB_FONTU"));
    mfc::CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SelectObject(&up);
    dc->BitBlt(160, 5, 20, 18, &memory, 0, 0);
    // An off-screen bitmap with text drawn into it: only its contents show.
    mfc::CBitmap scratch;
    ASSERT_TRUE(scratch.CreateCompatibleBitmap(30, 10));
    memory.SelectObject(&scratch);
    memory.FillSolidRect({0, 0, 30, 10}, 0x112233);
    dc->BitBlt(100, 120, 30, 10, &memory, 0, 0);

    const auto& c = surface.Commands();
    // Two texts, one named bitmap and one fill. The scratch bitmap has no name a shell could look
    // up, so its recorded fill is replayed at the blit's destination, moved from (0, 0) to (100,
    // 120).
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, ui::PaintCommand::Text);
    EXPECT_EQ(c[0].text, "-12.5 dBm");
    EXPECT_EQ(c[0].rect, (ui::Rect{160, 90, 70, 20}));
    EXPECT_EQ(c[0].align, ui::textalign::Right | ui::textalign::VCenter | ui::textalign::SingleLine);
    EXPECT_EQ(c[0].color, 0x0000FFu);
    EXPECT_TRUE(c[0].opaque);
    EXPECT_EQ(c[0].backColor, 0x00FFFFu);
    EXPECT_EQ(c[0].font.name, "Arial");
    EXPECT_DOUBLE_EQ(c[0].font.size, 12.0);
    EXPECT_TRUE(c[0].font.bold);
    EXPECT_FALSE(c[1].opaque);
    EXPECT_EQ(c[1].align, ui::textalign::Center);
    EXPECT_EQ(c[2].kind, ui::PaintCommand::Bitmap);
    EXPECT_EQ(c[2].bitmap, "IDB_FONTU");
    EXPECT_EQ(c[2].rect, (ui::Rect{160, 5, 20, 18}));
    EXPECT_EQ(c[3].kind, ui::PaintCommand::Fill) << "no bitmap command for the unnamed one";
    EXPECT_EQ(c[3].rect, (ui::Rect{100, 120, 30, 10}));
    EXPECT_EQ(c[3].color, 0x112233u);
    // The registry outlives the test, so it is emptied here, and the lookup by name must then fail
    // for the shell as well.
    mfc::ClearBitmapResources();
    EXPECT_FALSE(ui::FindBitmap("#131"));
}

TEST_F(MfcSurfaceTest, SurfaceOfADestroyedDialogIsNoLongerDrawnOn)
{
    PanelDialog dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.DestroyWindow());
    // GetDC still returns a context when the dialog has no window; one still tied to the old
    // surface would write into a destroyed object.
    dlg.GetDC()->FillSolidRect({0, 0, 5, 5}, 0);  // must not reach the old window
    ASSERT_TRUE(dlg.Create());
    // Cleared so that the count of 1 proves the context now draws on the new window's surface.
    dlg.UiWindow()->Surface().Clear();
    dlg.GetDC()->FillSolidRect({0, 0, 5, 5}, 0);
    EXPECT_EQ(dlg.UiWindow()->Surface().Commands().size(), 1u);
}

}  // namespace
