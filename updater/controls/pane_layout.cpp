/*
 * Holds the arithmetic of the layout, with no window involved: what a rule does to a rectangle,
 * when a pane needs moving, and which size a dialog may take. PaneState::Arrange remembers a
 * control's first rectangle and passes it to ApplyPaneRule, while ConstrainSize adjusts the
 * requested size before panes are arranged. The dialog's stored placements are read and written
 * here as well.
 */
#include "controls/pane_layout.h"

namespace updater {

void PaneLayoutState::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        mfc::SerializePlacement(ar, placement);
        mfc::SerializePlacement(ar, savedPlacement);
        mfc::SerializeRect(ar, clientRect);
        mfc::SerializeRect(ar, lastClientRect);
        return;
    }
    // Reading goes into a copy that is handed to Commit, so the live state is not changed field by
    // field. The order of the four records must match the storing branch.
    PaneLayoutState scratch = *this;
    mfc::SerializePlacement(ar, scratch.placement);
    mfc::SerializePlacement(ar, scratch.savedPlacement);
    mfc::SerializeRect(ar, scratch.clientRect);
    mfc::SerializeRect(ar, scratch.lastClientRect);
    ar.Commit([this, scratch] { *this = scratch; });
}

mfc::RECT ApplyPaneRule(PaneRule rule, const mfc::RECT& base, Size baseSize, Size size)
{
    // Differences are taken from the base size, not the previous size, so rounding does not build
    // up over many resizes. From 520 by 260 to 600 by 300, dx is 80 and dy 40: a moved control at
    // 453..513 goes to 533..593, and a centred one shifts by 40.
    const std::int32_t dx = size.width - baseSize.width;
    const std::int32_t dy = size.height - baseSize.height;
    const bool useX = rule != PaneRule::MoveY && rule != PaneRule::StretchY && rule != PaneRule::CenterY;
    const bool useY = rule != PaneRule::MoveX && rule != PaneRule::StretchX && rule != PaneRule::CenterX;
    mfc::RECT r = base;
    switch (rule) {
    case PaneRule::StretchX:
    case PaneRule::StretchY:
    case PaneRule::StretchXY:
        if (useX)
            r.right = base.right + dx;
        if (useY)
            r.bottom = base.bottom + dy;
        break;
    case PaneRule::MoveX:
    case PaneRule::MoveY:
    case PaneRule::MoveXY:
        if (useX) {
            r.left = base.left + dx;
            r.right = base.right + dx;
        }
        if (useY) {
            r.top = base.top + dy;
            r.bottom = base.bottom + dy;
        }
        break;
    case PaneRule::CenterX:
    case PaneRule::CenterY:
    case PaneRule::CenterXY:
        // Integer division rounds towards zero, as wanted for a shrinking dialog too.
        if (useX) {
            r.left = base.left + dx / 2;
            r.right = r.left + (base.right - base.left);
        }
        if (useY) {
            r.top = base.top + dy / 2;
            r.bottom = r.top + (base.bottom - base.top);
        }
        break;
    case PaneRule::Scale:
        if (baseSize.width != 0) {
            // The product is formed in 64 bits before dividing, and the result is truncated: 75 *
            // 600 / 520 gives 86. A zero base dimension leaves that axis alone.
            r.left = static_cast<std::int32_t>(static_cast<std::int64_t>(base.left) * size.width / baseSize.width);
            r.right = static_cast<std::int32_t>(static_cast<std::int64_t>(base.right) * size.width / baseSize.width);
        }
        if (baseSize.height != 0) {
            r.top = static_cast<std::int32_t>(static_cast<std::int64_t>(base.top) * size.height / baseSize.height);
            r.bottom = static_cast<std::int32_t>(static_cast<std::int64_t>(base.bottom) * size.height / baseSize.height);
        }
        break;
    }
    return r;
}

bool PaneState::Arrange(PaneRule rule, const mfc::RECT& current, Size size, mfc::RECT& result)
{
    // Captured before the early return, so a hidden pane also gets its base rectangle.
    if (firstUse) {
        baseRect = current;
        firstUse = false;
    }
    // A hidden pane does not record the size, so once shown it catches up at the next arrangement.
    // The result is not written when false is returned.
    if (size == lastApplied || hidden)
        return false;
    lastApplied = size;
    result = ApplyPaneRule(rule, baseRect, baseSize, size);
    return true;
}

namespace {

std::int32_t WidthFor(std::int32_t height, double ratio)
{
    // Adding 0.5 before truncating rounds a positive value to the nearest integer.
    return static_cast<std::int32_t>(height * ratio + 0.5);
}

std::int32_t HeightFor(std::int32_t width, double ratio)
{
    return static_cast<std::int32_t>(width / ratio + 0.5);
}

}  // namespace

Size ConstrainSize(const ConstrainInput& in)
{
    Size s = in.requested;
    if (s == in.lastSize || in.layoutRunning)
        return s;
    if (in.keepAspect && in.aspectRatio > 0 && s.height > 0) {
        const double ratio = static_cast<double>(s.width) / s.height;
        const bool grows = s.width > in.lastSize.width || s.height > in.lastSize.height;
        // A growing dialog keeps the larger side and a shrinking one the smaller. With ratio 2 and
        // last size 520 by 260, a request of 600 by 260 becomes 600 by 300, while 500 by 260
        // becomes 500 by 250.
        const bool widthFromHeight = grows ? ratio <= in.aspectRatio : ratio >= in.aspectRatio;
        if (widthFromHeight)
            s.width = WidthFor(s.height, in.aspectRatio);
        else
            s.height = HeightFor(s.width, in.aspectRatio);
        // Takes off the excess, leaving screen minus frame, and derives the other side again. A
        // screen dimension of 0 means no limit.
        if (in.screen.width > 0 && s.width + in.frame.width > in.screen.width) {
            s.width -= s.width + in.frame.width - in.screen.width;
            s.height = HeightFor(s.width, in.aspectRatio);
        }
        if (in.screen.height > 0 && s.height + in.frame.height > in.screen.height) {
            s.height -= s.height + in.frame.height - in.screen.height;
            s.width = WidthFor(s.height, in.aspectRatio);
        }
    }
    // Applied last, so the design size wins over both the aspect ratio and the screen limit.
    if (s.width < in.designSize.width)
        s.width = in.designSize.width;
    if (s.height < in.designSize.height)
        s.height = in.designSize.height;
    return s;
}

}  // namespace updater
