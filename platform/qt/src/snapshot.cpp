/*
 * Captures a window to an image file, then quits with 0, or with 1 if the grab or the save fails.
 */
#include "qtshell/snapshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace qtshell {

const char* PngArgument(int argc, char** argv)
{
    // A trailing --png with no value after it yields nullptr.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0)
            return argv[i + 1];
    return nullptr;
}

void SaveWindowAndQuit(const ui::Window& window, const char* png)
{
    // Runs later from the event loop, so the window and the png text must outlive this call.
    QTimer::singleShot(0, [&window, png] {
        Guard([&] {
            // Lets queued work, such as the grid's zero-delay update, run before the grab.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            QWidget* widget = WindowWidget(window);
            const QPixmap shot = widget ? widget->grab() : QPixmap();
            if (shot.isNull() || !shot.save(QString::fromLocal8Bit(png))) {
                std::fprintf(stderr, "cannot write %s\n", png);
                ui::Quit(1);
                return;
            }
            std::printf("%s: %d x %d\n", png, shot.width(), shot.height());
            ui::Quit(0);
        });
    });
}

}  // namespace qtshell
