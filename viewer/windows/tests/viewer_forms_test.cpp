// The start-up colours of the main window and the view windows, the main window's public
// variables, and the signal-math control on the hidden form.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "controls/dsp_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace sentavo {
namespace {

// TearDown drops the forms after each test, so windows and their variables cannot carry over into
// the next one. The clock is declared before the object that refers to it, since members are built
// in that order.
class ViewerWindows : public ::testing::Test {
protected:
    platform::VirtualClock clock{1000};
    platform::ScopedClock useClock{clock};
    ui::ScopedHeadlessLoop loop;
    void TearDown() override { ui::ResetForms(); }
};

TEST_F(ViewerWindows, ColoursOfEveryWindowAfterStartUp)
{
    // The windows are made on demand. This must be asked before the colours are set, which is what
    // brings the scope window into being.
    EXPECT_FALSE(ScopeDisp.Exists());
    InitDisplayColors();

    MDIMainWindow& main = *MDIMain;
    EXPECT_EQ(main.Kind(), ui::WindowKind::MdiFrame);
    // The controls have different types, so each is cast to the shared base to fit into one list.
    for (const ui::Control* c : {static_cast<const ui::Control*>(&main.MainFuncFrame),
                                 static_cast<const ui::Control*>(&main.ConnectedFrame),
                                 static_cast<const ui::Control*>(&main.MainTools),
                                 static_cast<const ui::Control*>(&main.ConSensors),
                                 static_cast<const ui::Control*>(&main.CalcFrame)})
        EXPECT_EQ(c->BackColor(), 0xC00000u) << c->Name();
    EXPECT_EQ(main.CalcGrid.BackColor(), 0xFFFF00u);
    EXPECT_EQ(main.CalcGrid.BackColorFixed(), 0xC0C000u);

    // Asked before the arrow is used on the form, because the arrow would make the window itself
    // and hide that it was missing.
    EXPECT_TRUE(StatusForm.IfLoaded() != nullptr);
    EXPECT_EQ(StatusForm->SensorFrame.BackColor(), 0xFF0000u);
    EXPECT_EQ(StatusForm->ResultGrid.BackColor(), 0xFFFF00u);
    EXPECT_EQ(StatusForm->ResultGrid.BackColorBkg(), 0xFF0000u);
    EXPECT_EQ(StatusForm->ResultGrid.BackColorFixed(), 0xC0C000u);

    // Both views share a base class, so one set of checks covers the window, its graph and the
    // plot area. The name is printed because a failure would not otherwise tell which view it was.
    for (GraphViewWindow* view : {static_cast<GraphViewWindow*>(&*ScopeDisp),
                                  static_cast<GraphViewWindow*>(&*TimeSlotDisp)}) {
        EXPECT_TRUE(view->Loaded()) << view->Name();
        EXPECT_EQ(view->Kind(), ui::WindowKind::MdiChild) << view->Name();
        EXPECT_EQ(view->BackColor(), 0xFF0000u) << view->Name();
        EXPECT_EQ(view->Display.BackColor(), 0xFF0000u) << view->Name();
        EXPECT_EQ(view->Display.PlotAreaColor(), 0xFF0000u) << view->Name();
        EXPECT_EQ(view->Display.GridLineColor(), 0xC00000u) << view->Name();
    }

    TimeSlotTabFormWindow& table = *TimeSlotTabForm;
    EXPECT_EQ(table.BackColor(), 0xFF0000u);
    EXPECT_EQ(table.MainFrame.BackColor(), 0xFF0000u);
    EXPECT_EQ(table.Label3.BackColor(), 0xFF0000u);
    EXPECT_EQ(table.NumberOfSamples.BackColor(), 0xFF0000u);
    EXPECT_EQ(table.TimeSlots.BackColor(), 0xFFFF00u);
    EXPECT_EQ(table.TimeSlots.BackColorBkg(), 0xFF0000u);
    EXPECT_EQ(table.TimeSlots.BackColorFixed(), 0xC0C000u);

    // the children live in the main window
    EXPECT_EQ(StatusForm->MdiParent(), &main);
    EXPECT_EQ(TimeSlotTabForm->MdiParent(), &main);
}

TEST_F(ViewerWindows, MainWindowPublicVariablesStartClear)
{
    EXPECT_FALSE(MDIMain->MeasurementRunning);
    EXPECT_EQ(MDIMain->RecordFileName, "");
    EXPECT_EQ(MDIMain->RecordInterval, 0);
    // Changed from their starting values first, otherwise the reset below would have nothing to
    // undo.
    MDIMain->MeasurementRunning = true;
    MDIMain->RecordFileName = "rec.txt";
    EXPECT_TRUE(MDIMain->MeasurementRunning);
    ui::ResetForms();  // a fresh program run
    EXPECT_FALSE(MDIMain->MeasurementRunning);
}

TEST_F(ViewerWindows, SignalMathMessageBoxGoesToTheProgramsDialogs)
{
    ui::ScopedDialogs dialogs;
    dialogs->SetStrict(true);
    // The answer must be queued before the call, because the message box opens during it and needs
    // a reply at once.
    dialogs->AnswerMessageBox(ui::kIdOk);
    mathcontrol::Variant re, im;
    // The call still returns Ok after its message, so the notice does not turn it into a failure.
    // The two results are not checked here.
    EXPECT_EQ(DSP->IntMath.ElementComplexMult(1, 2, 3, 4, re, im), mathcontrol::MathStatus::Ok);
    ASSERT_EQ(dialogs->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs->messageBoxes[0].text, "Old Function ElementComplexMult called");
    EXPECT_EQ(dialogs->messageBoxes[0].style, ui::kMbOk);
}

}  // namespace
}  // namespace sentavo
