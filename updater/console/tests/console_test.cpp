// The console: start-up choice of a child, opening and closing children, hiding and coming back,
// how the program ends and when the settings file is stored, the power viewer's placement,
// help, the About box, the single-instance lock, and the child stand-ins.
#include "console_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "console/about_dlg.h"
#include "console/fenwold_app.h"
#include "qpx_test/scoped_env.h"
#include "ui/control.h"

namespace {

using consoletest::ConsoleTest;
using consoletest::InertChild;
using updater::CFenwoldDlg;
using Child = CFenwoldDlg::Child;

// Open() reports children in this order, not in the order they were opened, so expected lists in
// the tests must follow it. A firmware update opened before the debug window is still listed as
// {DebugWindow, FirmwareUpdate}.
constexpr Child kAllChildren[] = {Child::Terminal, Child::Calibration, Child::PowerViewer,
                                  Child::DebugWindow, Child::FirmwareUpdate, Child::SParameterUpdate};

// A console whose six children are inert dialogs.
class InertConsoleTest : public ConsoleTest {
protected:
    // The children are handed over before Create(), because the command line may already open one
    // there. The console gets plain addresses into children_. They stay valid because std::map
    // does not move its elements when others are inserted, and the fixture's map outlives a
    // console that is local to a test body.
    std::unique_ptr<CFenwoldDlg> Make(const std::string& commandLine = {})
    {
        auto console = MakeConsole(commandLine);
        for (Child c : kAllChildren)
            console->SetChildWindow(c, &children_[c]);
        return console;
    }
    InertChild& Of(Child c) { return children_[c]; }
    // Asks each child whether it has a window instead of asking the console, so a child the
    // console forgot to destroy still shows up.
    std::vector<Child> Open()
    {
        std::vector<Child> open;
        for (Child c : kAllChildren)
            if (children_[c].HasWindow())
                open.push_back(c);
        return open;
    }
    // Hiding is recognised by a rectangle without width and height. The window still exists then,
    // so HasWindow() cannot tell the two states apart.
    static bool Hidden(CFenwoldDlg& console)
    {
        const mfc::RECT r = console.GetWindowRect();
        return r.right == r.left && r.bottom == r.top;
    }

