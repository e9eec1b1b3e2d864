/*
 * Shows and clears status messages on the main window and in the settings window, sliding the
 * visible settings page to make room or close the gap. ShowDriverReport and ApplyScopePoints both
 * end in ShowStatusMessage, which sets the captions, the frame height and the page position.
 * Window events are handled during a slide, so other handlers may run and shared state may change
 * before a call returns.
 */
#include "windows/message_panel.h"

#include <cstdint>

#include "platform/clock.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/loop.h"

namespace sentavo {

namespace {

constexpr std::size_t kPadding = 4;
// A slide covers 101 * 10 = 1010 twips in either direction, so a page sent down and then up ends
// where it began.
constexpr int kSlideSteps = 101;
constexpr double kSlideStep = 10;
// A page lying further down than this was moved by a slide.
constexpr double kPageRestLimit = kMessageFrameHidden + 11;

std::string SensorName(Integer position)
{
    // An index outside the list gives an empty name, and the message then ends in a bare ": ".
    if (position < 0 || static_cast<std::size_t>(position) >= Sensors.size())
        return {};
    return Sensors[static_cast<std::size_t>(position)].LogicalName;
}

ZeroRecovery zeroRecovery = nullptr;

}  // namespace

void ShowStatusMessage(bool show, Integer position, std::string& text, bool plain)
{
    // In simulation mode nothing is shown or cleared, and the caller's text keeps its full length.
    if (SimulationMode)
        return;
    SetupFormWindow& setup = *SetupForm;
    ui::Frame& page = GetVisibleSetupFrame();
    // The text as it is after the panel's own shortening; kept apart from the caller's variable,
    // which may move while window events run during a slide.
    std::string shown;
    if (show) {
        // Shortens the caller's own string. A text of four characters or fewer becomes empty, as
        // the subtraction would otherwise wrap around.
        text.erase(text.size() > kPadding ? text.size() - kPadding : 0);
        shown = text;
        const std::string named = shown + ": " + SensorName(position);
        StatusMessageShown = true;
        SetStatusCaptions(true, plain ? shown : named);
        setup.lblInputError.SetCaption(named);
        // A frame already at full height means the page has made room, so a second message changes
        // the text without another slide.
        if (setup.Frame1.HeightTw() < kMessageFrameShown)
            SlidePanel(page, "down");
        SetupForm->Frame1.SetHeightTw(kMessageFrameShown);
    } else {
        shown = text;
        // While the scope points are over their limit, a request to clear leaves the message
        // standing.
        if (!ScopePointsOverLimit) {
            StatusMessageShown = false;
            SetStatusCaptions(false, "");
            setup.Frame1.SetHeightTw(kMessageFrameHidden);
            setup.lblInputError.SetCaption("");
            if (kPageRestLimit < page.TopTw())
                SlidePanel(page, "up");
        }
    }
    // Leaving out the first letter matches both "Parameter" and "parameter".
    if (shown.find("arameter 1 out of") != std::string::npos && ZeroRecoveryArmed && zeroRecovery)
        zeroRecovery(position);
}

void ShowDriverReport(Integer position, std::string& statusText)
{
    ShowStatusMessage(true, position, statusText, false);
}

void SetZeroRecovery(ZeroRecovery recover)
{
    zeroRecovery = recover;
}

void ApplyScopePoints(bool flag, const std::string& message)
{
    ScopePointsOverLimit = flag;
    // The sensor the selector shows; the panel drops four characters, so the message is padded.
    const ui::ComboBox& selector = SetupForm->SensSelect;
    // Stays the answer when nothing is selected or the item data is no valid sensor index.
    Integer sensor = CurrentSensor;
    if (selector.ListIndex() >= 0) {
        const std::int32_t data = selector.ItemData(selector.ListIndex());
        if (data >= 0 && static_cast<std::size_t>(data) < Sensors.size())
            sensor = static_cast<Integer>(data);
    }
    std::string text = message + "    ";
    ShowStatusMessage(true, sensor, text, false);
}

void SetStatusCaptions(bool show, const std::string& text)
{
    MDIMainWindow& main = *MDIMain;
    main.ConnectedFrame.SetVisible(show);
    main.lblMeasAwait.SetVisible(show);
    main.lblMeasAwait.SetCaption(show ? text : std::string());
}

ui::Frame& GetVisibleSetupFrame()
{
    SetupFormWindow& setup = *SetupForm;
    for (ui::Frame* page : {&setup.TriggerFrame, &setup.CorrectionFrame, &setup.AdvancedFrame, &setup.GeneralFrame,
                            &setup.ModeFrame}) {
        if (page->Visible())
            return *page;
    }
    // With no page visible the general page is returned, so callers need no null check.
    return setup.GeneralFrame;
}

void SlidePanel(ui::Frame& frame, const std::string& direction)
{
    // Any other direction gives a step of 0: the frame stays put, but the waiting and event
    // handling still take place.
    const double step = direction == "down" ? kSlideStep : direction == "up" ? -kSlideStep : 0;
    for (int round = 1; round <= kSlideSteps; ++round) {
        platform::Sleep(1);
        ui::DoEvents();
        if (step != 0)
            frame.SetTopTw(frame.TopTw() + step);
    }
}

}  // namespace sentavo
