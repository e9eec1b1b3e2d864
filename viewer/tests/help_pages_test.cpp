// The help pages copied beside the built program: one for every topic the viewer opens and a
// contents page linking them; the Help command and F1 (main window, settings and recording
// windows) open them, a missing page opens nothing; an opener that cannot open a page or one of
// the About window's links says so in a message box.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "about/about_form.h"
#include "about/robohelp_csh.h"
#include "qpx_test/fake_help.h"
#include "ui/loop.h"
#include "win/launch.h"

namespace {

namespace fs = std::filesystem;
using windowstest::SetupWindowTest;

const std::vector<int> kTopics = {1110, 1112, 1114, 7110, 7111, 7121, 7131, 7141, 7150, 7151, 7152, 7153, 7154};

constexpr int kF1 = 112;

// The settings window is not shown in these tests, so the key goes straight to the handler.
void PressF1(ui::Control& control)
{
    int key = kF1;
    control.OnKeyDown(key, 0);
}

std::string BuiltPage(const std::string& name) { return std::string(SENTAVO_DIR) + "/help/" + name; }

TEST(HelpPagesTest, EveryTopicAndTheContentsHaveAPageBesideTheProgram)
{
    const std::string index = qpx_test::ReadBytes(BuiltPage("index.htm"));
    ASSERT_FALSE(index.empty()) << "no contents page";
    for (int topic : kTopics) {
        const std::string name = std::to_string(topic) + ".htm";
        SCOPED_TRACE(name);
        const std::string page = qpx_test::ReadBytes(BuiltPage(name));
        EXPECT_NE(page.find("<title>"), std::string::npos);
        EXPECT_NE(page.find("</html>"), std::string::npos);
        EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos) << "not linked from the contents";
    }
}

// The window tests run in a folder of their own; the built pages are copied into it.
class HelpCommandTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        fs::copy(BuiltPage(""), dir_.File("help"), fs::copy_options::recursive);
        StartUp();
    }
    std::string Page(int topic) const { return dir_.File("help/" + std::to_string(topic) + ".htm"); }

    qpx_test::FakeHelpServices help_;
};

TEST_F(HelpCommandTest, HelpAndF1OpenTheBuiltPages)
{
    struct Case {
        const char* what;
        std::function<void()> press;
        int topic;
    };
    const Case cases[] = {
        {"Help menu", [] { sentavo::MDIMain->Helpfunction.UserClick(); }, 1110},
        {"F1 in the main window", [] { sentavo::MDIMain->UserKeyDown(kF1, 0); }, 1112},
        {"F1 on the trigger level", [] { PressF1(Form().SensTriggerLevel); }, 7121},
        {"F1 on the slot width", [] { PressF1(Form().SensSlotWidth); }, 7152},
        {"F1 on the recording interval",
         [] {
             sentavo::TimeForm->Show();
             sentavo::TimeForm->TimeIntervalBox.UserKeyDown(kF1, 0);
         },
         1114},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        help_.Reset();
        c.press();
        ASSERT_EQ(help_.launched, std::vector<std::string>{Page(c.topic)});
        EXPECT_EQ(qpx_test::ReadBytes(help_.launched[0]),
                  qpx_test::ReadBytes(BuiltPage(std::to_string(c.topic) + ".htm")));
    }
}

TEST_F(HelpCommandTest, AMissingPageOpensNothingAndSaysNothing)
{
    fs::remove(Page(1112));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    sentavo::MDIMain->UserKeyDown(kF1, 0);
    sentavo::RoboHelp_CSH help;
    runtime::Long command = sentavo::RoboHelp_CSH::HH_HELP_CONTEXT;
    const bool shown = help.RH_ShowHelp(0, runtime::App().Path + "\\SentavoHelp.chm", command, 1112);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(shown);
    EXPECT_TRUE(help_.launched.empty());
}

// No fake here: the real opener is a stand-in that fails as "xdg-open" does without a browser.
class HelpThatCannotOpenTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        fs::copy(BuiltPage(""), dir_.File("help"), fs::copy_options::recursive);
        const std::string opener = dir_.File("no-browser");
        qpx_test::WriteBytes(opener, "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
        fs::permissions(opener, fs::perms::owner_all);
        win::SetOpenerProgram(opener);
        StartUp();
    }
    void TearDown() override
    {
        win::SetOpenerProgram("");
        win::SetOpenerWatchTime(2000);
        win::SetOpenFailureReporter(nullptr);
        SetupWindowTest::TearDown();
    }
};

TEST_F(HelpThatCannotOpenTest, TheUserIsToldWhichPageAndWhyAndTheProgramGoesOn)
{
    const std::string page = fs::absolute(dir_.File("help")).lexically_normal().string() + "/";
    const std::string reason = "\r\n\r\nxdg-open: no method available";
    struct Case {
        const char* what;
        std::function<void()> press;
        std::string text;
    };
    const Case cases[] = {
        {"Help menu", [] { sentavo::MDIMain->Helpfunction.UserClick(); }, "Cannot open " + page + "1110.htm" + reason},
        {"F1 in the main window", [] { sentavo::MDIMain->UserKeyDown(kF1, 0); },
         "Cannot open " + page + "1112.htm" + reason},
        {"F1 on the trigger level", [] { PressF1(Form().SensTriggerLevel); },
         "Cannot open " + page + "7121.htm" + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_->messageBoxes.clear();
        c.press();
        ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
        EXPECT_EQ(dialogs_->messageBoxes[0].text, c.text);
        EXPECT_EQ(dialogs_->messageBoxes[0].style, ui::kMbOk | ui::kMbIconExclamation);
    }

    // The About window's links alike; the program answers afterwards as before.
    about::AboutFormWindow about;
    about.Show();
    dialogs_->messageBoxes.clear();
    about.HomeLink.UserClick();
    about.SupportMail.UserClick();
    ASSERT_EQ(dialogs_->messageBoxes.size(), 2u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text.rfind("Cannot open http", 0), 0u) << dialogs_->messageBoxes[0].text;
    EXPECT_EQ(dialogs_->messageBoxes[1].text.rfind("Cannot open mailto:", 0), 0u) << dialogs_->messageBoxes[1].text;
    about.Unload();
    EXPECT_TRUE(sentavo::MDIMain->AcceptsInput());
}

// An opener slower to give up than the caller looks: the message comes once it did.
TEST_F(HelpThatCannotOpenTest, AnOpenerThatGivesUpLateIsToldToo)
{
    win::SetOpenerWatchTime(0);
    sentavo::MDIMain->Helpfunction.UserClick();
    ui::Loop().RunUntil([this] { return !dialogs_->messageBoxes.empty(); });
    win::SetOpenerWatchTime(2000);
    ASSERT_EQ(dialogs_->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs_->messageBoxes[0].text, "Cannot open " +
                                                  fs::absolute(dir_.File("help/1110.htm")).lexically_normal().string() +
                                                  "\r\n\r\nxdg-open: no method available");
}

}  // namespace
