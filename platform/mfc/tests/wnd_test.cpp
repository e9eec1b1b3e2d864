// The framework's dialogs on the window layer: modal runs with data exchange and validation,
// notifications, messages and timers, placement, control wrappers, menus, colours, font choice
// and owners.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mfc/dialogs.h"
#include "mfc/wnd.h"
#include "platform/clock.h"
#include "qpx_test/window_fixture.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace {

// Plays a user against dialogs built on the window layer and checks what the framework classes
// report back. SampleDialog supplies the controls and turns its handler calls into strings in a
// log, so many tests create it, clear the log, act and compare the strings in order. Modal tests
// install a loop hook that acts while DoModal is running; the others call Create, and posted
// messages and timers arrive when ui::DoEvents pumps them. Answers to message boxes and to file,
// font and colour dialogs have to be queued in dialogs_ before the call that asks for them.
enum : std::int32_t { kEdit = 1001, kCombo = 1002, kApply = 1003, kCheck = 1004, kNumber = 1005 };

// A small dialog: an edit, a combo, a check box, a number field and the usual buttons.
class SampleDialog : public mfc::CDialog {
public:
    SampleDialog() : CDialog(140)
    {
        // Rectangles are left, top, right, bottom within the 200 by 100 client area, so OK spans x
        // 5 to 60 and y 75 to 95. The template is filled in the constructor because DoModal and
        // Create build the controls from it.
        Template() = {.caption = "Sample", .clientWidth = 200, .clientHeight = 100, .items = {
            {mfc::DialogItem::Edit, kEdit, "", {5, 5, 150, 25}, mfc::WS_VISIBLE | mfc::ES_MULTILINE},
            {mfc::DialogItem::Combo, kCombo, "", {5, 30, 150, 50}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, kApply, "&Apply", {155, 5, 195, 25}, mfc::WS_VISIBLE},
            {mfc::DialogItem::CheckBox, kCheck, "Loop", {155, 30, 195, 45}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Edit, kNumber, "", {5, 55, 60, 70}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, mfc::IDOK, "OK", {5, 75, 60, 95}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, mfc::IDCANCEL, "Cancel", {70, 75, 130, 95}, mfc::WS_VISIBLE},
        }};
        // The handlers capture this, so they write to the right log only while the dialog stays at
        // the same address.
        OnCommandId(kApply, [this] { log.push_back("apply"); });
        OnNotify(kCombo, mfc::CBN_SELCHANGE, [this] { log.push_back("selchange"); });
        OnNotify(kCombo, mfc::CBN_EDITCHANGE, [this] { log.push_back("editchange"); });
        // Both parameters go into the entry, wParam first: posting 3 and 4 gives "user 3 4".
        OnMessage(mfc::WM_USER + 5, [this](mfc::WPARAM w, mfc::LPARAM l) {
            log.push_back("user " + std::to_string(w) + " " + std::to_string(l));
            return mfc::LRESULT{0};
        });
    }

