// The history combo box on a live dialog: typed texts, selections, edits, a window made again and
// the list editor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/wnd.h"
#include "controls/user_combo.h"
#include "qpx_test/window_fixture.h"

using qpx_test::Item;
using Texts = std::vector<std::string>;

namespace {

// The template, the handlers and the tests' control lookups share these numbers.
enum : std::int32_t { kCombo = 1010, kSend = 1011, kEditList = 1012 };

// A dialog with a history combo bound to its command text, as the terminal has one: Send
// takes the typed text into the history.
class CommandDialog : public mfc::CDialog {
public:
    CommandDialog() : CDialog(304)
    {
        Template().items = {
            {mfc::DialogItem::Combo, kCombo, "", {5, 5, 200, 25}, mfc::WS_VISIBLE},
            {mfc::DialogItem::Button, kSend, "Send", {205, 5, 250, 25}, mfc::WS_VISIBLE},
        };
        OnCommandId(kSend, [this] {
            // Brings the edit field into command first, because AddToHistory without an argument
            // takes the bound text. Without this step Send would store the previous command again.
            UpdateData(true);
            combo.AddToHistory();
        });
        OnNotify(kCombo, mfc::CBN_SELCHANGE, [this] { combo.TakeSelection(); });
    }
    bool OnInitDialog() override
    {
        // The base class runs the first data exchange, which ties combo to its control before
        // Attach binds the text and fills the list.
        CDialog::OnInitDialog();
        combo.Attach(&command, this);
        return true;
    }
    void DoDataExchange(mfc::CDataExchange* dx) override
    {
        // The exchange runs in both directions: dx decides whether command goes into the edit
        // field or is read from it.
        mfc::DDX_Control(dx, kCombo, combo);
        mfc::DDX_CBString(dx, kCombo, command);
    }

    // Reads the entries from the control itself, so the tests check what the user sees and not
    // just the stored history.
    Texts Shown()
    {
        Texts out;
        auto& box = Item<ui::ComboBox>(*this, kCombo);
        for (int i = 0; i < box.ListCount(); ++i)
            out.push_back(box.List(i));
        return out;
    }
    // Takes the user's path: the text goes into the edit field, then the click runs the Send
    // handler, which reads it back and adds it.
    void Type(const std::string& text)
    {
        Item<ui::ComboBox>(*this, kCombo).UserSetText(text);
        Item<ui::CommandButton>(*this, kSend).UserClick();
    }

    updater::CUserCombo combo;
    std::string command = "*IDN?";
};

class ComboWindowTest : public qpx_test::WindowTest {};

TEST_F(ComboWindowTest, TypedTextsGoToTheTopOnceAndTheListKeepsTwenty)
{
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // The initial command shows in the edit field but is not a history entry, so the list starts
    // empty.
    EXPECT_EQ(Item<ui::ComboBox>(dlg, kCombo).Text(), "*IDN?");
    EXPECT_TRUE(dlg.Shown().empty());

    for (const char* t : {"a", "b", "c"})
        dlg.Type(t);
    EXPECT_EQ(dlg.Shown(), (Texts{"c", "b", "a"}));
    dlg.Type("B");  // another letter case: moved up, not doubled
    EXPECT_EQ(dlg.Shown(), (Texts{"B", "c", "a"}));
    EXPECT_EQ(dlg.command, "B");
    dlg.Type("B");
    EXPECT_EQ(dlg.Shown(), (Texts{"B", "c", "a"}));
    dlg.Type("");  // nothing to keep
    EXPECT_EQ(dlg.Shown(), (Texts{"B", "c", "a"}));

    for (int i = 0; i < 20; ++i)
        dlg.Type("cmd" + std::to_string(i));
    const Texts shown = dlg.Shown();
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front(), "cmd19");
    EXPECT_EQ(shown.back(), "cmd0");  // B, c and a dropped, oldest first
    EXPECT_EQ(dlg.combo.History().EntryCount(), 20);
}

TEST_F(ComboWindowTest, SelectionNeedsOneAndBecomesTheBoundText)
{
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    for (const char* t : {"one", "two", "three"})
        dlg.Type(t);
    std::int32_t index = 7;
    EXPECT_FALSE(dlg.combo.GetSelectedIndex(index));
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "nothing selected !");

    // The list is three, two, one, so index 2 is "one". The selection notification runs
    // TakeSelection, which puts it into command.
    Item<ui::ComboBox>(dlg, kCombo).UserSelect(2);
    EXPECT_EQ(dlg.command, "one");
    ASSERT_TRUE(dlg.combo.GetSelectedIndex(index));
    EXPECT_EQ(index, 2);
    // Still the single message from the failed call above: a valid selection reports nothing.
    EXPECT_EQ(dialogs_->messageBoxes.size(), 1u);
}

