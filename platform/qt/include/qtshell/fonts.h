#pragma once
// The programs' fonts on this desktop. The window designs give widths in twips for the faces of
// the Windows desktop; here those faces become faces with the same advance widths, at the pixel
// size the twip scale implies, so a text takes the room its design gave it.

#include <QFont>
#include <QStringList>
#include <string_view>

#include "runtime/metrics.h"

namespace qtshell {

// The faces, best first, that stand in for a face of the Windows desktop: its metric-compatible
// faces, then the name itself. A name without a stand-in is returned alone.
QStringList FacesFor(std::string_view windowsFace);

// Character height in whole pixels of a font of that many points: at 96 pixels an inch, the
// scale of 15 twips a pixel, whatever the screen's own resolution.
int FontPixels(double points);

// The Qt font of a model font (face, size, style). An empty face is the system's dialog face.
QFont ToQFont(const runtime::FontSpec& font);

}  // namespace qtshell
