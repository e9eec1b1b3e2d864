// The file combo (browsing, editing, the binary view and its archive bytes), and the controls'
// state in a settings file: a round trip, and a damaged file that leaves it as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "param_file_fixture.h"
#include "mfc/archive.h"
#include "mfc/object.h"
#include "controls/combo_history.h"
#include "controls/file_combo.h"
#include "controls/panel_style.h"
#include "formats/editor.h"
#include "formats/param_file.h"

using formatstest::Bytes;

namespace {

// The file combo's tests work on files as the parameter file's do.
using FileComboTest = formatstest::ParamFileTest;

// A settings owner with a version word, a history and a panel, loaded through scratch
// values as the real console does.
class Settings : public mfc::CObject {
public:
    void Serialize(mfc::CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << version;
        } else {
            std::uint32_t v = 0;
            ar >> v;
            ar.Commit([this, v] { version = v; });
        }
        combo.Serialize(ar);
        panel.SerializePanel(ar);
    }

    std::uint32_t version = 0;
    updater::ComboHistory combo;
    updater::PanelStyle panel;
};

void Fill(Settings& s)
{
    static std::string text;
    s.version = 92;
    s.combo.Attach(&text);
    s.combo.AddToHistory(std::string("fw/a.bin"));
    s.combo.AddToHistory(std::string("fw/b.bin"));
    s.panel.InitPanel();
    s.panel.SetBackColor(0x00123456);
}

}  // namespace

TEST_F(FileComboTest, HistoryAndPanelRoundTripThroughTheSettingsFile)
{
    Settings saved;
    Fill(saved);
    updater::CParamFile file(&saved);
    file.SetPath(PathOf("Fenwold.ini"));
    ASSERT_TRUE(file.SerializeFile(true));
    EXPECT_EQ(Get("Fenwold.ini").size(), 4u + (1 + 8) + 4 + 2 * (1 + 8) + 76);

    Settings loaded;
    updater::CParamFile reader;
    EXPECT_TRUE(reader.LoadArchive(&loaded, PathOf("Fenwold.ini").c_str()));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(loaded.version, 92u);
    EXPECT_EQ(loaded.combo.History(), saved.combo.History());
    EXPECT_EQ(loaded.panel.backColour, 0x00123456u);
    EXPECT_EQ(loaded.panel.logFont, saved.panel.logFont);  // the point size is not stored
}

TEST_F(FileComboTest, ADamagedSettingsFileLeavesTheHistoryAndPanelAsTheyWere)
{
    // Written whole, then cut inside the panel: the history read cleanly but is not taken.
    Settings full;
    Fill(full);
    updater::CParamFile writer(&full);
    writer.SetPath(PathOf("Fenwold.ini"));
    ASSERT_TRUE(writer.SerializeFile(true));
    Bytes bytes = Get("Fenwold.ini");
    bytes.resize(bytes.size() - 10);
    Put("Fenwold.ini", std::string(bytes.begin(), bytes.end()));

    std::string bound = "mine";
    Settings defaults;
    defaults.combo.Attach(&bound);
    updater::CParamFile file;
    EXPECT_FALSE(file.LoadArchive(&defaults, PathOf("Fenwold.ini").c_str()));
    EXPECT_EQ(defaults.version, 0u);
    EXPECT_EQ(defaults.combo.EntryCount(), 0);
    EXPECT_EQ(defaults.combo.CurrentText(), "mine");
    EXPECT_EQ(bound, "mine");
    EXPECT_EQ(defaults.panel, updater::PanelStyle{});
    EXPECT_EQ(dialogs_.messages.size(), 1u);
}

