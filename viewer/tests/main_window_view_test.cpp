// The viewer's main window on the screen (offscreen Qt): started in simulation mode and with
// two simulated sensors, each rendered to a PNG beside the test's files and checked for the
// pictures and texts a user sees.

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "view_fixture.h"

#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/temp_folder.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"
#include "driver/sensor_driver.h"
#include "driver/sensor_info.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

namespace {

using viewtest::Settle;
using viewtest::Sim;

class MainWindowViewTest : public viewtest::ViewTest {
protected:
    // Renders the main window into a PNG and returns it.
    static QImage Shot(const std::string& name) { return ViewTest::Shot(*sentavo::MDIMain, name); }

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

// The program's icon, drawn at build time, on the main window and on the windows inside it and
// beside it; not the toolkit's logo.
TEST_F(MainWindowViewTest, TheWindowsShowTheProgramsOwnIcon)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Power A"), 0);
    sentavo::StartViewer();
    sentavo::MDIMain->Show_Settings_Click();
    Settle();
    const QImage drawn(QString::fromStdString(dir_.File("SentavoIcon.png")));
    ASSERT_FALSE(drawn.isNull()) << "the picture tool drew no icon";
    const auto shown = [&drawn](const ui::Window& w) {
        return qtshell::WindowWidget(w)->windowIcon().pixmap(drawn.size()).toImage().convertToFormat(drawn.format());
    };
    EXPECT_EQ(shown(*sentavo::MDIMain), drawn);
    EXPECT_EQ(shown(*sentavo::StatusForm), drawn) << "a child window";
    EXPECT_EQ(shown(*sentavo::SetupForm), drawn) << "the settings window";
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

namespace {

// The scope window with a pulse trace, its trigger, exclusion and slot markers and the slot
// means, and the time-slot window with its staircase and the table, each to a PNG.
TEST_F(MainWindowViewTest, ScopeAndTimeSlotWindowsOnTheScreen)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Pulse,QPX-W30:7:Slots"), 0);
    sentavo::StartViewer();
    sentavo::MDIMain->SensSearch_Timer();
    ASSERT_GE(sentavo::Sensors.size(), 2u);
    sentavo::SensorEntry& pulse = sentavo::Sensors[0];
    sentavo::SensorEntry& slotSensor = sentavo::Sensors[1];
    pulse.Present = pulse.Selected = slotSensor.Present = slotSensor.Selected = true;
    pulse.LogicalName = "Pulse";
    slotSensor.LogicalName = "Slots";

    // 1024 points over 8 ms from -1 ms: a pulse of 4 slotSensor of 1.5 ms at rising levels.
    sentavo::SensorSettings& p = pulse.Settings;
    p.Modes.Mode = sentavo::kModeScope;
    p.Modes.ScopePoints = 1024;
    p.Modes.ScopeTime = 0.008;
    p.Modes.ScopeOffset = -0.001;
    p.Modes.TSlotCount = 4;
    p.Modes.TSlotWidth = 0.0015;
    p.Modes.TSlotExclStart = 0.0002;
    p.Modes.TSlotExclStop = 0.0003;
    p.Modes.TSlotExclDispInSlot = 1;
    p.Trigger.Mode = 4;
    p.Trigger.level = -20;
    pulse.Trace.resize(1024);
    for (std::size_t j = 0; j < pulse.Trace.size(); ++j) {
        const double t = -1.0 + 8.0 * static_cast<double>(j) / 1024;  // ms
        const double dBm = t < 0 || t >= 6 ? -45 : -12 + 3 * std::floor(t / 1.5) + 0.5 * std::sin(t * 9);
        pulse.Trace[j] = std::pow(10.0, dBm / 10 - 3);
    }
    pulse.ScopeDataNew = true;

    sentavo::SensorSettings& s = slotSensor.Settings;
    s.Modes.Mode = sentavo::kModeTimeslot;
    s.Modes.TSlotCount = 8;
    s.Trigger.Mode = 4;
    s.Trigger.level = -15;
    sentavo::ResizeSensorArrays(1);
    slotSensor.Trace = {1e-3, 2e-2, 5e-3, 1e-4, 3e-3, 8e-3, 1e-3, 2e-4};
    slotSensor.TimeSlotDataNew = true;