TEST_F(ComboWindowTest, EditKeepsTheSentTextWhenTheListStaysAsItIs)
{
    // Sending the top entry again, or nothing, leaves the list alone; the edit field must
    // still show what was sent, or the next Send reads back an older text.
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    for (const char* t : {"a", "b", "c"})
        dlg.Type(t);
    // Puts "a" into the field while "c" stays on top, so that sending "c" changes the text but not
    // the list.
    Item<ui::ComboBox>(dlg, kCombo).UserSelect(2);
    ASSERT_EQ(dlg.command, "a");

    dlg.Type("c");
    EXPECT_EQ(dlg.command, "c");
    EXPECT_EQ(Item<ui::ComboBox>(dlg, kCombo).Text(), "c");
    EXPECT_EQ(dlg.Shown(), (Texts{"c", "b", "a"}));

    dlg.Type("");
    EXPECT_EQ(Item<ui::ComboBox>(dlg, kCombo).Text(), "");
    // Sends again without typing. The handler reads the field back, so an older text still
    // standing there would return to command.
    Item<ui::CommandButton>(dlg, kSend).UserClick();
    EXPECT_EQ(dlg.command, "");
    EXPECT_EQ(dlg.Shown(), (Texts{"c", "b", "a"}));
}

TEST_F(ComboWindowTest, WindowMadeAgainShowsTheHistory)
{
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.Type("x");
    dlg.Type("y");
    // Only the window goes; the dialog object, its combo and the history live on.
    dlg.DestroyWindow();
    // Changed while no window exists, so the new edit field has to take its text from command. It
    // does not become an entry.
    dlg.command = "z";
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.Shown(), (Texts{"y", "x"}));
    EXPECT_EQ(Item<ui::ComboBox>(dlg, kCombo).Text(), "z");
}

TEST_F(ComboWindowTest, ListEditorReversesOnOkAndCancelChangesNothing)
{
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    for (const char* t : {"C", "B", "A"})
        dlg.Type(t);
    ASSERT_EQ(dlg.Shown(), (Texts{"A", "B", "C"}));

    updater::CComboListEditorDlg editor(&dlg, dlg.combo);
    // The hook runs inside DoModal, so it has to work the controls and click the button that ends
    // the dialog.
    loop_->SetModalHook([&](ui::Window& w) {
        EXPECT_EQ(w.Caption(), "Combo list editor");
        EXPECT_EQ(Item<ui::TextBox>(editor, 1301).Text(), "A\r\nB\r\nC\r\n");
        Item<ui::CommandButton>(editor, mfc::IDOK).UserClick();
    });
    EXPECT_EQ(editor.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.Shown(), (Texts{"C", "B", "A"}));
    EXPECT_EQ(dlg.command, "A");

    // The same editor object is run a second time, now with a changed text that Cancel must
    // discard.
    loop_->SetModalHook([&](ui::Window&) {
        Item<ui::TextBox>(editor, 1301).UserSetText("gone\r\n");
        Item<ui::CommandButton>(editor, mfc::IDCANCEL).UserClick();
    });
    EXPECT_EQ(editor.DoModal(), mfc::IDCANCEL);
    EXPECT_EQ(dlg.Shown(), (Texts{"C", "B", "A"}));
    EXPECT_EQ(dlg.command, "A");
}

TEST_F(ComboWindowTest, ListEditorKeepsLongLinesWhole)
{
    CommandDialog dlg;
    ASSERT_TRUE(dlg.Create());
    // The line is 310 characters long: 6 for the folder, 300 for the name and 4 for the ending.
    const std::string longPath = "/data/" + std::string(300, 'p') + ".bin";
    updater::CComboListEditorDlg editor(&dlg, dlg.combo);
    loop_->SetModalHook([&](ui::Window&) {
        Item<ui::TextBox>(editor, 1301).UserSetText(longPath + "\r\n\r\nshort\r\n");
        Item<ui::CommandButton>(editor, mfc::IDOK).UserClick();
    });
    ASSERT_EQ(editor.DoModal(), mfc::IDOK);
    // The blank line is skipped. The last line lands on top, while the first one becomes the
    // command.
    EXPECT_EQ(dlg.Shown(), (Texts{"short", longPath}));
    EXPECT_EQ(dlg.command, longPath);
}

}  // namespace