TEST_F(FileComboTest, BrowseEditAndBinaryView)
{
    std::vector<updater::EditorRequest> launched;
    updater::ScopedEditorLauncher launcher([&](const updater::EditorRequest& r) {
        launched.push_back(r);
        return 0;
    });
    std::string text = "first.bin";
    int shown = 0;
    updater::FileCombo combo;
    combo.SetFile(&text, nullptr);
    combo.SetShowData([&] { ++shown; });
    EXPECT_EQ(combo.paramFile.GetPath(), "first.bin");

    dialogs_.fileAnswers = {std::nullopt, PathOf("data.bin")};
    EXPECT_FALSE(combo.BrowseFile("", "", false));
    EXPECT_EQ(text, "first.bin");
    EXPECT_TRUE(combo.combo.List().empty());
    EXPECT_EQ(shown, 0);

    EXPECT_TRUE(combo.BrowseFile("", "", false));
    EXPECT_EQ(text, PathOf("data.bin"));
    EXPECT_EQ(combo.combo.List().front(), PathOf("data.bin"));
    EXPECT_EQ(shown, 1);

    // The binary view of a 17-byte file.
    Put("data.bin", std::string("ABCDEFGHIJKLMNO\x7FZ", 17));
    EXPECT_FALSE(combo.BinaryViewCreated());
    ASSERT_TRUE(combo.ShowBinaryView());
    EXPECT_TRUE(combo.BinaryViewCreated());
    EXPECT_EQ(combo.binaryView.caption, "Binary view");
    EXPECT_EQ(combo.binaryView.dumpEdit.text,
              "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 7F   |   ABCDEFGHIJKLMNO.\r\n"
              "5A  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .   |   Z...............");
    EXPECT_FALSE(combo.paramFile.IsOpen());

    // An empty file shows nothing, not the bytes of the file before.
    Put("data.bin", "");
    ASSERT_TRUE(combo.ShowBinaryView());
    EXPECT_EQ(combo.binaryView.dumpEdit.text, "");

    text = PathOf("gone.bin");
    EXPECT_FALSE(combo.ShowBinaryView());
    EXPECT_EQ(dialogs_.messages.size(), 1u);

    // Edit: the text goes into the history, the editor gets the absolute path.
    text = ".\\notes.txt";
    EXPECT_TRUE(combo.EditFile(0, 0));
    EXPECT_EQ(combo.combo.List().front(), ".\\notes.txt");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].path, combo.paramFile.GetFolder() + "notes.txt");

    // Choosing from the list points the file at the entry.
    combo.combo.SetCurSel(1);
    combo.OnSelectionChange();
    EXPECT_EQ(text, PathOf("data.bin"));
    EXPECT_EQ(combo.paramFile.GetPath(), PathOf("data.bin"));

    ASSERT_TRUE(combo.CreateFileOfCombo(true, true));
    combo.paramFile.Write("xy", 2);
    combo.paramFile.Close();
    ASSERT_TRUE(combo.OpenFileOfCombo(true, true));
    EXPECT_EQ(combo.paramFile.GetLength(), 2u);
    combo.paramFile.Close();
}

TEST(FileComboArchive, WrittenReadBackIdentical)
{
    std::string text;
    updater::FileCombo combo;
    combo.SetFile(&text, nullptr);
    combo.combo.AddToHistory(std::string("b.bin"));
    combo.combo.AddToHistory(std::string("a.bin"));
    combo.binaryView.SetBytesPerLine(24);
    combo.binaryView.layout.placement = {44, 0, 1, {0, 0}, {0, 0}, {5, 6, 7, 8}};
    combo.binaryView.panel.SetBackColor(0x00ABCDEF);

    Bytes stored;
    {
        mfc::CArchive ar(stored);
        combo.Serialize(ar);
    }
    // History, then 24 as 32 bits, the 120-byte layout and the 76-byte panel.
    const std::size_t historyBytes = (1 + 5) + 4 + 2 * (1 + 5);
    ASSERT_EQ(stored.size(), historyBytes + 4 + 120 + 76);
    EXPECT_EQ(Bytes(stored.begin() + historyBytes, stored.begin() + historyBytes + 4), (Bytes{24, 0, 0, 0}));
    EXPECT_EQ(Bytes(stored.end() - 76, stored.end() - 72), (Bytes{0xEF, 0xCD, 0xAB, 0x00}));

    std::string otherText;
    updater::FileCombo loaded;
    loaded.SetFile(&otherText, nullptr);
    mfc::CArchive in(stored.data(), stored.size());
    loaded.Serialize(in);
    EXPECT_TRUE(in.IsOk());
    EXPECT_EQ(otherText, "a.bin");
    EXPECT_EQ(loaded.binaryView.GetBytesPerLine(), 24u);
    EXPECT_EQ(loaded.binaryView.layout, combo.binaryView.layout);
    EXPECT_EQ(loaded.binaryView.panel, combo.binaryView.panel);

    Bytes again;
    {
        mfc::CArchive ar(again);
        loaded.Serialize(ar);
    }
    EXPECT_EQ(again, stored);
}
