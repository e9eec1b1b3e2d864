#pragma once
// Holds one mouse cursor and makes it current. Callers set the arrow again themselves; the
// destructor frees a loaded cursor but changes nothing on the screen.

#include <cstdint>

#include "mfc/cursor.h"

namespace updater {

class CWaitCursorHolder {
public:
    CWaitCursorHolder() : cursor(mfc::GetCursor()) {}
    virtual ~CWaitCursorHolder();
    CWaitCursorHolder(const CWaitCursorHolder&) = delete;
    CWaitCursorHolder& operator=(const CWaitCursorHolder&) = delete;

    // A resource id loads the application's cursor in place of the held one; -1 makes the
    // held one current again.
    void SetCursorId(std::int32_t resourceId);
    void SetStandardCursor(std::uint32_t cursorId);
    void SetWaitCursor() { SetStandardCursor(mfc::IDC_WAIT); }
    void SetArrowCursor() { SetStandardCursor(mfc::IDC_ARROW); }
    mfc::HCURSOR GetHeld() const { return cursor; }

private:
    void Release();
    mfc::HCURSOR cursor = 0;
};

}  // namespace updater
