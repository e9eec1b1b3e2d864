#include "fenwold/start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/fenwold_app.h"
#include "formats/command_line.h"
#include "qtshell/shell.h"
#include "ui/loop.h"

namespace fenwold {

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

int Start(int argc, char** argv)
{
    // Qt takes its own options out of the arguments; the command line is the user's as typed.
    const std::string commandLine = updater::JoinCommandLine(argc, argv);
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "fenwold: no display available; start it with a virtual one: xvfb-run ./run-fenwold\n");
        return 1;
    }
    updater::CFenwoldApp app;
    return qtshell::Run(argc, argv, [&] { ui::Quit(app.InitInstance(commandLine)); });
}

}  // namespace fenwold
