// Windows paths on Linux: drive roots and separators, the program's own files, and the lookup that
// ignores letter case.

#include "win/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "qpx_test/temp_folder.h"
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

// Paths that do not exist as written are looked up part by part ignoring case.
class CaseLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        for (const char* folder : {"fw", "data/Sub", "DATA", "Data", "both/Fw", "both/fw"})
            fs::create_directories(root_ + "/" + folder);
        for (const char* file : {"fw/a.qpx", "both/fw/x.bin", "data/Sub/n.txt", "fw/\xc3\xa4.qpx"})
            qpx_test::WriteBytes(root_ + "/" + file, "x");
    }

    qpx_test::TempFolder folder_{"case_lookup"};
    std::string root_ = folder_.Path();
};

TEST_F(CaseLookup, EachPartMatchedIgnoringCaseUntilOneMatchesNothing)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/fw/a.qpx", "/fw/a.qpx"},             // exists as written
        {"/FW/A.QPX", "/fw/a.qpx"},             // every part found ignoring case
        {"/Fw/a.QPX", "/fw/a.qpx"},
        {"/FW/\xc3\xa4.QPX", "/fw/\xc3\xa4.qpx"},  // other bytes match as they are
        {"/DATA/SUB/N.TXT", "/DATA/SUB/N.TXT"},  // "DATA" exists as written and wins, and has no SUB
        {"/data/SUB/N.TXT", "/data/Sub/n.txt"},
        {"/dAtA", "/DATA"},                      // several match: the first in byte order
        {"/BOTH/FW/X.BIN", "/both/Fw/X.BIN"},   // ... even when only a later one holds the rest
        {"/FW/NEW.BIN", "/fw/NEW.BIN"},          // a new file keeps its name in the found folder
        {"/NONE/FW/A.QPX", "/NONE/FW/A.QPX"},    // nothing matches from the first part on
        {"/FW/", "/fw/"},
        {"/FW/../FW/A.QPX", "/fw/../fw/a.qpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FindPathIgnoringCase(root_ + c.in), root_ + c.out);
    }
    EXPECT_EQ(FindPathIgnoringCase(""), "");
}

TEST_F(CaseLookup, RelativePathsLookFromTheWorkingFolderAndStayRelative)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    EXPECT_EQ(FindPathIgnoringCase("FW/A.QPX"), "fw/a.qpx");
    EXPECT_EQ(FindPathIgnoringCase("./FW/A.QPX"), "./fw/a.qpx");
    EXPECT_EQ(FindPathIgnoringCase("NEW.INI"), "NEW.INI");
    std::filesystem::current_path(saved);
}

TEST_F(PathMapping, DrivePathThenLookupFindsTheFileBelowHome)
{
    qpx_test::TempFolder home{"home"};
    std::filesystem::create_directories(home.Path() + "/fw");
    qpx_test::WriteBytes(home.File("fw/a.qpx"), "image");
    setenv("HOME", home.Path().c_str(), 1);
    EXPECT_EQ(FindPathIgnoringCase(MapPath("C:\\FW\\A.QPX")), home.Path() + "/fw/a.qpx");
}

}  // namespace
