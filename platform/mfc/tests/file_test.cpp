// File objects: text and binary reads and writes, lengths and seeks, failures (FIFOs included),
// removing and copying, and splitting paths.

#include "qpx_test/split_path_cases.h"
#include "qpx_test/temp_folder.h"
#include "mfc/file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using mfc::CFile;
using mfc::CFileException;
using mfc::CStdioFile;

namespace {

class FileTest : public ::testing::Test {
protected:

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    void Put(const std::string& name, const std::string& bytes) const
    {
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // the bytes can be read as soon as Put returns.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    qpx_test::TempFolder folder_{"mfc_file"};
    // Must stay below folder_: members are initialised in order of declaration, and this one asks
    // folder_ for its path.
    fs::path dir_{folder_.Path()};
};

}  // namespace

TEST_F(FileTest, TextReadsDropLineEndsOfEitherKind)
{
    // Covers both line ends, an empty line between two of them, a carriage return inside a line,
    // and a last line without a newline, which still counts as a line.
    Put("cmd.txt", "one\r\ntwo\nthree\r\n\r\nin\rside\nlast\r");
    CStdioFile file;
    ASSERT_TRUE(file.Open(PathOf("cmd.txt"), CFile::modeRead | CFile::typeText));
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadString(line))
        lines.push_back(line);
    // A carriage return that does not end a line is part of the text.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "in\rside", "last\r"}));
    // Asking again after the end keeps failing, and clears the line each time.
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_EQ(line, "");
}

TEST_F(FileTest, EmptyTextFileHasNoLines)
{
    Put("empty.txt", "");
    CStdioFile file;
    ASSERT_TRUE(file.Open(PathOf("empty.txt"), CFile::modeRead));
    std::string line = "stale";
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_EQ(line, "");
}

// Even with typeText no line end is translated on writing. The file is closed before the check so
// that buffered text has reached the disk.
TEST_F(FileTest, TextWritesKeepTheirBytes)
{
    CStdioFile file;
    ASSERT_TRUE(file.Open(PathOf("out.txt"), CFile::modeWrite | CFile::modeCreate | CFile::typeText));
    EXPECT_TRUE(file.WriteString("a\r\nb\n"));
    file.Close();
    EXPECT_EQ(Get("out.txt"), "a\r\nb\n");
}

TEST_F(FileTest, LengthSeekAndReadCount)
{
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once.
    Put("data.bin", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
    CFile file;
    ASSERT_TRUE(file.Open(PathOf("data.bin"), CFile::modeRead | CFile::typeBinary));
    EXPECT_EQ(file.GetLength(), 10u);
    // From position 0 this moves to 4. Reading three bytes gives 4, 5 and 6 and leaves the
    // position at 7, so the read of eight further down finds only 7, 8 and 9.
    EXPECT_EQ(file.Seek(4, CFile::current), 4);
    unsigned char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 3), 3u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[2], 6);
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_EQ(file.GetLength(), 10u);  // asking for the length keeps the position
    EXPECT_EQ(file.Read(buf, 8), 3u);  // only three are left
    EXPECT_EQ(buf[2], 9);
    EXPECT_EQ(file.Read(buf, 8), 0u);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], 0);
    // Two bytes before the end of ten is position 8. A target before the start is refused with -1.
    EXPECT_EQ(file.Seek(-2, CFile::end), 8);
    EXPECT_EQ(file.Seek(-20, CFile::begin), -1);
}

TEST_F(FileTest, CreateTruncatesAndLengthCountsUnflushedWrites)
{
    Put("x.bin", "0123456789");
    CFile file;
    ASSERT_TRUE(file.Open(PathOf("x.bin"), CFile::modeWrite | CFile::modeCreate | CFile::typeBinary));
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_TRUE(file.Write("abc", 3));
    // Asked before Close, so the three bytes count even if they are still in a buffer.
    EXPECT_EQ(file.GetLength(), 3u);
    file.Close();
    EXPECT_EQ(Get("x.bin"), "abc");
}

TEST_F(FileTest, PathsWithBackslashesReachTheFile)
{
    fs::create_directories(dir_ / "sub");
    Put("sub/f.cmd", "x");
    CFile file;
    // On POSIX systems a backslash is an ordinary character in a name, so Open has to turn it into
    // a separator to find this file.
    EXPECT_TRUE(file.Open(dir_.string() + "\\sub\\f.cmd", CFile::modeRead));
}