    // Filled on demand: operator[] builds an InertChild in place the first time a child is named.
    std::map<Child, InertChild> children_;
};

// Where a row holds several opening keywords, the one written first gets its child. DEBUG is the
// exception, as it adds the debug window beside the chosen child. Keywords match in lower case and
// with a value attached, as the "update=" row shows, while CALIB opens nothing without its proper
// value.
TEST_F(InertConsoleTest, TheCommandLineOpensAtMostOneChildTheFirstWhoseKeywordIsGiven)
{
    struct Case {
        const char* commandLine;
        std::vector<Child> open;
    };
    const Case cases[] = {
        {"", {}},
        {"TERMINAL UPDATE", {Child::Terminal}},
        {"VQPX UPDATE S-PARAMETER", {Child::PowerViewer}},
        {"UPDATE", {Child::FirmwareUpdate}},
        {"update=c:\\fw\\a.qpx", {Child::FirmwareUpdate}},
        {"S-PARAMETER CALIB=5817", {Child::SParameterUpdate}},
        {"CALIB=5817", {Child::Calibration}},
        {"CALIB=1234", {}},
        {"CALIB", {}},
        {"DEBUG", {Child::DebugWindow}},
        {"DEBUG TERMINAL", {Child::Terminal, Child::DebugWindow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Gives each row fresh children without windows. The console of the previous row, which
        // held pointers to the old ones, was destroyed at the end of its loop pass.
        children_.clear();
        auto console = Make(c.commandLine);
        ASSERT_TRUE(console->Create());
        EXPECT_EQ(Open(), c.open);
        // Only a child other than the debug window hides the console.
        const bool hides = !c.open.empty() && c.open.front() != Child::DebugWindow;
        // The expectation looks at the first open child only. For "DEBUG TERMINAL" that is
        // Terminal, since kAllChildren lists it ahead of the debug window, so the console must be
        // hidden.
        EXPECT_EQ(Hidden(*console), hides);
        console->DestroyWindow();
    }
}

TEST_F(InertConsoleTest, LeftOverTextIsReportedAndTheConsoleRunsOn)
{
    // The unknown word stands before a valid one, which shows that parsing neither stops at FOO
    // nor drops TERMINAL. The message names just the part that was not understood.
    auto console = Make("FOO TERMINAL");
    ASSERT_TRUE(console->Create());
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Unknown command line switch:\r\nFOO");
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
    EXPECT_TRUE(console->HasWindow());
    EXPECT_EQ(Open(), std::vector<Child>{Child::Terminal});
}

// A modal loop normally keeps input from the program's other windows, so a child opened from
// within the console's own DoModal() has to be let through. The click on the child's button fails
// if it is not.
TEST_F(InertConsoleTest, AChildOpenedFromTheConsolesModalRunTakesClicks)
{
    auto console = Make();
    InertChild& terminal = Of(Child::Terminal);
    // The hook has to be set before DoModal(), which does not return until the console ends. The
    // timers play one session in order: open the child at 10, press its button at 20, close it at
    // 30, and press OK on the console at 40, when it is back.
    loop_->SetModalHook([&](ui::Window&) {
        loop_->After(10, [&] { EXPECT_TRUE(Item(*console, CFenwoldDlg::IDC_TERMINAL).UserClick()); });
        loop_->After(20, [&] { EXPECT_TRUE(Item(terminal, InertChild::kButton).UserClick()); });
        loop_->After(30, [&] {
            terminal.DestroyWindow();
            // An InertChild does not announce its own end, so the test posts the message in its
            // place. A first parameter of 0 brings the console back; 1 ends the program with the
            // second parameter as exit code.
            console->PostMessage(fenwold::WM_CHILD_CLOSED, 0, 0);
        });
        loop_->After(40, [&] { EXPECT_TRUE(Item(*console, mfc::IDOK).UserClick()); });
    });
    EXPECT_EQ(console->DoModal(), mfc::IDOK);
    EXPECT_EQ(terminal.presses, 1);
    EXPECT_EQ(console->ExitCode(), 0);
}

// The steps build on one another, since one console runs through all of them. Firmware update
// gives way to the power viewer, and terminal to the S-parameter update, while the debug window
// and the power viewer stay open once they have appeared.
TEST_F(InertConsoleTest, OpeningAChildDestroysTheOtherModelessChildrenButNotTheDebugWindowOrPowerViewer)
{
    auto console = Make();
    ASSERT_TRUE(console->Create());
    struct Step {
        std::uint32_t button;  // 0: the debug window
        std::vector<Child> open;
    };
    const Step steps[] = {
        {CFenwoldDlg::IDC_FIRMWARE_UPDATE, {Child::FirmwareUpdate}},
        {0, {Child::DebugWindow, Child::FirmwareUpdate}},
        {CFenwoldDlg::IDC_POWER_VIEWER, {Child::PowerViewer, Child::DebugWindow}},
        {CFenwoldDlg::IDC_TERMINAL, {Child::Terminal, Child::PowerViewer, Child::DebugWindow}},
        {CFenwoldDlg::IDC_UPDATE_SPARAMETERS, {Child::PowerViewer, Child::DebugWindow, Child::SParameterUpdate}},
        {CFenwoldDlg::IDC_FIRMWARE_UPDATE, {Child::PowerViewer, Child::DebugWindow, Child::FirmwareUpdate}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        if (step.button == 0)
            console->ShowDebugWindow();
        else
            console->SendMessage(mfc::WM_COMMAND, step.button);
        // The whole set is compared after each step, so both a child left open by mistake and one
        // closed by mistake fail here.
        EXPECT_EQ(Open(), step.open);
    }
    // Opening by a direct call must follow the same rule as the buttons: the firmware update left
    // from the last step goes, the other two stay.
    console->OpenChild(Child::Calibration);
    EXPECT_EQ(Open(), (std::vector<Child>{Child::Calibration, Child::PowerViewer, Child::DebugWindow}));
}

TEST_F(InertConsoleTest, TheConsoleHidesWhileAChildIsOpenAndComesBackAtItsFirstRectangle)
{
    auto console = Make();
    ASSERT_TRUE(console->Create());
    // Taken straight after Create(), this is the rectangle the console returns to later. The move
    // by 30 and 40 below is therefore lost when the child closes.
    const mfc::RECT first = console->GetWindowRect();
    ASSERT_GT(first.right - first.left, 0);
    EXPECT_EQ(console->ConsoleRect(), first);
    // The user moved it before opening the child.
    console->MoveWindow({first.left + 30, first.top + 40, first.right + 30, first.bottom + 40});

    console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::IDC_TERMINAL);
    const mfc::RECT hidden = console->GetWindowRect();
    // The hidden console shrinks to a point at its current upper left corner, the moved one, and
    // not at the first rectangle's corner.
    EXPECT_EQ(hidden, (mfc::RECT{first.left + 30, first.top + 40, first.left + 30, first.top + 40}));
    EXPECT_TRUE(console->HasWindow());
    // Opening a child does not store the settings; the file appears only once the child has
    // reported its end, as the last check shows.
    EXPECT_FALSE(IniExists());

    Of(Child::Terminal).DestroyWindow();
    console->PostMessage(fenwold::WM_CHILD_CLOSED, 0, 0);
    // PostMessage() only queues the message, so the console has not reacted until the events are
    // pumped.
    ui::DoEvents();
    EXPECT_EQ(console->GetWindowRect(), first);
    EXPECT_TRUE(console->IsWindowVisible());
    EXPECT_TRUE(console->HasWindow());
    EXPECT_EQ(Ini(), consoletest::Golden());
}

TEST_F(InertConsoleTest, HowTheProgramEndsAndWhetherTheSettingsAreStored)
{
    struct Case {
        const char* name;
        std::function<void(CFenwoldDlg&)> act;
        bool stored;
        int exitCode;
    };
    // OK and a child that ends the program store the settings, whereas Cancel and the close box
    // leave the disk alone. The last two rows send 1 as first parameter, and their second
    // parameter, 7 or 0, must come back from ExitCode().
    const Case cases[] = {
        {"OK", [&](CFenwoldDlg& c) { EXPECT_TRUE(Item(c, mfc::IDOK).UserClick()); }, true, 0},
        {"Cancel", [&](CFenwoldDlg& c) { EXPECT_TRUE(Item(c, mfc::IDCANCEL).UserClick()); }, false, 0},
        {"close box", [](CFenwoldDlg& c) { EXPECT_TRUE(c.UiWindow()->UserClose()); }, false, 0},
        {"Save Settings, then Cancel",
         [&](CFenwoldDlg& c) {
             // SendMessage() returns after the command has been handled, so the file can be
             // checked at once. The Cancel that follows must not take the stored file away again.
             c.SendMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_FILE_SAVE_SETTINGS);
             EXPECT_TRUE(IniExists());
             EXPECT_TRUE(c.HasWindow());
             EXPECT_TRUE(Item(c, mfc::IDCANCEL).UserClick());
         },
         true, 0},
        {"child ends the program with 7", [](CFenwoldDlg& c) { c.PostMessage(fenwold::WM_CHILD_CLOSED, 1, 7); }, true, 7},
        {"child ends the program with 0", [](CFenwoldDlg& c) { c.PostMessage(fenwold::WM_CHILD_CLOSED, 1, 0); }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(IniPath().c_str());
        // The rows share one working folder. The file of the row before is removed first, or a row
        // that must not store would find it and fail.
        auto console = Make();
        // The action runs from a timer inside the modal loop, because each of these ways out has
        // to make DoModal() return by itself.
        loop_->SetModalHook([&](ui::Window&) { loop_->After(10, [&] { c.act(*console); }); });
        console->DoModal();
        EXPECT_FALSE(console->HasWindow());
        EXPECT_EQ(console->ExitCode(), c.exitCode);
        EXPECT_EQ(IniExists(), c.stored);
        if (c.stored) {
            // Nothing was changed in this console, so what it stores must match the golden file
            // byte for byte.
            EXPECT_EQ(Ini(), consoletest::Golden());
        }
    }
}

// A settings file that cannot be written is the user's to fix: each way out says so once, and
// the program still ends as asked.
TEST_F(InertConsoleTest, AnUnwritableSettingsFileIsReportedOncePerExit)
{
    struct Case {
        const char* name;
        std::function<void(CFenwoldDlg&)> act;
        int exitCode;
    };
    const Case cases[] = {
        {"OK", [&](CFenwoldDlg& c) { EXPECT_TRUE(Item(c, mfc::IDOK).UserClick()); }, 0},
        {"child ends the program with 0", [](CFenwoldDlg& c) { c.PostMessage(fenwold::WM_CHILD_CLOSED, 1, 0); }, 0},
        {"child ends the program with 7", [](CFenwoldDlg& c) { c.PostMessage(fenwold::WM_CHILD_CLOSED, 1, 7); }, 7},
    };
    // A file without any write permission bit is not replaced, root included.
    PutIni(consoletest::Golden());
    // Set once for all rows: a refused store has to leave the file and its mode as they are, so
    // the next row meets the same obstacle.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        auto console = Make();
        loop_->SetModalHook([&](ui::Window&) { loop_->After(10, [&] { c.act(*console); }); });
        console->DoModal();
        // The failed store must not keep the program open, and the exit code asked for must
        // survive it, as the row with 7 shows.
        EXPECT_FALSE(console->HasWindow());
        EXPECT_EQ(console->ExitCode(), c.exitCode);
        // Exactly one message is expected, so an exit path that tries to store twice would be
        // caught here. The texts are printed on failure to show which ones came.
        ASSERT_EQ(dialogs_.messages.size(), 1u) << ::testing::PrintToString(MessageTexts());
        // rfind() with position 0 matches only at the start of the text. The folder between the
        // two checked parts varies from run to run and is left out.
        EXPECT_EQ(dialogs_.messages[0].text.rfind("Cannot write ", 0), 0u) << dialogs_.messages[0].text;
        EXPECT_NE(dialogs_.messages[0].text.find("Fenwold.ini.\r\nThe previous settings are kept."), std::string::npos)
            << dialogs_.messages[0].text;
        EXPECT_EQ(Ini(), consoletest::Golden());
    }
}

TEST_F(InertConsoleTest, ThePowerViewerIsPlacedFromPowerViewerRect)
{
    // This rectangle is a global that outlives any one console, so the test sets all four values
    // before constructing one.
    updater::PowerViewerRect = {5, 6, 7, 8};
    auto console = Make();
    // The console forgets left and bottom of the last placement.
    EXPECT_EQ(updater::PowerViewerRect, (mfc::RECT{0, 6, 7, 0}));
    ASSERT_TRUE(console->Create());
    InertChild& viewer = Of(Child::PowerViewer);

    // First opening: where the window puts itself.
    console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::IDC_POWER_VIEWER);
    const mfc::RECT own = viewer.GetWindowRect();
    // A dialog the console never touched gives the reference for where such a window places
    // itself. It must have the same template as the viewer for the rectangles to be equal.
    InertChild alone;
    ASSERT_TRUE(alone.Create());
    EXPECT_EQ(own, alone.GetWindowRect());
    EXPECT_EQ(updater::PowerViewerRect, own);

    // Next opening: at the stored left and top, with its own size.
    updater::PowerViewerRect = {40, 50, 41, 51};
    console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::IDC_POWER_VIEWER);
    const mfc::RECT moved = viewer.GetWindowRect();
    EXPECT_EQ(moved, (mfc::RECT{40, 50, 40 + own.right - own.left, 50 + own.bottom - own.top}));
    // The global is updated with the real placement after each opening, which is how the next
    // opening finds the position.
    EXPECT_EQ(updater::PowerViewerRect, moved);
}

