#pragma once
// The screen's services: metrics of the real screen and fonts, and real Qt dialogs.

#include <QStringList>

#include "runtime/metrics.h"
#include "ui/dialogs.h"

namespace qtshell {

class QtMetrics final : public runtime::MetricsProvider {
public:
    int ScreenWidthPx() const override;
    int ScreenHeightPx() const override;
    int CaptionHeightPx() const override;
    // Lines are separated by CR LF (or a lone LF); the width is the widest line's.
    int TextHeightPx(const runtime::FontSpec& font, std::string_view text) const override;
    int TextWidthPx(const runtime::FontSpec& font, std::string_view text) const override;
};

// Message boxes, input boxes and file, font and colour choice as modal Qt dialogs; the layer's
// messages and timers keep running while one is open.
class QtDialogs final : public ui::DialogService {
public:
    int MessageBox(const ui::MessageBoxRequest& request) override;
    std::optional<std::string> InputBox(const ui::InputBoxRequest& request) override;
    std::optional<ui::FileDialogResult> ChooseFile(const ui::FileDialogRequest& request) override;
    std::optional<ui::FontChoice> ChooseFont(const ui::FontChoice& initial) override;
    std::optional<ui::Color> ChooseColor(ui::Color initial) override;
    void SetClipboardText(const std::string& text) override;
    std::string ClipboardText() override;
    void SetScreenPointer(std::int16_t pointer) override;
    std::int16_t ScreenPointer() const override { return pointer_; }

private:
    std::int16_t pointer_ = ui::kPointerDefault;
};

// "Text|*.txt|All|*.*" as Qt's name filters: "Text (*.txt)", "All (*)". A description that
// already ends with its patterns in brackets names them once: "CSV (*.csv)|*.csv" -> "CSV (*.csv)".
QStringList QtNameFilters(const std::string& filter);

}  // namespace qtshell