    // Runs in both directions: members to controls when the dialog is initialised, controls to
    // members on OK. The range check has to come right after the exchange of number, since it
    // judges the value just read and a refusal goes back to that field.
    void DoDataExchange(mfc::CDataExchange* dx) override
    {
        // Binds the wrapper members to the new window's controls, which is why edit and combo work
        // again after a second Create.
        mfc::DDX_Control(dx, kEdit, edit);
        mfc::DDX_Control(dx, kCombo, combo);
        mfc::DDX_Text(dx, kEdit, text);
        mfc::DDX_Check(dx, kCheck, checked);
        mfc::DDX_Text(dx, kNumber, number);
        mfc::DDV_MinMaxUInt(dx, number, 1, 255);
    }
    // The logged size is that of the client area, not of the outer window: "size 0 200x100" for
    // the template's own size.
    void OnSize(mfc::UINT type, std::int32_t w, std::int32_t h) override
    {
        log.push_back("size " + std::to_string(type) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnMove(std::int32_t x, std::int32_t y) override
    {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void OnTimer(mfc::UINT id) override { log.push_back("timer " + std::to_string(id)); }
    // Colours are 0xBBGGRR, so the text is red on a light yellow ground. The returned brush must
    // match the background colour, or the area behind the text would differ from the rest of the
    // edit. Returning 0 leaves the other controls with their usual colours.
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override
    {
        if (control->GetDlgCtrlID() == kEdit && kind == mfc::CTLCOLOR_EDIT) {
            dc->SetTextColor(0x0000FF);
            dc->SetBkColor(0xE1FFFF);
            return mfc::MakeBrush(0xE1FFFF);
        }
        return 0;
    }

    // The cast is unchecked: the dialog must have a window and id must be one of the two edits,
    // kEdit or kNumber.
    ui::TextBox& Edit(std::int32_t id) { return *static_cast<ui::TextBox*>(ItemControl(id)); }
    ui::ComboBox& Box() { return *static_cast<ui::ComboBox*>(ItemControl(kCombo)); }

    mfc::CEdit edit;
    mfc::CComboBox combo;
    // Start values the tests rely on: "first" and "16" appear in the edits after initialisation,
    // and 16 is what a refused number leaves behind.
    std::string text = "first";
    std::int32_t checked = 1;
    std::uint32_t number = 16;
    // Creating the window already adds a size entry, and entries stay until a test clears them, so
    // tests clear the log before the step they want to observe.
    std::vector<std::string> log;
};

// A font record as the program fills it before it asks the user.
mfc::LOGFONT FontRecord(const char* face, std::int32_t height, std::int32_t weight)
{
    // Zeroed first, so italic, underline, strikeOut and charSet are 0 unless a test sets them.
    mfc::LOGFONT font{};
    std::strcpy(font.faceName, face);
    font.height = height;
    font.weight = weight;
    return font;
}

// The user's choice in the font dialog.
ui::FontChoice FontAnswer(const char* face, double size)
{
    // Only name and size are set here; colour, weight and character set keep the defaults of
    // FontChoice until the test overrides them.
    ui::FontChoice answer;
    answer.font.name = face;
    answer.font.size = size;
    return answer;
}

using WndTest = qpx_test::WindowTest;

// One object is run twice. OK copies the controls into the members before the window goes; Escape
// ends the second run as IDCANCEL and copies nothing, so text still holds the value from the first
// run.
TEST_F(WndTest, ModalRunExchangesDataOnOkAndKeepsItOnEscape)
{
    SampleDialog dlg;
    // The hook runs inside DoModal, when the controls exist and are loaded. It has to end the
    // dialog itself, here by clicking OK, for DoModal to return.
    loop_->SetModalHook([&](ui::Window&) {
        EXPECT_EQ(dlg.Edit(kEdit).Text(), "first");  // loaded by the initialisation
        EXPECT_EQ(dlg.Edit(kNumber).Text(), "16");
        dlg.Edit(kEdit).UserSetText("second");
        // Blanks around the digits are accepted, so " 200 " is read as 200.
        dlg.Edit(kNumber).UserSetText(" 200 ");
        // The box starts checked from the member's 1, so a single click makes it 0.
        static_cast<ui::CheckBox*>(dlg.ItemControl(kCheck))->UserClick();
        static_cast<ui::CommandButton*>(dlg.ItemControl(mfc::IDOK))->UserClick();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    // After the run neither the dialog nor its bound wrapper has a window, so the results can be
    // read from the members only.
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_FALSE(dlg.edit.HasWindow());
    EXPECT_EQ(dlg.text, "second");
    EXPECT_EQ(dlg.number, 200u);
    EXPECT_EQ(dlg.checked, 0);

    loop_->SetModalHook([&](ui::Window& w) {
        dlg.Edit(kEdit).UserSetText("discarded");
        w.UserKeyDown(ui::kKeyEscape, 0);
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
    EXPECT_EQ(dlg.text, "second");
}

TEST_F(WndTest, RangeAndNumberChecksRefuseAndKeepTheDialogOpen)
{
    // A number that is no number leaves the member alone; one out of range has been taken
    // when the range check refuses it, as the framework's exchange does it.
    struct Case {
        const char* typed;
        const char* message;
        std::uint32_t after;
    };
    // 300 and 0 are valid numbers outside 1 to 255, so they reach the member before the refusal.
    // The other inputs fail as numbers and leave 16. 4294967296 is 2 to the power 32, one more
    // than 32 bits hold; if it wrapped to 0, the range message would appear instead.
    const Case cases[] = {
        {"300", "Please enter an integer between 1 and 255.", 300},
        {"0", "Please enter an integer between 1 and 255.", 0},
        {"12x", "Please enter a positive integer.", 16},
        {"-3", "Please enter a positive integer.", 16},
        {"", "Please enter a positive integer.", 16},
        {"4294967296", "Please enter a positive integer.", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SampleDialog dlg;
        ASSERT_TRUE(dlg.Create());
        // The recorded message boxes pile up over the cases, so each case compares with the count
        // taken before its click.
        const std::size_t before = dialogs_->messageBoxes.size();
        dlg.Edit(kNumber).UserSetText(c.typed);
        dlg.Edit(kEdit).UserSetText("changed");
        static_cast<ui::CommandButton*>(dlg.ItemControl(mfc::IDOK))->UserClick();
        ASSERT_EQ(dialogs_->messageBoxes.size(), before + 1);
        EXPECT_EQ(dialogs_->messageBoxes.back().text, c.message);
        EXPECT_TRUE(dlg.IsWindowVisible());  // not ended
        // The refused field gets the focus, so the user can correct it at once.
        EXPECT_TRUE(dlg.ItemControl(kNumber)->HasFocus());
        EXPECT_EQ(dlg.number, c.after);
        dlg.DestroyWindow();
    }
}

TEST_F(WndTest, UserInputNotifiesProgramChangesDoNot)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // These calls change the controls from the program's side. None of them may produce a
    // selchange or editchange entry, or a handler that sets a control would trigger itself.
    dlg.combo.AddString("alpha");
    dlg.combo.AddString("beta");
    dlg.combo.SetCurSel(1);
    dlg.combo.SetWindowText("typed by program");
    dlg.edit.SetWindowText("x");
    // An entry left by Create may be there, and it can only be a size.
    EXPECT_TRUE(dlg.log.empty() || dlg.log.back().rfind("size", 0) == 0);
    dlg.log.clear();

    // The same kinds of change, now made as the user, do notify. Typing "gamma" reports an edit
    // change only, with no second selchange.
    dlg.Box().UserSelect(0);
    dlg.Box().UserSetText("gamma");
    static_cast<ui::CommandButton*>(dlg.ItemControl(kApply))->UserClick();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"selchange", "editchange", "apply"}));
    EXPECT_EQ(dlg.combo.GetWindowText(), "gamma");
}

TEST_F(WndTest, PostedMessagesAndTimersArriveThroughTheLoop)
{
    // The timer checks below count exact milliseconds, so time should pass only through
    // clock_.Advance; the idle jump is switched off for that.
    loop_->SetIdleJump(false);
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.log.clear();
    // Posting only queues the message: the log stays empty until DoEvents delivers it, with both
    // parameters intact.
    EXPECT_TRUE(dlg.PostMessage(mfc::WM_USER + 5, 3, 4));
    EXPECT_TRUE(dlg.log.empty());
    ui::DoEvents();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"user 3 4"}));

    dlg.log.clear();
    ASSERT_TRUE(dlg.SetTimer(7, 100));
    // Tests both sides of the limit: at 99 ms the 100 ms timer is silent, and one more millisecond
    // makes it due.
    clock_.Advance(99);
    ui::DoEvents();
    EXPECT_TRUE(dlg.log.empty());
    clock_.Advance(1);
    ui::DoEvents();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"timer 7"}));
    dlg.KillTimer(7);

    // By handle, as worker threads post; a handle outlives nothing.
    dlg.log.clear();
    // The handle is read on this thread and passed by value, so the worker never touches the
    // dialog object.
    const mfc::HWND handle = dlg.GetSafeHwnd();
    ASSERT_NE(handle, 0u);
    std::thread worker([handle] { EXPECT_TRUE(mfc::PostMessage(handle, mfc::WM_USER + 5, 9, 0)); });
    // Joining before the pump makes sure the message is in the queue when DoEvents runs.
    worker.join();
    ui::DoEvents();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"user 9 0"}));
    dlg.DestroyWindow();
    // Once the window is gone, posting fails both through the object and through the old handle,
    // and the object reports handle 0.
    EXPECT_FALSE(dlg.PostMessage(mfc::WM_USER + 5));
    EXPECT_FALSE(mfc::PostMessage(handle, mfc::WM_USER + 5));
    EXPECT_EQ(dlg.GetSafeHwnd(), 0u);
}

