// The settings window on the screen (offscreen Qt) with a driver-simulated sensor: each page
// rendered to a PNG beside the test's files, and the page strip switching pages.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolTip>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "view_fixture.h"

#include "tooltips/setup_tool_tips.h"
#include "platform/clock.h"
#include "platform/sensordriver/binding.h"
#include "qpx_test/temp_folder.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"
#include "runtime/app.h"
#include "windows/tool_tips_binding.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/forms.h"

namespace {

using viewtest::Settle;
using viewtest::Sim;

class SetupWindowViewTest : public viewtest::ViewTest {
protected:
    static QImage Shot(const std::string& name) { return ViewTest::Shot(*sentavo::SetupForm, name); }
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

namespace {

// The tool tip of an averaging option as the shell shows it: wrapped to 400 pixels, the
// code page's right quote as U+2019.
TEST_F(SetupWindowViewTest, ToolTipOfAnAveragingOption)
{
    ASSERT_EQ(Sim()->qpxsim_SetSensors("QPX-W63:4711:Power A"), 0);
    sentavo::BindSetSetupFormToolTips(sentavo::about::SetSetupFormToolTips);
    sentavo::StartViewer();
    sentavo::BindSetSetupFormToolTips(nullptr);
    sentavo::MDIMain->SensSearch_Timer();
    sentavo::MDIMain->Show_Settings_Click();
    sentavo::SetupFormWindow& f = *sentavo::SetupForm;
    ASSERT_TRUE(f.Visible());
    EXPECT_EQ(f.SensAvgMode[1].ToolTipInfo().visibleMs, 15000);
    QWidget* option = qtshell::ControlWidget(f.SensAvgMode[1]);
    ASSERT_NE(option, nullptr);
    const QString text = option->toolTip();
    EXPECT_TRUE(text.startsWith(QStringLiteral("In Fixed Noise mode")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("sensor\u2019s")));
    EXPECT_GT(text.count(QChar('\n')), 2);  // wrapped

    // Drawn as Qt draws a tool tip: its font and colours, the text as the control gives it.
    QLabel tip(text);
    tip.setFont(QToolTip::font());
    tip.setPalette(QToolTip::palette());
    tip.setBackgroundRole(QPalette::ToolTipBase);
    tip.setForegroundRole(QPalette::ToolTipText);
    tip.setAutoFillBackground(true);
    tip.setFrameStyle(QFrame::Box);
    tip.setMargin(4);
    tip.adjustSize();
    EXPECT_LE(tip.width(), 400 + 20);
    const char* dir = std::getenv("QPX_TEST_TMP");
    tip.grab().save(QString::fromLocal8Bit(dir ? dir : "/tmp") + "/tooltip_sensavgmode1.png");
}

}  // namespace
