#pragma once
// The program's one message panel: the main window's status line together with the settings
// window's message frame, whose growth slides the visible settings page down.

#include <string>

#include "runtime/basic.h"
#include "ui/control.h"

namespace sentavo {

using runtime::Integer;

// show True: drops the last four characters of text (the caller's own variable; callers pad
// for it), shows it in the main window's line (with ": " and the sensor's name unless plain)
// and in the settings window's frame (always with the name), sliding the visible page down the
// first time. show False: hides the panel, unless the scope-points warning pins it. Either way
// a text reporting parameter 1 out of range starts the zero recovery while a zeroing has armed
// it.
// Does nothing in simulation mode.
void ShowStatusMessage(bool show, Integer position, std::string& text, bool plain);

// A report of the driver session's status check, shown as ShowStatusMessage shows it: the
// driver's report handler (see SetDriverReportHandler).
void ShowDriverReport(Integer position, std::string& statusText);

// The main window's status frame and label: shown with the text, or hidden and emptied.
void SetStatusCaptions(bool show, const std::string& text);

// The settings page that is visible, testing Trigger, Correction, Advanced, General and Mode in
// this order; the general page when none is.
ui::Frame& GetVisibleSetupFrame();

// Moves frame by 101 steps of 10 twips, "down" or "up" (any other direction moves nothing),
// sleeping 1 ms and letting window events through before each step.
void SlidePanel(ui::Frame& frame, const std::string& direction);

// The recovery after a zeroing belongs to the measurement run above the windows: its start-up
// sets it here (nullptr: none).
using ZeroRecovery = void (*)(Integer position);
void SetZeroRecovery(ZeroRecovery recover);

// Pins (flag True) or releases the status panel for the scope-points warning and shows message
// in full for the sensor chosen in the settings window's selector.
void ApplyScopePoints(bool flag, const std::string& message);

}  // namespace sentavo
