// The parameter file: paths, opening, reading and writing, the settings round trip and how a
// store replaces the file (read-only files, planted links, damaged files kept aside), browsing,
// the editor.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qpx_test/replace_hook.h"
#include "qpx_test/split_path_cases.h"
#include "qpx_test/temp_folder.h"
#include "param_file_fixture.h"
#include "mfc/archive.h"
#include "mfc/dialogs.h"
#include "mfc/object.h"
#include "formats/command_line.h"
#include "formats/editor.h"
#include "formats/param_file.h"

namespace fs = std::filesystem;
using updater::CParamFile;
using formatstest::Bytes;

namespace {

using formatstest::ParamFileTest;

// A settings owner with a version word, a list of names and a colour, each loaded through
// scratch values as the real console's children are.
class Settings : public mfc::CObject {
public:
    // One method serves both directions, so the order of the fields here is the file format:
    // version, count, the names, colour. A change to one branch needs the same change in the
    // other.
    void Serialize(mfc::CArchive& ar) override
    {
        if (ar.IsStoring()) {
            // The count goes out as a fixed four-byte value, whatever the width of size_t, and it
            // must come before the names because loading uses it to know how many follow.
            ar << version << static_cast<std::uint32_t>(names.size());
            for (const std::string& name : names)
                ar << name;
            ar << colour;
        } else {
            std::uint32_t v = 0;
            std::uint32_t count = 0;
            ar >> v >> count;
            std::vector<std::string> read;
            // The count comes from the file and may be damaged, so the loop also stops at the
            // first failed read instead of running up to four billion times.
            for (std::uint32_t i = 0; i < count && ar.IsOk(); ++i) {
                std::string name;
                ar >> name;
                read.push_back(std::move(name));
            }
            // The values are handed over as commits and not assigned here, so a load that fails
            // further on leaves the object as it was. The lambdas capture by value because v, read
            // and c are locals of this branch.
            ar.Commit([this, v] { version = v; });
            ar.Commit([this, read] { names = read; });
            std::uint32_t c = 0;
            ar >> c;
            ar.Commit([this, c] { colour = c; });
        }
        // Counts stores and loads alike, even a load that runs out of data. The tests use it to
        // tell a file that was refused before reading (0) from one that failed part way (1).
        ++calls;
    }

    std::uint32_t version = 0;
    std::vector<std::string> names;
    std::uint32_t colour = 0;
    int calls = 0;
};

// Version, count, two names of 8 characters with their length bytes, colour.
constexpr std::size_t kFilledSettingsBytes = 4 + 4 + 2 * (1 + 8) + 4;

// Both names must stay 8 characters long and two in number, since kFilledSettingsBytes is worked
// out from them: 4 + 4 + 18 + 4 = 30 bytes.
void Fill(Settings& s)
{
    s.version = 92;
    s.names = {"fw/a.bin", "fw/b.bin"};
    s.colour = 0x00123456;
}

}  // namespace

TEST(ParamFilePath, SplitOnEitherSeparator)
{
    for (const qpx_test::SplitPathCase& c : qpx_test::kSplitPathCases) {
        CParamFile file;
        file.SetPath(c.path);
        // The path is kept exactly as given, separators included; only the parts derived from it
        // are split.
        EXPECT_EQ(file.GetPath(), c.path);
        EXPECT_EQ(file.GetFileFolder(), c.folder) << c.path;
        EXPECT_EQ(file.GetName(), c.name) << c.path;
        EXPECT_EQ(file.GetExtension(), c.extension) << c.path;
    }
    // A new object already has a path and an extension of its own, and its folder is the working
    // folder with a closing slash, which lets the checks below append names directly.
    CParamFile file;
    EXPECT_EQ(file.GetPath(), "default.def");
    EXPECT_EQ(file.GetExtension(), "*.*");
    const std::string folder = file.GetFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder, fs::current_path().string() + "/");
    file.SetPathInCurrentDir("Fenwold.ini");
    EXPECT_EQ(file.GetPath(), folder + "Fenwold.ini");
    // Only the leading dot and separator are replaced by the folder. The backslash inside the rest
    // stays, and a path that is absolute or starts with two dots comes back unchanged.
    EXPECT_EQ(file.MakeAbsolute(".\\cmds\\x.cmd"), folder + "cmds\\x.cmd");
    EXPECT_EQ(file.MakeAbsolute("./x.cmd"), folder + "x.cmd");
    EXPECT_EQ(file.MakeAbsolute("/abs/x.cmd"), "/abs/x.cmd");
    EXPECT_EQ(file.MakeAbsolute("..\\x.cmd"), "..\\x.cmd");
}

