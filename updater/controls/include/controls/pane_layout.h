#pragma once
// The non-window part of a resizable dialog's layout: the placement record kept in the
// settings archive, the ten pane rules and the size constraint (design-size floor, optional
// aspect ratio, screen limit). The layout class of the window layer holds these.

#include <cstdint>

#include "mfc/archive.h"
#include "mfc/types.h"

namespace updater {

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// What a layout keeps between runs.
struct PaneLayoutState {
    static constexpr std::uint32_t kRecordSize = 120;

    mfc::WINDOWPLACEMENT placement;       // current placement; length 0 when none is known
    mfc::WINDOWPLACEMENT savedPlacement;  // placement at the first layout
    mfc::RECT clientRect;
    mfc::RECT lastClientRect;

    // placement, savedPlacement (44 bytes each), clientRect, lastClientRect (16 each). A
    // load takes nothing unless all 120 bytes were read.
    void Serialize(mfc::CArchive& ar);

    friend bool operator==(const PaneLayoutState&, const PaneLayoutState&) = default;
};

// In the order the lists are searched.
enum class PaneRule {
    MoveX,
    MoveXY,
    MoveY,
    Scale,
    StretchX,
    StretchXY,
    StretchY,
    CenterX,
    CenterXY,
    CenterY,
};

// The order in which the rules are applied on a size change.
inline constexpr PaneRule kArrangeOrder[] = {
    PaneRule::StretchX, PaneRule::StretchY, PaneRule::StretchXY, PaneRule::Scale,    PaneRule::MoveX,
    PaneRule::MoveY,    PaneRule::MoveXY,   PaneRule::CenterX,   PaneRule::CenterY,  PaneRule::CenterXY,
};

// The control's new rectangle for a dialog client size of size, from its rectangle base at
// the design size baseSize.
mfc::RECT ApplyPaneRule(PaneRule rule, const mfc::RECT& base, Size baseSize, Size size);

// One registered control's part of a layout pass: its rectangle at the first pass is its
// base; a pass at the size it was last laid out at, or while it is hidden, changes nothing.
struct PaneState {
    std::int32_t controlId = -1;
    bool hidden = false;
    bool firstUse = true;
    Size lastApplied;
    Size baseSize;      // the dialog's design client size
    mfc::RECT baseRect;

    // The control's new rectangle for the dialog size, or false when it is to stay as it is.
    // current is the control's rectangle now (taken as the base on first use).
    bool Arrange(PaneRule rule, const mfc::RECT& current, Size size, mfc::RECT& result);
};

struct ConstrainInput {
    Size requested;        // new client size
    Size lastSize;         // client size last laid out
    Size designSize;       // the smallest client size
    double aspectRatio = 1.0;  // design width / design height
    bool keepAspect = false;
    bool layoutRunning = false;
    Size frame;            // outer size minus client size
    Size screen;           // 0: no limit
};

// The client size a dialog is laid out at.
Size ConstrainSize(const ConstrainInput& in);

}  // namespace updater
