// The caption height of a window, from the system's metrics.

#include <gtest/gtest.h>

#include "controls/sentavo_api_access.h"
#include "runtime/metrics.h"

namespace sentavo {
namespace {

TEST(TitleBar, CaptionPixelsInTwips)
{
    struct Tall : runtime::FixedMetrics {
        int CaptionHeightPx() const override { return 23; }
        int TwipsPerPixelY() const override { return 12; }
    } tall;
    EXPECT_EQ(SentavoAPIAccess::GetTitleBarHeight(), 19.0f * 15);  // the fixed metrics
    runtime::SetMetrics(&tall);
    EXPECT_EQ(SentavoAPIAccess::GetTitleBarHeight(), 23.0f * 12);
    runtime::SetMetrics(nullptr);
}

}  // namespace
}  // namespace sentavo