TEST_F(ParamFileTest, OpenExistsReadAndWrite)
{
    CParamFile file;
    file.SetPath(PathOf("missing.cmd"));
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(dialogs_.messages.empty());  // no message for Exists

    // The second argument decides whether a failure is shown: with false the list of messages
    // stays empty, with true the same failure adds one message naming the file.
    EXPECT_FALSE(file.Open(false, false));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_FALSE(file.Open(false, true));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    EXPECT_NE(dialogs_.messages[0].text.find("missing.cmd"), std::string::npos);
    EXPECT_FALSE(file.IsOpen());

    // The text mixes line ends on purpose: CR LF after the first line, a bare LF after the second
    // and nothing after the third. That makes 6 + 14 + 4 = 24 bytes.
    Put("run.cmd", "*RST\r\nSENS:FREQ 1e9\nlast");
    file.SetPath(PathOf("run.cmd"));
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(false, true));
    EXPECT_TRUE(file.IsOpen());
    std::string line;
    std::vector<std::string> lines;
    // Either line end is stripped, and the last line still counts although no line end closes it.
    while (file.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"*RST", "SENS:FREQ 1e9", "last"}));
    EXPECT_TRUE(file.Rewind());
    // Six bytes are "*RST" with its CR LF, so the next read starts at "SENS". The rewind has to
    // come first because the loop above read to the end.
    EXPECT_TRUE(file.Skip(6));
    char buf[4] = {};
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "SENS");
    // The length is that of the whole file, not of what remains after the ten bytes passed so far.
    EXPECT_EQ(file.GetLength(), 24u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    file.SetPath(PathOf("out.bin"));
    ASSERT_TRUE(file.OpenWrite(true, true));
    EXPECT_TRUE(file.WriteString("A\r\n"));
    // The length is passed explicitly because the data starts with a zero byte, which would end a
    // C string at once.
    EXPECT_TRUE(file.Write("\x00\x01", 2));
    file.Close();
    EXPECT_EQ(Get("out.bin"), (Bytes{'A', '\r', '\n', 0, 1}));
    file.Delete();
    EXPECT_FALSE(fs::exists(dir_ / "out.bin"));
}

TEST_F(ParamFileTest, OpenErrorTextIsCut)
{
    CParamFile file;
    // The path is at least 341 characters long, more than either message can hold, and its parent
    // folder does not exist, so both ways of opening fail. The text is cut at 255 characters for
    // reading and at 200 for writing.
    file.SetPath(PathOf(std::string(240, 'n') + "/" + std::string(100, 'm')));
    EXPECT_FALSE(file.Open(true, true));
    EXPECT_FALSE(file.OpenWrite(true, true));
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    EXPECT_EQ(dialogs_.messages[0].text.size(), 255u);
    EXPECT_EQ(dialogs_.messages[1].text.size(), 200u);
}

TEST_F(ParamFileTest, SettingsRoundTripThroughATemporaryFile)
{
    Settings saved;
    Fill(saved);
    CParamFile file(&saved);
    file.SetPath(PathOf("Fenwold.ini"));
    ASSERT_TRUE(file.SerializeFile(true));
    // The listing shows that the store left no temporary file beside the settings.
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"Fenwold.ini"});
    EXPECT_EQ(Get("Fenwold.ini").size(), kFilledSettingsBytes);

    Settings loaded;
    // The reader is built without an owner; LoadArchive gets both the object to fill and the path
    // as arguments.
    CParamFile reader;
    EXPECT_TRUE(reader.LoadArchive(&loaded, PathOf("Fenwold.ini").c_str()));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(loaded.version, 92u);
    EXPECT_EQ(loaded.names, saved.names);
    EXPECT_EQ(loaded.colour, 0x00123456u);
    EXPECT_FALSE(reader.IsOpen());
}

