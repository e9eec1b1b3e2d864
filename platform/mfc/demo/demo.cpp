// Shows an updater-style dialog of the framework through the Qt shell. With --png FILE it
// renders the dialog into FILE and ends instead of waiting for the user.

#include <QTemporaryDir>
#include <cstdio>

#include "panel_dialog.h"
#include "qtshell/shell.h"
#include "qtshell/snapshot.h"
#include "state_bitmaps.h"
#include "ui/loop.h"
#include "ui/window.h"

int main(int argc, char** argv)
{
    const char* png = qtshell::PngArgument(argc, argv);
    mfcdemo::PanelDialog dialog;
    QTemporaryDir pictures;
    return qtshell::Run(argc, argv, [&] {
        if (!pictures.isValid() || !mfcdemo::MakeStateBitmaps(pictures.path())) {
            std::fprintf(stderr, "cannot write the button bitmaps\n");
            ui::Quit(1);
            return;
        }
        if (!dialog.Create())
            return;
        dialog.Invalidate();
        if (png)
            qtshell::SaveWindowAndQuit(*dialog.UiWindow(), png);
    });
}