TEST_F(InertConsoleTest, HelpContentsAsksForAMissingFileAndBrowsesForIt)
{
    const std::string chosen = folder_.File("Chosen.hlp");
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::deque<std::optional<std::string>> files;
        std::size_t fileDialogs;
        std::string help;
    };
    // An empty optional stands for a file dialog the user cancelled, and it leaves the help file
    // name as it was. The count tells a question answered with No, which must not lead to a file
    // dialog, from one answered with Yes.
    const Case cases[] = {
        {"No", {mfc::IDNO}, {}, 0, "Fenwold.hlp"},
        {"Yes, then cancelled", {mfc::IDYES}, {std::nullopt}, 1, "Fenwold.hlp"},
        {"Yes, then chosen", {mfc::IDYES}, {chosen}, 1, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        dialogs_.fileRequests.clear();
        // Replacing both answer queues also drops whatever an earlier row left unused.
        dialogs_.messageAnswers = c.answers;
        dialogs_.fileAnswers = c.files;
        auto console = Make();
        ASSERT_TRUE(console->Create());
        console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_HELP_CONTENTS);
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, "'Fenwold.hlp' not found !\nBrowse for it ?");
        EXPECT_EQ(dialogs_.messages[0].caption, "Error occurred");
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_YESNO | mfc::MB_ICONQUESTION);
        ASSERT_EQ(dialogs_.fileRequests.size(), c.fileDialogs);
        if (c.fileDialogs > 0) {
            EXPECT_TRUE(dialogs_.fileRequests[0].open);
            EXPECT_EQ(dialogs_.fileRequests[0].filter, "HLP Files (*.hlp)|*.hlp");
        }
        EXPECT_EQ(console->HelpFile(), c.help);
        // Destroying the window this way does not store the settings. The file chosen in the last
        // row is thus forgotten, and the console made after the loop looks for "Fenwold.hlp"
        // again.
        console->DestroyWindow();
    }
    // A help file that exists is opened without a question.
    qpx_test::WriteBytes(folder_.File("Fenwold.hlp"), "help");
    dialogs_.messages.clear();
    auto console = Make();
    ASSERT_TRUE(console->Create());
    console->SendMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_HELP_CONTENTS);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST(AboutBox, ShowsItsCaptionTextsAndAnAnimationPlayingFramesZeroTo100WithoutEnd)
{
    // This test does without the console fixture, so it sets up its own clock and loop. Both must
    // exist before the dialog, whose animation runs on them.
    platform::VirtualClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    ui::ScopedHeadlessLoop loop;
    updater::CAboutDlg about;
    ASSERT_TRUE(about.Create());
    EXPECT_EQ(about.UiWindow()->Caption(), "About Fenwold");
    // The cast to a reference throws if the item is not a label, which fails the test instead of
    // reading through a null pointer.
    auto caption = [&](std::int32_t id) { return dynamic_cast<ui::Label&>(*about.ItemControl(id)).Caption(); };
    EXPECT_EQ(caption(updater::CAboutDlg::IDC_DATE), "Last update: Feb 26 2004");
    EXPECT_EQ(caption(updater::CAboutDlg::IDC_VERSION), "Version 1.1.3 Build 62");
    // The animation plays frames 0 to 100 and starts again.
    mfc::CAnimateCtrl& animation = about.Animation();
    EXPECT_TRUE(animation.IsPlaying());
    EXPECT_EQ(animation.CurrentFrame(), 0);
    std::int32_t highest = 0;
    bool wrapped = false;
    // Ends at the first step back in the frame number. The limit of 400 steps of 10 keeps a stuck
    // animation from looping forever; to wrap within those 4000 units, 101 frames may take about
    // 39 units each.
    for (int i = 0; i < 400 && !wrapped; ++i) {
        const std::int32_t before = animation.CurrentFrame();
        clock.Advance(10);
        ui::DoEvents();
        // Recorded at every step, so the highest frame is known when the wrap is seen and a range
        // ending early or late fails.
        highest = std::max(highest, animation.CurrentFrame());
        wrapped = animation.CurrentFrame() < before;
    }
    EXPECT_EQ(highest, 100);
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(animation.IsPlaying());
}

