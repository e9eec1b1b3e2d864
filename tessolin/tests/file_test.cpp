// Files: load and store, size limits, and replacing a file without ever losing the old one.
#include "qpx_test/temp_folder.h"
#include "common.h"
#include "internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tessolin_test;
namespace fs = std::filesystem;

namespace {

// The framework builds a new fixture object for each test, so every test starts with its own
// temporary folder. Put and Get use plain streams, so the fault hook does not affect them and they
// check the library independently.
class Files : public ::testing::Test {
protected:
    // The hook is global and outlives the fixture. Clearing it here also covers a test that left
    // early through a failed ASSERT, which would otherwise pass its faults on to the next test.
    void TearDown() override { tessolin::detail::fileFaultHook = nullptr; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Replaces any earlier content. The stream closes on return, so the bytes are in the file
    // before the library opens it.
    static void Put(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that cannot be opened gives empty bytes, so a lost file shows up as a content
    // mismatch.
    static Bytes Get(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }
    // Counts direct entries only, a subfolder as one. The tests use it to notice temporary files
    // left next to the target.
    std::size_t EntryCount() const
    {
        return std::size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    // Must stay declared before dir_, which is initialised from it; members are initialised in
    // order of declaration.
    qpx_test::TempFolder folder_{"tessolin"};
    fs::path dir_{folder_.Path()};
};

// The reported path must equal the one passed to the library, character for character. A failed
// ASSERT leaves only this helper, so the calling test continues.
void ExpectFileError(const std::function<void()>& f, QPXZXXCALCDLL_ERROR_TYPE_T type, const std::string& path)
{
    const auto error = Thrown(f);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->type, type);
    ASSERT_TRUE(error->text.has_value());
    EXPECT_EQ(*error->text, path);
}

// A small set padded to encode to exactly `total` bytes: 308 + 52 per S-parameter point + name growth.
CTessolin SetOfLength(std::uint32_t total)
{
    CTessolin d;
    FillSmall(d);
    // For 0x20000 this leaves 130764 bytes: 2514 points take 130728 and the name grows by the
    // other 36. The total must be at least 360, since FillSmall already fills one point.
    const std::uint32_t rest = total - 308;
    const std::uint32_t points = rest / 52;
    const std::uint32_t extra = rest % 52;  // a multiple of 4 here
    d.SetSParaCalPointNumber(points);
    // Point 0 keeps its 2e9 from FillSmall. Floats are 128 apart in this range, so each step of
    // 1000 is rounded to 1024 and the frequencies keep rising.
    for (std::uint32_t p = 1; p < points; ++p)
        d.SetSParaFreq(p, d.GetSParaFreq(p - 1) + 1e3f);
    d.SetSensorName("A" + std::string(extra, 'x'));
    return d;
}

}  // namespace

TEST_F(Files, StoreAndLoad)
{
    CTessolin a;
    FillFull(a);
    const std::string path = Path("set.kvt");
    tessolin::StoreKVTToFile(a, path.c_str());
    // Comparing with the reference block checks the encoding by itself; a round trip alone would
    // miss an error made the same way in both directions.
    EXPECT_EQ(Get(path), ReadData("full_rev2.bin"));
    CTessolin b;
    tessolin::LoadKVTFromFile(b, path.c_str());
    EXPECT_EQ(b.Visualize(), a.Visualize());
}

TEST_F(Files, LoadFailuresNameThePath)
{
    CTessolin d;
    FillSmall(d);
    // Taken before the failing loads and compared at the end, to show that none of them changes
    // the target set.
    const std::string before = d.Visualize();
    const std::string missing = Path("missing.kvt");
    ExpectFileError([&] { tessolin::LoadKVTFromFile(d, missing.c_str()); }, ERR_FILE_READ, missing);
    // An empty file can be read, so the error concerns its content and not the access.
    const std::string empty = Path("empty.kvt");
    Put(empty, {});
    ExpectFileError([&] { tessolin::LoadKVTFromFile(d, empty.c_str()); }, ERR_BAD_BUFFER, empty);
    const std::string folder = dir_.string();
    ExpectFileError([&] { tessolin::LoadKVTFromFile(d, folder.c_str()); }, ERR_FILE_READ, folder);
    Bytes bad = ReadData("full_rev2.bin");
    // Flipping one bit without Reseal shifts the byte sum by one, so it no longer matches the
    // stored checksum.
    bad[300] ^= 1;
    const std::string corrupt = Path("corrupt.kvt");
    Put(corrupt, bad);
    ExpectFileError([&] { tessolin::LoadKVTFromFile(d, corrupt.c_str()); }, ERR_BAD_CHECKSUM, corrupt);
    EXPECT_EQ(d.Visualize(), before);
}

// Only the first 0x20000 bytes of a file are read.
TEST_F(Files, LongFilesAreReadUpToTheBufferSize)
{
    Bytes content = ReadData("small_rev2.bin");
    // The valid block sits at the start, so what follows it, both within and beyond the read
    // limit, must not disturb parsing.
    content.resize(0x20000 + 5000, 0xAB);
    const std::string path = Path("long.kvt");
    Put(path, content);
    CTessolin d;
    tessolin::LoadKVTFromFile(d, path.c_str());
    EXPECT_EQ(d.GetSensorName(), "A");

    // A block that needs bytes beyond the first 0x20000 is cut short.
    CTessolin big = SetOfLength(0x20000 + 52);
    const Bytes block = big.WriteBuffer();
    ASSERT_EQ(block.size(), 0x20000u + 52);
    Put(path, block);
    ExpectFileError([&] { tessolin::LoadKVTFromFile(d, path.c_str()); }, ERR_BAD_BUFFER, path);
    // The name in the long block starts with A but goes on with padding, so a plain "A" shows that
    // the failed load left the earlier set in place.
    EXPECT_EQ(d.GetSensorName(), "A");
}

TEST_F(Files, StoreRefusesASetOfTheBufferSize)
{
    const std::string path = Path("limit.kvt");
    // The largest size these sets can have below the limit, since they grow in steps of 4 bytes.
    CTessolin fits = SetOfLength(0x20000 - 4);
    ASSERT_EQ(fits.WriteBuffer().size(), 0x20000u - 4);
    tessolin::StoreKVTToFile(fits, path.c_str());
    EXPECT_EQ(Get(path).size(), 0x20000u - 4);

    // WriteBuffer still encodes this size; only the file function refuses it. The limit is
    // exclusive: 131068 bytes pass and 131072 do not.
    CTessolin exact = SetOfLength(0x20000);
    ASSERT_EQ(exact.WriteBuffer().size(), 0x20000u);
    ExpectFileError([&] { tessolin::StoreKVTToFile(exact, path.c_str()); }, ERR_WRITE_PAST_END, path);
    // The refused store must leave the file from the first store untouched.
    EXPECT_EQ(Get(path).size(), 0x20000u - 4);

    // Encoding fails here before there is anything to write, yet the error still carries the path.
    CTessolin incomplete;
    ExpectFileError([&] { tessolin::StoreKVTToFile(incomplete, path.c_str()); }, ERR_INCOMPLETE_DATA, path);
}

TEST_F(Files, FailedWriteKeepsTheOldFile)
{
    using tessolin::detail::FileStep;
    // The hook lambda captures nothing, so it reads the current step from a static variable.
    static FileStep failing;
    const Bytes old = {'o', 'l', 'd'};
    // CreateTemp is not in this list because its failure leads to writing in place, which the next
    // test covers.
    for (FileStep step : {FileStep::Write, FileStep::Sync, FileStep::Close, FileStep::Rename}) {
        SCOPED_TRACE(int(step));
        const std::string path = Path("set.kvt");
        Put(path, old);
        failing = step;
        tessolin::detail::fileFaultHook = [](FileStep s) { return s == failing; };
        CTessolin d;
        FillSmall(d);
        ExpectFileError([&] { tessolin::StoreKVTToFile(d, path.c_str()); }, ERR_FILE_WRITE, path);
        tessolin::detail::fileFaultHook = nullptr;
        EXPECT_EQ(Get(path), old);
        // The target must be the only entry, so each failing step has to remove the temporary file
        // too.
        EXPECT_EQ(EntryCount(), 1u) << "temporary file left behind";
    }
}

TEST_F(Files, FolderWithoutRoomForATemporaryFileIsWrittenInPlace)
{
    using tessolin::detail::FileStep;
    const std::string path = Path("set.kvt");
    Put(path, {'o', 'l', 'd'});
    // Without a temporary file the store still succeeds, by writing straight to the target.
    tessolin::detail::fileFaultHook = [](FileStep s) { return s == FileStep::CreateTemp; };
    CTessolin d;
    FillSmall(d);
    tessolin::StoreKVTToFile(d, path.c_str());
    EXPECT_EQ(Get(path), ReadData("small_rev2.bin"));

    // When writing in place fails as well, the store has to report it. Only the error is checked
    // here, not what the file then holds.
    tessolin::detail::fileFaultHook = [](FileStep s) { return s == FileStep::CreateTemp || s == FileStep::Write; };
    ExpectFileError([&] { tessolin::StoreKVTToFile(d, path.c_str()); }, ERR_FILE_WRITE, path);
}

TEST_F(Files, ADirectoryIsNotReplaced)
{
    const std::string path = Path("folder");
    fs::create_directory(path);
    // The inner file makes the folder non-empty and shows afterwards that its content survived.
    Put(path + "/inside", {'x'});
    CTessolin d;
    FillSmall(d);
    ExpectFileError([&] { tessolin::StoreKVTToFile(d, path.c_str()); }, ERR_FILE_WRITE, path);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(Get(path + "/inside"), Bytes{'x'});
    EXPECT_EQ(EntryCount(), 1u);
}

// A device is written, never replaced by a plain file.
TEST_F(Files, DevicesAreWrittenInPlace)
{
    // Run as root, a rename over this path would turn the system's null device into a plain file,
    // hence the check of the file type afterwards.
    tessolin::WriteFile("/dev/null", Bytes{1, 2, 3});
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(Files, SymbolicLinkTargetIsReplaced)
{
    fs::create_directory(dir_ / "real");
    const std::string target = Path("real/set.kvt");
    Put(target, {'o', 'l', 'd'});
    const std::string link = Path("link.kvt");
    // The link target is relative to the folder of the link and not to the working directory, so
    // the library has to resolve it that way.
    fs::create_symlink("real/set.kvt", link);
    CTessolin d;
    FillSmall(d);
    tessolin::StoreKVTToFile(d, link.c_str());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(target), ReadData("small_rev2.bin"));
    // EntryCount does not look into subfolders, so the folder of the real file is counted
    // separately.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);
}

TEST_F(Files, PermissionBitsAreKept)
{
    const std::string path = Path("set.kvt");
    Put(path, {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    CTessolin d;
    FillSmall(d);
    tessolin::StoreKVTToFile(d, path.c_str());
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // The umask applies to the whole process, so it is fixed for this one store and then restored.
    // A new file gets 0666 without the bits of 022, which is 0644.
    const mode_t mask = ::umask(022);
    const std::string fresh = Path("fresh.kvt");
    tessolin::StoreKVTToFile(d, fresh.c_str());
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A stored file keeps its owner and group, as a file written in place would.
TEST_F(Files, OwnerIsKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    const std::string path = Path("owned.kvt");
    Put(path, {'o', 'l', 'd'});
    // Root has id 0, so a replacement file that merely kept its creator's ids would fail the
    // checks below.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    CTessolin d;
    FillSmall(d);
    tessolin::StoreKVTToFile(d, path.c_str());
    EXPECT_EQ(Get(path), ReadData("small_rev2.bin"));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);
}

// Replacing through a rename must not get round a file's write protection.
TEST_F(Files, WriteProtectedFileIsNotReplaced)
{
    // Root passes permission checks regardless of the mode bits, so the store would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is writable for root";
    const std::string path = Path("protected.kvt");
    const Bytes old = {'o', 'l', 'd'};
    Put(path, old);
    // Only the file is read-only. Its folder stays writable, so a rename alone would succeed and
    // the library has to test the file itself.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    CTessolin d;
    FillSmall(d);
    ExpectFileError([&] { tessolin::StoreKVTToFile(d, path.c_str()); }, ERR_FILE_WRITE, path);
    EXPECT_EQ(Get(path), old);
    EXPECT_EQ(EntryCount(), 1u);
    const std::string link = Path("link.kvt");
    fs::create_symlink("protected.kvt", link);
    // Through a link the protection of the target counts, but the error names the link, the path
    // the caller passed.
    ExpectFileError([&] { tessolin::StoreKVTToFile(d, link.c_str()); }, ERR_FILE_WRITE, link);
    EXPECT_EQ(Get(path), old);
}

TEST_F(Files, ReadFileReadsAtMostCount)
{
    const std::string path = Path("bytes");
    Put(path, {1, 2, 3, 4, 5});
    char buffer[8] = {};
    EXPECT_EQ(tessolin::ReadFile(path.c_str(), buffer, 3), 3u);
    EXPECT_EQ(buffer[2], 3);
    // Asking for more than the file holds is no error; the result is the number of bytes read.
    EXPECT_EQ(tessolin::ReadFile(path.c_str(), buffer, 8), 5u);
    // The form that returns a vector sizes it to the bytes read, so a count of 100 still gives
    // five.
    EXPECT_EQ(tessolin::ReadFile(path.c_str(), 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(tessolin::ReadFile(path.c_str(), 100), (Bytes{1, 2, 3, 4, 5}));
    const std::string missing = Path("nothing");
    ExpectFileError([&] { tessolin::ReadFile(missing.c_str(), buffer, 8); }, ERR_FILE_READ, missing);
    ExpectFileError([&] { tessolin::WriteFile(Path("no/such/folder").c_str(), Bytes{1}); }, ERR_FILE_WRITE,
                    Path("no/such/folder"));
    // The new content is shorter than the old five bytes, so any leftover tail would show.
    tessolin::WriteFile(path.c_str(), Bytes{9, 8});
    EXPECT_EQ(Get(path), (Bytes{9, 8}));
}
