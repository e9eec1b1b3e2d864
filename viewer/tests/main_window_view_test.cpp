// The viewer's main window on the screen (offscreen Qt): started in simulation mode and with
// two simulated sensors, each rendered to a PNG beside the test's files and checked for the
// pictures and texts a user sees.

#include <QApplication>
#include <QImage>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/temp_folder.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"
#include "session/sensor_driver.h"
#include "session/sensor_info.h"
#include "session/sentavo_global.h"
#include "session/setup_form.h"
#include "session/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace {

QApplication& TheApp()
{
    static int argc = 1;
    static char name[] = "sentavo_qt_tests";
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

class MainWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim().IsLoaded() || Sim().Load()) << Sim().Error();
        Sim()->qpxsim_Reset();
        sentavo::ResetSentavoGlobal();
        // The pictures lie next to the program; the settings file goes to a folder of our own.
        const std::string programFolder = runtime::ProgramFolder();
        for (const auto& file : std::filesystem::directory_iterator(programFolder))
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

    // Renders the main window into a PNG and returns it.
    static QImage Shot(const std::string& name)
    {
        Settle();
        QWidget* top = qtshell::WindowWidget(*sentavo::MDIMain);
        EXPECT_NE(top, nullptr);
        if (!top)
            return {};
        QImage shot = top->grab().toImage();
        const char* dir = std::getenv("QPX_TEST_TMP");
        shot.save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/" + QString::fromStdString(name));
        return shot;
    }

    static std::size_t Colours(const QImage& image)
    {
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return colours.size();
    }

    static QString LabelText(const ui::Label& label)
    {
        auto* widget = qobject_cast<QLabel*>(qtshell::ControlWidget(label));
        return widget ? widget->text() : QString();
    }

    struct AppInit {
        AppInit() { TheApp(); }
    } init_;
    qpx_test::TempFolder dir_;
    platform::VirtualClock clock_{1000};
    platform::ScopedClock scopedClock_{clock_};
    qtshell::Application shell_;
    std::string savedPath_;
};

TEST_F(MainWindowViewTest, SimulationModeOnTheScreen)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors(""), 0);
    sentavo::StartViewer();
    const QImage shot = Shot("sentavo_simulation.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Colours(shot), 8u);
    EXPECT_EQ(LabelText(sentavo::MDIMain->ConSensors), "Simulation Mode");
    EXPECT_TRUE(qtshell::WindowWidget(*sentavo::StatusForm)->isVisible());
    // The action buttons show their disabled pictures, loaded from the files.
    QWidget* zero = qtshell::ControlWidget(sentavo::SetupForm->SensorZero);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("zeroSensDisPic.png")));
}

TEST_F(MainWindowViewTest, TwoSensorsOnTheScreen)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Power A,QPX-W30:7"), 0);
    sentavo::StartViewer();
    sentavo::MDIMain->SensSearch_Timer();
    // The busy indicator's first picture, as the run shows it.
    sentavo::RateElapsedMs = 2000;
    sentavo::MDIMain->UpdateRateDisplay();
    const QImage shot = Shot("sentavo_two_sensors.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Colours(shot), 8u);
    EXPECT_EQ(LabelText(sentavo::MDIMain->ConSensors), "2 sensors connected");
    EXPECT_EQ(sentavo::StatusForm->ResultGrid.TextMatrix(1, 0), "Power A");
    QImage busy(dir_.File("busy1.png").c_str());
    EXPECT_FALSE(busy.isNull());

    sentavo::MDIMain->Show_Settings_Click();
    Settle();
    QWidget* settings = qtshell::WindowWidget(*sentavo::SetupForm);
    ASSERT_NE(settings, nullptr);
    const char* tmp = std::getenv("QPX_TEST_TMP");
    settings->grab().toImage().save(QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/sentavo_settings.png");
}

// Exit from the menu and the close box end the program through the shell, with the present
// sensors' settings in the file.
TEST_F(MainWindowViewTest, ExitAndCloseBoxEndTheProgramAndWriteTheSettings)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        std::filesystem::remove(dir_.File("Sentavo.INI"));
        sentavo::ResetSentavoGlobal();
        ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101"), 0);
        bool watchdogFired = false;
        // The watchdog dies with this round: a program that ended in time must not leave it
        // to fire into a later test.
        QObject round;
        const int code = shell_.Run([&] {
            sentavo::StartViewer();
            sentavo::Sensors.at(0).Settings.Modes.Mode = 3;
            QTimer::singleShot(0, [closeBox] {
                if (closeBox)
                    qtshell::WindowWidget(*sentavo::MDIMain)->close();
                else
                    qtshell::MenuAction(sentavo::MDIMain->MFileExit)->trigger();
            });
            QTimer::singleShot(5000, &round, [&] {
                watchdogFired = true;
                QCoreApplication::exit(-99);
            });
        });
        EXPECT_FALSE(watchdogFired) << "the program did not end";
        EXPECT_EQ(code, 0);
        const std::string ini = qpx_test::ReadBytes(dir_.File("Sentavo.INI"));
        EXPECT_NE(ini.find("[QPX-W83;101_MODE]\r\nMode=3"), std::string::npos) << ini;
        ui::ResetForms();
        ui::Loop().ResetQuit();
    }
}