TEST_F(WndTest, SizeTypesMovesAndPlacementRoundTrip)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    const mfc::RECT client = dlg.GetClientRect();
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    dlg.log.clear();

    mfc::WINDOWPLACEMENT p;
    ASSERT_TRUE(dlg.GetWindowPlacement(p));
    // 44 is the size in bytes of the Win32 structure: three 4-byte fields, two 8-byte points and a
    // 16-byte rectangle. The showCmd of 1 is the normal, restored state.
    EXPECT_EQ(p.length, 44u);
    EXPECT_EQ(p.showCmd, 1u);

    // Moving only: WM_MOVE with the client area's screen position, no WM_SIZE.
    mfc::RECT r = p.normalPosition;
    // Opposite edges move by the same amount, so the size is unchanged and only a move may be
    // logged.
    dlg.MoveWindow({r.left + 10, r.top + 20, r.right + 10, r.bottom + 20});
    // The client area begins 4 pixels inside the frame and, vertically, below the 19-pixel
    // caption, so the logged y is top + 20 + 4 + 19.
    const std::int32_t caption = 19;
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"move " + std::to_string(r.left + 10 + 4) + "," +
                                                 std::to_string(r.top + 20 + 4 + caption)}));
    dlg.log.clear();

    // A bigger placement: WM_SIZE with the client size.
    p.normalPosition = {100, 100, 100 + 308 + 50, 100 + 127 + 30};
    // The outer size is 358 by 157. Less 4 pixels of frame on each side and the 19-pixel caption,
    // that leaves a client area of 350 by 130.
    ASSERT_TRUE(dlg.SetWindowPlacement(p));
    ASSERT_FALSE(dlg.log.empty());
    // Only the first entry is compared, because the new position may log a move as well.
    EXPECT_EQ(dlg.log.front(), "size 0 350x130");
    mfc::WINDOWPLACEMENT back;
    dlg.GetWindowPlacement(back);
    EXPECT_EQ(back.normalPosition, p.normalPosition);

    dlg.log.clear();
    // Minimising reports type 1 with an empty client area, whatever normal rectangle the placement
    // carries.
    p.showCmd = mfc::SW_SHOWMINIMIZED;
    ASSERT_TRUE(dlg.SetWindowPlacement(p));
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"size 1 0x0"}));
    EXPECT_TRUE(dlg.IsIconic());
    dlg.log.clear();
    dlg.ShowWindow(mfc::SW_SHOWMAXIMIZED);
    ASSERT_EQ(dlg.log.size(), 1u);
    // Type 2 is maximised. Only the prefix is compared, as the size that follows depends on the
    // screen.
    EXPECT_EQ(dlg.log[0].rfind("size 2 ", 0), 0u);

    mfc::WINDOWPLACEMENT never;  // length 0: never taken
    EXPECT_FALSE(dlg.SetWindowPlacement(never));
}

