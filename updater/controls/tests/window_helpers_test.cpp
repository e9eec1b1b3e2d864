// The windows' small helpers: the wait cursor and the menu checks that follow their flags.

#include <gtest/gtest.h>

#include <cstdint>

#include "controls/user_menu.h"
#include "controls/wait_cursor.h"
#include "mfc/cursor.h"
#include "mfc/menu.h"

TEST(WaitCursor, SetsCursorsAndFreesWhatItLoaded)
{
    // Counting from the current number keeps cursors left by other tests out of the result.
    const std::uint32_t live = mfc::LiveCursorCount();
    {
        updater::CWaitCursorHolder holder;
        holder.SetWaitCursor();
        EXPECT_EQ(mfc::CursorResourceId(mfc::GetCursor()), mfc::IDC_WAIT);
        holder.SetCursorId(171);
        EXPECT_EQ(mfc::CursorResourceId(mfc::GetCursor()), 171u);
        EXPECT_EQ(mfc::LiveCursorCount(), live + 1);
        holder.SetCursorId(172);  // replaces, does not leak the first
        EXPECT_EQ(mfc::LiveCursorCount(), live + 1);
        // The arrow is a shared system cursor and does not count as live, so freeing 172 brings
        // the number back to the start.
        holder.SetArrowCursor();
        EXPECT_EQ(mfc::LiveCursorCount(), live);
        EXPECT_EQ(mfc::CursorResourceId(mfc::GetCursor()), mfc::IDC_ARROW);
        holder.SetCursorId(173);
        // Changes the cursor without the holder knowing. An id of -1 then loads nothing and sets
        // the held cursor, 173, again.
        mfc::SetCursor(mfc::LoadStandardCursor(mfc::IDC_WAIT));
        holder.SetCursorId(-1);  // the held one again
        EXPECT_EQ(mfc::CursorResourceId(mfc::GetCursor()), 173u);
    }
    EXPECT_EQ(mfc::LiveCursorCount(), live);
    // The holder has destroyed 173, so the current cursor must not stay on it.
    mfc::SetCursor(0);
}

TEST(UserMenu, ChecksFollowFlagsAndRadioGroup)
{
    mfc::CMenu menu;
    for (std::uint32_t id : {100u, 101u, 200u, 201u, 202u})
        menu.AppendItem(id, "item");
    std::int32_t loop = 1;
    std::int32_t echo = 0;
    updater::CUserMenu user;
    user.AddCheckItem(100, &loop);
    user.AddCheckItem(101, &echo);
    for (std::uint16_t id : {200, 201, 202})
        user.AddRadioItem(id);

    user.UpdateChecks();  // not attached: nothing
    EXPECT_EQ(menu.GetCheck(100), 0);

    user.AttachWindow(&menu);
    user.UpdateChecks();
    EXPECT_EQ(menu.GetCheck(100), 1);
    EXPECT_EQ(menu.GetCheck(101), 0);

    user.SelectRadio(201);
    // A second selection shows that the first one, 201, loses its check.
    user.SelectRadio(202);
    EXPECT_EQ(menu.GetCheck(200), 0);
    EXPECT_EQ(menu.GetCheck(201), 0);
    EXPECT_EQ(menu.GetCheck(202), 1);

    user.SetAllFlags(0);
    // The flags are written through the stored pointers; the menu follows only at the next
    // UpdateChecks.
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(echo, 0);
    user.UpdateChecks();
    EXPECT_EQ(menu.GetCheck(100), 0);

    user.DetachWindow();
    // Without a menu the call does nothing, so 101 stays unchecked.
    user.CheckItem(101, true);
    EXPECT_EQ(menu.GetCheck(101), 0);
}
