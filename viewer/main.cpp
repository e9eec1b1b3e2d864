// Sentavo, the sensor viewer: binds the sensor driver and shows the main window on the screen.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "about/about_form.h"
#include "about/about_texts.h"
#include "tooltips/setup_tool_tips.h"
#include "qtshell/shell.h"
#include "runtime/app.h"
#include "windows/tool_tips_binding.h"
#include "driver/sensor_driver.h"
#include "windows/viewer_forms.h"

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process when it cannot reach a display; tell the user how to run without one.
bool DisplayAvailable()
{
    if (Set("QT_QPA_PLATFORM")) {
        const std::string platform = std::getenv("QT_QPA_PLATFORM");
        if (platform.rfind("xcb", 0) == 0)
            return Set("DISPLAY");
        if (platform.rfind("wayland", 0) == 0)
            return Set("WAYLAND_DISPLAY");
        return true;
    }
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

int Main(int argc, char** argv)
{
    runtime::SetProgramName("Sentavo");
    about::texts::SetViewerVersionTexts(runtime::App());
    // The command line as given, before Qt takes its own options out of it.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "Sentavo needs a display; without one, start it as: xvfb-run ./run-viewer\n");
        return 1;
    }
    // A missing driver reaches the user as a driver error when a sensor is opened.
    sentavo::BindSensorDriver();
    sentavo::BindSetSetupFormToolTips(sentavo::about::SetSetupFormToolTips);
    about::Sources().driverLibraryPath = [] { return sentavo::SensorDriverPath(); };
    return qtshell::Run(argc, argv, [&commandLine] { sentavo::StartViewer(commandLine); });
}

}  // namespace

int main(int argc, char** argv)
{
    // Whatever fails before or around the window loop ends the program with a word, not an abort.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Sentavo stopped with an error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Sentavo stopped with an unknown error\n");
    }
    return 1;
}
