// Reads share one parsed copy of an INI file: hundreds of keys read it once, and every way the
// file can change (written here, rewritten in place by another program with or without its old
// times, replaced, removed, changed in a batch) is seen at the next read.

#include "win/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "qpx_test/temp_folder.h"

namespace win {
namespace {

using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// Longer than the time a file must have been still before its copy is kept.
void LetFilesSettle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

// Rewrites the bytes of the file itself, as an editor or another program without our
// replacement would (same inode).
void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

void SetModifiedTime(const std::string& path, const timespec& when)
{
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ModifiedTime(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

// Eight sections of 53 keys, as the viewer's start-up reads them.
std::string StartUpFile()
{
    std::string text;
    for (int n = 1; n <= 8; ++n) {
        text += "[SENS" + std::to_string(n) + "_MODE]\r\n";
        for (int k = 0; k < 53; ++k)
            text += "Key" + std::to_string(k) + "=" + std::to_string(n * 100 + k) + "\r\n";
    }
    return text;
}

TEST(ProfileCache, ManyReadsOfAStillFileReadItOnce)
{
    TempFolder folder;
    const std::string file = folder.File("Sentavo.INI");
    WriteBytes(file, StartUpFile());
    LetFilesSettle();

    const std::uint64_t before = ProfileFileReads();
    char buffer[750];
    for (int n = 1; n <= 8; ++n)
        for (int k = 0; k < 53; ++k) {
            const std::string section = "sens" + std::to_string(n) + "_mode";  // any letter case
            const std::string key = "KEY" + std::to_string(k);
            ASSERT_EQ(GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str()),
                      std::to_string(n * 100 + k).size());
            EXPECT_EQ(std::string(buffer), std::to_string(n * 100 + k));
        }
    EXPECT_EQ(GetPrivateProfileInt("SENS8_MODE", "Key52", -1, file), 852);
    EXPECT_EQ(GetPrivateProfileString("SENS8_MODE", "absent", "dflt ", file), "dflt");
    EXPECT_EQ(ProfileFileReads() - before, 1u);
}

// Each way a file changes after its copy was kept, and the value the next read must give.
struct Change {
    const char* name;
    std::function<void(const std::string& path)> apply;
    const char* value;  // of [A] k after the change
};

TEST(ProfileCache, EveryChangeOfTheFileIsSeenAtTheNextRead)
{
    const std::string original = "[A]\r\nk=1\r\n";
    const Change changes[] = {
        {"rewritten in place, same size", [](const std::string& p) { RewriteInPlace(p, "[A]\r\nk=2\r\n"); }, "2"},
        {"rewritten in place with its old modification time",
         [](const std::string& p) {
             const timespec old = ModifiedTime(p);
             RewriteInPlace(p, "[A]\r\nk=3\r\n");
             SetModifiedTime(p, old);
         },
         "3"},
        {"grown", [](const std::string& p) { WriteBytes(p, "[A]\r\nk=44\r\n"); }, "44"},
        {"replaced by another file with the same size and times",
         [](const std::string& p) {
             const timespec old = ModifiedTime(p);
             WriteBytes(p + ".new", "[A]\r\nk=5\r\n");
             SetModifiedTime(p + ".new", old);
             std::filesystem::rename(p + ".new", p);
         },
         "5"},
        {"written through the profile functions",
         [](const std::string& p) { EXPECT_EQ(WritePrivateProfileString("A", "k", "6", p), TRUE); }, "6"},
        {"changed in a batch", [](const std::string& p) {
             ProfileBatch batch(p);
             EXPECT_EQ(WritePrivateProfileString("A", "k", "7", p), TRUE);
             EXPECT_EQ(GetPrivateProfileString("A", "k", "", p), "7");
             EXPECT_EQ(batch.Close(), TRUE);
         }, "7"},
        {"removed", [](const std::string& p) { std::filesystem::remove(p); }, "default"},
    };
    // Every file settles at once, so the test waits only once; each case then runs alone, its
    // file read and kept just before its change, whatever the other cases did to the copies.
    TempFolder folder;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        paths.push_back(folder.File("f" + std::to_string(i) + ".ini"));
        WriteBytes(paths.back(), original);
    }
    LetFilesSettle();

    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i].name);
        const std::string& path = paths[i];
        ASSERT_EQ(GetPrivateProfileString("A", "k", "default", path), "1");
        const std::uint64_t before = ProfileFileReads();
        ASSERT_EQ(GetPrivateProfileString("A", "k", "default", path), "1");
        ASSERT_EQ(ProfileFileReads(), before) << "the read before the change was not served from the kept copy";
        changes[i].apply(path);
        EXPECT_EQ(GetPrivateProfileString("A", "k", "default", path), changes[i].value);
    }
}

TEST(ProfileCache, AFileChangedJustBeforeItsReadIsReadAgain)
{
    // A change within the file system's time grain may leave every stamp as it was; such a
    // file is not trusted to its copy.
    TempFolder folder;
    const std::string file = folder.File("fresh.ini");
    WriteBytes(file, "[A]\r\nk=1\r\n");
    const timespec written = ModifiedTime(file);
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "1");
    RewriteInPlace(file, "[A]\r\nk=2\r\n");
    SetModifiedTime(file, written);
    const std::uint64_t before = ProfileFileReads();
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "2");
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "2");
    EXPECT_EQ(ProfileFileReads() - before, 2u);
    EXPECT_EQ(ReadBytes(file), "[A]\r\nk=2\r\n");
}

TEST(ProfileCache, AYoungFileIsTrustedOnlyFromAReadAfterItSettled)
{
    // Time passing does not make a copy read while its file was young good: the file may have
    // changed after that read without moving its stamp. Only a copy read after the file has been
    // still long enough serves without reading the file.
    TempFolder folder;
    const std::string file = folder.File("young.ini");
    WriteBytes(file, "[A]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "1");
    LetFilesSettle();
    const std::uint64_t before = ProfileFileReads();
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "1");
    EXPECT_EQ(ProfileFileReads() - before, 1u) << "a copy read while the file was young was trusted";
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "1");
    EXPECT_EQ(ProfileFileReads() - before, 1u) << "a copy read after the file settled was not kept";
}

}  // namespace
}  // namespace win
