#include "controls/wait_cursor.h"

namespace updater {

CWaitCursorHolder::~CWaitCursorHolder()
{
    Release();
}

void CWaitCursorHolder::Release()
{
    // Shared system cursors refuse to be destroyed, which is what they need.
    if (cursor != 0)
        mfc::DestroyCursor(cursor);
    cursor = 0;
}

void CWaitCursorHolder::SetCursorId(std::int32_t resourceId)
{
    if (resourceId != -1) {
        Release();
        cursor = mfc::LoadCursor(static_cast<std::uint32_t>(resourceId));
    }
    if (cursor != 0)
        mfc::SetCursor(cursor);
}

void CWaitCursorHolder::SetStandardCursor(std::uint32_t cursorId)
{
    Release();
    cursor = mfc::LoadStandardCursor(cursorId);
    mfc::SetCursor(cursor);
}

}  // namespace updater