// The application: its lock, its console run and F1.
class AppTest : public InertConsoleTest {
protected:
    // Runs a program start; whether its console ran.
    bool StartRuns(updater::CFenwoldApp& app)
    {
        // Stays false when the start is refused, because no modal loop begins and the hook is not
        // called.
        bool consoleRan = false;
        loop_->SetModalHook([&](ui::Window& w) {
            consoleRan = true;
            // InitInstance() blocks while the console runs, so the close has to be scheduled from
            // inside the hook.
            loop_->After(10, [&w] { w.UserClose(); });
        });
        app.InitInstance("");
        return consoleRan;
    }

    // Puts the lock file into the test's own folder, away from any real copy running for the same
    // user. Base class members are built first, so folder_ is ready here.
    qpx_test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.Path()};
    // The display is part of the lock file's name, so a fixed value makes that name predictable.
    qpx_test::ScopedEnv display_{"DISPLAY", ":18"};
};

TEST_F(AppTest, ASecondStartIsRefusedWhileTheLockIsHeldElsewhere)
{
    EXPECT_EQ(updater::CSingleInstanceLock::LockPath(), folder_.File("QPX Control Console.:18.lock"));
    updater::CSingleInstanceLock first;
    // The holder lives in the same process as the second start. The lock must therefore conflict
    // between two objects of one process, which a classic fcntl() record lock, owned by the
    // process, would not do.
    ASSERT_EQ(first.Acquire(), updater::CSingleInstanceLock::Result::Acquired);
    updater::CFenwoldApp second;
    bool consoleRan = false;
    loop_->SetModalHook([&](ui::Window&) { consoleRan = true; });
    EXPECT_EQ(second.InitInstance(""), 1);
    EXPECT_FALSE(consoleRan);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Cannot start more than one instance of Fenwold.");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    // The refusal comes before any console runs, so no settings can have been stored.
    EXPECT_FALSE(IniExists());

    // Once the first copy has ended, the program starts.
    first.Release();
    loop_->SetModalHook([&](ui::Window& w) {
        consoleRan = true;
        loop_->After(10, [&w] { w.UserClose(); });
    });
    // The same application object is started again, so a refused start must leave it fit for
    // another try.
    EXPECT_EQ(second.InitInstance(""), 0);
    EXPECT_TRUE(consoleRan);
}

