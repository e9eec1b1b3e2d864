// The animation control: a clip drawn in code, played on a window timer of its dialog onto
// the dialog's paint surface.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mfc/animate.h"
#include "mfc/wnd.h"
#include "platform/clock.h"
#include "qpx_test/window_fixture.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "ui/paint.h"
#include "ui/window.h"

namespace {

constexpr std::int32_t kAnimate = 1006;
constexpr std::uint32_t kClip = 106;
constexpr std::uint32_t kFrameMs = 40;

// Each frame is one fill whose width is the frame number + 1, so a test reads the frame shown.
void RegisterCountingClip(std::uint32_t frames)
{
    mfc::AnimationResource clip;
    clip.frameCount = frames;
    clip.frameMs = kFrameMs;
    clip.draw = [](std::uint32_t frame, std::int32_t, std::int32_t height, ui::PaintSurface& out) {
        out.Fill({0, 0, static_cast<int>(frame) + 1, height}, 0x00FF00);
    };
    mfc::RegisterAnimationResource(kClip, std::move(clip));
}

class AnimatedDialog : public mfc::CDialog {
public:
    AnimatedDialog() : CDialog(100)
    {
        Template().items = {{mfc::DialogItem::Animate, kAnimate, "", {20, 10, 52, 42}, mfc::WS_VISIBLE}};
    }
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        animate.SubclassDlgItem(kAnimate, this);
        return true;
    }
    void OnTimer(mfc::UINT id) override { timers.push_back(id); }

    mfc::CAnimateCtrl animate;
    std::vector<mfc::UINT> timers;
};

class AnimateTest : public qpx_test::WindowTest {
protected:
    void SetUp() override { RegisterCountingClip(101); }
    void TearDown() override { mfc::ClearAnimationResources(); }

    // The fills of the animation's layer on the dialog's surface.
    static std::vector<ui::PaintCommand> Layer(const AnimatedDialog& d)
    {
        std::vector<ui::PaintCommand> out;
        for (const ui::PaintCommand& c : d.UiWindow()->Surface().Commands())
            if (!c.layer.empty())
                out.push_back(c);
        return out;
    }
    static int FrameOnSurface(const AnimatedDialog& d)
    {
        const auto layer = Layer(d);
        return layer.size() == 1 ? layer[0].rect.width - 1 : -1;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock_.Advance(kFrameMs);
            ui::DoEvents();
        }
    }
};

TEST_F(AnimateTest, PlaysWithoutEndOnItsOwnTimerAtTheControlsPlace)
{
    AnimatedDialog d;
    ASSERT_TRUE(d.Create());
    EXPECT_FALSE(d.animate.Open(999));
    EXPECT_EQ(d.animate.CurrentFrame(), -1);
    ASSERT_TRUE(d.animate.Open(kClip));
    EXPECT_EQ(FrameOnSurface(d), 0);
    EXPECT_EQ(Layer(d)[0].rect, (ui::Rect{20, 10, 1, 32}));  // in the control's rectangle

    ASSERT_TRUE(d.animate.Play(0, 100, mfc::CAnimateCtrl::kForever));
    EXPECT_TRUE(d.animate.IsPlaying());
    Frames(37);
    EXPECT_EQ(d.animate.CurrentFrame(), 37);
    EXPECT_EQ(FrameOnSurface(d), 37);
    Frames(100 - 37);
    EXPECT_EQ(FrameOnSurface(d), 100);
    Frames(1);
    EXPECT_EQ(FrameOnSurface(d), 0);  // round again, without end
    Frames(250);
    EXPECT_EQ(FrameOnSurface(d), (351 % 101));
    EXPECT_TRUE(d.timers.empty()) << "the control's timer never reaches the dialog";

    // Drawing on the dialog's surface around it stays, however long it plays.
    d.UiWindow()->Surface().Fill({0, 0, 5, 5}, 0);
    Frames(500);
    EXPECT_EQ(d.UiWindow()->Surface().Commands().size(), 2u);

    // The dialog's own timers still reach it.
    ASSERT_TRUE(d.SetTimer(3, kFrameMs));
    Frames(1);
    EXPECT_EQ(d.timers, (std::vector<mfc::UINT>{3}));
    d.DestroyWindow();
}

