// The About box's animation clip drawn in code.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/about_animation.h"
#include "ui/paint.h"

// The About box's clip: every frame stays inside its rectangle, and the frames differ.
TEST(AboutAnimation, FramesStayInsideTheirRectangleAndMove)
{
    const int width = 80, height = 60;
    std::vector<std::vector<ui::PaintCommand>> frames;
    for (std::uint32_t f = 0; f < updater::kAboutAnimationFrames; ++f) {
        ui::PaintSurface out;
        updater::DrawAboutFrame(f, width, height, out);
        ASSERT_FALSE(out.Commands().empty()) << f;
        for (const ui::PaintCommand& c : out.Commands()) {
            EXPECT_TRUE(c.rect.left >= 0 && c.rect.top >= 0 && c.rect.left + c.rect.width <= width &&
                        c.rect.top + c.rect.height <= height)
                << "frame " << f;
        }
        frames.push_back(out.Commands());
    }
    const auto sameFrame = [](const std::vector<ui::PaintCommand>& a, const std::vector<ui::PaintCommand>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i].rect == b[i].rect) || a[i].color != b[i].color)
                return false;
        return true;
    };
    for (std::size_t f = 1; f < frames.size(); ++f)
        EXPECT_FALSE(sameFrame(frames[f - 1], frames[f])) << "frame " << f;

    // Too small a place draws nothing rather than something outside it.
    ui::PaintSurface tiny;
    updater::DrawAboutFrame(5, 3, 3, tiny);
    EXPECT_TRUE(tiny.Commands().empty());
}
