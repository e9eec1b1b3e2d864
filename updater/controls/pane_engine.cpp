/*
 * Keeps a dialog's controls placed as the dialog is resized, talking to the window only through a
 * host interface. Panes are stored in one list per rule, and the placements live in a state record
 * that may belong to the caller. Panes are registered first; BeginLayout then measures the dialog,
 * EndLayout arranges the panes and restores the stored placement, and from then on OnSize
 * constrains each new size and lays the panes out again. Between BeginLayout and EndLayout, size
 * and move notices are ignored.
 */
#include "controls/pane_engine.h"

namespace updater {

namespace {

Size SizeOf(const mfc::RECT& r)
{
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

void PaneEngine::AddPane(PaneRule rule, std::int32_t controlId)
{
    PaneState pane;
    pane.controlId = controlId;
    // Provisional for panes added before BeginLayout, which gives every registered pane the
    // measured client size.
    pane.baseSize = designSize;
    panes[static_cast<std::size_t>(rule)].push_back(pane);
}

void PaneEngine::DeleteAllPanes()
{
    for (auto& list : panes)
        list.clear();
}

void PaneEngine::BeginLayout()
{
    layoutRunning = true;
    if (host == nullptr)
        return;
    // A zero length means that no placement was ever recorded, so this is the first use of the
    // state record.
    if (statePtr->savedPlacement.length == 0) {
        firstTime = true;
        host->GetPlacement(statePtr->savedPlacement);
    }
    const mfc::RECT client = host->GetClientRect();
    statePtr->clientRect = client;
    statePtr->lastClientRect = client;
    designSize = SizeOf(statePtr->clientRect);
    lastSize = SizeOf(statePtr->lastClientRect);
    aspectRatio = designSize.height != 0 ? static_cast<double>(designSize.width) / designSize.height : 1.0;
    // Border and caption size, outer minus client: an outer 536 by 299 around a client 520 by 260
    // gives 16 by 39. A negative difference counts as 0.
    const Size outer = SizeOf(statePtr->savedPlacement.normalPosition);
    frame = {outer.width > designSize.width ? outer.width - designSize.width : 0,
             outer.height > designSize.height ? outer.height - designSize.height : 0};
    for (auto& list : panes)
        for (PaneState& pane : list)
            pane.baseSize = designSize;
    if (statePtr->placement.length != 0) {
        host->SetPlacement(statePtr->placement);
        // Lay out at the size the dialog has now, not at the template's size, so a dialog
        // reopened larger gets its panes placed to fit.
        statePtr->lastClientRect = host->GetClientRect();
        lastSize = SizeOf(statePtr->lastClientRect);
    }
}

void PaneEngine::EndLayout()
{
    if (host == nullptr) {
        layoutRunning = false;
        return;
    }
    // Called directly because layoutRunning is still set and OnSize would return at once.
    if (statePtr->placement.length != 0)
        ArrangePanes(lastSize);
    layoutRunning = false;
    if (firstTime) {
        // With the placement filled in, the next BeginLayout on this state restores it. The 0 by 0
        // size, once it reaches OnSize, is raised by ConstrainSize to the design size, so the
        // panes are arranged at that size.
        statePtr->placement = statePtr->savedPlacement;
        firstTime = false;
        host->PostSize(SIZE_RESTORED, 0, 0);
    }
    // Comes after layoutRunning is cleared, so a size notice it causes is handled normally.
    if (statePtr->placement.length != 0)
        host->SetPlacement(statePtr->placement);
    screen = host->GetScreenSize();
}

void PaneEngine::SaveParentRect()
{
    if (layoutRunning || host == nullptr)
        return;
    host->GetPlacement(statePtr->placement);
    statePtr->lastClientRect = host->GetClientRect();
}

void PaneEngine::OnSize(std::uint32_t type, std::int32_t width, std::int32_t height)
{
    // While the layout runs, the design size and base rectangles are still being settled; acting
    // on a notice now would arrange against half-set values.
    if (layoutRunning || host == nullptr)
        return;
    if (type == SIZE_MINIMIZED) {
        host->MinimizeAll();
        return;
    }
    if (type == SIZE_RESTORED)
        host->RestoreAll();
    else if (type != SIZE_MAXIMIZED)
        return;
    Constrain(width, height);
    host->Invalidate();
}

void PaneEngine::Constrain(std::int32_t width, std::int32_t height)
{
    ConstrainInput in;
    in.requested = {width, height};
    in.lastSize = lastSize;
    in.designSize = designSize;
    in.aspectRatio = aspectRatio;
    in.keepAspect = keepAspect;
    in.layoutRunning = layoutRunning;
    in.frame = frame;
    in.screen = screen;
    const Size result = ConstrainSize(in);
    // The dialog is resized only when the constraint changed the request. The client size needs
    // the frame added back: left 100, width 520 and frame 16 give right 636.
    if (!(result == in.requested)) {
        mfc::WINDOWPLACEMENT placement;
        host->GetPlacement(placement);
        placement.normalPosition.right = placement.normalPosition.left + result.width + frame.width;
        placement.normalPosition.bottom = placement.normalPosition.top + result.height + frame.height;
        host->SetPlacement(placement);
    }
    // If SetPlacement has already caused a nested OnSize at this size, each pane finds it in
    // lastApplied and is not moved twice.
    ArrangePanes(result);
    lastSize = result;
}

void PaneEngine::ArrangePanes(Size size)
{
    if (host == nullptr)
        return;
    for (const PaneRule rule : kArrangeOrder) {
        for (PaneState& pane : panes[static_cast<std::size_t>(rule)]) {
            mfc::RECT current;
            if (pane.controlId == -1 || !host->GetControlRect(pane.controlId, current))
                continue;
            // Hiding is asserted on every pass, since restoring the dialog may have shown the
            // control again.
            if (pane.hidden)
                host->SetControlVisible(pane.controlId, false);
            mfc::RECT next;
            if (pane.Arrange(rule, current, size, next))
                host->SetControlRect(pane.controlId, next);
        }
    }
}

void PaneEngine::OnSizeDelayed(std::uint32_t timerId, std::uint32_t type, std::int32_t width, std::int32_t height)
{
    // Each call overwrites the pending size, so when the timer fires only the latest one is laid
    // out.
    pendingType = type;
    pendingSize = {width, height};
    if (host != nullptr)
        host->SetTimer(timerId, kSizeDelayMs);
}

void PaneEngine::OnSizeTimer(std::uint32_t timerId)
{
    OnSize(pendingType, pendingSize.width, pendingSize.height);
    if (host != nullptr) {
        host->KillTimer(timerId);
        host->Invalidate();
    }
}

void PaneEngine::ShowPane(std::int32_t controlId, bool hide)
{
    if (host != nullptr)
        host->SetControlVisible(controlId, !hide);
    // One control may be registered under several rules, so the search goes through all lists and
    // marks every match.
    for (auto& list : panes)
        for (PaneState& pane : list)
            if (pane.controlId == controlId)
                pane.hidden = hide;
}

bool PaneEngine::FindPane(std::int32_t controlId, mfc::RECT& rect) const
{
    for (const auto& list : panes) {
        for (const PaneState& pane : list) {
            if (pane.controlId == controlId) {
                // This is the rectangle the pane started from, not its present one, and it is
                // captured on the first arrangement; call Rearrange before asking. On failure rect
                // is left untouched.
                rect = pane.baseRect;
                return true;
            }
        }
    }
    return false;
}

}  // namespace updater
