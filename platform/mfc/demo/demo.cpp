// Shows an updater-style dialog of the framework through the Qt shell. With --png FILE it
// renders the dialog into FILE and ends instead of waiting for the user.

#include <QDir>
#include <QCoreApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "panel_dialog.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "state_bitmaps.h"
#include "ui/loop.h"
#include "ui/window.h"

int main(int argc, char** argv)
{
    const char* png = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            png = argv[i + 1];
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
        if (!png)
            return;
        QTimer::singleShot(0, [&dialog, png] {
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QPixmap shot = qtshell::WindowWidget(*dialog.UiWindow())->grab();
            if (!shot.save(QString::fromLocal8Bit(png))) {
                std::fprintf(stderr, "cannot write %s\n", png);
                ui::Quit(1);
                return;
            }
            std::printf("%s: %d x %d\n", png, shot.width(), shot.height());
            ui::Quit(0);
        });
    });
}
