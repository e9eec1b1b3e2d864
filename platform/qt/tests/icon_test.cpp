// Window icons on the screen: the MDI frame's icon is the program's, and windows without an icon
// of their own (MDI children, other top-level windows) show it instead of the toolkit's logo.

#include <QApplication>
#include <QIcon>
#include <QImage>

#include "qpx_test/temp_folder.h"
#include "qt_fixture.h"
#include "qtshell/widgets.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

class IconTest : public ShellTest {
protected:
    ~IconTest() override { QApplication::setWindowIcon(QIcon()); }  // the program's icon is global
    std::string Picture(const char* name, Qt::GlobalColor colour)
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        const std::string path = dir_.File(name);
        image.save(QString::fromStdString(path), "PNG");
        return path;
    }
    static QColor Shown(const ui::Window& w)
    {
        const QIcon icon = qtshell::WindowWidget(w)->windowIcon();
        if (icon.isNull())
            return {};
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }
    qpx_test::TempFolder dir_;
};

TEST_F(IconTest, WindowsWithoutAnIconOfTheirOwnShowTheProgramsIcon)
{
    ui::Window frame("Main", ui::WindowKind::MdiFrame);
    frame.Move(0, 0, 600, 400);
    frame.SetIcon(ui::Picture{Picture("program.png", Qt::red)});
    ui::Window early("Early");  // loaded before the frame
    early.Show();
    frame.Show();
    ui::Window child("Status", ui::WindowKind::MdiChild);
    child.Move(10, 10, 200, 150);
    child.Show();
    ui::Window about("About");
    about.Show();
    ui::Window own("Own");
    own.SetIcon(ui::Picture{Picture("own.png", Qt::green)});
    own.Show();
    Settle();

    EXPECT_EQ(Shown(frame), QColor(Qt::red));
    EXPECT_EQ(Shown(child), QColor(Qt::red)) << "an MDI child";
    EXPECT_EQ(Shown(about), QColor(Qt::red)) << "a top-level window";
    EXPECT_EQ(Shown(early), QColor(Qt::red)) << "a window loaded before the frame";
    EXPECT_EQ(Shown(own), QColor(Qt::green)) << "a window with its own icon";
}

}  // namespace
