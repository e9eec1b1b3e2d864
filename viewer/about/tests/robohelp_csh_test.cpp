// The context-help caller: which help system each target reaches, the addresses it builds,
// connectivity, offline substitutes, failed targets, and the private folder of the redirect page.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "about/robohelp_csh.h"
#include "qpx_test/fake_help.h"
#include "qpx_test/temp_folder.h"
#include "win/help.h"

namespace sentavo {
namespace {

using qpx_test::FakeHelpServices;
using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// Each test gets its own fake services and two temporary folders: one plays the installed program
// with its help pages, the other replaces the user's runtime folder, so the redirect page is
// written nowhere else.
class HelpCaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Just three pages exist: contexts 1110 and 1112 and the index. Contexts without a page,
        // such as 4711 or 0, therefore fail in the tests below.
        std::filesystem::create_directory(program.File("help"));
        WriteBytes(program.File("help/1110.htm"), "topic");
        WriteBytes(program.File("help/1112.htm"), "topic");
        WriteBytes(program.File("help/index.htm"), "index");
        // The environment belongs to the whole process, so the old value is kept for TearDown;
        // otherwise later tests would see a folder that has been deleted.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntimeDir = old;
        setenv("XDG_RUNTIME_DIR", runtimeDir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // An empty saved value means the variable was unset or empty before; both cases end as
        // unset.
        if (savedRuntimeDir.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
    }

    // The help file as the callers name it: program folder + "\SentavoHelp.chm".
    std::string Chm() const { return program.Path() + "\\SentavoHelp.chm"; }
    // The path depends on the temporary folder and the user id, so it has to be built at run time.
    // It is the same for each target, which is why tests compare the page texts in fake.pages to
    // tell targets apart.
    std::string RedirectPage() const { return runtimeDir.Path() + "/qpx-" + std::to_string(::getuid()) + "/robohelp_csh.htm"; }

    FakeHelpServices fake;
    TempFolder program{"help_program"};
    TempFolder runtimeDir{"help_runtime"};
    std::string savedRuntimeDir;
};

// The complete expected page, with CRLF between lines and none after the closing html tag. Tests
// compare it byte for byte, so a change of line ends or quoting in the page shows up here.
std::string Redirect(const std::string& address)
{
    return "<html>\r\n<script language=\"Javascript\">\r\n<!--\r\ndocument.location=\"" + address +
           "\";\r\n//-->\r\n</script>\r\n</html>";
}

TEST_F(HelpCaller, EachTargetReachesItsHelpSystem)
{
    struct Case {
        const char* name;
        std::string target;
        runtime::Long command;
        runtime::Long context;
        std::int32_t flags;  // connection state; -1 offline
        bool result;
        std::vector<std::string> launched;  // "<page>" stands for the redirect page
        std::string page;                   // its document.location
    };
    const std::string base = program.Path();
    const Case cases[] = {
        {"chm context", Chm(), 15, 1110, 2, true, {base + "/help/1110.htm"}, ""},
        {"chm context, upper case, window", base + "\\SENTAVOHELP.CHM>main", 15, 1112, 2, true,
         {base + "/help/1112.htm"}, ""},
        {"chm display command opens the index", Chm(), RoboHelp_CSH::HH_DISPLAY_TOC, 0, 2, true,
         {base + "/help/index.htm"}, ""},
        {"chm page missing", Chm(), 15, 4711, 2, false, {}, ""},
        {"chm unknown command", Chm(), 7, 1110, 2, false, {}, ""},
        {"WinHelp file in capitals fails", base + "\\SENTAVO.HLP", 1, 1110, 2, false, {}, ""},
        {"two characters after the dot: a server address", "/srv/help.ab", 15, 5, 2, true,
         {"/srv/help.ab?ctxid=5&cmd=newwnd&rtype=iefrm"}, ""},
        {"http page with context", "http://help.example/page.htm", 15, 42, 2, true, {"<page>"},
         "http://help.example/page.htm#<id=42"},
        {"http without a dot, holding ?, index", "http://helpserver/robo?project=a", 2, 0, 2, true,
         {"http://helpserver/robo?project=a&ctxid=0&cmd=newwnd&rtype=iefrm"}, ""},
        {"server address with window", "http://helpserver/robo>w", 15, 9, 2, true,
         {"http://helpserver/robo?ctxid=9>w&cmd=newwnd&rtype=iefrm"}, ""},
        {"local web help with window, contents", "C:\\docs\\help.htm>main", RoboHelp_CSH::HH_DISPLAY_TOC, 0, 2,
         true, {"<page>"}, "file://C:/docs/help.htm#<cmd=toc>>wnd=main"},
        {"web help .html counts as .htm, search", "/docs/help.html", RoboHelp_CSH::HH_DISPLAY_SEARCH, 0, 2, true,
         {"<page>"}, "file:///docs/help.html#<cmd=fts"},
        {"web help unknown command", "/docs/help.htm", 7, 0, 2, false, {}, ""},
        {"server address unknown command", "/srv/robo", 7, 0, 2, false, {}, ""},
        {"modem connection", "http://help.example/page.htm", 15, 42, 1 | 2, false, {}, ""},
        {"offline", "http://help.example/page.htm", 15, 42, -1, false, {}, ""},
        {"empty target", "", 15, 1, 2, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.Reset();
        // The value -1 has all its bits set, so it is turned into "not connected" with flags 0 and
        // never passed on as connection flags.
        fake.connected = c.flags >= 0;
        fake.flags = c.flags < 0 ? 0 : c.flags;
        // RH_ShowHelp can write to its command argument, so it needs a variable. No row registers
        // a substitute, and the check after the call proves that the command then comes back
        // unchanged, even on failure.
        runtime::Long command = c.command;
        RoboHelp_CSH help;
        EXPECT_EQ(help.RH_ShowHelp(0, c.target, command, c.context), c.result);
        EXPECT_EQ(command, c.command);
        std::vector<std::string> expected = c.launched;
        // The placeholder is replaced here because the path of the redirect page is not known when
        // the table is written.
        for (std::string& e : expected)
            if (e == "<page>")
                e = RedirectPage();
        EXPECT_EQ(fake.launched, expected);
        if (!c.page.empty()) {
            // ASSERT stops the test before pages[0] is read from an empty list.
            ASSERT_EQ(fake.pages.size(), 1u);
            EXPECT_EQ(fake.pages[0], Redirect(c.page));
        }
    }
}

// The order of the checks matters: the connection type is looked at first, and an http address is
// checked only if that passes. A failed check stops the launch.
TEST_F(HelpCaller, HttpTargetsAreCheckedOnlyOnAUsableConnection)
{
    RoboHelp_CSH help;
    runtime::Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    fake.reachable = false;
    EXPECT_FALSE(help.RH_ShowHelp(0, "http://help.example/page.htm", command, 42));
    EXPECT_EQ(fake.checked, std::vector<std::string>{"http://help.example/page.htm"});
    EXPECT_TRUE(fake.launched.empty());

    // A second object is used because the first has already seen this address fail and would not
    // try it again, which would hide the effect of the modem flag.
    RoboHelp_CSH modem;
    fake.checked.clear();
    fake.flags = win::kInternetConnectionModem;
    // The address is reachable now, so the refusal can come only from the connection flags.
    fake.reachable = true;
    EXPECT_FALSE(modem.RH_ShowHelp(0, "http://help.example/page.htm", command, 42));
    EXPECT_TRUE(fake.checked.empty());
}

// The answer false does not prove that nothing was opened: the page is written and launched here
// all the same. A caller must not read false as "no side effects".
TEST_F(HelpCaller, WithoutABrowserThePageIsStillOpenedButTheAnswerIsFalse)
{
    fake.browser = false;
    RoboHelp_CSH help;
    runtime::Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    EXPECT_FALSE(help.RH_ShowHelp(0, "/docs/help.htm", command, 3));
    EXPECT_EQ(fake.launched, std::vector<std::string>{RedirectPage()});
    EXPECT_EQ(fake.pages.at(0), Redirect("file:///docs/help.htm#<id=3"));
}

TEST_F(HelpCaller, AFailedLaunchIsAFailure)
{
    fake.launchWorks = false;
    RoboHelp_CSH help;
    runtime::Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    EXPECT_FALSE(help.RH_ShowHelp(0, Chm(), command, 1110));
    EXPECT_FALSE(help.RH_ShowHelp(0, "/docs/help.htm", command, 1110));
    EXPECT_FALSE(help.RH_ShowHelp(0, "/srv/robo", command, 1110));
    // Three recorded launches show that each kind of target (HTML Help page, redirect page, server
    // address) got as far as the launch, so the false answers come from the launch and not from an
    // earlier check.
    EXPECT_EQ(fake.launched.size(), 3u);
}

// Follows one object through repeated calls: the substitute is used when the main target fails,
// the command is rewritten to suit the substitute, and the failure is remembered in the object.
TEST_F(HelpCaller, AFailingTargetFallsBackToItsSubstituteAndIsNotTriedAgain)
{
    RoboHelp_CSH help;
    const std::string online = "http://help.example/online.chm";
    ASSERT_TRUE(help.RH_AssociateOfflineHelp(online, Chm()));
    // Starts with a command other than HH_HELP_CONTEXT, so that the rewrite for the substitute can
    // be seen.
    runtime::Long command = RoboHelp_CSH::HH_DISPLAY_TOPIC;
    // online.chm counts as an HTML Help file; its page does not exist.
    EXPECT_TRUE(help.RH_ShowHelp(0, online, command, 1110));
    EXPECT_EQ(command, RoboHelp_CSH::HH_HELP_CONTEXT);  // set for the substitute
    EXPECT_EQ(fake.launched, std::vector<std::string>{program.Path() + "/help/1110.htm"});

    // A context below 1 asks for the topic command, whose value 0 keeps the caller's.
    command = RoboHelp_CSH::HH_HELP_CONTEXT;
    fake.launched.clear();
    EXPECT_FALSE(help.RH_ShowHelp(0, online, command, 0));  // no page "0.htm"
    EXPECT_EQ(command, RoboHelp_CSH::HH_HELP_CONTEXT);
    command = RoboHelp_CSH::HH_DISPLAY_INDEX;
    // Context 0 succeeds this time because the index command opens index.htm, which exists,
    // instead of looking for a page named after the context.
    EXPECT_TRUE(help.RH_ShowHelp(0, online, command, 0));
    EXPECT_EQ(command, RoboHelp_CSH::HH_DISPLAY_INDEX);
    EXPECT_EQ(fake.launched, std::vector<std::string>{program.Path() + "/help/index.htm"});

    // An http target that failed once is not checked again by the same object.
    RoboHelp_CSH web;
    const std::string page = "http://help.example/page.htm";
    // A .hlp substitute fails as well, so the answer stays false and the rewritten command is the
    // only sign that the substitute was tried.
    ASSERT_TRUE(web.RH_AssociateOfflineHelp(page, program.Path() + "\\Old.hlp"));
    // The counts of checked addresses below start from zero, so the first half's records are
    // cleared.
    fake.Reset();
    fake.reachable = false;
    command = RoboHelp_CSH::HH_HELP_CONTEXT;
    EXPECT_FALSE(web.RH_ShowHelp(0, page, command, 5));
    EXPECT_EQ(command, RoboHelp_CSH::HELP_CONTEXT);  // the WinHelp substitute's command
    // With the address reachable again, a second check would pass. The count staying at 1 shows
    // that the check was skipped, not repeated.
    fake.reachable = true;
    // The call above replaced the command with the substitute's, so it is set again.
    command = RoboHelp_CSH::HH_HELP_CONTEXT;
    EXPECT_FALSE(web.RH_ShowHelp(0, page, command, 5));
    EXPECT_EQ(fake.checked.size(), 1u);
    // A fresh object tries it again.
    RoboHelp_CSH fresh;
    EXPECT_TRUE(fresh.RH_ShowHelp(0, page, command, 5));
    EXPECT_EQ(fake.checked.size(), 2u);
}

// The substitute is registered without a window. The lookup drops ">side" from the target to find
// it, and the window is then carried over to the substitute's address.
TEST_F(HelpCaller, ATargetWithAWindowFindsTheSubstituteOfItsBase)
{
    RoboHelp_CSH help;
    ASSERT_TRUE(help.RH_AssociateOfflineHelp("/gone/online.htm", "/docs/offline.htm"));
    // The fake refuses the substitute's launch too, hence the false answer, but it still records
    // both pages.
    fake.launchWorks = false;  // the online target fails
    runtime::Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    EXPECT_FALSE(help.RH_ShowHelp(0, "/gone/online.htm>side", command, 8));
    ASSERT_EQ(fake.pages.size(), 2u);
    // The context part is closed by its own ">" before ">wnd=" follows, giving "#<id=8>>wnd=side".
    // The online page comes first and the substitute second.
    EXPECT_EQ(fake.pages[0], Redirect("file:///gone/online.htm#<id=8>>wnd=side"));
    EXPECT_EQ(fake.pages[1], Redirect("file:///docs/offline.htm#<id=8>>wnd=side"));
}

// Both lists of an object, substitutes and failed targets, have the same limit. A full substitute
// list refuses the new entry, while a full failure list just forgets it.
TEST_F(HelpCaller, ListsHoldTwentyOneEntries)
{
    RoboHelp_CSH help;
    for (int i = 0; i < 21; ++i)
        EXPECT_TRUE(help.RH_AssociateOfflineHelp("/t" + std::to_string(i) + ".chm", Chm())) << i;
    EXPECT_FALSE(help.RH_AssociateOfflineHelp("/t21.chm", Chm()));

    // With the failure list full, a further failing target is still handled, and falls back.
    RoboHelp_CSH many;
    // Twenty-one different targets, 0 to 20, fill the failure list. None has a page or a
    // substitute, so nothing is launched.
    for (int i = 0; i < 21; ++i) {
        runtime::Long command = 15;
        EXPECT_FALSE(many.RH_ShowHelp(0, "/missing" + std::to_string(i) + ".chm", command, 1110));
    }
    // The substitute list of this object is still empty; the full one belongs to the other object.
    ASSERT_TRUE(many.RH_AssociateOfflineHelp("/missing21.chm", Chm()));
    runtime::Long command = 15;
    EXPECT_TRUE(many.RH_ShowHelp(0, "/missing21.chm", command, 1110));
    EXPECT_TRUE(many.RH_ShowHelp(0, "/missing21.chm", command, 1110));  // not remembered as failed
    // One launch for each of the last two calls, both of the substitute's page.
    EXPECT_EQ(fake.launched.size(), 2u);
}

TEST_F(HelpCaller, TheRedirectPageLivesInAPrivateFolder)
{
    RoboHelp_CSH help;
    runtime::Long command = RoboHelp_CSH::HH_HELP_CONTEXT;
    // The first call creates the folder, so it has to succeed before the folder can be examined.
    ASSERT_TRUE(help.RH_ShowHelp(0, "/docs/help.htm", command, 1));
    const std::string folder = runtimeDir.Path() + "/qpx-" + std::to_string(::getuid());
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadBytes(RedirectPage()), Redirect("file:///docs/help.htm#<id=1"));

    // A folder of that name that others may write into is not used.
    ::chmod(folder.c_str(), 0777);
    fake.launched.clear();
    // A new object, so that nothing remembered from earlier calls can influence the answer.
    RoboHelp_CSH again;
    EXPECT_FALSE(again.RH_ShowHelp(0, "/docs/help.htm", command, 1));
    EXPECT_TRUE(fake.launched.empty());

    // Nor a link to a folder, even a private one.
    std::filesystem::remove_all(folder);
    // The linked folder gets mode 0700, so that being a link is the only reason left to refuse it.
    std::filesystem::create_directory(runtimeDir.File("elsewhere"));
    ::chmod(runtimeDir.File("elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(runtimeDir.File("elsewhere"), folder);
    RoboHelp_CSH linked;
    EXPECT_FALSE(linked.RH_ShowHelp(0, "/docs/help.htm", command, 1));
    EXPECT_TRUE(fake.launched.empty());
}

}  // namespace
}  // namespace sentavo