    sentavo::ScopeInUse = sentavo::TimeSlotInUse = true;
    sentavo::ScopeDispWindow& scope = *sentavo::ScopeDisp;
    sentavo::TimeSlotDispWindow& slotView = *sentavo::TimeSlotDisp;
    scope.Scope_Sensorselect.AddItem("Pulse");
    scope.Scope_Sensorselect.SetListIndex(0);
    slotView.Timeslot_Sensorselect.AddItem("Slots");
    slotView.Timeslot_Sensorselect.SetListIndex(0);
    scope.Show();
    slotView.Show();
    sentavo::TimeSlotTabForm->Show();
    sentavo::MDIMain->MDIForm_Resize();
    scope.ShowTSlotMarkers.SetValue(1);
    scope.Scope_Sensorselect_Click();
    scope.Display.SetAxisRange(2, -50, 0);
    pulse.ScopeDataNew = true;
    scope.UpdateValues(0);  // the next trace puts the means on the new axis
    sentavo::Integer index = 1;
    for (int cycle = 0; cycle < 31; ++cycle)
        sentavo::TimeSlotTabForm->UpdateValues(index, slotSensor.Trace);
    slotSensor.SlotTableDataNew = true;
    slotView.Display.SetAxisRange(2, -50, 20);
    slotView.UpdateValues(1);
    slotView.Timeslot_Sensorselect_Click();
    Settle();

    const char* tmp = std::getenv("QPX_TEST_TMP");
    const QString folder = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/";
    for (ui::Window* w : {static_cast<ui::Window*>(&scope), static_cast<ui::Window*>(&slotView),
                          static_cast<ui::Window*>(&*sentavo::TimeSlotTabForm)}) {
        QWidget* widget = qtshell::WindowWidget(*w);
        ASSERT_NE(widget, nullptr) << w->Name();
        const QImage shot = widget->grab().toImage();
        EXPECT_GT(Colours(shot), 4u) << w->Name();
        shot.save(folder + "sentavo_" + QString::fromStdString(w->Name()) + ".png");
    }
    EXPECT_EQ(scope.Display.Annotations().Count(), 4);
    EXPECT_EQ(scope.Display.Cursors().Count(), 9);
    EXPECT_EQ(slotView.Display.AxisMaximum(1), 8.7);
}

}  // namespace

// The time-slot table with its statistics and the recording window on the screen, to PNGs.
TEST_F(MainWindowViewTest, TimeSlotTableAndRecordingWindowOnTheScreen)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors(""), 0);
    sentavo::StartViewer();
    sentavo::SensorEntry& entry = sentavo::Sensors.at(0);
    entry.Settings.Modes.Mode = sentavo::kModeTimeslot;
    entry.Settings.Modes.TSlotCount = 8;
    sentavo::ResizeSensorArrays(0);
    runtime::Integer sensor = 0;
    for (int n = 0; n <= 30; ++n) {
        std::vector<double> readings;
        for (int k = 0; k < 8; ++k)
            readings.push_back(1e-3 * (1 + k) * (1 + 0.01 * (n % 5)));
        sentavo::TimeSlotTabForm->UpdateValues(sensor, readings);
    }
    sentavo::TimeSlotTabFormWindow& table = *sentavo::TimeSlotTabForm;
    table.Show();
    table.RefreshValues(0);
    Settle();
    const char* tmp = std::getenv("QPX_TEST_TMP");
    const QString folder = QString::fromLocal8Bit(tmp ? tmp : "/tmp");
    QWidget* tableWidget = qtshell::WindowWidget(table);
    ASSERT_NE(tableWidget, nullptr);
    const QImage tableShot = tableWidget->grab().toImage();
    tableShot.save(folder + "/sentavo_time_slot_table.png");
    EXPECT_GT(Colours(tableShot), 4u);
    EXPECT_EQ(table.TimeSlots.Rows(), 9);
    EXPECT_EQ(LabelText(table.NumberOfSamples), "30");
    EXPECT_TRUE(std::filesystem::exists(dir_.File("ResetStat.png")));

    sentavo::TimeFormWindow& recording = *sentavo::TimeForm;
    recording.Show();
    recording.TimeIntervalBox.SetText("1");
    Settle();
    QWidget* recordingWidget = qtshell::WindowWidget(recording);
    ASSERT_NE(recordingWidget, nullptr);
    const QImage recordingShot = recordingWidget->grab().toImage();
    recordingShot.save(folder + "/sentavo_recording.png");
    EXPECT_GT(Colours(recordingShot), 4u);
    EXPECT_EQ(LabelText(recording.lblRecText), "Record data every");
    EXPECT_TRUE(std::filesystem::exists(dir_.File("SubmitTimeButton.png")));
}