// The console's title is unique on one desktop: each display has its own copy.
TEST_F(AppTest, TheLockHoldsOnlyOnItsOwnDisplay)
{
    // Taken under the fixture's display ":18" and held through all rows.
    updater::CSingleInstanceLock first;
    ASSERT_EQ(first.Acquire(), updater::CSingleInstanceLock::Result::Acquired);
    ASSERT_TRUE(first.Held());
    struct Case {
        const char* display;
        bool runs;
    };
    // ":18.0" is the same display with its screen number, so it must meet the same lock. Another
    // display number or another host gives a different lock.
    for (const Case c : {Case{":18", false}, Case{":18.0", false}, Case{":19", true}, Case{"otherhost:18", true}}) {
        SCOPED_TRACE(c.display);
        dialogs_.messages.clear();
        qpx_test::ScopedEnv display("DISPLAY", c.display);
        updater::CFenwoldApp app;
        EXPECT_EQ(StartRuns(app), c.runs);
        EXPECT_EQ(dialogs_.messages.size(), c.runs ? 0u : 1u);
    }
}

// Without a runtime folder the lock stays out of the shared temporary folder, where another
// user could make the file first.
TEST_F(AppTest, WithoutARuntimeFolderTheLockLiesInAPrivateFolderOfTheUsersOwn)
{
    qpx_test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    qpx_test::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    qpx_test::ScopedEnv home("HOME", folder_.File("home"));
    // Only the home folder itself is made here; ".cache/fenwold" below it has to be created by the
    // lock.
    std::filesystem::create_directory(folder_.File("home"));
    char host[256] = {};
    // gethostname() need not terminate a name it cuts short. Passing one byte less than the zeroed
    // buffer holds keeps the last byte as terminator.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string path = updater::CSingleInstanceLock::LockPath();
    // Unlike the name in the runtime folder, this one carries the host name before the display.
    EXPECT_EQ(path, folder_.File("home/.cache/fenwold/QPX Control Console.") + host + ":18.lock");
    updater::CFenwoldApp app;
    EXPECT_TRUE(StartRuns(app));
    EXPECT_TRUE(dialogs_.messages.empty());
    struct stat info {};
    ASSERT_EQ(::stat(folder_.File("home/.cache/fenwold").c_str(), &info), 0);
    // The mask removes the file type bits, so the comparison covers the permissions alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
}

