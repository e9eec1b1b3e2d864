#include "win/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/app.h"

using namespace win;

namespace {

// Runs with HOME set to a known folder.
class PathMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home, hadHome_ = true;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override
    {
        if (hadHome_)
            setenv("HOME", savedHome_.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::string savedHome_;
    bool hadHome_ = false;
};

TEST_F(PathMapping, DriveRootsSeparatorsAndRelativePaths)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\DebugSentavo.txt", "/home/tester/DebugSentavo.txt"},
        {"c:\\Data\\Run 1\\rec.txt", "/home/tester/Data/Run 1/rec.txt"},
        {"D:/mixed\\seps/file.ini", "/home/tester/mixed/seps/file.ini"},
        {"C:\\", "/home/tester"},
        {"C:", "/home/tester"},
        {"C:file.ini", "/home/tester/file.ini"},
        {"Settings.ini", "Settings.ini"},
        {"sub\\dir\\\\Settings.ini", "sub/dir/Settings.ini"},
        {".\\cmd\\run.cmd", "./cmd/run.cmd"},
        {"/already/posix//path/", "/already/posix/path"},
        {"\\\\server\\share", "/server/share"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPath(c.in), c.out) << c.in;
}

TEST_F(PathMapping, HomeWithTrailingSlash)
{
    setenv("HOME", "/home/tester/", 1);
    EXPECT_EQ(MapPath("C:\\x.txt"), "/home/tester/x.txt");
}

TEST(StoredPathText, WritesForwardSlashes)
{
    EXPECT_EQ(StoredPath("C:\\Data\\file.ini"), "C:/Data/file.ini");
    EXPECT_EQ(StoredPath("rel/a\\b"), "rel/a/b");
}

TEST(ProgramFile, ProgramFolderAndExeNameResolveToTheRunningExecutable)
{
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = std::filesystem::path(exe).parent_path().string();
    const std::string name = std::filesystem::path(exe).filename().string();
    ASSERT_EQ(ProgramFolder(), folder);

    // As the programs build it: App.Path + "\" + EXEName + ".EXE", in any letter case.
    EXPECT_EQ(MapPath(folder + "\\" + name + ".EXE"), exe);
    EXPECT_EQ(MapPath(folder + "/" + name + ".exe"), exe);
    EXPECT_EQ(MapPath(folder + "\\" + std::string(name).append(".Exe")), exe);

    // The name the program gave itself counts as well.
    runtime::AppObject saved = runtime::App();
    runtime::App().EXEName = "Sentavo";
    EXPECT_EQ(MapPath(folder + "\\Sentavo.EXE"), exe);
    EXPECT_EQ(MapPath(folder + "\\SENTAVO.exe"), exe);
    runtime::App() = saved;

    // Not the program file: another folder, another name, no ".EXE".
    EXPECT_EQ(MapPath("/elsewhere/" + name + ".EXE"), "/elsewhere/" + name + ".EXE");
    EXPECT_EQ(MapPath(folder + "\\Other.EXE"), folder + "/Other.EXE");
    EXPECT_EQ(MapPath(folder + "\\" + name), folder + "/" + name);
    EXPECT_EQ(MapPath(folder + "\\" + name + ".INI"), folder + "/" + name + ".INI");
}

}  // namespace
