#include "session/setup_form.h"

#include <iterator>
#include <string>

#include "runtime/app.h"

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
    SensLogicalName.MoveTw(1440, 240, 2400, 315);
    Option1.MoveTw(4000, 240, 1200, 315);
    Option1.SetCaption("General");

    ActionFrame.MoveTw(120, 600, 4200, 360);
    ui::CommandButton* buttons[] = {&SensorZero, &cmdZeroAll, &SensSelfTest, &SensInfo};
    const char* tips[] = {"Zero sensor", "Zero all sensors", "Self test", "Sensor information"};
    const std::string folder = runtime::App().Path.empty() ? std::string() : runtime::App().Path + "/";
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        buttons[i]->MoveTw(static_cast<double>(i) * 420, 0, 360, 360);
        buttons[i]->SetToolTipText(tips[i]);
        TabImages.Add(ui::Picture{folder + kActionPictureKeys[i] + ".png"}, kActionPictureKeys[i]);
        TabImages.Add(ui::Picture{folder + kActionDisabledPictureKeys[i] + ".png"}, kActionDisabledPictureKeys[i]);
        buttons[i]->SetPicture(TabImages.Item(kActionPictureKeys[i]).picture);
    }
    WireSensorCommands();
}

ui::DefaultForm<SetupFormWindow> SetupForm;

void SetActionButtons(bool enabled)
{
    SetupFormWindow& form = *SetupForm;
    form.ActionFrame.SetEnabled(enabled);
    ui::CommandButton* buttons[] = {&form.SensorZero, &form.cmdZeroAll, &form.SensSelfTest, &form.SensInfo};
    const auto& keys = enabled ? kActionPictureKeys : kActionDisabledPictureKeys;
    for (std::size_t i = 0; i < std::size(buttons); ++i)
        buttons[i]->SetPicture(form.TabImages.Item(keys[i]).picture);
}

}  // namespace sentavo
