#pragma once
// Helpers the sensor device's files share.

#include "ui/types.h"
#include "ui/window.h"

#include <cstdint>

namespace fenwold::device_detail {

// Room for a descriptor read whole: a string, or the configuration block with all it holds.
inline constexpr std::uint32_t kDescriptorBufferSize = 2047;

inline bool HasLiveWindow(ui::WindowHandle window)
{
    return window != 0 && ui::Window::IsWindow(window);
}

}  // namespace fenwold::device_detail
