// The scope window's markers under the user's mouse on the screen (offscreen Qt), stopped and
// while traces arrive: what a drag on a marker line edits.

#include <QtTest/QTest>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "view_fixture.h"

#include "qtshell/widgets.h"
#include "settings/sentavo_global.h"
#include "windows/viewer_forms.h"

namespace {

using viewtest::Settle;
using viewtest::Sim;

class ScopeMouseViewTest : public viewtest::ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W83:101:Pulse"), 0);
        sentavo::StartViewer();
        sentavo::MDIMain->SensSearch_Timer();
        ASSERT_GE(sentavo::Sensors.size(), 1u);
        sentavo::SensorEntry& pulse = sentavo::Sensors[0];
        pulse.Present = pulse.Selected = true;
        pulse.LogicalName = "Pulse";
        // Slots of 1 ms with the exclusions at their defaults (none, shown in slot 1): each
        // exclusion marker lies on a slot boundary.
        sentavo::SensorModes& m = pulse.Settings.Modes;
        m.Mode = sentavo::kModeScope;
        m.ScopePoints = 500;
        m.ScopeTime = 0.005;
        m.ScopeOffset = -0.0005;
        m.TSlotCount = 4;
        m.TSlotWidth = 0.001;
        m.TSlotExclStart = m.TSlotExclStop = 0;
        m.TSlotExclDispInSlot = 0;
        pulse.Settings.Trigger.Mode = 4;
        pulse.Settings.Trigger.level = -20;
        pulse.Settings.Trigger.Delay = 0;
        sentavo::ScopeInUse = true;
        sentavo::ScopeDispWindow& scope = *sentavo::ScopeDisp;
        scope.Scope_Sensorselect.AddItem("Pulse");
        scope.Scope_Sensorselect.SetListIndex(0);
        scope.Show();
        scope.ShowTSlotMarkers.SetValue(1);
        NewTrace();
        scope.Scope_Sensorselect_Click();
        Settle();
    }
    // A trace as the run loop hands one over each cycle.
    static void NewTrace()
    {
        sentavo::SensorEntry& pulse = sentavo::Sensors[0];
        pulse.Trace.assign(500, 1e-5);
        pulse.ScopeDataNew = true;
        sentavo::ScopeDisp->UpdateValues(0);
    }
    static QPoint Pixel(double ms)
    {
        return qtshell::GraphToWidget(sentavo::ScopeDisp->Display, {ms, -60}).toPoint();
    }
};

TEST_F(ScopeMouseViewTest, TheSlotBoundaryUnderAnExclusionMarkerMovesWhenDraggedOutOfTheSlot)
{
    QWidget* view = qtshell::ControlWidget(sentavo::ScopeDisp->Display);
    ASSERT_NE(view, nullptr);
    const double msPerPixel = 1.0 / (Pixel(1).x() - Pixel(0).x());
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while traces arrive" : "stopped");
        sentavo::SensorModes& m = sentavo::Sensors[0].Settings.Modes;
        m.TSlotWidth = 0.001;
        sentavo::ScopeDisp->Scope_Sensorselect_Click();
        Settle();
        // The end of slot 1 (1 ms), where the exclusion's stop marker lies too, to 1.6 ms.
        QTest::mousePress(view, Qt::LeftButton, {}, Pixel(1));
        for (const double ms : {1.2, 1.4, 1.6}) {
            QTest::mouseMove(view, Pixel(ms));
            if (running)
                NewTrace();
            Settle();
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, Pixel(1.6));
        Settle();
        EXPECT_NEAR(m.TSlotWidth * 1000, 1.6, 2 * msPerPixel) << "the boundary moved, and the slots widened";
        EXPECT_EQ(m.TSlotExclStop, 0) << "the exclusion stays at the slot's end";
        EXPECT_TRUE(sentavo::Sensors[0].SettingsModified) << "sent at the next cycle";
        sentavo::Sensors[0].SettingsModified = false;
    }
}

}  // namespace
