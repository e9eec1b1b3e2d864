// The binary view window and the file combo's browse: the dump, its rebuild, and what it keeps
// in the settings archive.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qpx_test/temp_folder.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "controls/file_combo_window.h"
#include "controls/output_window.h"
#include "controls/panel_element.h"
#include "qpx_test/window_fixture.h"

namespace fs = std::filesystem;
using qpx_test::Item;

namespace {

// The ids of the outer dialog only; the view window's controls are addressed by number in the
// tests.
enum : std::int32_t { kFile = 5001, kView = 5002 };

// A dialog naming a file in a file combo, with a button that shows the file's bytes.
class FileDialog : public mfc::CDialog {
public:
    FileDialog() : CDialog(103)
    {
        Template().items = {
            {mfc::DialogItem::Combo, kFile, "", {5, 5, 250, 25}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, kView, "View", {255, 5, 295, 25}, mfc::WS_VISIBLE},
        };
        // The handlers are tied to control ids, so a simulated click or selection takes the same
        // way as a real one.
        OnCommandId(kView, [this] { combo.ShowBinaryView(); });
        OnNotify(kFile, mfc::CBN_SELCHANGE, [this] { combo.OnSelectionChange(); });
    }
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // The combo gets the address of the dialog's string and changes it directly, so a browse
        // or a selection shows up in fileName without a data exchange by the test.
        combo.SetFile(&fileName, this);
        return true;
    }
    void DoDataExchange(mfc::CDataExchange* dx) override
    {
        // The combo is attached to its control first, then the text is exchanged through the same
        // id.
        mfc::DDX_Control(dx, kFile, combo);
        mfc::DDX_CBString(dx, kFile, fileName);
    }

    updater::CFileCombo combo;
    std::string fileName = "none.bin";
};

// Builds the filler for a last line with fewer bytes than the line length, once for the hex cells
// and once for the text column.
std::string Dots(int n, const char* each)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += each;
    return out;
}

class OutputWindowTest : public qpx_test::WindowTest {
protected:
    // The bitmaps are registered for the whole process, so TearDown clears them again after each
    // test.
    void SetUp() override
    {
        updater::RegisterPanelBitmaps();
    }
    void TearDown() override { mfc::ClearBitmapResources(); }
    std::string Put(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before the path is returned. Binary mode keeps them from being translated.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }

    qpx_test::TempFolder folder_{"output_window"};
    // Set from folder_, which must therefore stay declared above it.
    fs::path dir_{folder_.Path()};
};

