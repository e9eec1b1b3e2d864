/*
 * Draws the About box clip from arithmetic alone, with no stored pictures. Each frame depends only
 * on its number and the size of the surface, so frames can be drawn in any order; registration
 * hands the drawing function to the animation code.
 */
#include "console/about_animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mfc/animate.h"
#include "ui/paint.h"

namespace updater {

namespace {

// The colours hold blue in the high byte and red in the low one, which is why 0x00B0FF is amber.
constexpr ui::Color kDisplay = 0x301808;  // dark blue
constexpr ui::Color kFrame = 0x807060;
constexpr ui::Color kTrace = 0x40F040;
constexpr ui::Color kTraceHead = 0xC0FFC0;
constexpr ui::Color kTraceOld = 0x206020;  // the trace not yet swept this round
constexpr ui::Color kLevel = 0x00B0FF;  // amber
constexpr std::uint32_t kFrameMs = 40;

}  // namespace

void DrawAboutFrame(std::uint32_t frame, std::int32_t width, std::int32_t height, ui::PaintSurface& out)
{
    if (width <= 4 || height <= 8)
        return;
    frame %= kAboutAnimationFrames;
    out.Fill({0, 0, width, height}, kFrame);
    out.Fill({1, 1, width - 2, height - 2}, kDisplay);

    // The trace: a wave that travels with the frame, bright up to the sweep position.
    const std::int32_t levelHeight = std::max(2, height / 8);
    const std::int32_t top = 3;
    const std::int32_t traceHeight = height - levelHeight - 8;
    const std::int32_t step = 2;
    const std::int32_t sweep = 2 + static_cast<std::int32_t>((width - 6) * frame / (kAboutAnimationFrames - 1));
    // Dividing by the full frame count makes the wave continue smoothly from the last frame to the
    // first.
    const double phase = 2.0 * std::numbers::pi * frame / kAboutAnimationFrames;
    for (std::int32_t x = 2; x + step <= width - 2; x += step) {
        const double t = static_cast<double>(x) / width;
        // The exponential is at most 1, so the value stays between 0.1 and 0.9; at the edges it
        // damps the swing to about 0.15.
        const double value = 0.5 + 0.4 * std::sin(4.0 * std::numbers::pi * t - phase) * std::exp(-2.0 * std::fabs(t - 0.5));
        const std::int32_t y = top + static_cast<std::int32_t>((1.0 - value) * (traceHeight - step));
        // The one square that reaches across the sweep position is the bright head.
        const ui::Color colour = x > sweep ? kTraceOld : (x + step > sweep ? kTraceHead : kTrace);
        out.Fill({x, y, step, step}, colour);
    }

    // The level bar fills over the clip.
    const std::int32_t barWidth = (width - 6) * static_cast<std::int32_t>(frame) / static_cast<std::int32_t>(kAboutAnimationFrames - 1);
    // Frame 0 gives no bar; the last frame gives width - 6, which leaves three pixels on either
    // side.
    if (barWidth > 0)
        out.Fill({3, height - levelHeight - 3, barWidth, levelHeight}, kLevel);
}

void RegisterAboutAnimation()
{
    mfc::AnimationResource clip;
    // The same constant wraps the frame number in the drawing function, so both agree on the
    // clip's length.
    clip.frameCount = kAboutAnimationFrames;
    clip.frameMs = kFrameMs;
    clip.draw = DrawAboutFrame;
    mfc::RegisterAnimationResource(kAboutAnimationId, std::move(clip));
}

}  // namespace updater