TEST_F(WndTest, CloseBoxCancelsAndDestroyedDialogCanBeCreatedAgain)
{
    SampleDialog dlg;
    // In a modal run the close box acts like Cancel. For a modeless dialog it only hides the
    // window, as a later test checks.
    loop_->SetModalHook([](ui::Window& w) { w.UserClose(); });
    EXPECT_EQ(dlg.DoModal(), mfc::IDCANCEL);
    ASSERT_TRUE(dlg.Create());
    // The second window goes through the data exchange again, which binds edit to the new control
    // and loads text into it.
    EXPECT_TRUE(dlg.edit.HasWindow());
    EXPECT_EQ(dlg.edit.GetWindowText(), "first");
    EXPECT_FALSE(dlg.Create());  // exists already
    EXPECT_TRUE(dlg.DestroyWindow());
    // With no window left, DestroyWindow reports false and does nothing.
    EXPECT_FALSE(dlg.DestroyWindow());
}

TEST_F(WndTest, RemovingTheWindowMenuTakesTheCloseBoxAwayUntilTheNextWindow)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_NE(dlg.GetStyle() & mfc::WS_SYSMENU, 0u);
    // The first argument lists the bits to remove, the second those to add. Taking WS_SYSMENU away
    // also removes the close box from the live window.
    dlg.ModifyStyle(mfc::WS_SYSMENU, 0);
    EXPECT_EQ(dlg.GetStyle() & mfc::WS_SYSMENU, 0u);
    EXPECT_FALSE(dlg.UiWindow()->HasCloseBox());
    // Without a close box the user's close is refused, and the window stays.
    EXPECT_FALSE(dlg.UiWindow()->UserClose());
    EXPECT_TRUE(dlg.HasWindow());
    dlg.ModifyStyle(0, mfc::WS_SYSMENU);
    EXPECT_TRUE(dlg.UiWindow()->HasCloseBox());
    // Removed once more just before the window is destroyed, to show that the change belongs to
    // that window and the next one starts with its close box.
    dlg.ModifyStyle(mfc::WS_SYSMENU, 0);
    dlg.DestroyWindow();
    ASSERT_TRUE(dlg.Create());
    EXPECT_TRUE(dlg.UiWindow()->HasCloseBox());
    EXPECT_TRUE(dlg.UiWindow()->UserClose());  // a modeless dialog's close only hides it
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(WndTest, EditLineOperationsWorkOnCrLfText)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CEdit& e = dlg.edit;
    // CR and LF each count as a character: "ab" starts at 0, "cdef" at 4, the empty line at 10 and
    // "g" at 12.
    e.SetWindowText("ab\r\ncdef\r\n\r\ng");
    EXPECT_EQ(e.GetLineCount(), 4);
    struct Line {
        std::int32_t line, index;
        const char* text;
    };
    const Line lines[] = {{0, 0, "ab"}, {1, 4, "cdef"}, {2, 10, ""}, {3, 12, "g"}, {4, -1, ""}, {-2, -1, ""}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(e.LineIndex(l.line), l.index);
        EXPECT_EQ(e.GetLineText(l.line), l.text);
    }
    const std::pair<std::int32_t, std::int32_t> chars[] = {{0, 0}, {3, 0}, {4, 1}, {9, 1}, {10, 2}, {12, 3}, {500, 3}};
    for (const auto& [index, line] : chars)
        EXPECT_EQ(e.LineFromChar(index), line) << index;

    // Filled with x so that a byte GetLine leaves alone can be seen: after copying 3 characters
    // the fourth is still x.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(e.GetLine(1, buf, 3), 3);  // cut, no terminator
    EXPECT_EQ(std::string(buf, 4), "cdex");
    EXPECT_EQ(e.GetLine(7, buf, 3), 0);

    e.LineScroll(10);
    EXPECT_EQ(e.GetFirstVisibleLine(), 3);
    e.LineScroll(-10);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);

    // Characters 4 up to but not including 8 are "cdef", so only that word is replaced and its
    // line break stays.
    e.SetSel(4, 8);
    e.ReplaceSel("XY");
    EXPECT_EQ(e.GetWindowText(), "ab\r\nXY\r\n\r\ng");
    std::int32_t s = 0, t = 0;
    e.GetSel(s, t);
    // The caret stands behind the inserted text: 4 plus the two characters of "XY".
    EXPECT_EQ(s, 6);
    EXPECT_EQ(e.LineFromChar(), 1);  // the caret's line
    // From 0 to -1 selects the whole text. Emptied, the edit still counts one line.
    e.SetSel(0, -1);
    e.ReplaceSel("");
    EXPECT_EQ(e.GetWindowText(), "");
    EXPECT_EQ(e.GetLineCount(), 1);
}

