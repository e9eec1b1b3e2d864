// Shows a window with one of each control, a grid and a graph. With --png FILE it renders the
// window into FILE and ends instead of waiting for the user.

#include <memory>
#include <string>

#include "all_kinds.h"
#include "qtshell/shell.h"
#include "qtshell/snapshot.h"
#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/window.h"

namespace {

// The shell tests' window of all kinds, with a way out and an About box.
class DemoWindow : public qtdemo::AllKinds {
public:
    DemoWindow()
    {
        SetCaption("Sensor shell demo \x96 caf\xe9");
        Move(40, 40, 640, 460);
        button.OnClick = [this] { label.SetCaption("Applied: " + text.Text() + ", " + combo.Text()); };
        graph.OnCursorChange = [this](int index, double& x, double& y) {
            label.SetCaption("Cursor " + std::to_string(index) + " at " + std::to_string(x) + ", " + std::to_string(y));
        };
        close.Move(540, 380, 80, 24);
        close.SetCaption("Close");
        close.OnClick = [this] { Unload(); };
        exitItem.OnClick = [] { ui::Quit(0); };
        helpMenu.SetCaption("&Help");
        aboutItem.SetCaption("&About");
        aboutItem.OnClick = [] { ui::MsgBox("Sensor shell demo", ui::kMbOk | ui::kMbIconInformation, "About"); };
    }

    ui::MenuItem helpMenu{*this, "mnuHelp"};
    ui::MenuItem aboutItem{*this, "mnuAbout", &helpMenu};
    ui::CommandButton close{*this, "cmdClose"};
};

}  // namespace

int main(int argc, char** argv)
{
    const char* png = qtshell::PngArgument(argc, argv);
    std::unique_ptr<DemoWindow> window;
    return qtshell::Run(argc, argv, [&] {
        window = std::make_unique<DemoWindow>();
        window->Show();
        if (png)
            qtshell::SaveWindowAndQuit(*window, png);
    });
}
