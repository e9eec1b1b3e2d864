// The About window on the screen (offscreen Qt): each panel rendered to a PNG.

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "about/about_form.h"
#include "about/about_texts.h"
#include "qpx_test/qt_app.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"

namespace {

// Handling one event can post others, such as a repaint after a layout change, so the queue is
// worked through several times before a picture is taken.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(AboutView, EachPanelOnTheScreen)
{
    // Qt needs its application object before the first widget, so this comes ahead of the shell
    // and the form.
    qpx_test::TheQtApp();
    qtshell::Application shell;
    runtime::App().ProductName = "Sentavo";
    about::texts::SetViewerVersionTexts(runtime::App());
    // The built driver, so that the driver panel lists it.
    about::Sources().driverLibraryPath = [] { return std::string(QPX_TEST_DRIVER_DIR) + "/libtvqpxz.so"; };
    about::AboutFormWindow form;
    form.Show();
    Settle();
    const char* dir = std::getenv("QPX_TEST_TMP");
    const QString folder = QString::fromLocal8Bit(dir ? dir : "/tmp");
    struct Shot {
        ui::CommandButton* button;
        const char* file;
    };
    // Each press replaces the panel shown before, so every picture holds one panel. Events are
    // handled between press and grab to let the change reach the widget.
    for (const Shot& s : {Shot{&form.ShowSystemInfo, "/about_system.png"}, Shot{&form.ShowDriverInfo, "/about_driver.png"},
                          Shot{&form.ShowLegalNotes, "/about_legal.png"}}) {
        s.button->UserClick();
        Settle();
        QImage shot = qtshell::WindowWidget(form)->grab().toImage();
        EXPECT_TRUE(shot.save(folder + s.file));
    }
    form.Unload();
    Settle();
}

}  // namespace