TEST_F(FileTest, FailuresSayWhyAndAreCut)
{
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(PathOf("missing.txt"), CFile::modeRead, &error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.cause, CFileException::fileNotFound);
    const std::string message = error.GetErrorMessage();
    EXPECT_NE(message.find("missing.txt"), std::string::npos);

    // Room for ten characters and the terminator, so a longer message is cut to its first ten.
    char cut[11];
    EXPECT_TRUE(error.GetErrorMessage(cut, sizeof cut));
    EXPECT_EQ(std::string(cut), message.substr(0, 10));

    CFileException folderError;
    EXPECT_FALSE(file.Open(dir_.string(), CFile::modeRead, &folderError));  // a folder is no file
    // Any cause will do here; the test does not fix which one a folder gives.
    EXPECT_NE(folderError.cause, CFileException::none);

    CFileException none;
    // With no failure recorded the call returns false, and it must also overwrite the text left in
    // the buffer by the earlier call.
    EXPECT_FALSE(none.GetErrorMessage(cut, sizeof cut));
    EXPECT_STREQ(cut, "");
}

// A FIFO that nobody writes to would hold open(2) for ever: it must be refused at once, with a
// reason, for reading and for writing alike. Should the open block after all, the test opens
// the other end itself, so it fails instead of hanging.
TEST_F(FileTest, AFifoIsRefusedWithoutWaiting)
{
    const std::string fifo = PathOf("image.qpx");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const unsigned mode : {unsigned{CFile::modeRead}, unsigned{CFile::modeWrite | CFile::modeCreate},
                                unsigned{CFile::modeReadWrite}}) {
        SCOPED_TRACE(mode);
        CFile file;
        CFileException error;
        // The open runs on its own thread so that this one can give up waiting. The error is
        // filled in on that thread and is read only after get() has returned.
        auto opened = std::async(std::launch::async, [&] { return file.Open(fifo, mode | CFile::typeBinary, &error); });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the open waits for the other end of the FIFO";
            // Opens the end opposite to the one the mode asked for, which releases a blocked open.
            // O_NONBLOCK keeps this call from waiting in turn.
            const int other = ::open(fifo.c_str(), (mode == CFile::modeRead ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            opened.wait();
            ::close(other);
        }
        EXPECT_FALSE(opened.get());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.cause, CFileException::invalidFile);
        EXPECT_EQ(error.GetErrorMessage(), fifo + ": not a regular file");
    }
    // Opening with modeCreate must not have replaced the FIFO with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(FileTest, RemoveAndCopy)
{
    Put("a.bin", "alpha");
    Put("b.bin", "beta");
    // True as the third argument refuses to overwrite: the copy fails and the old content stays.
    // With false the target is replaced, and where no target exists true does no harm.
    EXPECT_FALSE(CFile::Copy(PathOf("a.bin"), PathOf("b.bin"), true));
    EXPECT_EQ(Get("b.bin"), "beta");
    EXPECT_TRUE(CFile::Copy(PathOf("a.bin"), PathOf("b.bin"), false));
    EXPECT_EQ(Get("b.bin"), "alpha");
    EXPECT_TRUE(CFile::Copy(PathOf("a.bin"), PathOf("c.bin"), true));
    EXPECT_EQ(Get("c.bin"), "alpha");

    EXPECT_TRUE(CFile::Remove(PathOf("a.bin")));
    EXPECT_FALSE(fs::exists(dir_ / "a.bin"));
    CFileException error;
    EXPECT_FALSE(CFile::Remove(PathOf("a.bin"), &error));
    EXPECT_EQ(error.cause, CFileException::fileNotFound);
    // The source was removed above, so the copy fails even though overwriting is allowed.
    EXPECT_FALSE(CFile::Copy(PathOf("a.bin"), PathOf("d.bin"), false));
}

TEST(SplitPath, EitherSeparator)
{
    // The cases come from a shared table. The path in each message tells which one failed, as the
    // loop goes on after a mismatch.
    for (const qpx_test::SplitPathCase& c : qpx_test::kSplitPathCases) {
        const mfc::SplitPathResult r = mfc::SplitPath(c.path);
        EXPECT_EQ(r.folder, c.folder) << c.path;
        EXPECT_EQ(r.name, c.name) << c.path;
        EXPECT_EQ(r.extension, c.extension) << c.path;
    }
}
