// The main window's help: the Help menu opens topic 1110 for no owner, F1 topic 1112 for the
// main window, both as pages of the help folder beside the program.
#include "main_fixture.h"

#include <filesystem>

#include "qpx_test/fake_help.h"

namespace measurementtest {
namespace {

using windowstest::MainWindowTest;
class MainHelpTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::create_directory(dir_.File("help"));
        for (const char* page : {"1110.htm", "1112.htm", "index.htm"})
            qpx_test::WriteBytes(dir_.File("help/") + page, "page");
        StartUp();
    }
    qpx_test::FakeHelpServices help_;
};

TEST_F(MainHelpTest, HelpMenuOpensTheOverviewTopicForNoOwner)
{
    sentavo::MDIMain->Helpfunction.UserClick();
    EXPECT_EQ(help_.launched, std::vector<std::string>{dir_.File("help/1110.htm")});
    EXPECT_EQ(help_.owners, std::vector<std::int32_t>{0});
}

TEST_F(MainHelpTest, F1OpensTheMainWindowTopicForTheMainWindow)
{
    sentavo::MDIMainWindow& main = *sentavo::MDIMain;
    main.UserKeyDown(113, 0);  // F2: nothing
    EXPECT_TRUE(help_.launched.empty());
    main.UserKeyDown(112, 0);
    EXPECT_EQ(help_.launched, std::vector<std::string>{dir_.File("help/1112.htm")});
    ASSERT_EQ(help_.owners.size(), 1u);
    EXPECT_EQ(help_.owners[0], static_cast<std::int32_t>(main.Handle()));
    EXPECT_NE(help_.owners[0], 0);
}

TEST_F(MainHelpTest, AMissingHelpFolderShowsNothing)
{
    std::filesystem::remove_all(dir_.File("help"));
    sentavo::MDIMain->Helpfunction.UserClick();
    EXPECT_TRUE(help_.launched.empty());
    EXPECT_TRUE((*dialogs_).messageBoxes.empty());
}

}  // namespace
}  // namespace measurementtest
