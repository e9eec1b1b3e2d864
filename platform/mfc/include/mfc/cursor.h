#pragma once
// Mouse cursors by handle. There is no screen here: the current cursor is remembered so the
// shell can show it and tests can see it.

#include <cstdint>

namespace mfc {

using HCURSOR = std::uint32_t;  // 0: none
inline constexpr std::uint32_t IDC_ARROW = 32512;
inline constexpr std::uint32_t IDC_WAIT = 32514;
// The application's own busy cursor resource (shown as the wait cursor).
inline constexpr std::uint32_t IDC_APP_BUSY = 113;

// A cursor resource of the application; each load gives a new handle.
HCURSOR LoadCursor(std::uint32_t resourceId);
// A system cursor; its handle is shared and never destroyed.
HCURSOR LoadStandardCursor(std::uint32_t cursorId);
// false for an unknown or shared handle.
bool DestroyCursor(HCURSOR cursor);
// Makes cursor current and returns the one before. The wait cursors and the arrow reach the
// screen (ui::Dialogs().SetScreenPointer); UI thread.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The resource or system id a live handle was loaded from; 0 for none.
std::uint32_t CursorResourceId(HCURSOR cursor);
// Live handles of application resources (for leak checks).
std::uint32_t LiveCursorCount();

}  // namespace mfc
