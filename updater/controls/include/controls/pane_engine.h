#pragma once
// The behaviour of a resizable dialog's layout, acting on its dialog through LayoutHost: the
// placement kept between runs, the design-size floor and aspect ratio, the ten pane rules,
// and sizing delayed by a timer. The dialog's layout window class holds one and answers the
// host calls for its dialog.

#include <array>
#include <cstdint>
#include <vector>

#include "controls/pane_layout.h"
#include "mfc/archive.h"
#include "mfc/types.h"

namespace updater {

enum : std::uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// What the layout needs of the dialog it lays out.
class LayoutHost {
public:
    virtual ~LayoutHost() = default;
    virtual void GetPlacement(mfc::WINDOWPLACEMENT& placement) = 0;
    virtual void SetPlacement(const mfc::WINDOWPLACEMENT& placement) = 0;
    virtual mfc::RECT GetClientRect() = 0;
    virtual Size GetScreenSize() = 0;
    virtual void Invalidate() = 0;
    // Posts WM_SIZE (type, width, height) to the dialog.
    virtual void PostSize(std::uint32_t type, std::int32_t width, std::int32_t height) = 0;
    // Starts (or restarts) the dialog's timer with the id.
    virtual void SetTimer(std::uint32_t id, std::uint32_t ms) = 0;
    virtual void KillTimer(std::uint32_t id) = 0;
    // The application's main window and the dialog together.
    virtual void MinimizeAll() = 0;
    virtual void RestoreAll() = 0;
    // false when the dialog has no control with the id.
    virtual bool GetControlRect(std::int32_t id, mfc::RECT& rect) = 0;
    // Moves the control and brings it to the top.
    virtual void SetControlRect(std::int32_t id, const mfc::RECT& rect) = 0;
    virtual void SetControlVisible(std::int32_t id, bool visible) = 0;
};

class PaneEngine {
public:
    static constexpr std::uint32_t kSizeDelayMs = 300;

    void SetHost(LayoutHost* newHost) { host = newHost; }

    void AddPane(PaneRule rule, std::int32_t controlId);
    void AddMoveX(std::int32_t id) { AddPane(PaneRule::MoveX, id); }
    void AddMoveXY(std::int32_t id) { AddPane(PaneRule::MoveXY, id); }
    void AddMoveY(std::int32_t id) { AddPane(PaneRule::MoveY, id); }
    void AddScale(std::int32_t id) { AddPane(PaneRule::Scale, id); }
    void AddStretchX(std::int32_t id) { AddPane(PaneRule::StretchX, id); }
    void AddStretchXY(std::int32_t id) { AddPane(PaneRule::StretchXY, id); }
    void AddStretchY(std::int32_t id) { AddPane(PaneRule::StretchY, id); }
    void AddCenterX(std::int32_t id) { AddPane(PaneRule::CenterX, id); }
    void AddCenterXY(std::int32_t id) { AddPane(PaneRule::CenterXY, id); }
    void AddCenterY(std::int32_t id) { AddPane(PaneRule::CenterY, id); }
    void DeleteAllPanes();

    // At the dialog's creation, after the panes are registered.
    void BeginLayout();
    // At the end of the dialog's initialisation; the first start without saved settings
    // posts one WM_SIZE (0, 0) so the dialog is laid out at its design size.
    void EndLayout();
    // On each move of the dialog.
    void SaveParentRect();
    void OnSize(std::uint32_t type, std::int32_t width, std::int32_t height);
    // Size events closer than kSizeDelayMs give one layout, at the last size.
    void OnSizeDelayed(std::uint32_t timerId, std::uint32_t type, std::int32_t width, std::int32_t height);
    void OnSizeTimer(std::uint32_t timerId);

    void ShowPane(std::int32_t controlId, bool hide);
    // The pane's rectangle at the design size; false when no pane has the id.
    bool FindPane(std::int32_t controlId, mfc::RECT& rect) const;
    Size GetDesignSize() const { return designSize; }
    Size GetLastSize() const { return lastSize; }
    void SetKeepAspect(bool on) { keepAspect = on; }
    void Rearrange() { ArrangePanes(lastSize); }
    bool IsLayoutRunning() const { return layoutRunning; }

    // The placements and client rectangles (120 bytes).
    void Serialize(mfc::CArchive& ar) { statePtr->Serialize(ar); }
    const PaneLayoutState& State() const { return *statePtr; }
    // Keeps the placements in a record its caller owns (and stores), nullptr in its own.
    void UseState(PaneLayoutState* external) { statePtr = external != nullptr ? external : &ownState; }

private:
    void Constrain(std::int32_t width, std::int32_t height);
    void ArrangePanes(Size size);

    LayoutHost* host = nullptr;
    std::uint32_t pendingType = 0;
    Size pendingSize;
    bool layoutRunning = true;
    PaneLayoutState ownState;
    PaneLayoutState* statePtr = &ownState;
    Size screen;
    Size designSize;
    Size frame;  // outer size minus client size
    Size lastSize;
    double aspectRatio = 1.0;
    bool keepAspect = false;
    bool firstTime = false;
    std::array<std::vector<PaneState>, 10> panes;
};

}  // namespace updater
