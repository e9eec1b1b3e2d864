#pragma once
// Everything of the headless window layer in one include.
//
// A window of a program is a class derived from ui::Window whose controls are members, in
// tab order; handlers are set in its constructor:
//
//   class SettingsWindow : public ui::Window {
//   public:
//       ui::Frame ActionFrame{*this, "ActionFrame"};
//       ui::CommandButton SensorZero{*this, "SensorZero", &ActionFrame};
//       ui::Frame ModeFrame{*this, "ModeFrame"};
//       ui::ControlArray<ui::OptionButton> SensAvgMode{*this, "SensAvgMode"};
//       ui::Timer Poll{*this, "Poll"};
//
//       SettingsWindow() : Window("SetupForm")
//       {
//           for (int i = 0; i < 3; ++i)
//               SensAvgMode.Load(i, &ModeFrame);
//           SensAvgMode.OnClick = [this](int index) { ... };
//           SensorZero.OnClick = [this] { ... };
//           Poll.OnTimer = [this] { ... };   // before the window loads
//           OnLoad = [this] { ... };
//       }
//   };
//   ui::DefaultForm<SettingsWindow> SetupForm;   // SetupForm->Show();
//
// A test installs a virtual clock, a headless loop and scripted dialogs, drives time through
// the loop and scripts the user's input:
//
//   platform::VirtualClock clock;
//   platform::ScopedClock useClock(clock);
//   ui::ScopedHeadlessLoop loop;
//   ui::ScopedDialogs dialogs;
//   loop->At(5000, [&] { main->StopIt.UserClick(); });
//   main->StartIt.UserClick();            // loops with DoEvents until Stop arrives

#include "ui/control.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/graph.h"
#include "ui/grid.h"
#include "ui/loop.h"
#include "ui/paint.h"
#include "ui/peer.h"
#include "ui/types.h"
#include "ui/window.h"
