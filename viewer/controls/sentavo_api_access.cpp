/*
 * Computes the caption height by multiplying the current metrics provider's pixel height by its
 * vertical twips per pixel.
 */
#include "controls/sentavo_api_access.h"

#include "runtime/metrics.h"

namespace sentavo::SentavoAPIAccess {

float GetTitleBarHeight()
{
    const runtime::MetricsProvider& m = runtime::Metrics();
    return static_cast<float>(m.CaptionHeightPx() * m.TwipsPerPixelY());
}

}  // namespace sentavo::SentavoAPIAccess
