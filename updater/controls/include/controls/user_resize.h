#pragma once
// The layout of a resizable dialog: PaneEngine acting on a live dialog and its controls.
// CUserResize answers the engine's host calls for its dialog; CUserWin is one control laid out
// by one rule on its own.

#include <cstdint>
#include <initializer_list>

#include "controls/pane_engine.h"
#include "controls/pane_layout.h"
#include "mfc/archive.h"
#include "mfc/object.h"
#include "mfc/wnd.h"

namespace updater {

class CUserResize : public mfc::CObject, private LayoutHost {
public:
    CUserResize() { engine.SetHost(this); }
    CUserResize(const CUserResize&) = delete;
    CUserResize& operator=(const CUserResize&) = delete;

    void SetParentWnd(mfc::CDialog* dialog) { parent = dialog; }
    mfc::CDialog* GetParentWnd() const { return parent; }
    // The placements kept in a record its caller owns (nullptr: its own).
    void UseState(PaneLayoutState* external) { engine.UseState(external); }

    void AddMoveX(std::int32_t id) { engine.AddMoveX(id); }
    void AddMoveXY(std::int32_t id) { engine.AddMoveXY(id); }
    void AddMoveY(std::int32_t id) { engine.AddMoveY(id); }
    void AddScale(std::int32_t id) { engine.AddScale(id); }
    void AddStretchX(std::int32_t id) { engine.AddStretchX(id); }
    void AddStretchXY(std::int32_t id) { engine.AddStretchXY(id); }
    void AddStretchY(std::int32_t id) { engine.AddStretchY(id); }
    void AddCenterX(std::int32_t id) { engine.AddCenterX(id); }
    void AddCenterXY(std::int32_t id) { engine.AddCenterXY(id); }
    void AddCenterY(std::int32_t id) { engine.AddCenterY(id); }
    void DeleteAllPanes() { engine.DeleteAllPanes(); }

    // The controls that follow the dialog's size by one rule.
    struct PaneGroup {
        PaneRule rule;
        std::initializer_list<std::int32_t> ids;
    };
    // The dialog's whole layout, registered afresh.
    void SetPanes(std::initializer_list<PaneGroup> groups)
    {
        engine.DeleteAllPanes();
        for (const PaneGroup& group : groups)
            for (const std::int32_t id : group.ids)
                engine.AddPane(group.rule, id);
    }

    // In the dialog's WM_CREATE after the panes are registered, and at the end of its
    // OnInitDialog.
    void BeginLayout() { engine.BeginLayout(); }
    void EndLayout() { engine.EndLayout(); }
    void SaveParentRect() { engine.SaveParentRect(); }
    void OnSize(std::uint32_t type, std::int32_t width, std::int32_t height) { engine.OnSize(type, width, height); }
    void OnSizeDelayed(std::uint32_t timerId, std::uint32_t type, std::int32_t width, std::int32_t height)
    {
        engine.OnSizeDelayed(timerId, type, width, height);
    }
    void OnSizeTimer(std::uint32_t timerId) { engine.OnSizeTimer(timerId); }

    void ShowPane(std::int32_t id, bool hide) { engine.ShowPane(id, hide); }
    bool FindPane(std::int32_t id, mfc::RECT& rect) const { return engine.FindPane(id, rect); }
    Size GetDesignSize() const { return engine.GetDesignSize(); }
    Size GetLastSize() const { return engine.GetLastSize(); }
    void SetKeepAspect(bool on) { engine.SetKeepAspect(on); }
    void Rearrange() { engine.Rearrange(); }

    void Serialize(mfc::CArchive& ar) override { engine.Serialize(ar); }
    const PaneLayoutState& State() const { return engine.State(); }

private:
    void GetPlacement(mfc::WINDOWPLACEMENT& placement) override;
    void SetPlacement(const mfc::WINDOWPLACEMENT& placement) override;
    mfc::RECT GetClientRect() override;
    Size GetScreenSize() override;
    void Invalidate() override;
    void PostSize(std::uint32_t type, std::int32_t width, std::int32_t height) override;
    void SetTimer(std::uint32_t id, std::uint32_t ms) override;
    void KillTimer(std::uint32_t id) override;
    void MinimizeAll() override;
    void RestoreAll() override;
    bool GetControlRect(std::int32_t id, mfc::RECT& rect) override;
    void SetControlRect(std::int32_t id, const mfc::RECT& rect) override;
    void SetControlVisible(std::int32_t id, bool visible) override;

    PaneEngine engine;
    mfc::CDialog* parent = nullptr;
};

// One control of a dialog laid out by a rule, remembering the rectangle it gave it.
class CUserWin : public mfc::CObject {
public:
    void SetIdAndParent(mfc::CDialog* dialog, std::int32_t id);
    void SetParent(mfc::CDialog* dialog) { parentDialog = dialog; }
    void SetBaseSize(std::int32_t width, std::int32_t height) { pane.baseSize = {width, height}; }
    void SetHidden(bool hidden) { pane.hidden = hidden; }
    // Lays the control out for the dialog's client size by rule; false when there is no such
    // control or it stays as it is (hidden, or already laid out at that size).
    bool Arrange(PaneRule rule, std::int32_t width, std::int32_t height);

    // controlPlacement (44 bytes).
    void Serialize(mfc::CArchive& ar) override;

    const PaneState& Pane() const { return pane; }
    mfc::WINDOWPLACEMENT controlPlacement;

private:
    PaneState pane;
    mfc::CDialog* parentDialog = nullptr;
};

}  // namespace updater
