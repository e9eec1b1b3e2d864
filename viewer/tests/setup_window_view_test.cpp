// The settings window on the screen (offscreen Qt) with a driver-simulated sensor: each page
// rendered to a PNG beside the test's files, and the page strip switching pages.

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/temp_folder.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"
#include "session/sentavo_global.h"
#include "session/setup_form.h"
#include "session/viewer_forms.h"
#include "ui/forms.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "sentavo_setup_view_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

platform::sensordriver::SimulationControl& Sim()
{
    static platform::sensordriver::SimulationControl library;
    return library;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class SetupWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim().IsLoaded() || Sim().Load()) << Sim().Error();
        Sim()->qpxsim_Reset();
        sentavo::ResetSentavoGlobal();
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

    static QImage Shot(const std::string& name)
    {
        Settle();
        QWidget* window = qtshell::WindowWidget(*sentavo::SetupForm);
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        QImage shot = window->grab().toImage();
        const char* dir = std::getenv("QPX_TEST_TMP");
        shot.save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/" + QString::fromStdString(name));
        return shot;
    }

    struct AppInit {
        AppInit() { App(); }
    } init_;
    qpx_test::TempFolder dir_;
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    qtshell::Application shell_;
    std::string savedPath_;
};

TEST_F(SetupWindowViewTest, EveryPageOfADiodeSensor)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W63:4711:Power A"), 0);
    sentavo::StartViewer();
    sentavo::MDIMain->SensSearch_Timer();
    sentavo::MDIMain->Show_Settings_Click();
    sentavo::SetupFormWindow& f = *sentavo::SetupForm;
    ASSERT_TRUE(f.Visible());
    EXPECT_EQ(f.SensLogicalName.Text(), "Power A");
    EXPECT_EQ(f.SensTypeInfo.Text(), "QPX-W63, S/N 4711");

    ui::OptionButton* strip[] = {&f.Option1, &f.Option2, &f.Option3, &f.Option4, &f.Option5};
    ui::Frame* pages[] = {&f.GeneralFrame, &f.ModeFrame, &f.TriggerFrame, &f.CorrectionFrame, &f.AdvancedFrame};
    const char* files[] = {"settings_general.png", "settings_mode.png", "settings_trigger.png",
                           "settings_correction.png", "settings_advanced.png"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(files[i]);
        // The user's click on the strip.
        ASSERT_TRUE(strip[i]->UserClick());
        Settle();
        EXPECT_TRUE(qtshell::ControlWidget(*pages[i])->isVisible());
        const QImage shot = Shot(files[i]);
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(shot.width(), 200);
    }
    // The scope page of the mode settings.
    f.Option2.UserClick();
    f.SensMode.UserSelect(3);
    Settle();
    EXPECT_TRUE(f.ScopeFrame.Visible());
    Shot("settings_mode_scope.png");

    // Too many scope points: the message frame opens under the strip and the page moves down.
    f.ScopePoints.SetText("2000");
    Settle();
    EXPECT_TRUE(qtshell::ControlWidget(f.lblInputError)->isVisible());
    EXPECT_GE(f.ModeFrame.TopTw(), sentavo::kMessageFrameShown);
    Shot("settings_input_error.png");
}

}  // namespace