TEST_F(WndTest, ComboSearchIgnoresCaseAndWraps)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CComboBox& c = dlg.combo;
    // Both insertions go to the front, so the order becomes "alpha", "Beta", and then "ALPHA" at
    // index 2.
    c.InsertString(0, "Beta");
    c.InsertString(0, "alpha");
    c.AddString("ALPHA");
    EXPECT_EQ(c.GetLBText(0), "alpha");
    // The search starts after the given index, so -1 begins at entry 0, and starting from 0 finds
    // the second match at 2.
    EXPECT_EQ(c.FindStringExact(-1, "Alpha"), 0);
    EXPECT_EQ(c.FindStringExact(0, "Alpha"), 2);
    EXPECT_EQ(c.FindStringExact(2, "Alpha"), 0);  // wraps round
    // The whole entry has to match; a prefix is not enough.
    EXPECT_EQ(c.FindStringExact(-1, "alph"), -1);
    c.SetWindowText("beta");  // an entry's text typed is no selection
    EXPECT_EQ(c.GetCurSel(), -1);
    EXPECT_EQ(c.SetCurSel(1), 1);
    EXPECT_EQ(c.GetCurSel(), 1);
    EXPECT_EQ(c.GetWindowText(), "Beta");
    // Index 9 lies beyond the three entries, so nothing is inserted.
    EXPECT_EQ(c.InsertString(9, "x"), -1);
    // DeleteString returns the number of entries left, not the index removed.
    EXPECT_EQ(c.DeleteString(0), 2);
    EXPECT_EQ(c.SetCurSel(5), -1);
    c.ResetContent();
    EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(WndTest, ListBoxProgressAndCheckBoxWrappers)
{
    class Extra : public mfc::CDialog {
    public:
        Extra()
        {
            Template().items = {
                {mfc::DialogItem::ListBox, 10, "", {0, 0, 50, 50}, mfc::WS_VISIBLE},
                {mfc::DialogItem::Progress, 11, "", {0, 60, 50, 70}, mfc::WS_VISIBLE},
                {mfc::DialogItem::CheckBox, 12, "x", {0, 80, 50, 90}, mfc::WS_VISIBLE},
                {mfc::DialogItem::GroupBox, 13, "Group", {60, 0, 120, 90}, mfc::WS_VISIBLE},
            };
            OnNotify(10, mfc::LBN_SELCHANGE, [this] { ++selections; });
            OnCommandId(12, [this] { ++clicks; });
        }
        int selections = 0;
        int clicks = 0;
    } dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CListBox list;
    mfc::CProgressCtrl progress;
    mfc::CButton check;
    // The wrappers here are not members of the dialog, so they are bound by hand, which needs the
    // window that Create has made.
    ASSERT_TRUE(list.SubclassDlgItem(10, &dlg));
    ASSERT_TRUE(progress.SubclassDlgItem(11, &dlg));
    ASSERT_TRUE(check.SubclassDlgItem(12, &dlg));
    EXPECT_FALSE(mfc::CWnd().SubclassDlgItem(99, &dlg));
    EXPECT_EQ(list.AddString("a"), 0);
    EXPECT_EQ(list.AddString("b"), 1);
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.GetText(list.GetCurSel()), "b");
    // Selecting from the program doesn't notify; the user's selection below does, exactly once.
    EXPECT_EQ(dlg.selections, 0);
    static_cast<ui::ListBox*>(dlg.ItemControl(10))->UserSelect(0);
    EXPECT_EQ(dlg.selections, 1);
    progress.SetRange32(0, 200);
    progress.SetPos(250);  // kept within the range
    EXPECT_EQ(progress.GetPos(), 200);
    check.SetCheck(1);
    EXPECT_EQ(check.GetCheck(), 1);
    // SetCheck changes the box without sending its command. The user's click toggles it from 1 to
    // 0 and sends one.
    EXPECT_EQ(dlg.clicks, 0);
    static_cast<ui::CheckBox*>(dlg.ItemControl(12))->UserClick();
    EXPECT_EQ(check.GetCheck(), 0);
    EXPECT_EQ(dlg.clicks, 1);
    // GetDlgItem gives access to an item that no wrapper was declared for.
    EXPECT_EQ(dlg.GetDlgItem(13)->GetWindowText(), "Group");
}

TEST_F(WndTest, ColourHookColoursTheControlOnPaint)
{
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // The colours are asked for when the dialog repaints, so it is invalidated before they are
    // read.
    dlg.Invalidate();
    EXPECT_EQ(dlg.ItemControl(kEdit)->BackColor(), 0xE1FFFFu);
    EXPECT_EQ(dlg.ItemControl(kEdit)->ForeColor(), 0x0000FFu);
    // The hook returned 0 for this edit, so the colours set for kEdit must not spill over to it.
    EXPECT_NE(dlg.ItemControl(kNumber)->BackColor(), 0xE1FFFFu);
}

TEST_F(WndTest, DisabledWindowRefusesInputAndTopmostComesFirst)
{
    SampleDialog a, b;
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    // Disabling the dialog is enough to make its button refuse the click, though the button itself
    // wasn't disabled.
    a.EnableWindow(false);
    EXPECT_FALSE(a.IsWindowEnabled());
    EXPECT_FALSE(static_cast<ui::CommandButton*>(a.ItemControl(kApply))->UserClick());
    // b was created after a. Z index 0 is the front, so this call has to lift a over it.
    a.BringWindowToTop();
    EXPECT_EQ(a.UiWindow()->ZIndex(), 0);
    EXPECT_EQ(mfc::ScreenWidth(), 1280);
    b.SetIcon("IDR_MAINFRAME", true);
    EXPECT_EQ(b.UiWindow()->Icon().source, "IDR_MAINFRAME");
}

