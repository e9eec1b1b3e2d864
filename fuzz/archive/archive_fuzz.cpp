// Arbitrary bytes through the settings loaders and the console's whole frame: every read must
// fail cleanly, never crash, and a failed load must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "../scratch_folder.h"
#include "mfc/archive.h"
#include "mfc/dialogs.h"
#include "console/fenwold_dlg.h"
#include "controls/combo_history.h"
#include "controls/file_combo.h"
#include "controls/pane_layout.h"
#include "power_viewer/power_value.h"
#include "controls/panel_style.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The console looks for its settings file in the working folder: an empty one of our own.
mfc::ScriptedDialogService& ConsoleSetting()
{
    static mfc::ScriptedDialogService* dialogs = [] {
        if (::chdir(qpx_fuzz::ScratchFolder("archive_fuzz").c_str()) != 0)
            std::abort();
        auto* made = new mfc::ScriptedDialogService;
        mfc::SetDialogService(made);
        return made;
    }();
    return *dialogs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole input as one archive, loaded in one piece as the settings file is.
    {
        std::string text = "bound";
        updater::FileCombo combo;
        combo.SetFile(&text, nullptr);
        updater::PaneLayoutState layout;
        updater::PanelStyle panel;
        updater::ComboHistory history;
        mfc::CArchive ar(data, size);
        ar.SetDeferredCommit(true);
        std::uint32_t version = 0;
        std::string help;
        ar >> version >> help;
        combo.Serialize(ar);
        layout.Serialize(ar);
        panel.SerializePanel(ar);
        history.Serialize(ar);
        const bool ok = ar.CommitDeferred();
        if (!ok) {
            Check(text == "bound");
            Check(combo.combo.EntryCount() == 0);
            Check(layout == updater::PaneLayoutState{});
            Check(panel == updater::PanelStyle{});
        }
        Check(history.EntryCount() >= 0 && history.EntryCount() <= updater::ComboHistory::kMaxEntries);
        combo.binaryView.ShowHex(data, size < 64 ? size : 64);
    }
    // The console's frame, with and without SMU (which reads another version on).
    for (const char* commandLine : {"", "SMU"}) {
        mfc::ScriptedDialogService& dialogs = ConsoleSetting();
        updater::CFenwoldDlg console(commandLine);
        mfc::CArchive ar(data, size);
        ar.SetDeferredCommit(true);
        console.Serialize(ar);
        if (!ar.CommitDeferred()) {
            Check(console.HelpFile() == updater::CFenwoldDlg::kDefaultHelpFile);
            Check(console.SettingsVersion() == 0);
        }
        Check(dialogs.messages.size() <= 1);
        dialogs.messages.clear();
    }
    // Each loader on its own from the start, committing at once.
    {
        updater::ComboHistory history;
        mfc::CArchive ar(data, size);
        history.Serialize(ar);
        history.Attach(nullptr);
        Check(history.List().size() <= static_cast<std::size_t>(updater::ComboHistory::kMaxEntries));
    }
    {
        // The power viewer's part: a reading loaded keeps a unit and a resolution it knows.
        updater::CPowerValue value;
        mfc::CArchive ar(data, size);
        value.Serialize(ar);
        Check(value.unitMode <= updater::CPowerValue::kPercent);
        Check(value.resolution >= updater::CPowerValue::kMinResolution &&
              value.resolution <= updater::CPowerValue::kMaxResolution);
        value.lastValue = value.reference;
        value.Show();
    }
    {
        updater::PanelStyle panel;
        mfc::CArchive ar(data, size);
        panel.SerializePanel(ar);
        Check(panel.logFont.faceName[sizeof panel.logFont.faceName - 1] == '\0');
    }
    {
        mfc::CArchive ar(data, size);
        std::string s;
        while (ar.ReadString(s)) {
        }
        Check(!ar.IsOk());
    }
    return 0;
}