// A store that cannot replace the file keeps it whole and says so once. A read-only settings
// file is the user's: it is neither written nor replaced nor given other permissions.
TEST_F(ParamFileTest, FailedStoreKeepsTheOldFile)
{
    // An empty failAt means that no failure is injected: in that case the file's own permissions
    // must make the store refuse.
    struct Case {
        const char* name;
        fs::perms perms;
        std::optional<win::ReplaceStep> failAt;
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms readWrite = readOnly | fs::perms::owner_write;
    const Case cases[] = {
        {"a folder we may not write in", readWrite, win::ReplaceStep::CreateTemporary},
        {"a full disk", readWrite, win::ReplaceStep::WriteBytes},
        {"a read-only file", readOnly, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs_.messages.clear();
        // Removing the file first gives each case a new one. Writing over a read-only file left by
        // another case could fail without notice, as Put does not check its stream.
        fs::remove(dir_ / "Fenwold.ini");
        Put("Fenwold.ini", "old settings");
        fs::permissions(dir_ / "Fenwold.ini", c.perms);
        struct stat before {};
        ASSERT_EQ(::stat(PathOf("Fenwold.ini").c_str(), &before), 0);
        qpx_test::ReplaceProbe probe;
        // Each injected step fails with the error that fits it: ENOSPC when bytes are written,
        // EACCES when the temporary file is created.
        if (c.failAt)
            probe.FailAt(*c.failAt, c.failAt == win::ReplaceStep::WriteBytes ? ENOSPC : EACCES);
        Settings s;
        Fill(s);
        CParamFile file(&s);
        file.SetPath(PathOf("Fenwold.ini"));
        EXPECT_FALSE(file.SerializeFile(true));
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, "Cannot write " + PathOf("Fenwold.ini") + ".\r\nThe previous settings are kept.");
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        const Bytes old = Get("Fenwold.ini");
        EXPECT_EQ(std::string(old.begin(), old.end()), "old settings");
        struct stat after {};
        ASSERT_EQ(::stat(PathOf("Fenwold.ini").c_str(), &after), 0);
        // The same inode proves that the file was not swapped for another one. Comparing the bytes
        // alone would miss a replacement with equal content.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // The mask drops bits outside the permission set, so the comparison sees only what the
        // case asked for.
        EXPECT_EQ(fs::status(dir_ / "Fenwold.ini").permissions() & fs::perms::all, c.perms);
        EXPECT_EQ(Names(dir_), std::vector<std::string>{"Fenwold.ini"});
        // A further call with false fails as well but adds no message, so the total stays at one.
        EXPECT_FALSE(file.SerializeFile(false));
        EXPECT_EQ(dialogs_.messages.size(), 1u);
    }
}

// The working folder may be shared: a link planted under a name the store might use must not
// lead it to truncate the link's target, and a store keeps the file's permissions.
TEST_F(ParamFileTest, AStoreFollowsNoPlantedLinkAndKeepsThePermissions)
{
    // The link's target lies in a folder of its own, so the listing of dir_ at the end shows only
    // what the store did there.
    const qpx_test::TempFolder elsewhere{"param_file_victim"};
    const std::string victim = elsewhere.File("victim");
    qpx_test::WriteBytes(victim, "precious");
    fs::create_symlink(victim, dir_ / "Fenwold.ini.tmp");
    Put("Fenwold.ini", "old settings");
    // Owner-only access is narrower than what a newly created file usually gets, so a store that
    // forgot to carry the permissions over would show up below.
    fs::permissions(dir_ / "Fenwold.ini", fs::perms::owner_read | fs::perms::owner_write);

    Settings s;
    Fill(s);
    CParamFile file(&s);
    file.SetPath(PathOf("Fenwold.ini"));
    ASSERT_TRUE(file.SerializeFile(true));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(qpx_test::ReadBytes(victim), "precious");
    // The link must survive as a link: the store neither wrote through it nor removed it nor
    // renamed its own file over it.
    EXPECT_TRUE(fs::is_symlink(dir_ / "Fenwold.ini.tmp"));
    EXPECT_EQ(Get("Fenwold.ini").size(), kFilledSettingsBytes);
    EXPECT_EQ(fs::status(dir_ / "Fenwold.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"Fenwold.ini", "Fenwold.ini.tmp"}));
}

TEST_F(ParamFileTest, EmptyMissingAndDamagedArchives)
{
    Put("empty.ini", "");
    Settings s;
    CParamFile file;
    EXPECT_FALSE(file.LoadArchive(&s, PathOf("empty.ini").c_str()));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text,
              "Size of " + PathOf("empty.ini") + " is 0.\r\nAll parameters will be set to default");
    EXPECT_EQ(dialogs_.messages[0].caption, "Error");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    // An empty file is turned away before Serialize is called, so the object is not touched at
    // all.
    EXPECT_EQ(s.calls, 0);
    EXPECT_FALSE(file.IsOpen());

    dialogs_.messages.clear();
    EXPECT_FALSE(file.LoadArchive(&s, PathOf("none.ini").c_str()));  // tells the truth now
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(s.calls, 0);

    // Written whole, then cut inside the colour: the names read cleanly but are not taken.
    Settings full;
    Fill(full);
    CParamFile writer(&full);
    writer.SetPath(PathOf("Fenwold.ini"));
    ASSERT_TRUE(writer.SerializeFile(true));
    Bytes bytes = Get("Fenwold.ini");
    // The whole file has 30 bytes and the colour takes the last four, from offset 26. Cutting to
    // 28 leaves half of it, so version and names can be read but the final read fails.
    bytes.resize(bytes.size() - 2);
    Put("Fenwold.ini", std::string(bytes.begin(), bytes.end()));

    dialogs_.messages.clear();
    Settings defaults;
    // A name that is not in the file makes it visible if the names that were read were taken over
    // after all.
    defaults.names = {"mine"};
    EXPECT_FALSE(file.LoadArchive(&defaults, PathOf("Fenwold.ini").c_str()));
    EXPECT_EQ(defaults.calls, 1);
    EXPECT_EQ(defaults.version, 0u);
    EXPECT_EQ(defaults.names, std::vector<std::string>{"mine"});
    EXPECT_EQ(defaults.colour, 0u);
    ASSERT_EQ(dialogs_.messages.size(), 1u);  // reported once
    EXPECT_EQ(dialogs_.messages[0].text, "The settings file is damaged.\nUsing default values.");
    EXPECT_EQ(dialogs_.messages[0].caption, "Loading settings");
    EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONINFORMATION);
    EXPECT_FALSE(fs::exists(dir_ / "Fenwold.ini"));  // written anew at the next store
    // Kept beside it for the user, in place of an older damaged copy.
    EXPECT_EQ(Get("Fenwold.ini.damaged"), bytes);

    dialogs_.messages.clear();
    Bytes other = bytes;
    // One byte less, 27 against 28, makes this damaged file differ from the first, so the check
    // below can tell which of the two was kept.
    other.resize(other.size() - 1);
    Put("Fenwold.ini", std::string(other.begin(), other.end()));
    EXPECT_FALSE(file.LoadArchive(&defaults, PathOf("Fenwold.ini").c_str()));
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(Get("Fenwold.ini.damaged"), other);
    // Only one damaged copy remains after two failures. Names sorts by byte value, which puts the
    // capital F before the small e.
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"Fenwold.ini.damaged", "empty.ini"}));
}