TEST_F(WndTest, MenuItemsSendTheirCommandAndShowTheirChecks)
{
    SampleDialog dlg;
    dlg.GetMenu()->AppendItem(32786, "&Save Settings", "&File");
    dlg.GetMenu()->AppendItem(kApply, "&Apply", "&File");
    dlg.GetMenu()->AppendItem(32780, "&About", "&Help");
    // Set before the window exists; the check has to carry over to the entry that Create builds.
    dlg.GetMenu()->CheckMenuItem(kApply, true);
    ASSERT_TRUE(dlg.Create());
    std::vector<ui::MenuItem*> items;
    for (ui::Control* c : dlg.UiWindow()->Controls())
        if (auto* m = dynamic_cast<ui::MenuItem*>(c))
            items.push_back(m);
    // Each drop-down comes before its own entries: File at 0, Save Settings at 1, Apply at 2, Help
    // at 3 and About at 4.
    ASSERT_EQ(items.size(), 5u);  // two drop-downs, three entries
    EXPECT_EQ(items[0]->Caption(), "&File");
    EXPECT_EQ(items[2]->Container(), items[0]);
    EXPECT_EQ(items[2]->Caption(), "&Apply");
    EXPECT_TRUE(items[2]->Checked());
    EXPECT_EQ(items[4]->Container(), items[3]);

    dlg.log.clear();
    // The entry carries the same id as the Apply button, so it runs the same handler.
    items[2]->UserClick();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"apply"}));
    // With the window up, a change to the menu reaches the entry already shown.
    dlg.GetMenu()->CheckMenuItem(kApply, false);
    EXPECT_FALSE(items[2]->Checked());
}

// One command swapped for another in its place: the shown entry takes the new caption and
// sends the new command; swapped back, the old one again.
TEST_F(WndTest, AMenuItemSwappedForAnotherCommandShowsAndSendsTheNewOne)
{
    constexpr std::uint32_t kStop = 32901;
    SampleDialog dlg;
    dlg.GetMenu()->AppendItem(kApply, "&Apply", "&File");
    dlg.GetMenu()->AppendItem(32780, "&About", "&File");
    dlg.OnCommandId(kStop, [&dlg] { dlg.log.push_back("stop"); });
    ASSERT_TRUE(dlg.Create());
    ui::MenuItem* entry = nullptr;
    // The pointer is kept through both swaps: the shown entry is changed in place, not replaced by
    // a new one.
    for (ui::Control* c : dlg.UiWindow()->Controls())
        if (auto* m = dynamic_cast<ui::MenuItem*>(c); m != nullptr && m->Caption() == "&Apply")
            entry = m;
    ASSERT_NE(entry, nullptr);

    EXPECT_TRUE(dlg.GetMenu()->ModifyMenu(kApply, kStop, "S&top"));
    EXPECT_EQ(entry->Caption(), "S&top");
    // The new command takes over index 0, so About keeps its position.
    EXPECT_EQ(dlg.GetMenu()->Items()[0].id, kStop);
    EXPECT_EQ(dlg.GetMenu()->Items()[0].text, "S&top");
    dlg.log.clear();
    entry->UserClick();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(dlg.GetMenu()->ModifyMenu(kApply, kStop, "again")) << "no item has that id any more";

    EXPECT_TRUE(dlg.GetMenu()->ModifyMenu(kStop, kApply, "&Apply"));
    dlg.log.clear();
    entry->UserClick();
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"apply"}));
    EXPECT_EQ(dlg.GetMenu()->Items().size(), 2u);
}

TEST_F(WndTest, DialogServiceForwardsToTheWindowLayer)
{
    // Queued first, because the call below takes its answer from here instead of waiting for a
    // user.
    dialogs_->AnswerMessageBox(ui::kIdNo);
    EXPECT_EQ(mfc::MessageBox("Sure?", "Ask", mfc::MB_YESNO | mfc::MB_ICONQUESTION), mfc::IDNO);
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "Sure?");
    EXPECT_EQ(dialogs_->messageBoxes[0].caption, "Ask");
    EXPECT_EQ(dialogs_->messageBoxes[0].style, ui::kMbYesNo | ui::kMbIconQuestion);

    dialogs_->AnswerFile({"/tmp/out.bin", 0, true});
    mfc::FileDialogRequest save;
    save.open = false;
    save.title = "Save Log To";
    save.filter = "bin Files (*.bin)|*.bin|All Files (*.*)|*.*|Text (*.txt)|*.txt||";
    save.defaultExtension = "bin";
    save.fileName = "a.bin";
    save.flags = mfc::OFN_OVERWRITEPROMPT | mfc::OFN_CREATEPROMPT;
    EXPECT_EQ(mfc::ChooseFile(save), std::optional<std::string>("/tmp/out.bin"));
    ASSERT_EQ(dialogs_->fileDialogs.size(), 1u);
    const ui::FileDialogRequest& r = dialogs_->fileDialogs[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.title, "Save Log To");
    // The framework's filter ends in a double bar. The layer gets the pairs without the ending.
    EXPECT_EQ(r.filter, "bin Files (*.bin)|*.bin|All Files (*.*)|*.*|Text (*.txt)|*.txt");
    EXPECT_EQ(r.defaultExt, "bin");
    EXPECT_EQ(r.initialName, "a.bin");
    EXPECT_TRUE(r.overwritePrompt);
    dialogs_->CancelFile();
    // A cancelled dialog gives no value at all, which the caller can tell apart from a path.
    EXPECT_EQ(mfc::ChooseFile(save), std::nullopt);

    mfc::FileDialogRequest any;
    // "*.*" is a pattern and not an extension, so the layer is asked with an empty default
    // extension.
    any.defaultExtension = "*.*";
    dialogs_->CancelFile();
    mfc::ChooseFile(any);
    EXPECT_EQ(dialogs_->fileDialogs.back().defaultExt, "");
}

