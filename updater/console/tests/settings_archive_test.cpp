// The settings file "Fenwold.ini": its frame byte for byte, when it is read, written and
// deleted, other versions, empty and damaged files, and the help file it keeps.
#include "console_fixture.h"

namespace {

using consoletest::ConsoleTest;
using consoletest::Golden;
using consoletest::SettingsWithHelp;
using updater::CFenwoldDlg;

TEST_F(ConsoleTest, FrameRoundTripsByteForByteAgainstTheGoldenFile)
{
    {
        // The inner scope ends this console before the file is compared, and the next one can know
        // the settings only from the file.
        auto console = MakeConsole();
        console->SaveSettings();
    }
    EXPECT_EQ(Ini(), Golden());

    // Read back and stored again: the same bytes, nothing reported.
    {
        auto console = MakeConsole();
        // The version comes from the file; a console that loaded none reports 0, as the first-run
        // test shows.
        EXPECT_EQ(console->SettingsVersion(), 92u);
        EXPECT_EQ(console->HelpFile(), "Fenwold.hlp");
        console->SaveSettings();
    }
    EXPECT_EQ(Ini(), Golden());
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ConsoleTest, LoadingReadsTheHelpFileAndStoringWritesItBack)
{
    // A name other than the default "Fenwold.hlp", so that a load that silently fell back to the
    // default would be noticed.
    const std::string file = SettingsWithHelp("C:\\HELP\\QPX.HLP");
    PutIni(file);
    auto console = MakeConsole();
    EXPECT_EQ(console->HelpFile(), "C:\\HELP\\QPX.HLP");
    // Loading a good file leaves it in place, unlike the files of another version below.
    EXPECT_TRUE(IniExists());
    console->SaveSettings();
    EXPECT_EQ(Ini(), file);
}

TEST_F(ConsoleTest, FirstRunWithoutAFileReportsNothingAndTheFirstStoreWritesVersion92)
{
    // Each case is one way to make the console store its settings, and all of them must give the
    // same bytes.
    struct Case {
        const char* name;
        void (*store)(CFenwoldDlg&);
    };
    const Case cases[] = {
        {"OK", [](CFenwoldDlg& c) { c.SendMessage(mfc::WM_COMMAND, mfc::IDOK); }},
        {"Save Settings", [](CFenwoldDlg& c) { c.SendMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_FILE_SAVE_SETTINGS); }},
        {"child closed", [](CFenwoldDlg& c) { c.SendMessage(fenwold::WM_CHILD_CLOSED, 0, 0); }},
    };
    // The file stored by the previous pass is removed first; otherwise the new console would load
    // it and report version 92 instead of 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(IniPath().c_str());
        auto console = MakeConsole();
        ASSERT_TRUE(console->Create());
        // Creating the window must not store anything by itself; only the action of the case may.
        EXPECT_FALSE(IniExists());
        EXPECT_EQ(console->SettingsVersion(), 0u);
        c.store(*console);
        EXPECT_EQ(Ini(), Golden());
        EXPECT_TRUE(dialogs_.messages.empty());
        console->DestroyWindow();
    }
}

