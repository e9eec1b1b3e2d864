#pragma once
// The Fenwold program run through its start function on the Qt shell (offscreen), in a fresh
// working folder, with steps that act on its windows as a user would.

#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/fenwold_app.h"
#include "console/fenwold_dlg.h"
#include "fenwold/start.h"
#include "qpx_test/temp_folder.h"
#include "qt_fixture.h"
#include "ui/loop.h"
#include "ui/window.h"

namespace fenwoldtest {

inline ui::Window* WindowCaptioned(const std::string& caption)
{
    for (ui::Window* w : ui::TopLevelWindows())
        if (w->Caption() == caption)
            return w;
    return nullptr;
}

inline bool OnScreen(const ui::Window* w)
{
    QWidget* widget = w != nullptr ? qtshell::WindowWidget(*w) : nullptr;
    return widget != nullptr && widget->isVisible();
}

class FenwoldStartTest : public ::testing::Test {
protected:
    FenwoldStartTest()
    {
        qttest::TheApp();
        if (::getcwd(previous_, sizeof previous_) == nullptr)
            previous_[0] = '\0';
        EXPECT_EQ(::chdir(folder_.Path().c_str()), 0);
        ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    ~FenwoldStartTest() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        if (previous_[0] != '\0') {
            EXPECT_EQ(::chdir(previous_), 0);
        }
    }

    // Steps the program through the user's actions: each waits until its window is there,
    // then acts from a fresh Qt event, so a dialog it opens runs its own loop meanwhile.
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    int Run(std::vector<Step> steps, std::vector<const char*> args)
    {
        std::size_t next = 0;
        int polls = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (next >= steps.size())
                return;
            // A bound only so that a broken build fails instead of hanging; nothing is timed.
            if (++polls > 6000) {
                std::string shown;
                for (ui::Window* w : ui::TopLevelWindows())
                    shown += " '" + w->Caption() + "'" + (OnScreen(w) ? "+" : "-");
                ADD_FAILURE() << "stuck before step " << steps[next].name << "; windows:" << shown;
                next = steps.size();
                ui::Quit(99);
                return;
            }
            if (!steps[next].ready())
                return;
            QTimer::singleShot(0, steps[next].act);
            ++next;
        });
        timer.start();
        args.insert(args.begin(), "fenwold");
        std::vector<char*> argv;
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        const int code = fenwold::Start(argc, argv.data());
        EXPECT_EQ(next, steps.size()) << "the program ended before all steps ran";
        return code;
    }

    static updater::CFenwoldDlg* Console()
    {
        updater::CFenwoldApp* app = updater::CFenwoldApp::Instance();
        return app != nullptr ? app->Console() : nullptr;
    }
    static ui::Window* ConsoleWindow()
    {
        updater::CFenwoldDlg* console = Console();
        return console != nullptr ? console->UiWindow() : nullptr;
    }

    qpx_test::TempFolder folder_{"fenwold_start"};
    std::vector<std::string> shots_;

private:
    char previous_[4096] = {};
};

}  // namespace fenwoldtest
