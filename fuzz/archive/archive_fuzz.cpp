// Arbitrary bytes through the settings loaders: every read must fail cleanly, never crash,
// and a failed load must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mfc/archive.h"
#include "updater/combo_history.h"
#include "updater/file_combo.h"
#include "updater/pane_layout.h"
#include "updater/panel_style.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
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
    // Each loader on its own from the start, committing at once.
    {
        updater::ComboHistory history;
        mfc::CArchive ar(data, size);
        history.Serialize(ar);
        history.Attach(nullptr);
        Check(history.List().size() <= static_cast<std::size_t>(updater::ComboHistory::kMaxEntries));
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
