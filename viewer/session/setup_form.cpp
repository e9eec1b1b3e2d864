#include "session/setup_form.h"

namespace sentavo {

namespace {
// The pages lie right below the message frame; only the general page shows at first.
constexpr double kPageTop = kMessageFrameHidden;
constexpr double kWidth = 6600;
constexpr double kPageHeight = 4500;
}  // namespace

SetupFormWindow::SetupFormWindow() : ui::Window("SetupForm")
{
    Frame1.MoveTw(0, 0, kWidth, kMessageFrameHidden);
    lblInputError.MoveTw(120, 1000, kWidth - 240, 800);
    SensSelect.MoveTw(120, 240, 1200, 315);
    for (ui::Frame* page : {&GeneralFrame, &ModeFrame, &TriggerFrame, &CorrectionFrame, &AdvancedFrame}) {
        page->MoveTw(0, kPageTop, kWidth, kPageHeight);
        page->SetVisible(page == &GeneralFrame);
    }
}

ui::DefaultForm<SetupFormWindow> SetupForm;

}  // namespace sentavo