TEST_F(AnimateTest, RepeatsStopSeekAndClose)
{
    AnimatedDialog d;
    ASSERT_TRUE(d.Create());
    EXPECT_FALSE(d.animate.Play(0, 10, 1)) << "nothing open";
    ASSERT_TRUE(d.animate.Open(kClip));
    EXPECT_FALSE(d.animate.Play(0, 101, 1));
    EXPECT_FALSE(d.animate.Play(5, 4, 1));
    EXPECT_FALSE(d.animate.Seek(101));

    // Twice through 3..5, then it stays on the last frame.
    ASSERT_TRUE(d.animate.Play(3, 5, 2));
    std::vector<int> seen{FrameOnSurface(d)};
    for (int i = 0; i < 7; ++i) {
        Frames(1);
        seen.push_back(FrameOnSurface(d));
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 3, 4, 5, 5, 5}));
    EXPECT_FALSE(d.animate.IsPlaying());

    // The last frame by kLastFrame; Stop keeps the frame shown.
    ASSERT_TRUE(d.animate.Play(98, mfc::CAnimateCtrl::kLastFrame, mfc::CAnimateCtrl::kForever));
    Frames(2);
    EXPECT_EQ(FrameOnSurface(d), 100);
    EXPECT_TRUE(d.animate.Stop());
    Frames(3);
    EXPECT_EQ(FrameOnSurface(d), 100);

    EXPECT_TRUE(d.animate.Seek(42));
    EXPECT_EQ(FrameOnSurface(d), 42);
    EXPECT_FALSE(d.animate.IsPlaying());

    // A hidden control shows nothing.
    d.animate.ShowWindow(mfc::SW_HIDE);
    d.animate.Seek(7);
    EXPECT_TRUE(Layer(d).empty());
    d.animate.ShowWindow(mfc::SW_SHOW);
    d.animate.Seek(7);
    EXPECT_EQ(FrameOnSurface(d), 7);

    EXPECT_TRUE(d.animate.Close());
    EXPECT_TRUE(Layer(d).empty());
    EXPECT_EQ(d.animate.CurrentFrame(), -1);
    d.DestroyWindow();
}

TEST_F(AnimateTest, PlayingControlOutlivedOrOutlivingItsWindowIsSafe)
{
    // The window goes while the clip plays; a new window plays again once opened again.
    AnimatedDialog d;
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(d.animate.Open(kClip));
    ASSERT_TRUE(d.animate.Play(0, 100, mfc::CAnimateCtrl::kForever));
    d.DestroyWindow();
    Frames(3);
    EXPECT_FALSE(d.animate.IsPlaying());
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(d.animate.Open(kClip));
    ASSERT_TRUE(d.animate.Play(0, 100, mfc::CAnimateCtrl::kForever));
    Frames(2);
    EXPECT_EQ(FrameOnSurface(d), 2);

    // The control object goes while its dialog plays on: the timer ends with it.
    auto other = std::make_unique<mfc::CAnimateCtrl>();
    d.animate.UnsubclassWindow();
    ASSERT_TRUE(other->SubclassDlgItem(kAnimate, &d));
    ASSERT_TRUE(other->Open(kClip));
    ASSERT_TRUE(other->Play(0, 100, mfc::CAnimateCtrl::kForever));
    other.reset();
    EXPECT_TRUE(Layer(d).empty());
    Frames(3);
    EXPECT_TRUE(Layer(d).empty());
    EXPECT_TRUE(d.timers.empty());
    d.DestroyWindow();
}

}  // namespace
