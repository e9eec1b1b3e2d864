/*
 * Plays registered clips inside a dialog control. A clip goes by id into a process-wide table;
 * Open takes it from there, Play starts a timer on the parent dialog, and each Tick moves the
 * frame on and calls Draw, which replaces the control's own layer on the window surface. Open must
 * succeed before Play, Stop or Seek do anything.
 */
#include "mfc/animate.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace mfc {

namespace {

std::map<std::uint32_t, AnimationResource>& Clips()
{
    // Allocated once and never deleted, so the table stays usable while other static objects are
    // being destroyed.
    static auto* clips = new std::map<std::uint32_t, AnimationResource>;
    return *clips;
}

std::string LayerName(std::int32_t id) { return "animate:" + std::to_string(id); }

}  // namespace

void RegisterAnimationResource(std::uint32_t id, AnimationResource resource) { Clips()[id] = std::move(resource); }

void ClearAnimationResources() { Clips().clear(); }

// Nulling *alive_ first makes a timer callback that still fires see that the control is gone.
CAnimateCtrl::~CAnimateCtrl()
{
    *alive_ = nullptr;
    if (HasWindow()) {
        StopTimer();
        GetParentDialog()->UiWindow()->Surface().ReplaceLayer(LayerName(GetDlgCtrlID()), {});
    }
}

bool CAnimateCtrl::Open(std::uint32_t resourceId)
{
    const auto it = Clips().find(resourceId);
    if (!HasWindow() || it == Clips().end() || it->second.frameCount == 0 || !it->second.draw)
        return false;
    StopTimer();
    // Playback works from clip_ and does not look the id up again, so clearing the table does not
    // stop an open clip.
    clip_ = it->second;
    open_ = true;
    frame_ = 0;
    Draw();
    return true;
}

bool CAnimateCtrl::Play(UINT from, UINT to, UINT repeat)
{
    if (!open_ || !HasWindow())
        return false;
    // Cannot wrap below zero, because Open refuses a clip with no frames.
    const UINT last = clip_.frameCount - 1;
    if (to == kLastFrame || to == kForever)
        to = last;
    if (from > to || to > last)
        return false;
    StopTimer();
    from_ = from;
    to_ = to;
    frame_ = from;
    // Zero counts as one pass. Play(2, 4, 2) shows 2, 3, 4, 2, 3, 4 and then stops.
    repeatsLeft_ = repeat == kForever ? kForever : (repeat == 0 ? 1 : repeat);
    Draw();
    CDialog* dialog = GetParentDialog();
    const std::int32_t id = GetDlgCtrlID();
    playing_ = dialog->SetControlTimer(id, clip_.frameMs, [weak = std::weak_ptr<CAnimateCtrl*>(alive_), dialog, id] {
        const std::shared_ptr<CAnimateCtrl*> self = weak.lock();
        if (!self || *self == nullptr || (*self)->GetParentDialog() != dialog) {
            dialog->KillControlTimer(id);  // the control is gone or bound elsewhere
            return;
        }
        (*self)->Tick();
    });
    if (playing_)
        timerDialog_ = dialog;
    return playing_;
}

bool CAnimateCtrl::Stop()
{
    if (!open_)
        return false;
    StopTimer();
    return true;
}

bool CAnimateCtrl::Seek(UINT frame)
{
    if (!open_ || !HasWindow() || frame >= clip_.frameCount)
        return false;
    StopTimer();
    frame_ = frame;
    Draw();
    return true;
}

bool CAnimateCtrl::Close()
{
    StopTimer();
    open_ = false;
    if (HasWindow())
        GetParentDialog()->UiWindow()->Surface().ReplaceLayer(LayerName(GetDlgCtrlID()), {});
    return true;
}

bool CAnimateCtrl::IsPlaying() const { return playing_ && HasWindow(); }

void CAnimateCtrl::StopTimer()
{
    // The timer is killed only through the dialog that started it. After a rebind the callback's
    // own check kills it.
    if (playing_ && timerDialog_ != nullptr && timerDialog_ == GetParentDialog())
        timerDialog_->KillControlTimer(GetDlgCtrlID());
    playing_ = false;
    timerDialog_ = nullptr;
}

void CAnimateCtrl::Tick()
{
    if (!HasWindow()) {
        playing_ = false;
        return;
    }
    if (frame_ < to_) {
        ++frame_;
    } else {
        if (repeatsLeft_ != kForever && --repeatsLeft_ == 0) {
            StopTimer();  // the last frame stays shown
            return;
        }
        frame_ = from_;
    }
    Draw();
}

void CAnimateCtrl::Draw()
{
    ui::Window* window = GetParentDialog()->UiWindow();
    // For a hidden control the list stays empty, so replacing the layer erases the old frame.
    std::vector<ui::PaintCommand> commands;
    if (IsWindowVisible()) {
        const RECT r = GetWindowRect();
        ui::PaintSurface frame;
        clip_.draw(frame_, r.right - r.left, r.bottom - r.top, frame);
        commands = frame.Commands();
        // The clip draws from (0, 0). With the control at (100, 50), a command at (3, 4) moves to
        // (103, 54).
        for (ui::PaintCommand& c : commands) {
            c.rect.left += r.left;
            c.rect.top += r.top;
        }
    }
    window->Surface().ReplaceLayer(LayerName(GetDlgCtrlID()), std::move(commands));
}

}  // namespace mfc
