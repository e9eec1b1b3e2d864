#pragma once
// The Qt side of the layer's windows and controls, for the shell's own use and for tests that
// drive the real widgets.

#include <QFont>
#include <QPixmap>
#include <QPointF>

#include "qtshell/fonts.h"
#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/graph.h"
#include "ui/paint.h"
#include "ui/peer.h"
#include "ui/window.h"

class QAction;
class QPainter;
class QPalette;
class QWidget;

namespace qtshell {

// The factory the Application installs.
class PeerFactory final : public ui::PeerFactory {
public:
    std::unique_ptr<ui::WindowPeer> CreateWindowPeer(ui::Window& window) override;
    std::unique_ptr<ui::ControlPeer> CreateControlPeer(ui::Control& control) override;
};

// nullptr when the window or control has no Qt peer.
// The window as the desktop sees it: a top-level window, or the sub-window of an MDI child.
QWidget* WindowWidget(const ui::Window& window);
// The window's client area, where its controls live.
QWidget* ClientWidget(const ui::Window& window);
QWidget* ControlWidget(const ui::Control& control);
// The action of a menu item.
QAction* MenuAction(const ui::Control& menuItem);
// Where a graph point lies in its widget's coordinates.
QPointF GraphToWidget(const ui::Graph& graph, ui::GraphPoint point);

// A picture's image: its source as a path, or else as a name in the program's folder. A null
// pixmap when there is none or it cannot be read.
QPixmap LoadPicture(const ui::Picture& picture);

// A registered bitmap's image: its file, or else <name>.bmp / <name>.png in the program's
// folder. A bitmap without an image (or not registered with a size) is drawn as a plain
// raised face of its size, so owner-drawn controls still show where they are.
QPixmap LoadBitmap(const std::string& name);
// Draws a paint surface's commands in order; palette gives the face colours of stand-ins.
void ReplaySurface(QPainter& painter, const ui::PaintSurface& surface, const QPalette& palette);
// The Qt alignment and wrapping flags of ui::textalign bits.
int ToQtTextFlags(std::uint32_t align);

// The key code KeyDown gets for a Qt key (ui::kKeyNone: none).
int KeyCodeOf(int qtKey);

}  // namespace qtshell
