#pragma once
// The Fenwold program from its arguments to its exit code.

namespace fenwold {

// Takes the command line as typed, needs a display, then runs the application (single-instance
// lock, console) on the Qt shell. Returns the exit code: 0, a child's result, or 1 when there
// is no display or another copy runs.
int Start(int argc, char** argv);

// Whether Qt can reach a screen: a platform is named, or an X or Wayland display is set.
bool DisplayAvailable();

}  // namespace fenwold
