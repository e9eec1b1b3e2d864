// Screen metrics: fixed values headless, and an installed provider's while it is installed.

#include "runtime/metrics.h"

#include <gtest/gtest.h>

using namespace runtime;

TEST(Metrics, HeadlessValuesAreFixed)
{
    MetricsProvider& m = Metrics();
    EXPECT_EQ(m.ScreenWidthPx(), 1280);
    EXPECT_EQ(m.ScreenHeightPx(), 1024);
    EXPECT_EQ(m.TwipsPerPixelX(), 15);
    EXPECT_EQ(m.TwipsPerPixelY(), 15);
    EXPECT_EQ(m.CaptionHeightPx(), 19);
    const FontSpec font;  // 8.25 pt at 96 dpi: 11 px em
    // Line height (5 em + 2) / 4 px per line; width (em + 1) / 2 px per character.
    EXPECT_EQ(m.TextHeightPx(font, "Ag"), 14);
    EXPECT_EQ(m.TextHeightPx(font, "A\nB"), 28);
    EXPECT_EQ(m.TextWidthPx(font, "abcd"), 24);
    EXPECT_EQ(m.TextWidthPx(font, ""), 0);
}

namespace {
class WideScreen : public FixedMetrics {
public:
    int ScreenWidthPx() const override { return 3840; }
};
}  // namespace

TEST(Metrics, InstalledProviderIsUsedUntilRemoved)
{
    WideScreen wide;
    SetMetrics(&wide);
    EXPECT_EQ(Metrics().ScreenWidthPx(), 3840);
    EXPECT_EQ(Metrics().ScreenHeightPx(), 1024);
    SetMetrics(nullptr);
    EXPECT_EQ(Metrics().ScreenWidthPx(), 1280);
}