TEST_F(ParamFileTest, BrowseAndCancel)
{
    CParamFile file;
    file.SetPath("cmds/start.cmd");
    // The scripted answers are used up in order, one per dialog: no answer, an empty one, then a
    // path.
    dialogs_.fileAnswers = {std::nullopt, std::string(""), std::string("/fw/images/new.bin")};
    EXPECT_FALSE(file.Browse("Images (*.bin)|*.bin|", "/fw", false));
    EXPECT_FALSE(file.Browse("Images (*.bin)|*.bin|", "/fw", false));  // an empty answer is a cancel
    EXPECT_EQ(file.GetPath(), "cmds/start.cmd");
    ASSERT_EQ(dialogs_.fileRequests.size(), 2u);
    EXPECT_TRUE(dialogs_.fileRequests[0].open);
    EXPECT_EQ(dialogs_.fileRequests[0].fileName, "cmds/start.cmd");
    EXPECT_EQ(dialogs_.fileRequests[0].filter, "Images (*.bin)|*.bin|");
    EXPECT_EQ(dialogs_.fileRequests[0].initialFolder, "/fw");

    const std::string folderBefore = file.GetFolder();
    EXPECT_TRUE(file.Browse("", "", true));
    // The third argument of Browse picks the kind of dialog: false asks for a file to open, true
    // for one to save.
    EXPECT_FALSE(dialogs_.fileRequests[2].open);
    EXPECT_EQ(file.GetPath(), "/fw/images/new.bin");
    EXPECT_EQ(file.GetName(), "new.bin");
    EXPECT_EQ(file.GetFileFolder(), "/fw/images/");
    EXPECT_EQ(file.GetExtension(), "bin");
    EXPECT_EQ(file.GetRelativePath(), "/fw/images/new.bin");  // outside the working folder
    EXPECT_EQ(file.GetFolder(), folderBefore);                // choosing never moves it
}

