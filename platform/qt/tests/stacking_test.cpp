// Stacking and activation on the screen: a window the program shows comes to the front and is
// active, also while an always-on-top window is loaded, and modal dialogs open above
// always-on-top windows.

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QWindow>
#include <deque>
#include <functional>

#include "qt_fixture.h"
#include "qtshell/widgets.h"
#include "ui/dialogs.h"
#include "ui/window.h"

namespace {

using qttest::ShellTest;

class Plain : public ui::Window {
public:
    Plain(const std::string& name, int left) : ui::Window(name)
    {
        SetCaption(name);
        Move(left, 40, 240, 160);
    }
};

class Stacking : public ShellTest {
protected:
    // Like the viewer's settings window: always on top, loaded from the start, mostly hidden.
    Stacking() : settings("Settings", 300), main("Main", 0), info("Information", 100)
    {
        settings.Load();
        settings.SetAlwaysOnTop(true);
    }
    static QWidget* Shown(const ui::Window& w) { return qtshell::WindowWidget(w); }
    Plain settings;
    Plain main;
    Plain info;
};

TEST_F(Stacking, AWindowTheProgramShowsBecomesTheActiveOne)
{
    main.Show();
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), Shown(main));

    struct Case {
        const char* what;
        std::function<void()> act;
        ui::Window* active;
    };
    const Case cases[] = {
        {"first shown, with a hidden always-on-top window loaded", [&] { info.Show(); }, &info},
        {"shown again while another window is active", [&] { main.Show(); }, &main},
        {"an already visible window shown again", [&] { info.Show(); }, &info},
        {"brought to the front by ZOrder", [&] { main.ZOrder(0); }, &main},
        {"the always-on-top window shown", [&] { settings.Show(); }, &settings},
        {"a window shown while the always-on-top one is visible", [&] { info.Show(); }, &info},
    };
    for (const Case& c : cases) {
        c.act();
        Settle();
        EXPECT_EQ(ui::ActiveWindow(), c.active) << c.what;
        EXPECT_EQ(QApplication::activeWindow(), Shown(*c.active)) << c.what;
    }
    // Stays on top in any case.
    EXPECT_TRUE(Shown(settings)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Shown(info)->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Opens the dialog and, once it is the modal widget, records whether it stays on top and
// dismisses it.
class DialogProbe {
public:
    DialogProbe()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || seen)
                return;
            seen = true;
            onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            className = w->metaObject()->className();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        });
        timer_.start(0);
    }
    bool seen = false;
    bool onTop = false;
    QString className;

private:
    QTimer timer_;
};

TEST_F(Stacking, ModalDialogsOpenAboveAVisibleAlwaysOnTopWindow)
{
    main.Show();
    settings.Show();
    info.Show();  // the dialog's owner is an ordinary window beneath the always-on-top one
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), Shown(info));
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"message box", [] { ui::MsgBox("Zeroing done", ui::kMbOk, "Zero"); }},
        {"input box", [] { (void)ui::InputBox("INPUT:"); }},
        {"save as", [] {
             ui::FileDialogRequest save;
             save.save = true;
             save.title = "Save As";
             (void)ui::Dialogs().ChooseFile(save);
         }},
        {"font", [] { (void)ui::Dialogs().ChooseFont({}); }},
        {"colour", [] { (void)ui::Dialogs().ChooseColor(0); }},
    };
    for (const Case& c : cases) {
        DialogProbe probe;
        c.open();
        ASSERT_TRUE(probe.seen) << c.what;
        EXPECT_TRUE(probe.onTop) << c.what << " (" << probe.className.toStdString() << ")";
    }

    // Without an always-on-top window in sight, dialogs are ordinary windows.
    settings.Hide();
    Settle();
    DialogProbe probe;
    ui::MsgBox("Zeroing done", ui::kMbOk, "Zero");
    ASSERT_TRUE(probe.seen);
    EXPECT_FALSE(probe.onTop);
}

}  // namespace
