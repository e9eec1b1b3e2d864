#pragma once
// What the viewer's on-screen tests share: one offscreen QApplication for the whole program,
// the simulated sensor library, and a fixture that starts each test from fresh globals, with
// the program's pictures copied into a folder of its own that also takes the settings file.

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/qt_app.h"
#include "qpx_test/temp_folder.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"
#include "settings/sentavo_global.h"
#include "ui/forms.h"

namespace viewtest {

inline platform::sensordriver::SimulationControl& Sim()
{
    static platform::sensordriver::SimulationControl library;
    return library;
}

inline void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim().IsLoaded() || Sim().Load()) << Sim().Error();
        Sim()->qpxsim_Reset();
        sentavo::ResetSentavoGlobal();
        // The pictures lie next to the program; the settings file goes to a folder of our own.
        for (const auto& file : std::filesystem::directory_iterator(runtime::ProgramFolder()))
            if (file.path().extension() == ".png")
                std::filesystem::copy_file(file.path(), dir_.File(file.path().filename().string()));
        savedPath_ = runtime::App().Path;
        runtime::App().Path = dir_.Path();
        ::setenv("HOME", dir_.Path().c_str(), 1);
    }
    void TearDown() override
    {
        ui::ResetForms();
        Settle();
        runtime::App().Path = savedPath_;
    }

    // Renders the window into a PNG in the test's scratch folder and returns the picture.
    static QImage Shot(const ui::Window& window, const std::string& name)
    {
        Settle();
        QWidget* widget = qtshell::WindowWidget(window);
        EXPECT_NE(widget, nullptr);
        if (!widget)
            return {};
        QImage shot = widget->grab().toImage();
        const char* dir = std::getenv("QPX_TEST_TMP");
        shot.save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/" + QString::fromStdString(name));
        return shot;
    }

    struct AppInit {
        AppInit() { qpx_test::TheQtApp(); }
    } init_;
    qpx_test::TempFolder dir_;
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    qtshell::Application shell_;
    std::string savedPath_;
};

}  // namespace viewtest