TEST_F(ParamFileTest, RelativePathOnlyBelowTheWorkingFolder)
{
    CParamFile file;
    const std::string folder = file.GetFolder();  // ends with "/"
    // The closing slash is dropped and an x added, so for a folder "/w/" the sibling is
    // "/wx/y.cmd". A plain prefix test without the slash would wrongly take it for a file below
    // "/w".
    const std::string sibling = folder.substr(0, folder.size() - 1) + "x/y.cmd";
    dialogs_.fileAnswers = {folder + "sub/z.cmd", sibling, folder + "top.cmd"};
    ASSERT_TRUE(file.Browse("", "", false));
    EXPECT_EQ(file.GetRelativePath(), "./sub/z.cmd");
    ASSERT_TRUE(file.Browse("", "", false));
    EXPECT_EQ(file.GetRelativePath(), sibling);  // shares a prefix, but is no subfolder
    ASSERT_TRUE(file.BrowseWithFileDialog("", ""));
    EXPECT_EQ(file.GetRelativePath(), "./top.cmd");
}

TEST_F(ParamFileTest, FileDialogFilterAndFlags)
{
    CParamFile file;
    file.SetPath("fw/image.bin");
    dialogs_.fileAnswers = {std::nullopt, std::nullopt};
    EXPECT_FALSE(file.BrowseWithFileDialog("Hex (*.hex)|*.hex", "/start"));
    file.SetOpenDialog(false);
    EXPECT_FALSE(file.BrowseWithFileDialog("Hex (*.hex)|*.hex", ""));
    ASSERT_EQ(dialogs_.fileRequests.size(), 2u);
    const mfc::FileDialogRequest& open = dialogs_.fileRequests[0];
    // The filter is put together from the current path's extension, then all files, then the
    // caller's own filter, closed with a bar. The caller's text must therefore come without its
    // final bar.
    EXPECT_EQ(open.filter, "bin Files (*.bin)|*.bin|All Files (*.*)|*.*|Hex (*.hex)|*.hex|");
    EXPECT_EQ(open.defaultExtension, "bin");
    EXPECT_EQ(open.fileName, "fw/image.bin");
    EXPECT_EQ(open.initialFolder, "/start");
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.flags, mfc::OFN_HIDEREADONLY);
    const mfc::FileDialogRequest& save = dialogs_.fileRequests[1];
    EXPECT_FALSE(save.open);
    // Saving asks before overwriting or creating, and the flag used for opening is not carried
    // over.
    EXPECT_EQ(save.flags, mfc::OFN_OVERWRITEPROMPT | mfc::OFN_CREATEPROMPT);
    EXPECT_EQ(file.GetPath(), "fw/image.bin");
}

TEST_F(ParamFileTest, EditorGetsTheAbsolutePathAndFailuresAreReported)
{
    std::vector<updater::EditorRequest> launched;
    // The launcher captures this by reference, so changing it later changes the result of the next
    // launch. Zero counts as success; another value, here 2, makes the call fail and appears in
    // the message.
    std::int32_t answer = 0;
    updater::ScopedEditorLauncher launcher([&](const updater::EditorRequest& r) {
        launched.push_back(r);
        return answer;
    });
    CParamFile file;
    const std::string folder = file.GetFolder();

    file.SetPath(".\\cmds\\x.cmd");
    // Zero for width and height selects the default of 400 by 400, while other sizes are passed on
    // as they are.
    EXPECT_TRUE(file.EditWithNotepad(0, 0));
    file.SetPath("plain.cmd");
    EXPECT_TRUE(file.EditWithNotepad(640, 480));
    file.SetPath("/abs/y.cmd");
    answer = 2;
    EXPECT_FALSE(file.EditWithNotepad(0, 0));

    ASSERT_EQ(launched.size(), 3u);
    // The leading dot is replaced by the working folder and the remaining backslash becomes a
    // slash, unlike in MakeAbsolute, which keeps it.
    EXPECT_EQ(launched[0].path, folder + "cmds/x.cmd");
    EXPECT_EQ(launched[0].x, 10);
    EXPECT_EQ(launched[0].y, 10);
    EXPECT_EQ(launched[0].width, 400);
    EXPECT_EQ(launched[0].height, 400);
    EXPECT_EQ(launched[1].path, folder + "plain.cmd");
    EXPECT_EQ(launched[1].width, 640);
    EXPECT_EQ(launched[1].height, 480);
    EXPECT_EQ(launched[2].path, "/abs/y.cmd");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Process creation error (2)");
}

