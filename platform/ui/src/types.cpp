#include <cmath>
#include <limits>

#include "ui/peer.h"
#include "ui/types.h"

namespace ui {

Color ResolveColor(Color c)
{
    if (!IsSystemColor(c))
        return c & 0x00FFFFFFu;
    // The classic desktop scheme, by system colour index.
    static constexpr Color kTable[] = {
        RGB(192, 192, 192),  // scroll bars
        RGB(0, 128, 128),    // desktop
        RGB(0, 0, 128),      // active title bar
        RGB(128, 128, 128),  // inactive title bar
        RGB(192, 192, 192),  // menu bar
        RGB(255, 255, 255),  // window background
        RGB(0, 0, 0),        // window frame
        RGB(0, 0, 0),        // menu text
        RGB(0, 0, 0),        // window text
        RGB(255, 255, 255),  // title bar text
        RGB(192, 192, 192),  // active border
        RGB(192, 192, 192),  // inactive border
        RGB(128, 128, 128),  // application workspace
        RGB(0, 0, 128),      // highlight
        RGB(255, 255, 255),  // highlight text
        RGB(192, 192, 192),  // button face
        RGB(128, 128, 128),  // button shadow
        RGB(128, 128, 128),  // grey text
        RGB(0, 0, 0),        // button text
        RGB(192, 192, 192),  // inactive caption text
        RGB(255, 255, 255),  // button highlight
        RGB(0, 0, 0),        // 3D dark shadow
        RGB(223, 223, 223),  // 3D light
        RGB(0, 0, 0),        // tool tip text
        RGB(255, 255, 225),  // tool tip background
    };
    std::uint32_t index = c & 0xFFu;
    if ((c & 0x7FFFFF00u) != 0 || index >= sizeof(kTable) / sizeof(kTable[0]))
        return 0;
    return kTable[index];
}

int TwipsToPx(double twips)
{
    double px = twips / kTwipsPerPixel;
    if (std::isnan(px))
        return 0;
    px = px < 0 ? -std::floor(-px + 0.5) : std::floor(px + 0.5);
    // Saturate: converting a double beyond int's range is undefined.
    if (px >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (px <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(px);
}

namespace {
PeerFactory* g_factory = nullptr;
}

void SetPeerFactory(PeerFactory* factory) { g_factory = factory; }
PeerFactory* GetPeerFactory() { return g_factory; }

}  // namespace ui
