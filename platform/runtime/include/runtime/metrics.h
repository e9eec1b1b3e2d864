#pragma once
// Screen and system metrics through one provider. Headless code gets fixed values; the Qt
// shell installs a provider that reports the real screen.

#include <string>
#include <string_view>

namespace runtime {

struct FontSpec {
    std::string name = "MS Sans Serif";
    double size = 8.25;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class MetricsProvider {
public:
    virtual ~MetricsProvider() = default;
    virtual int ScreenWidthPx() const = 0;
    virtual int ScreenHeightPx() const = 0;
    virtual int TwipsPerPixelX() const { return 15; }
    virtual int TwipsPerPixelY() const { return 15; }
    virtual int CaptionHeightPx() const = 0;
    // Height and width in pixels of a text drawn in font.
    virtual int TextHeightPx(const FontSpec& font, std::string_view text) const = 0;
    virtual int TextWidthPx(const FontSpec& font, std::string_view text) const = 0;
};

// Fixed values for headless runs: a 1280 x 1024 screen, a 19-pixel caption, 96 dpi text
// with an average character 0.5 em wide.
class FixedMetrics : public MetricsProvider {
public:
    int ScreenWidthPx() const override { return 1280; }
    int ScreenHeightPx() const override { return 1024; }
    int CaptionHeightPx() const override { return 19; }
    int TextHeightPx(const FontSpec& font, std::string_view text) const override;
    int TextWidthPx(const FontSpec& font, std::string_view text) const override;
};

// The installed provider (FixedMetrics until one is installed). The caller keeps ownership.
MetricsProvider& Metrics();
void SetMetrics(MetricsProvider* provider);

}  // namespace runtime
