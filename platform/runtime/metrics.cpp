/*
 * Estimates text sizes from font size and text alone, and hands out the provider held in one
 * atomic pointer, or a built-in fixed one while that pointer is null.
 */
#include "runtime/metrics.h"

#include <atomic>
#include <cmath>

namespace runtime {

namespace {
std::atomic<MetricsProvider*> g_metrics{nullptr};

int EmPx(const FontSpec& font)
{
    return static_cast<int>(std::lround(font.size * 96.0 / 72.0));
}
}  // namespace

int FixedMetrics::TextHeightPx(const FontSpec& font, std::string_view text) const
{
    int lines = 1;
    for (char c : text)
        lines += c == '\n' ? 1 : 0;
    // Dividing last keeps the fractions: at 8.25 points the em is 11, so four lines give 228 / 4 =
    // 57, not 4 * 14 = 56.
    return lines * (EmPx(font) * 5 + 2) / 4;
}

int FixedMetrics::TextWidthPx(const FontSpec& font, std::string_view text) const
{
    return static_cast<int>(text.size()) * (EmPx(font) + 1) / 2;
}

MetricsProvider& Metrics()
{
    static FixedMetrics fixed;
    MetricsProvider* provider = g_metrics.load();
    return provider ? *provider : fixed;
}

void SetMetrics(MetricsProvider* provider)
{
    g_metrics.store(provider);
}

}  // namespace runtime