TEST_F(WndTest, FontAndColourChoiceMapToTheFontRecord)
{
    // A negative height is a character height in pixels. At 96 pixels per inch, 14 pixels are 14 *
    // 72 / 96 = 10.5 points, the size the dialog is opened with.
    mfc::LOGFONT font = FontRecord("Courier New", -14, 400);
    font.charSet = 255;
    std::uint32_t colour = 0x0000FF;
    ui::FontChoice answer = FontAnswer("Arial", 12);
    answer.font.bold = true;
    answer.color = 0x00FF00;
    dialogs_->AnswerFont(answer);
    ASSERT_TRUE(mfc::ChooseFont(font, colour));
    ASSERT_EQ(dialogs_->fontDialogs.size(), 1u);
    EXPECT_EQ(dialogs_->fontDialogs[0].font.name, "Courier New");
    EXPECT_DOUBLE_EQ(dialogs_->fontDialogs[0].font.size, 10.5);
    EXPECT_EQ(dialogs_->fontDialogs[0].color, 0x0000FFu);
    EXPECT_STREQ(font.faceName, "Arial");
    // The way back: 12 points are 12 * 96 / 72 = 16 pixels, stored as a negative height.
    EXPECT_EQ(font.height, -16);
    // The answer only says bold, and that becomes weight 700.
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.charSet, 255);  // kept
    EXPECT_EQ(colour, 0x00FF00u);

    // No answer means the user cancelled; record and colour keep their values.
    dialogs_->AnswerFont(std::nullopt);
    EXPECT_FALSE(mfc::ChooseFont(font, colour));
    EXPECT_STREQ(font.faceName, "Arial");

    dialogs_->AnswerColor(0x123456);
    std::uint32_t back = 0xE1FFFF;
    ASSERT_TRUE(mfc::ChooseColor(back));
    EXPECT_EQ(back, 0x123456u);
    // The colour passed in is the one the dialog starts from, before it is overwritten with the
    // choice.
    EXPECT_EQ(dialogs_->colorDialogs.back(), 0xE1FFFFu);
}

TEST_F(WndTest, FontDialogCarriesWeightStrikeOutAndCharacterSet)
{
    mfc::LOGFONT font = FontRecord("Arial", -13, 600);
    font.strikeOut = 1;
    font.charSet = 161;
    std::uint32_t colour = 0;
    ui::FontChoice answer = FontAnswer("Arial", 9.75);
    // An exact weight in the answer is stored as it is, instead of being derived from bold.
    answer.weight = 300;
    answer.strikeOut = false;
    // A character set of 0 that is given counts as a choice and replaces 161. In the test before,
    // none was given and 255 was kept.
    answer.charSet = 0;
    dialogs_->AnswerFont(answer);
    ASSERT_TRUE(mfc::ChooseFont(font, colour));
    const ui::FontChoice& asked = dialogs_->fontDialogs.at(0);
    EXPECT_EQ(asked.weight, 600);
    EXPECT_TRUE(asked.strikeOut);
    EXPECT_EQ(asked.charSet, std::optional<std::uint8_t>(161));
    EXPECT_EQ(font.weight, 300);
    EXPECT_EQ(font.strikeOut, 0);
    EXPECT_EQ(font.charSet, 0);
}

TEST_F(WndTest, BitmapButtonNeedsItsBitmapsAndPaintsByState)
{
    mfc::RegisterBitmapResource("UP", 20, 18);
    mfc::RegisterBitmapResource("DOWN", 20, 18);
    mfc::RegisterBitmapResource("OFF", 20, 18);
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    mfc::CBitmapButton button;
    ASSERT_TRUE(button.SubclassDlgItem(kApply, &dlg));
    // All four names have to be registered. One missing name fails the whole call, and not even
    // the bitmaps that exist are loaded.
    EXPECT_FALSE(button.LoadBitmaps("UP", "DOWN", "UP", "MISSING"));
    EXPECT_FALSE(button.Bitmap(0).IsLoaded());
    ASSERT_TRUE(button.LoadBitmaps("UP", "DOWN", "UP", "OFF"));
    // The button takes the 20 by 18 size of its bitmap in place of its template rectangle.
    button.SizeToContent();
    const mfc::RECT r = button.GetWindowRect();
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 18);
    EXPECT_EQ(button.CurrentBitmap(), "UP");
    button.SetState(true);
    EXPECT_EQ(button.CurrentBitmap(), "DOWN");
    // The button is still pressed here, so this also shows that disabled wins over pressed.
    button.EnableWindow(false);
    EXPECT_EQ(button.CurrentBitmap(), "OFF");
    EXPECT_EQ(static_cast<ui::CommandButton*>(dlg.ItemControl(kApply))->Image().source, "UP");
    // The registered bitmaps don't belong to the dialog, so they are removed for the tests that
    // follow.
    mfc::ClearBitmapResources();
}

}  // namespace

