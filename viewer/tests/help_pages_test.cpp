// The help pages copied beside the built program: one for every topic the viewer opens and a
// contents page linking them; the Help command and F1 (main window, settings and recording
// windows) open them, a missing page opens nothing.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "about/robohelp_csh.h"
#include "qpx_test/fake_help.h"

namespace {

namespace fs = std::filesystem;
using sessiontest::SetupWindowTest;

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

}  // namespace