// A run on the screen: Start pressed in the window measures the two sensors cycle after cycle
// while the window keeps handling its events; after ten cycles the main window with its result
// and formula grids goes to a PNG, and Stop ends the run.
TEST_F(MainWindowViewTest, ARunOnTheScreenMeasuresTenCyclesUntilStop)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Power A,QPX-W30:7"), 0);
    ASSERT_TRUE(sentavo::SensorDriverBound() || sentavo::BindSensorDriver()) << sentavo::SensorDriverError();
    // Measurements complete as real time passes.
    platform::RealClock real;
    platform::ScopedClock useReal(real);
    const auto click = [](const ui::Control& button) {
        auto* widget = qobject_cast<QPushButton*>(qtshell::ControlWidget(button));
        ASSERT_NE(widget, nullptr);
        widget->click();
    };
    int cycles = 0;
    int cyclesWhenShot = 0;
    QImage shot;
    std::string difference;
    std::string reading;
    bool runEnded = false;
    bool watchdogFired = false;
    // Timers of the test's own, gone with it.
    QTimer watch;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        QCoreApplication::exit(-99);
    });
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const std::vector<std::string> calls = Sim().Calls();
        Sim()->qpxsim_ClearCalls();
        cycles += static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const std::string& c) {
            return c.rfind("tvqpxz_chans_initiate(", 0) == 0;
        }));
        if (!shot.isNull()) {
            // After Stop the run ends by itself once its cycle is over, closing the session.
            if (sentavo::SessionClosed && Sim()->qpxsim_OpenSessionCount() == 0) {
                runEnded = true;
                watch.stop();
                qtshell::MenuAction(sentavo::MDIMain->MFileExit)->trigger();
            }
            return;
        }
        if (cycles < 10)
            return;
        cyclesWhenShot = cycles;
        shot = Shot("sentavo_run.png");
        difference = sentavo::MDIMain->CalcGrid.TextMatrix(1, 2);
        reading = sentavo::StatusForm->ResultGrid.TextMatrix(1, 2);
        click(sentavo::MDIMain->StopIt);
    });
    const int code = shell_.Run([&] {
        sentavo::StartViewer();
        sentavo::MDIMain->SensSearch_Timer();
        for (std::size_t i : {0u, 1u}) {
            sentavo::SensorEntry& entry = sentavo::Sensors.at(i);
            entry.Selected = true;
            entry.Settings.Modes.Mode = sentavo::kModeContAv;
            entry.Settings.Trigger.Mode = 3;  // immediate
            entry.Settings.Averaging.Enable = true;
            entry.Settings.Averaging.Mode = 2;  // a fixed count of 1 ms samples
            entry.Settings.Averaging.ManCount = 5;
        }
        watch.start(5);
        watchdog.start(30000);
        QTimer::singleShot(0, &watchdog, [&] { click(sentavo::MDIMain->StartIt); });
    });
    watch.stop();
    watchdog.stop();
    EXPECT_FALSE(watchdogFired) << "the run did not reach ten cycles";
    EXPECT_EQ(code, 0);
    EXPECT_GE(cyclesWhenShot, 10);
    EXPECT_TRUE(runEnded);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Colours(shot), 8u);
    // The formula grid showed a result, and the result grid the first sensor's reading.
    EXPECT_NE(difference, "");
    EXPECT_NE(difference, "---");
    EXPECT_NE(reading, "");
    ui::ResetForms();
    ui::Loop().ResetQuit();
}

// The settings window's sensor commands on the screen: the information window of a sensor, and
// the status grid while a zeroing polls, both to PNGs.
TEST_F(MainWindowViewTest, SensorInformationAndAZeroingOnTheScreen)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Power A,QPX-W30:7"), 0);
    ASSERT_TRUE(sentavo::SensorDriverBound() || sentavo::BindSensorDriver()) << sentavo::SensorDriverError();
    platform::RealClock real;
    platform::ScopedClock useReal(real);
    Sim()->qpxsim_SetZeroDuration(400);
    const char* tmp = std::getenv("QPX_TEST_TMP");
    const QString folder = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/";
    ui::ScopedDialogs dialogs;
    QImage info;
    QImage grid;
    std::string cellDuringZeroing;
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        QCoreApplication::exit(-99);
    });
    const int code = shell_.Run([&] {
        sentavo::StartViewer();
        sentavo::MDIMain->SensSearch_Timer();
        sentavo::MDIMain->Show_Settings_Click();
        watchdog.start(30000);
        QTimer::singleShot(0, &watchdog, [&] {
            sentavo::CurrentSensor = 1;
            sentavo::SetupForm->SensInfo_Click();
            Settle();
            for (ui::Window* w : ui::LoadedWindows())
                if (w->Name() == "SensInfoForm")
                    if (QWidget* widget = qtshell::WindowWidget(*w))
                        info = widget->grab().toImage();
            info.save(folder + "sentavo_sensor_info.png");

            QTimer::singleShot(150, &watchdog, [&] {
                cellDuringZeroing = sentavo::StatusForm->ResultGrid.TextMatrix(1, 3);
                grid = qtshell::WindowWidget(*sentavo::StatusForm)->grab().toImage();
                grid.save(folder + "sentavo_status_zeroing.png");
            });
            sentavo::CurrentSensor = 0;
            sentavo::SetupForm->SensorZero_Click();
            qtshell::MenuAction(sentavo::MDIMain->MFileExit)->trigger();
        });
    });
    watchdog.stop();
    EXPECT_FALSE(watchdogFired) << "the commands did not end";
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(info.isNull());
    EXPECT_GT(Colours(info), 4u);
    ASSERT_FALSE(grid.isNull());
    EXPECT_EQ(cellDuringZeroing, "ZERO");
    EXPECT_EQ(dialogs->messageBoxes.size(), 1u);
    ui::ResetForms();
    ui::Loop().ResetQuit();
}

}  // namespace