TEST_F(OutputWindowTest, BinaryViewShowsTheDumpAndRebuildsFromItsOwnCopy)
{
    // The 17 bytes fill one line of 16 and leave one over. 0x7F has no printable form and must
    // appear as a dot in the text column.
    const std::string path = Put("data.bin", std::string("ABCDEFGHIJKLMNO\x7FZ", 17));
    FileDialog dlg;
    dlg.fileName = path;
    ASSERT_TRUE(dlg.Create());
    Item<ui::CommandButton>(dlg, kView).UserClick();
    updater::COutputWindowDlg& view = dlg.combo.BinaryWindow();
    ASSERT_TRUE(view.HasWindow());
    EXPECT_EQ(view.GetWindowText(), "Binary view");
    // Each hex cell is three characters wide, also the empty ones, so the separator stands in the
    // same column on the short last line.
    EXPECT_EQ(Item<ui::TextBox>(view, 2001).Text(),
              "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 7F   |   ABCDEFGHIJKLMNO.\r\n"
              "5A " + Dots(15, " . ") + "  |   Z" + std::string(15, '.'));
    EXPECT_EQ(Item<ui::TextBox>(view, 2005).Text(), "16");
    // Lines count from zero, so 1 is the second and last line.
    EXPECT_EQ(view.dumpEdit.GetFirstVisibleLine(), 1);  // scrolled to the end
    // The file is read once and closed at once; it must not stay open behind the view.
    EXPECT_FALSE(dlg.combo.ParamFile().IsOpen());

    // The file is gone; a new line length still finds the bytes.
    fs::remove(path);
    // Typing alone changes nothing; the button takes over the new length. 17 bytes at 8 a line
    // give two full lines and one with a single byte.
    Item<ui::TextBox>(view, 2005).UserSetText("8");
    Item<ui::CommandButton>(view, 2004).UserClick();
    EXPECT_EQ(Item<ui::TextBox>(view, 2001).Text(),
              "41 42 43 44 45 46 47 48   |   ABCDEFGH\r\n"
              "49 4A 4B 4C 4D 4E 4F 7F   |   IJKLMNO.\r\n"
              "5A " + Dots(7, " . ") + "  |   Z" + std::string(7, '.'));

    Item<ui::TextBox>(view, 2005).UserSetText("0");  // taken as one byte a line
    Item<ui::CommandButton>(view, 2004).UserClick();
    EXPECT_EQ(view.dumpEdit.GetLineCount(), 17);
    // The corrected value is written back to the field, so it shows the length in use.
    EXPECT_EQ(Item<ui::TextBox>(view, 2005).Text(), "1");

    Item<ui::TextBox>(view, 2005).UserSetText("many");  // refused, the dump stays
    Item<ui::CommandButton>(view, 2004).UserClick();
    EXPECT_EQ(view.dumpEdit.GetLineCount(), 17);
    EXPECT_FALSE(dialogs_->messageBoxes.empty());

    Item<ui::CommandButton>(view, mfc::IDOK).UserClick();
    EXPECT_FALSE(view.HasWindow());
    // With the window closed, the same 17 lines must be found in the view object behind it.
    view.ShowHex();  // no window: the text goes on in the view
    EXPECT_EQ(view.View().dumpEdit.GetLineCount(), 17);
}

TEST_F(OutputWindowTest, BrowseCancelKeepsTheTextAndAChoiceTopsTheList)
{
    FileDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // Long paths scroll in the edit field instead of stopping at its width.
    const std::uint32_t comboStyles = mfc::CBS_AUTOHSCROLL | mfc::CBS_DROPDOWN | mfc::WS_HSCROLL;
    EXPECT_EQ(dlg.combo.GetStyle() & comboStyles, comboStyles);
    // The answer is queued before the call, because the file dialog is answered while BrowseFile
    // runs.
    dialogs_->CancelFile();
    EXPECT_FALSE(dlg.combo.BrowseFile("Binary (*.bin)|*.bin|", "", false));
    EXPECT_EQ(dlg.fileName, "none.bin");
    EXPECT_EQ(Item<ui::ComboBox>(dlg, kFile).ListCount(), 0);

    // The files differ in length, so GetLength can tell later which of them was opened.
    const std::string a = Put("a.bin", "a");
    const std::string b = Put("b.bin", "bb");
    dialogs_->AnswerFile({a, 0, true});
    ASSERT_TRUE(dlg.combo.BrowseFile("Binary (*.bin)|*.bin|", "", false));
    dialogs_->AnswerFile({b, 0, true});
    ASSERT_TRUE(dlg.combo.BrowseFile("Binary (*.bin)|*.bin|", "", false));
    EXPECT_EQ(dlg.fileName, b);
    auto& box = Item<ui::ComboBox>(dlg, kFile);
    ASSERT_EQ(box.ListCount(), 2);
    EXPECT_EQ(box.List(0), b);
    EXPECT_EQ(box.Text(), b);  // the owner showed its data again
    // The trailing bar of the filter passed in is removed before the dialog sees it.
    EXPECT_EQ(dialogs_->fileDialogs.back().filter, "Binary (*.bin)|*.bin");

    // Entry 1 is the older choice. Selecting it must reach both the owner's string and the combo's
    // file object.
    box.UserSelect(1);
    EXPECT_EQ(dlg.fileName, a);
    EXPECT_EQ(dlg.combo.ParamFile().GetPath(), a);
    ASSERT_TRUE(dlg.combo.OpenFileOfCombo(true, true));
    EXPECT_EQ(dlg.combo.ParamFile().GetLength(), 1u);
    dlg.combo.ParamFile().Close();

    // Choosing the file that already tops the list shows it, not the entry selected before.
    dialogs_->AnswerFile({b, 0, true});
    ASSERT_TRUE(dlg.combo.BrowseFile("Binary (*.bin)|*.bin|", "", false));
    EXPECT_EQ(dlg.fileName, b);
    EXPECT_EQ(box.Text(), b);
    // Reads the control back into fileName. If entry 1 were still selected inside the combo, this
    // would bring the old path back.
    dlg.UpdateData(true);
    EXPECT_EQ(dlg.fileName, b);
}