// A user without a home folder (a service account running a scripted flash) still starts: the
// lock falls back to a folder of the user's own in the temporary folder, which others can
// write to, so it is taken only as a real folder of the user's with mode 700.
TEST_F(AppTest, WithoutAHomeFolderTheLockLiesInAPrivateTemporaryFolderOrIsRefused)
{
    qpx_test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    qpx_test::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    // This folder is deliberately never created, which forces the lock on to the temporary folder.
    qpx_test::ScopedEnv home("HOME", folder_.File("no-home"));
    qpx_test::ScopedEnv temporary("TMPDIR", folder_.File("tmp"));
    std::filesystem::create_directory(folder_.File("tmp"));
    // The effective user id makes the folder's name differ per user: id 1000 gives
    // "tmp/fenwold-1000".
    const std::string fallback = folder_.File("tmp/fenwold-") + std::to_string(::geteuid());
    const std::string elsewhere = folder_.File("elsewhere");
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const std::string lockFile = fallback + "/QPX Control Console." + host + ":18.lock";
    auto folderWithMode = [](const std::string& path, mode_t mode) {
        std::filesystem::create_directory(path);
        // The mode given at creation is cut by the process's umask, so chmod() sets the exact one
        // the row needs.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* refusal;  // nullptr: the lock is taken in the folder
        bool needsRoot;       // only root can give a folder to another user
    };
    const Case cases[] = {
        {"missing: made with mode 700", [] {}, nullptr, false},
        {"there with mode 700", [&] { folderWithMode(fallback, 0700); }, nullptr, false},
        {"a symbolic link to a folder of mode 700",
         [&] {
             // The link's target would pass every other check, having mode 700 and the right
             // owner, so the refusal can only come from the link itself.
             folderWithMode(elsewhere, 0700);
             std::filesystem::create_directory_symlink(elsewhere, fallback);
         },
         "it is a symbolic link", false},
        {"mode 755", [&] { folderWithMode(fallback, 0755); }, "its mode is 755, not 700", false},
        {"a file", [&] { qpx_test::WriteBytes(fallback, "x"); }, "it is not a folder", false},
        {"another user's",
         [&] {
             folderWithMode(fallback, 0700);
             // A group of -1 leaves the group unchanged. With mode 700 in place, the owner is the
             // only thing wrong with this folder.
             ASSERT_EQ(::chown(fallback.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
         },
         "the folder belongs to another user", true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // remove_all() deletes a symbolic link without following it, so the link's target needs
        // the separate call below.
        std::filesystem::remove_all(fallback);
        std::filesystem::remove_all(elsewhere);
        c.arrange();
        struct stat before {};
        // lstat() describes the link itself where stat() would describe its target. The snapshot
        // is taken after arranging and before the start, for the comparison at the end of the row.
        const bool existed = ::lstat(fallback.c_str(), &before) == 0;
        updater::CFenwoldApp app;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(StartRuns(app));
            EXPECT_TRUE(dialogs_.messages.empty()) << ::testing::PrintToString(MessageTexts());
            struct stat info {};
            ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            // The wider mask includes the set-id and sticky bits, so none of those may be set
            // either.
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_EQ(::access(lockFile.c_str(), F_OK), 0);
            continue;
        }
        EXPECT_FALSE(StartRuns(app));
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        const std::string& text = dialogs_.messages[0].text;
        EXPECT_NE(text.find("'" + fallback + "': " + c.refusal), std::string::npos) << text;
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        // What was there is left as it was, and nothing is made through it.
        struct stat after {};
        // Every refused row has put something at the path, so a missing one means the arranging
        // failed and the comparison would be void.
        ASSERT_TRUE(existed);
        ASSERT_EQ(::lstat(fallback.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_FALSE(std::filesystem::exists(folder_.File("elsewhere/QPX Control Console.") + host + ":18.lock"));
    }
}

// Any failure to make the lock is reported as such, with the path and the reason; the program
// ends without touching what the path pointed at.
TEST_F(AppTest, ALockThatCannotBeMadeIsReportedWithItsPathAndReason)
{
    const std::string lockPath = folder_.File("QPX Control Console.:18.lock");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string path;  // named in the message
        const char* reason;
    };
    // What the rows leave in the folder stays there for the following ones. That does no harm,
    // since each later row leads the lock to a path of its own.
    const Case cases[] = {
        {"the lock file is a symbolic link",
         [&] { std::filesystem::create_symlink(folder_.File("victim"), lockPath); }, lockPath,
         "it is a symbolic link"},
        {"the runtime folder is a file",
         [&] {
             qpx_test::WriteBytes(folder_.File("plain"), "x");
             ::setenv("XDG_RUNTIME_DIR", folder_.File("plain").c_str(), 1);
         },
         folder_.File("plain"), "Not a directory"},
        {"the private folder is a symbolic link",
         [&] {
             ::unsetenv("XDG_RUNTIME_DIR");
             std::filesystem::create_directories(folder_.File("cache"));
             std::filesystem::create_directories(folder_.File("elsewhere"));
             std::filesystem::create_directory_symlink(folder_.File("elsewhere"), folder_.File("cache/fenwold"));
             ::setenv("XDG_CACHE_HOME", folder_.File("cache").c_str(), 1);
         },
         folder_.File("cache/fenwold"), "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // Both variables are set anew for each row and before arrange(), whose own setenv() and
        // unsetenv() calls must come on top of them.
        qpx_test::ScopedEnv runtime("XDG_RUNTIME_DIR", folder_.Path());
        qpx_test::ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        c.arrange();
        updater::CFenwoldApp app;
        EXPECT_FALSE(StartRuns(app));
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        const std::string& text = dialogs_.messages[0].text;
        // A lock that cannot be made must not be mistaken for one held by another copy, which has
        // its own message.
        EXPECT_EQ(text.find("more than one instance"), std::string::npos) << text;
        EXPECT_NE(text.find("'" + c.path + "'"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
    }
    // The link pointed at a file that did not exist. Creating the lock file through the link would
    // have made it.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("victim")));
    // This relies on the last row having made the folder, since is_empty() throws for a missing
    // path.
    EXPECT_TRUE(std::filesystem::is_empty(folder_.File("elsewhere")));
}

TEST_F(AppTest, F1ShowsTheAboutBoxWithSmuAndTheHelpContentsWithout)
{
    for (bool smu : {true, false}) {
        SCOPED_TRACE(smu ? "SMU" : "without SMU");
        dialogs_.messages.clear();
        // Answers the question about the missing help file. It goes unused in the SMU pass, where
        // no message may appear.
        dialogs_.messageAnswers = {mfc::IDNO};
        std::vector<std::string> modal;
        updater::CFenwoldApp app;
        // The hook is called for the console and again for the About box opened inside it, so the
        // captions record which modal windows ran and in what order.
        loop_->SetModalHook([&](ui::Window& w) {
            modal.push_back(w.Caption());
            if (w.Caption() == "About Fenwold") {
                loop_->After(10, [&w] { w.UserClose(); });
                return;
            }
            loop_->After(10, [&w] { EXPECT_TRUE(w.UserKeyDown(ui::kKeyF1, 0)); });
            // With SMU, F1 comes at 10 and the About box closes itself 10 after opening, so it is
            // gone well before the console closes at 100.
            loop_->After(100, [&w] { w.UserClose(); });
        });
        EXPECT_EQ(app.InitInstance(smu ? "SMU" : ""), 0);
        if (smu) {
            EXPECT_EQ(modal, (std::vector<std::string>{"QPX Control Console", "About Fenwold"}));
            EXPECT_TRUE(dialogs_.messages.empty());
        } else {
            EXPECT_EQ(modal, std::vector<std::string>{"QPX Control Console"});
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(dialogs_.messages[0].caption, "Error occurred");
        }
    }
}

}  // namespace