namespace {

// A modeless dialog opened from a dialog's modal run takes clicks; a dialog run modally from
// it blocks its owners only.
TEST_F(WndTest, ModalRunBlocksItsOwnersNotTheDialogsItOwns)
{
    SampleDialog console;
    SampleDialog child;
    SampleDialog chooser;
    // Makes console the owner of a dialog run without a parent, which the chooser relies on.
    mfc::AfxSetMainWnd(&console);
    std::vector<std::string> seen;
    const auto clicks = [&](SampleDialog& d) {
        return static_cast<ui::CommandButton*>(d.ItemControl(kApply))->UserClick();
    };
    // Called for both modal runs, the second nested in the first; the window tells them apart. The
    // child is modeless and takes no branch of its own.
    loop_->SetModalHook([&](ui::Window& w) {
        if (&w == console.UiWindow()) {
            ASSERT_TRUE(child.Create(140, &console));
            EXPECT_EQ(child.UiWindow()->Owner(), console.UiWindow());
            seen.push_back(std::string("console run: child ") + (clicks(child) ? "takes" : "refuses"));
            // Returns only after the hook has run again for the chooser and ended it, so console
            // is ended last.
            chooser.DoModal();  // no parent: owned by the main window
            console.EndDialog(mfc::IDOK);
        } else {
            EXPECT_EQ(chooser.UiWindow()->Owner(), console.UiWindow());
            seen.push_back(std::string("chooser run: console ") + (clicks(console) ? "takes" : "refuses") +
                           ", child " + (clicks(child) ? "takes" : "refuses"));
            chooser.EndDialog(mfc::IDOK);
        }
    });
    EXPECT_EQ(console.DoModal(), mfc::IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"console run: child takes",
                                              "chooser run: console refuses, child takes"}));
    // One size from Create, then one click taken in each run: the chooser's run didn't block the
    // child.
    EXPECT_EQ(child.log, (std::vector<std::string>{"size 0 200x100", "apply", "apply"}));
    child.DestroyWindow();
    mfc::AfxSetMainWnd(nullptr);
}

}  // namespace

namespace {

// Notes each command as "id/code" before answering, so refused commands are recorded too. Only
// ID_HELP is reported as handled.
class RecordingApp : public mfc::CWinApp {
public:
    bool OnCommand(mfc::UINT id, mfc::UINT code) override
    {
        commands.push_back(std::to_string(id) + "/" + std::to_string(code));
        return id == mfc::ID_HELP;
    }
    std::vector<std::string> commands;
};

// F1 is the command ID_HELP; commands the dialog leaves alone reach the application object.
TEST_F(WndTest, F1AndUnhandledCommandsReachTheApplication)
{
    // Constructing the object is enough to register it as the application.
    RecordingApp app;
    ASSERT_EQ(mfc::AfxGetApp(), &app);
    SampleDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.Edit(kEdit).UserFocus();
    EXPECT_TRUE(dlg.UiWindow()->UserKeyDown(ui::kKeyF1, 0));
    EXPECT_EQ(dlg.Edit(kEdit).Text(), "first");  // the key went no further
    // No handler in the dialog and false from the application give 0. The dialog's own kApply
    // gives 1 and never shows up in commands.
    EXPECT_EQ(dlg.SendMessage(mfc::WM_COMMAND, 32780), 0);
    EXPECT_EQ(dlg.SendMessage(mfc::WM_COMMAND, kApply), 1);  // the dialog's own: not passed on
    EXPECT_EQ(app.commands, (std::vector<std::string>{"57670/0", "32780/0"}));

    // A dialog that maps ID_HELP itself keeps it.
    int own = 0;
    dlg.OnCommandId(mfc::ID_HELP, [&] { ++own; });
    dlg.UiWindow()->UserKeyDown(ui::kKeyF1, 0);
    EXPECT_EQ(own, 1);
    // The count stays at 2: the second F1 was used up by the dialog's handler.
    EXPECT_EQ(app.commands.size(), 2u);
    dlg.DestroyWindow();
}

TEST(WinApp, TheLatestApplicationObjectIsTheOneUntilItGoes)
{
    // Holds only if no application object is alive, so the tests that make one keep it local.
    EXPECT_EQ(mfc::AfxGetApp(), nullptr);
    {
        mfc::CWinApp app;
        EXPECT_EQ(mfc::AfxGetApp(), &app);
    }
    EXPECT_EQ(mfc::AfxGetApp(), nullptr);
}

}  // namespace