TEST_F(OutputWindowTest, OpenBinaryViewStoresItsPlaceColourAndLineLength)
{
    // Ten bytes at 4 a line make three lines, the count expected after the reload.
    const std::string path = Put("data.bin", "0123456789");
    std::vector<std::uint8_t> stored;
    mfc::RECT where;
    {
        FileDialog dlg;
        dlg.fileName = path;
        ASSERT_TRUE(dlg.Create());
        ASSERT_TRUE(dlg.combo.ShowBinaryView());
        updater::COutputWindowDlg& view = dlg.combo.BinaryWindow();
        ui::DoEvents();  // the first start's size message
        dialogs_->AnswerColor(0x336699);
        Item<ui::CommandButton>(view, 2003).UserClick();
        EXPECT_EQ(Item<ui::TextBox>(view, 2001).BackColor(), 0x336699u);
        Item<ui::TextBox>(view, 2005).UserSetText("4");
        Item<ui::CommandButton>(view, 2004).UserClick();
        const mfc::RECT r = view.GetWindowRect();
        // Moved by 30 and 20 and enlarged by 100 and 50; the growth is checked on the dump panel
        // at the end.
        view.MoveWindow({r.left + 30, r.top + 20, r.right + 130, r.bottom + 70});
        where = view.GetWindowRect();
        mfc::CArchive ar(stored);
        // The window is still open, so its present place has to be taken at this moment and not
        // when it closes.
        dlg.combo.Serialize(ar);  // with the window open
        // Closing writes out what is still buffered; before that the vector may be incomplete.
        ar.Close();
    }

    FileDialog again;
    again.fileName = path;
    {
        mfc::CArchive ar(stored.data(), stored.size());
        again.combo.Serialize(ar);
        ASSERT_TRUE(ar.IsOk());
        // Nothing may be left over: loading has to take exactly what saving wrote, or later data
        // in the same archive would be read from the wrong place.
        EXPECT_EQ(ar.Remaining(), 0u);
    }
    ASSERT_TRUE(again.Create());
    ASSERT_TRUE(again.combo.ShowBinaryView());
    updater::COutputWindowDlg& view = again.combo.BinaryWindow();
    // The record was loaded before either window existed, so the view must hold the values until
    // it is opened.
    EXPECT_EQ(view.GetWindowRect(), where);
    EXPECT_EQ(Item<ui::TextBox>(view, 2001).BackColor(), 0x336699u);
    EXPECT_EQ(Item<ui::TextBox>(view, 2005).Text(), "4");
    EXPECT_EQ(view.dumpEdit.GetLineCount(), 3);
    // The dump panel follows the larger window.
    const mfc::RECT dump = view.GetDlgItem(2001)->GetWindowRect();
    // 506 and 213 are the panel's size before the window grew; it takes the whole growth both
    // ways.
    EXPECT_EQ(dump.right - dump.left, 506 + 100);
    EXPECT_EQ(dump.bottom - dump.top, 213 + 50);
}

}  // namespace
