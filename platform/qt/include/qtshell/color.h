#pragma once
// Model colours (0x00BBGGRR, or 0x800000nn for a system colour) as Qt colours.

#include <QColor>
#include <QPalette>

#include "ui/types.h"

namespace qtshell {

// Plain colours swap their bytes; system colours take the palette's colour of the matching
// role, and those without a role (title bars, desktop...) the classic scheme's value.
QColor ToQColor(ui::Color color, const QPalette& palette);
// The application palette.
QColor ToQColor(ui::Color color);
ui::Color FromQColor(const QColor& color);

}  // namespace qtshell
