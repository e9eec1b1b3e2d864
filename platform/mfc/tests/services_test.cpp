// Dialog services, cursors, menu check marks and case-folding comparison.

#include <gtest/gtest.h>

#include "mfc/cursor.h"
#include "mfc/dialogs.h"
#include "mfc/file.h"
#include "mfc/menu.h"
#include "ui/dialogs.h"

// Checks the small services a dialog program leans on: message boxes and file choosers answered
// from a script, cursor handles and the screen pointer they drive, menu check marks and text
// comparison. The dialog service and the current cursor are global state, so the first is replaced
// only within a scope and the cursor tests finish with SetCursor(0).
TEST(DialogService, ScriptedAnswersAndRecordsAndRestores)
{
    mfc::ScriptedDialogService script;
    script.messageAnswers = {mfc::IDNO};
    script.fileAnswers = {std::string("/tmp/a.bin")};
    {
        mfc::ScopedDialogService scope(script);
        EXPECT_EQ(mfc::MessageBox("Sure?", "Ask", mfc::MB_YESNO | mfc::MB_ICONQUESTION), mfc::IDNO);
        // The single scripted answer was used by the first box, so this one falls back to IDOK; an
        // exhausted file queue reads as a cancel instead.
        EXPECT_EQ(mfc::MessageBox("Done", "Info", mfc::MB_OK), mfc::IDOK);  // queue empty
        mfc::FileDialogRequest request;
        request.fileName = "x.bin";
        EXPECT_EQ(mfc::ChooseFile(request), std::optional<std::string>("/tmp/a.bin"));
        EXPECT_EQ(mfc::ChooseFile(request), std::nullopt);  // cancelled
    }
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[0].caption, "Ask");
    EXPECT_EQ(script.messages[0].type, mfc::MB_YESNO | mfc::MB_ICONQUESTION);
    ASSERT_EQ(script.fileRequests.size(), 2u);
    EXPECT_EQ(script.fileRequests[0].fileName, "x.bin");
    // Leaving the scope must uninstall the script, since it is a local object that later dialogs
    // could not use.
    EXPECT_NE(&mfc::CurrentDialogService(), &script);
}

TEST(Cursor, ApplicationCursorsAreOwnedSystemCursorsShared)
{
    // Counts are compared with this starting value, so cursors left alive elsewhere do not disturb
    // the test.
    const std::uint32_t live = mfc::LiveCursorCount();
    const mfc::HCURSOR own = mfc::LoadCursor(150);
    EXPECT_EQ(mfc::CursorResourceId(own), 150u);
    EXPECT_EQ(mfc::LiveCursorCount(), live + 1);
    const mfc::HCURSOR wait = mfc::LoadStandardCursor(mfc::IDC_WAIT);
    EXPECT_EQ(mfc::CursorResourceId(wait), mfc::IDC_WAIT);
    EXPECT_FALSE(mfc::DestroyCursor(wait));
    mfc::SetCursor(wait);
    // SetCursor returns the cursor it replaces, which lets a caller put the old one back.
    EXPECT_EQ(mfc::SetCursor(own), wait);
    EXPECT_EQ(mfc::GetCursor(), own);
    EXPECT_TRUE(mfc::DestroyCursor(own));
    // A handle can be destroyed once; the second call fails and must not lower the live count
    // again.
    EXPECT_FALSE(mfc::DestroyCursor(own));
    EXPECT_EQ(mfc::LiveCursorCount(), live);
    mfc::SetCursor(0);
}

TEST(Cursor, WaitCursorsAndTheArrowReachTheScreen)
{
    ui::ScopedDialogs screen;
    auto& seen = screen->pointerChanges;
    const mfc::HCURSOR busy = mfc::LoadCursor(mfc::IDC_APP_BUSY);
    const mfc::HCURSOR other = mfc::LoadCursor(150);
    struct Step {
        mfc::HCURSOR cursor;
        std::int16_t shown;
    };
    const Step steps[] = {{mfc::LoadStandardCursor(mfc::IDC_WAIT), ui::kPointerHourglass},
                          {mfc::LoadStandardCursor(mfc::IDC_ARROW), ui::kPointerDefault},
                          {busy, ui::kPointerHourglass},
                          {other, ui::kPointerHourglass},  // another cursor leaves the screen as it is
                          {mfc::LoadStandardCursor(mfc::IDC_ARROW), ui::kPointerDefault}};
    for (const Step& step : steps) {
        SCOPED_TRACE(mfc::CursorResourceId(step.cursor));
        mfc::SetCursor(step.cursor);
        EXPECT_EQ(ui::Dialogs().ScreenPointer(), step.shown);
    }
    // Five steps give four pointer changes, because the fourth leaves the hourglass standing and
    // so records nothing.
    EXPECT_EQ(seen.size(), 4u);
    mfc::DestroyCursor(busy);
    mfc::DestroyCursor(other);
    mfc::SetCursor(0);
}

TEST(Menu, CheckMarksByCommandId)
{
    mfc::CMenu menu;
    menu.AppendItem(100, "&Loop");
    menu.AppendItem(101, "&Echo");
    // The result is the state before the call: 0 when first checked, then 1 when unchecked, and -1
    // for an id the menu does not hold.
    EXPECT_EQ(menu.CheckMenuItem(101, true), 0);
    EXPECT_EQ(menu.CheckMenuItem(101, false), 1);
    EXPECT_EQ(menu.CheckMenuItem(555, true), -1);
    EXPECT_EQ(menu.GetCheck(100), 0);
    EXPECT_EQ(menu.GetCheck(555), -1);
}

TEST(Strings, EqualNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(mfc::EqualNoCase("C:\\Fw\\Image.BIN", "c:\\fw\\image.bin"));
    EXPECT_FALSE(mfc::EqualNoCase("abc", "abcd"));
    EXPECT_FALSE(mfc::EqualNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
    EXPECT_TRUE(mfc::EqualNoCase("", ""));
}
