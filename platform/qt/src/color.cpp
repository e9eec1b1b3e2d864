/*
 * Translates between the model's packed colours and Qt's. A system colour is looked up in the
 * palette passed in, so it follows the desktop's theme; any other value is unpacked byte by byte.
 * The way back yields plain colours only, so a system colour sent through both directions comes
 * back as the fixed value it had at that moment.
 */
#include "qtshell/color.h"

#include <QGuiApplication>

namespace qtshell {

namespace {
// Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor Plain(ui::Color c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }
}  // namespace

QColor ToQColor(ui::Color color, const QPalette& p)
{
    if (!ui::IsSystemColor(color))
        return Plain(color);
    namespace sc = ui::syscolor;
    switch (color) {
    case sc::ScrollBars: return p.color(QPalette::Active, QPalette::Button);
    case sc::MenuBar: return p.color(QPalette::Active, QPalette::Window);
    case sc::WindowBackground: return p.color(QPalette::Active, QPalette::Base);
    case sc::MenuText: return p.color(QPalette::Active, QPalette::WindowText);
    case sc::WindowText: return p.color(QPalette::Active, QPalette::Text);
    case sc::ActiveBorder:
    case sc::InactiveBorder:
    case sc::ButtonFace: return p.color(QPalette::Active, QPalette::Button);
    case sc::ApplicationWorkspace: return p.color(QPalette::Active, QPalette::Dark);
    case sc::Highlight: return p.color(QPalette::Active, QPalette::Highlight);
    case sc::HighlightText: return p.color(QPalette::Active, QPalette::HighlightedText);
    case sc::ButtonShadow: return p.color(QPalette::Active, QPalette::Mid);
    // The one case read from the Disabled group, where the palette keeps its greyed text colour.
    case sc::GrayText: return p.color(QPalette::Disabled, QPalette::Text);
    case sc::ButtonText: return p.color(QPalette::Active, QPalette::ButtonText);
    case sc::ButtonHighlight: return p.color(QPalette::Active, QPalette::Light);
    case sc::DarkShadow3D: return p.color(QPalette::Active, QPalette::Shadow);
    case sc::Light3D: return p.color(QPalette::Active, QPalette::Midlight);
    case sc::InfoText: return p.color(QPalette::Active, QPalette::ToolTipText);
    case sc::InfoBackground: return p.color(QPalette::Active, QPalette::ToolTipBase);
    default: return Plain(ui::ResolveColor(color));
    }
}

QColor ToQColor(ui::Color color) { return ToQColor(color, QGuiApplication::palette()); }

// Alpha is dropped, as the model's colours have no place for it.
ui::Color FromQColor(const QColor& c) { return ui::RGB(c.red(), c.green(), c.blue()); }

}  // namespace qtshell
