#pragma once
// The check every driver call of the session opening and the configuration push hands its
// status to, and the program's one message panel: the main window's status line together with
// the settings window's message frame, whose growth slides the visible settings page down.

#include <string>

#include "runtime/basic.h"
#include "ui/control.h"

namespace sentavo {

using runtime::Integer;

// Nothing for status 0. Otherwise traces the status with the driver's error text, appends a
// report (label, the message, an empty line) to the entry's StatusText and shows StatusText.
void CheckDriverStatus(std::int32_t status, Integer position, const std::string& label);

// show True: drops the last four characters of text (the caller's own variable; callers pad
// for it), shows it in the main window's line (with ": " and the sensor's name unless plain)
// and in the settings window's frame (always with the name), sliding the visible page down the
// first time. show False: hides the panel, unless the scope-points warning pins it. Either way
// a text reporting parameter 1 out of range starts the recovery while a zeroing has armed it.
// Does nothing in simulation mode.
void ShowStatusMessage(bool show, Integer position, std::string& text, bool plain);

// The main window's status frame and label: shown with the text, or hidden and emptied.
void SetStatusCaptions(bool show, const std::string& text);

// The settings page that is visible, testing Trigger, Correction, Advanced, General and Mode in
// this order; the general page when none is.
ui::Frame& GetVisibleSetupFrame();

// Moves frame by 101 steps of 10 twips, "down" or "up" (any other direction moves nothing),
// sleeping 1 ms and letting window events through before each step.
void SlidePanel(ui::Frame& frame, const std::string& direction);

// The recovery after a zeroing: reopens the sensor, sends its settings again and stops the run.
void RecoverAfterZeroing(Integer position);

}  // namespace sentavo
