#pragma once
// The animation control: a clip of frames drawn in code (no video files here), played on a
// window timer of its dialog onto the dialog's paint surface, where the screen shell shows it
// beneath the controls. Clips are resources registered by number, as the program's own.

#include <cstdint>
#include <functional>
#include <memory>

#include "mfc/wnd.h"

namespace ui {
class PaintSurface;
}

namespace mfc {

struct AnimationResource {
    std::uint32_t frameCount = 0;
    std::uint32_t frameMs = 50;  // time each frame stays
    // Draws one frame into out, in pixels of a control width by height (origin at its
    // top-left corner).
    std::function<void(std::uint32_t frame, std::int32_t width, std::int32_t height, ui::PaintSurface& out)> draw;
};

// Registering an id again replaces its clip.
void RegisterAnimationResource(std::uint32_t id, AnimationResource resource);
void ClearAnimationResources();

class CAnimateCtrl : public CWnd {
public:
    // Play's "to" for the clip's last frame, and its "repeat" for without end.
    static constexpr UINT kLastFrame = 0xFFFF;
    static constexpr UINT kForever = 0xFFFFFFFFu;

    CAnimateCtrl() = default;
    ~CAnimateCtrl() override;

    // Opens the clip and shows its first frame; false for an unknown clip or an unbound control.
    bool Open(std::uint32_t resourceId);
    // Plays frames from..to (to may be kLastFrame or -1), repeat times (kForever or -1: without
    // end; 0 plays once). false with no clip open or frames outside the clip.
    bool Play(UINT from, UINT to, UINT repeat);
    // Stops on the frame shown (Play starts again at its from).
    bool Stop();
    // Shows one frame and stops.
    bool Seek(UINT frame);
    // Stops and takes the picture away.
    bool Close();

    // The frame shown, -1 with no clip open; whether the timer runs.
    std::int32_t CurrentFrame() const { return open_ ? static_cast<std::int32_t>(frame_) : -1; }
    bool IsPlaying() const;

private:
    void Tick();
    void Draw();
    void StopTimer();

    AnimationResource clip_;
    bool open_ = false;
    bool playing_ = false;
    UINT frame_ = 0;
    UINT from_ = 0;
    UINT to_ = 0;
    UINT repeatsLeft_ = 0;  // kForever: without end
    CDialog* timerDialog_ = nullptr;
    // Lets a timer tick that outlives this object find it gone.
    std::shared_ptr<CAnimateCtrl*> alive_ = std::make_shared<CAnimateCtrl*>(this);
};

}  // namespace mfc
