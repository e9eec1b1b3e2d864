#pragma once
// The About box's animation clip (resource 106), drawn in code: a sensor's trace sweeping
// across a dark display while a level bar fills, 101 frames played on a loop.

#include <cstdint>

namespace ui {
class PaintSurface;
}

namespace updater {

inline constexpr std::uint32_t kAboutAnimationId = 106;
inline constexpr std::uint32_t kAboutAnimationFrames = 101;

// Registers the clip with the framework's animation resources.
void RegisterAboutAnimation();
// One frame, width by height pixels, into out.
void DrawAboutFrame(std::uint32_t frame, std::int32_t width, std::int32_t height, ui::PaintSurface& out);

}  // namespace updater