TEST_F(ConsoleTest, OtherVersionsAndEmptyFilesGiveTheirMessageTheDefaultsAndAreDeleted)
{
    struct Case {
        const char* name;
        std::string file;
        const char* commandLine;
        std::string message;  // empty: none
        std::string caption;
        unsigned type;
        std::string help;  // the help file afterwards
    };
    const Case cases[] = {
        {"version 91", SettingsWithHelp("OLD.HLP", 91), "",
         "Version of ini-file: 91\nVersion of current application: 92\nUsing default values.", "Loading settings",
         mfc::MB_OK | mfc::MB_ICONINFORMATION, "Fenwold.hlp"},
        // With SMU the rest is read as if it had version 92.
        {"version 91 with SMU", SettingsWithHelp("OLD.HLP", 91), "SMU", "", "", 0, "OLD.HLP"},
        {"empty file", "", "", "Size of Fenwold.ini is 0.\r\nAll parameters will be set to default", "Error",
         mfc::MB_OK | mfc::MB_ICONEXCLAMATION, "Fenwold.hlp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        PutIni(c.file);
        // The console is never created as a window here, so the message and the deletion come from
        // constructing it.
        auto console = MakeConsole(c.commandLine);
        // This holds for the SMU case too: its help file lives on only in memory until the next
        // store.
        EXPECT_FALSE(IniExists());
        EXPECT_EQ(console->HelpFile(), c.help);
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs_.messages.empty());
        } else {
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(dialogs_.messages[0].text, c.message);
            EXPECT_EQ(dialogs_.messages[0].caption, c.caption);
            EXPECT_EQ(dialogs_.messages[0].type, c.type);
        }
        // The next store writes version 92.
        console->SaveSettings();
        // Only the first four bytes are compared, because the SMU case keeps "OLD.HLP" and its
        // whole file differs from the golden one.
        EXPECT_EQ(Ini().substr(0, 4), Golden().substr(0, 4));
    }
}

TEST_F(ConsoleTest, ATruncatedFileCommitsNothingAndIsKeptAside)
{
    const std::string whole = SettingsWithHelp("C:\\HELP\\QPX.HLP");
    // The cuts fall inside the first four bytes, right after them, one byte later, and one byte
    // before the end. The last one shows that even a nearly whole file is refused.
    for (std::size_t cut : {std::size_t{2}, std::size_t{4}, std::size_t{5}, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        dialogs_.messages.clear();
        PutIni(whole.substr(0, cut));
        auto console = MakeConsole();
        EXPECT_EQ(console->HelpFile(), "Fenwold.hlp");
        // From the cut at 4 on, the first four bytes are intact, yet the version stays 0: nothing
        // read before the damage may be kept.
        EXPECT_EQ(console->SettingsVersion(), 0u);
        EXPECT_FALSE(IniExists());
        // Kept for the user beside the file the next store writes, in place of the last one.
        EXPECT_EQ(qpx_test::ReadBytes(IniPath() + ".damaged"), whole.substr(0, cut));
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, "The settings file is damaged.\nUsing default values.");
    }
}

TEST_F(ConsoleTest, AHelpFileChosenThroughContentsIsInTheNextFile)
{
    const std::string chosen = folder_.File("Chosen.hlp");
    // Both orders matter, because opening the power viewer reads the settings file again, and that
    // file still holds the old help file.
    for (bool powerViewerFirst : {false, true}) {
        SCOPED_TRACE(powerViewerFirst ? "power viewer opened before the store" : "stored at once");
        ::unlink(IniPath().c_str());
        auto console = MakeConsole();
        consoletest::InertChild viewer("Power Viewer");
        console->SetChildWindow(CFenwoldDlg::Child::PowerViewer, &viewer);
        ASSERT_TRUE(console->Create());
        console->SaveSettings();  // a file exists, so opening the power viewer reloads it
        // The answers are laid out before the command is sent, since its dialogs take them while
        // it runs: Yes to the question, then the chosen file.
        dialogs_.messageAnswers = {mfc::IDYES};
        dialogs_.fileAnswers = {chosen};
        console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_HELP_CONTENTS);
        EXPECT_EQ(console->HelpFile(), chosen);
        if (powerViewerFirst) {
            console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::IDC_POWER_VIEWER);
            EXPECT_TRUE(viewer.HasWindow());
            // The reload must not bring back the name stored before the choice.
            EXPECT_EQ(console->HelpFile(), chosen);
        }
        console->SaveSettings();
        EXPECT_EQ(Ini(), SettingsWithHelp(chosen));
        // The viewer is declared after the console and so is destroyed first. Closing the
        // console's window here happens while the child it was given still exists.
        console->DestroyWindow();
    }
}

}  // namespace
