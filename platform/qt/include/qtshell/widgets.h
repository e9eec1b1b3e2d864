#pragma once
// The Qt side of the layer's windows and controls, for the shell's own use and for tests that
// drive the real widgets.

#include <QFont>
#include <QPixmap>
#include <QPointF>

#include "runtime/metrics.h"
#include "ui/control.h"
#include "ui/graph.h"
#include "ui/peer.h"
#include "ui/window.h"

class QAction;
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

QFont ToQFont(const runtime::FontSpec& font);

// A picture's image: its source as a path, or else as a name in the program's folder. A null
// pixmap when there is none or it cannot be read.
QPixmap LoadPicture(const ui::Picture& picture);

// The key code KeyDown gets for a Qt key (0: none).
int KeyCodeOf(int qtKey);

}  // namespace qtshell
