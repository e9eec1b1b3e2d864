// Arbitrary bytes as a sensor settings file, loaded through the File menu's load command (the
// record read under "Sensor" and shown in the settings window), then copied back from the
// window into the record. Nothing may stop the program, and every list of the settings window
// must show a position within it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/app.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

#include "../scratch_folder.h"

namespace {

void Check(bool condition, const std::string& what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what.c_str());
        std::abort();
    }
}

void CheckLists()
{
    for (const ui::Control* control : sentavo::SetupForm->Controls()) {
        const auto* list = dynamic_cast<const ui::ListControl*>(control);
        if (!list)
            continue;
        Check(list->ListIndex() >= -1 && list->ListIndex() < list->ListCount(),
              control->Name() + " selects a position within its list");
    }
}

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string& made = qpx_fuzz::ScratchFolder("settingsfile_fuzz");
        runtime::App().Path = made;
        ::setenv("HOME", made.c_str(), 1);
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Folder() + "/Settings.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ui::ScopedHeadlessLoop loop;
    ui::ScopedDialogs dialogs;
    sentavo::ResetSentavoGlobal();
    sentavo::Sensors.resize(3);
    sentavo::Readings.resize(3);
    sentavo::SensorCount = 2;
    sentavo::CurrentSensor = 0;
    sentavo::SetupForm.Get();
    CheckLists();

    dialogs->AnswerFile({file});
    sentavo::MDIMain->Load_Sensor_Settings_Click();
    CheckLists();
    sentavo::SensorSettings back = sentavo::Sensors[0].Settings;
    sentavo::FormToSettings(back);
    CheckLists();
    Check(!back.Advanced.ContMeas, "a load never switches continuous measurement on");
    ui::Loop().ResetQuit();
    return 0;
}