TEST_F(ParamFileTest, OpenedAndEditedDotPathAreTheSameFile)
{
    std::vector<updater::EditorRequest> launched;
    updater::ScopedEditorLauncher launcher([&](const updater::EditorRequest& r) {
        launched.push_back(r);
        return 0;
    });
    // A file in the working folder, named the Windows way.
    const std::string name = "param_file_dot_" + std::to_string(::getpid()) + ".cmd";
    // The process number in the name keeps parallel runs apart in the shared working folder. The
    // stream is a temporary, so the file is closed and complete when this statement ends.
    std::ofstream(fs::current_path() / name) << "*RST\r\n";
    CParamFile file;
    file.SetPath(".\\" + name);
    EXPECT_EQ(file.ResolvedPath(), file.GetFolder() + name);
    EXPECT_TRUE(file.Exists());
    ASSERT_TRUE(file.Open(false, true));
    std::string line;
    EXPECT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "*RST");
    file.Close();
    EXPECT_TRUE(file.EditWithNotepad(0, 0));
    ASSERT_EQ(launched.size(), 1u);
    // The editor must get the very path that Exists and Open resolve to, or the user would edit a
    // different file from the one that is read.
    EXPECT_EQ(launched[0].path, file.ResolvedPath());
    // Deleting goes through the dotted path too, and it also clears the working folder, which the
    // temporary folder's cleanup does not cover.
    file.Delete();
    EXPECT_FALSE(fs::exists(fs::current_path() / name));
}

// The updater upper-cases its command line; the file typed in lower case is found below the home folder.
TEST_F(ParamFileTest, UpperCasedDrivePathFromTheCommandLineOpensTheFileBelowHome)
{
    const char* home = std::getenv("HOME");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::string savedHome = home != nullptr ? home : "";
    fs::create_directories(dir_ / "fw");
    Put("fw/a.qpx", "image");
    // With the home folder moved to the test's own, the drive path C:\FW\A.QPX has to lead to
    // fw/a.qpx in there, matched without regard to case.
    setenv("HOME", dir_.c_str(), 1);

    updater::CCommandLineOptions options;
    options.Parse("update=c:\\fw\\a.qpx");
    ASSERT_EQ(options.updateFile, "C:\\FW\\A.QPX");

    CParamFile file;
    file.SetPath(options.updateFile);
    EXPECT_TRUE(file.Exists());
    ASSERT_TRUE(file.Open(true, true));
    // The buffer is zeroed and longer than the five bytes read, so it can be compared as a C
    // string.
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, sizeof bytes), 5u);
    EXPECT_EQ(std::string(bytes), "image");
    file.Close();

    // The framework's files take the same way.
    mfc::CFile direct;
    EXPECT_TRUE(direct.Open(options.updateFile, mfc::CFile::modeRead));
    direct.Close();

    // A file written there lands in the folder that exists, under its own name.
    CParamFile written;
    // The folder is matched to the existing fw, but no file of this name exists in any case, so
    // the new one keeps its capitals.
    written.SetPath("C:\\FW\\NEW.BIN");
    ASSERT_TRUE(written.OpenWrite(true, true));
    written.Close();
    EXPECT_TRUE(fs::exists(dir_ / "fw" / "NEW.BIN"));

    // A settings file stored under the upper-cased name replaces the one that is there.
    Put("fw/set.ini", "old");
    Settings settings;
    CParamFile stored(&settings);
    stored.SetPath("C:\\FW\\SET.INI");
    ASSERT_TRUE(stored.SerializeFile(true));
    EXPECT_FALSE(fs::exists(dir_ / "fw" / "SET.INI"));
    EXPECT_EQ(Names(dir_ / "fw"), (std::vector<std::string>{"NEW.BIN", "a.qpx", "set.ini"}));
    // The old content was three bytes long. Settings without names take 12 bytes, so a greater
    // size shows that the lower-case file was really rewritten.
    EXPECT_GT(Get("fw/set.ini").size(), 3u);
    EXPECT_TRUE(dialogs_.messages.empty());

    // An unset variable is not the same as an empty one, so it is removed again when there was
    // none before.
    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}
