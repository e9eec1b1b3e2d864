// Batches of INI writes: one file replacement when the batch closes, reads that see its writes,
// nesting and failures.

#include "win/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qpx_test/replace_hook.h"
#include "qpx_test/temp_folder.h"

using namespace win;
using qpx_test::ReadBytes;
using qpx_test::ReplaceProbe;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

namespace {

// The uneven layout is on purpose: one key has blanks around "=", one has none, a comment sits
// between the keys and a blank line ends [A]. Later tests compare whole files, so a rewrite that
// tidied the spacing, as in "k = 49" turning into "k=49", would show.
const std::string kFile = "; top\r\n[A]\r\nk = old\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n";

// One profile write: a null key deletes the section, a null value the key.
struct Op {
    const char* section;
    const char* key;
    const char* value;
};

// Counts the direct entries of the folder, of whatever kind. The failure test uses it to show that
// only the INI file remains after a replacement that failed halfway.
std::size_t EntriesIn(const std::string& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

struct SequenceCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits only.
    const char* name;
    // An empty string is a different case: there the file exists with no bytes.
    std::optional<std::string> before;  // nullopt: no file
    std::vector<Op> ops;
};

class ProfileBatchBytes : public ::testing::TestWithParam<SequenceCase> {};

// The batch must leave exactly what the same writes leave one by one (their bytes are pinned by
// the single-write tests), with one replacement at most.
TEST_P(ProfileBatchBytes, SameAsWritingKeyByKeyInOneReplacement)
{
    const SequenceCase& c = GetParam();
    TempFolder folder;
    const std::string single = folder.File("single.ini");
    const std::string batched = folder.File("batched.ini");
    if (c.before) {
        WriteBytes(single, *c.before);
        WriteBytes(batched, *c.before);
    }
    // The reference file is written outside any batch, so each call here goes to the file on its
    // own.
    for (const Op& op : c.ops)
        ASSERT_EQ(WritePrivateProfileString(op.section, op.key, op.value, single.c_str()), TRUE);

    ReplaceProbe probe;
    {
        ProfileBatch batch(batched);
        for (const Op& op : c.ops)
            ASSERT_EQ(WritePrivateProfileString(op.section, op.key, op.value, batched.c_str()), TRUE);
        EXPECT_EQ(probe.Replacements(batched), 0) << "written before the batch closed";
        // An explicit close hands back the result, which the destructor cannot do. The error code
        // on the next line must be read before another profile call can change it.
        EXPECT_EQ(batch.Close(), TRUE);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    }
    // Some sequences may end with no file, such as deleting from a missing one. Both sides must
    // agree on that first, and the bytes are read only when there are files to compare.
    ASSERT_EQ(std::filesystem::exists(batched), std::filesystem::exists(single));
    if (std::filesystem::exists(single)) {
        EXPECT_EQ(ReadBytes(batched), ReadBytes(single));
    }
    // The bound is "at most" because a batch may have nothing to write: ChangeAndChangeBack takes
    // j from 2 to 5 and back to 2.
    EXPECT_LE(probe.Replacements(batched), 1);
}

// Several cases return to a name in other letters, as "s1_mode"/"mode" after "S1_MODE"/"Mode", or
// touch a section again after it lost a key or was removed. That is where a batch's in-memory
// state could drift from what single writes leave.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileBatchBytes,
    ::testing::Values(
        SequenceCase{"NewFile", std::nullopt,
                     {{"S1_MODE", "Mode", "0"}, {"S1_MODE", "ContAVAper", ".1"}, {"S1_AVER", "Enable", "1"},
                      {"s1_mode", "mode", "3"}, {"S1_TRIG", "level", "-30"}}},
        SequenceCase{"ExistingCrLf", kFile,
                     {{"a", "K", "new"}, {"A", "added", "v"}, {"C", "z", "9"}, {"B", "x", nullptr},
                      {"C", "y", "8"}}},
        SequenceCase{"ExistingLf", std::string("[A]\nk=1"), {{"A", "j", "2"}, {"N", "k", "1"}, {"A", "k", "3"}}},
        SequenceCase{"DeleteSections", kFile, {{"A", nullptr, nullptr}, {"B", "y", "2"}, {"B", nullptr, nullptr}}},
        SequenceCase{"DeleteFromMissingFile", std::nullopt, {{"A", "k", nullptr}, {"A", nullptr, nullptr}}},
        SequenceCase{"CreateThenDeleteAll", std::nullopt, {{"A", "k", "1"}, {"A", nullptr, nullptr}}},
        SequenceCase{"ChangeAndChangeBack", kFile, {{"A", "j", "5"}, {"A", "j", "2"}}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Files with the shapes a batch must keep byte for byte: line ends of each kind (mixed ones
// too), a last line without an end or ended by a lone CR, lines before the first section,
// duplicate sections spelled in other cases, comments and odd lines among the keys.
const std::vector<std::optional<std::string>> kMixFiles = {
    std::nullopt,
    std::string(),
    kFile,
    std::string("[A]\nk=1\n\n[b]\nx = 'q'\n;c\n"),
    std::string("; lead\nfree text\n[A]\r\nk=1\r\n[B]\r\nx=2"),
    std::string("[a]\r\nK=1\r\n[B]\r\nx=1\r\n[A]\r\nk=2\r\nj=3\r\n; tail\r\n[DUP]\r\n[dup]\r\nx=9\r\n"),
    std::string("[A]\nk=1\n[open\nj=2\nno equals\n[B]\n  [B]  \nx=\"v\"\r"),
    std::string("\r\n\n[A]\r\n"),
    std::string("[B]\r\nx=1\r\n[A]"),
    std::string("[A]\nk=1\n[B]\r\nx=1\r\n[C]\r\ny=1"),
};

// Draws one write at a time from small pools, so that names meet: sections and keys in other
// cases, new and existing ones, values with blanks and quotes, the value a key already has.
class WriteMix {
public:
    // The seed alone decides the sequence, so the seed printed in a failure trace replays the same
    // writes.
    explicit WriteMix(std::uint32_t seed) : random_(seed) {}

    Op Next()
    {
        // "DUP" meets the file with both [DUP] and [dup], and "open" meets the one with the
        // unfinished header "[open". "New" and "n2" are in none of the files at the start.
        static const char* const sections[] = {"A", "a", "B", "b", "DUP", "New", "n2", "open"};
        static const char* const keys[] = {"k", "K", "j", "x", "X", "new", "Added"};
        static const char* const values[] = {"1", "2", "v 2", " lead", "", "\"q\"", "a=b"};
        const auto pick = [&](const auto& pool) { return pool[Draw(std::size(pool))]; };
        // Out of ten draws, 0 deletes a section, 1 and 2 delete a key, and 3 to 9 write a value. A
        // draw of 0 also satisfies "kind <= 2", so a null key always comes with a null value. The
        // members are drawn left to right, as brace initialisation guarantees, which keeps a seed
        // repeatable.
        const std::size_t kind = Draw(10);
        return Op{pick(sections), kind == 0 ? nullptr : pick(keys), kind <= 2 ? nullptr : pick(values)};
    }
    // Both bounds are inclusive, so n = 10 gives 0 to 9. n must be at least 1, since n - 1 would
    // wrap around for zero.
    std::size_t Draw(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

// What the profile functions read back from a file: every name list and the value of each
// listed key.
std::string ReadAll(const std::string& file)
{
    // One buffer serves every list, so each result is copied into a string before the next call
    // overwrites it.
    std::vector<char> list(4096);
    const auto names = [&](const char* section) {
        const DWORD n = GetPrivateProfileString(section, nullptr, "", list.data(), static_cast<DWORD>(list.size()),
                                                file.c_str());
        // The length must be passed, because the list holds a NUL after each name and would
        // otherwise stop at the first one.
        return std::string(list.data(), n);
    };
    const std::string sections = names(nullptr);
    std::string seen = sections;
    // Steps from name to name over the NULs: for "A\0New\0" at goes 0, 2, 6 and the loop ends at
    // the size of 6.
    for (std::size_t at = 0; at < sections.size();) {
        const std::string section(sections.c_str() + at);
        at += section.size() + 1;
        const std::string keys = names(section.c_str());
        seen += "|" + section + ":" + keys;
        for (std::size_t k = 0; k < keys.size();) {
            const std::string key(keys.c_str() + k);
            k += key.size() + 1;
            // The default makes a key that is listed but cannot be looked up stand out from one
            // whose value is empty.
            seen += "=" + GetPrivateProfileString(section, key, "<none>", file);
        }
    }
    return seen;
}

// Random sequences of writes on each file: inside one batch they must read back as the same
// writes one by one do after each step, and leave the same bytes with one read and at most one
// replacement of the file.
TEST(ProfileBatch, RandomWriteSequencesLeaveWhatSingleWritesLeave)
{
    // With ten starting files this makes 80 runs. The seeds start again at 1 for each file, so
    // every file goes through the same eight sequences.
    constexpr std::uint32_t kSequencesPerFile = 8;
    for (std::size_t f = 0; f < kMixFiles.size(); ++f)
        for (std::uint32_t seed = 1; seed <= kSequencesPerFile; ++seed) {
            SCOPED_TRACE("file " + std::to_string(f) + ", sequence " + std::to_string(seed));
            TempFolder folder;
            const std::string single = folder.File("single.ini");
            const std::string batched = folder.File("batched.ini");
            if (kMixFiles[f]) {
                WriteBytes(single, *kMixFiles[f]);
                WriteBytes(batched, *kMixFiles[f]);
            }
            WriteMix mix(seed);
            // Gives 1 to 20 steps, drawn from the same generator, so the length also follows from
            // the seed.
            const std::size_t length = 1 + mix.Draw(20);
            ReplaceProbe probe;
            const std::uint64_t readsBefore = ProfileFileReads();
            // Sums the file reads caused by the single-write file, to be taken off the total at
            // the end.
            std::uint64_t batchReads = 0;
            {
                ProfileBatch batch(batched);
                for (std::size_t i = 0; i < length; ++i) {
                    const Op op = mix.Next();
                    // A null key or value gets a placeholder, since building a string from a null
                    // pointer is undefined.
                    SCOPED_TRACE(std::string("step ") + std::to_string(i) + ": [" + op.section + "] " +
                                 (op.key ? op.key : "<section>") + " = " + (op.value ? op.value : "<delete>"));
                    ASSERT_EQ(WritePrivateProfileString(op.section, op.key, op.value, batched.c_str()), TRUE);
                    // The count starts after the batched write and stops before the batched
                    // read-back. Moving either of them inside would subtract the batch's own reads
                    // and hide a second one.
                    const std::uint64_t before = ProfileFileReads();
                    ASSERT_EQ(WritePrivateProfileString(op.section, op.key, op.value, single.c_str()), TRUE);
                    const std::string expected = ReadAll(single);
                    batchReads += ProfileFileReads() - before;
                    ASSERT_EQ(ReadAll(batched), expected);
                }
                ASSERT_EQ(probe.Replacements(batched), 0);
                ASSERT_EQ(batch.Close(), TRUE);
            }
            // Taken after the close, so a read made by closing would count too. What is left once
            // the single file's reads are removed belongs to the batch: one read, even when the
            // file did not exist.
            EXPECT_EQ(ProfileFileReads() - readsBefore - batchReads, 1u);
            EXPECT_LE(probe.Replacements(batched), 1);
            ASSERT_EQ(std::filesystem::exists(batched), std::filesystem::exists(single));
            if (std::filesystem::exists(single)) {
                ASSERT_EQ(ReadBytes(batched), ReadBytes(single));
            }
        }
}

TEST(ProfileBatch, ReplacesTheFileOnceWhenItClosesAndNotAtAllWithoutChanges)
{
    TempFolder folder;
    const std::string file = folder.File("Sentavo.INI");
    WriteBytes(file, kFile);
    ReplaceProbe probe;
    const std::uint64_t reads = ProfileFileReads();
    {
        ProfileBatch batch(file);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(WritePrivateProfileString("A", "k", std::to_string(i), file), TRUE);
            // Spreads the keys over S0 to S6 by remainder: n0, n7 and so on to n49 go to S0, while
            // n6 to n48 go to S6, which is deleted below.
            ASSERT_EQ(WritePrivateProfileString("S" + std::to_string(i % 7), "n" + std::to_string(i), "v", file), TRUE);
            ASSERT_EQ(GetPrivateProfileInt("a", "K", -1, file), i);
        }
        // Deleting takes the C string form, because a null key cannot be passed as a std::string.
        ASSERT_EQ(WritePrivateProfileString("S6", nullptr, nullptr, file.c_str()), TRUE);
        EXPECT_EQ(ReadBytes(file), kFile) << "the file changed while the batch was open";
    }  // closing by the destructor writes as well
    EXPECT_EQ(ProfileFileReads() - reads, 1u);
    EXPECT_EQ(probe.Replacements(file), 1);
    std::string expected = "; top\r\n[A]\r\nk = 49\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n";
    // New sections follow the old content in the order they were first written, with no blank line
    // between them. S6 is left out, as it was deleted before the close.
    for (int s = 0; s < 6; ++s) {
        expected += "[S" + std::to_string(s) + "]\r\n";
        for (int i = s; i < 50; i += 7)
            expected += "n" + std::to_string(i) + "=v\r\n";
    }
    EXPECT_EQ(ReadBytes(file), expected);

    // Starts the count again, so the zero expected below covers just the two batches without
    // changes.
    probe.Reset();
    {
        ProfileBatch batch(file);
        ASSERT_EQ(WritePrivateProfileString("A", "j", "2", file), TRUE);  // the value it has
        EXPECT_EQ(batch.Close(), TRUE);
    }
    // A batch opened and closed with no write in between must not create its file.
    ProfileBatch(folder.File("untouched.ini")).Close();
    EXPECT_EQ(probe.Replacements(file), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("untouched.ini")));
}

TEST(ProfileBatch, ReadsSeeItsWrites)
{
    TempFolder folder;
    const std::string file = folder.File("r.ini");
    WriteBytes(file, kFile);
    ProfileBatch batch(file);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "42", file), TRUE);
    ASSERT_EQ(WritePrivateProfileString("New", "n", "7", file), TRUE);
    ASSERT_EQ(WritePrivateProfileString("B", nullptr, nullptr, file.c_str()), TRUE);
    ASSERT_EQ(WritePrivateProfileString("A", "j", nullptr, file.c_str()), TRUE);

    EXPECT_EQ(GetPrivateProfileString("a", "K", "", file), "42");
    EXPECT_EQ(GetPrivateProfileInt("NEW", "n", -1, file), 7);
    EXPECT_EQ(GetPrivateProfileString("A", "j", "gone", file), "gone");
    EXPECT_EQ(GetPrivateProfileString("B", "x", "gone", file), "gone");
    char list[64];
    const DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, file.c_str());
    // The explicit length of 6 keeps the inner and final NULs: "A", NUL, "New", NUL. B is missing
    // from the list although it is still in the file on disk.
    EXPECT_EQ(std::string(list, n), std::string("A\0New\0", 6));
    const DWORD m = GetPrivateProfileString("A", nullptr, "", list, sizeof list, file.c_str());
    EXPECT_EQ(std::string(list, m), std::string("k\0", 2));
    EXPECT_EQ(ReadBytes(file), kFile);
    EXPECT_EQ(batch.Close(), TRUE);
    // Removing j and [B] takes only their own lines. The comment and the blank line before [B]
    // stay, and [New] comes after them.
    EXPECT_EQ(ReadBytes(file), "; top\r\n[A]\r\nk = 42\r\n; note\r\n\r\n[New]\r\nn=7\r\n");
}

TEST(ProfileBatch, NestedBatchesOnOneFileJoinTheOuterOne)
{
    TempFolder folder;
    const std::string file = folder.File("n.ini");
    const std::string other = folder.File("other.ini");
    ReplaceProbe probe;
    ProfileBatch outer(file);
    ASSERT_EQ(WritePrivateProfileString("S", "a", "1", file), TRUE);
    {
        ProfileBatch inner(folder.Path() + "/./n.ini");  // another spelling of the same file
        ASSERT_EQ(WritePrivateProfileString("S", "b", "2", file), TRUE);
        // A batch on another file is independent of the open outer one, so its close writes at
        // once.
        ProfileBatch elsewhere(other);
        ASSERT_EQ(WritePrivateProfileString("S", "c", "3", other), TRUE);
        EXPECT_EQ(elsewhere.Close(), TRUE);
        EXPECT_EQ(inner.Close(), TRUE);
        EXPECT_EQ(inner.Close(), TRUE) << "a second close is harmless";
    }
    // By now the inner batch has been closed twice and destroyed, and none of that may write while
    // the outer one is open.
    EXPECT_EQ(probe.Replacements(file), 0) << "the inner batch wrote on its own";
    EXPECT_EQ(probe.Replacements(other), 1);
    EXPECT_EQ(GetPrivateProfileString("S", "b", "", file), "2");
    EXPECT_EQ(outer.Close(), TRUE);
    EXPECT_EQ(probe.Replacements(file), 1);
    EXPECT_EQ(ReadBytes(file), "[S]\r\na=1\r\nb=2\r\n");

    // Once the batch is over, writes go straight to the file again.
    ASSERT_EQ(WritePrivateProfileString("S", "a", "9", file), TRUE);
    EXPECT_EQ(probe.Replacements(file), 2);
    EXPECT_EQ(ReadBytes(file), "[S]\r\na=9\r\nb=2\r\n");
}

// The parameter is the step of the file replacement that is made to fail.
class ProfileBatchFailure : public ::testing::TestWithParam<ReplaceStep> {};

TEST_P(ProfileBatchFailure, KeepsTheOldFileAndIsReportedOnceByTheClose)
{
    TempFolder folder;
    const std::string file = folder.File("f.ini");
    WriteBytes(file, kFile);
    ReplaceProbe probe;
    probe.FailAt(GetParam(), ENOSPC);
    ProfileBatch batch(file);
    for (const char* key : {"k", "j", "new"})
        EXPECT_EQ(WritePrivateProfileString("A", key, "v", file), TRUE) << "a write inside reported the failure";
    EXPECT_EQ(batch.Close(), FALSE);
    // Whichever step fails, the caller sees the same error code for a full disk.
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_EQ(batch.Close(), TRUE) << "reported twice";
    // The probe counts the attempt even though it failed, so this also shows that the second close
    // did not try again.
    EXPECT_EQ(probe.Replacements(file), 1);
    EXPECT_EQ(ReadBytes(file), kFile);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "a temporary file was left behind";
    EXPECT_EQ(GetPrivateProfileString("A", "j", "", file), "2") << "reads still see the lost writes";
}

INSTANTIATE_TEST_SUITE_P(Steps, ProfileBatchFailure,
                         ::testing::Values(ReplaceStep::CreateTemporary, ReplaceStep::CopyPermissions,
                                           ReplaceStep::WriteBytes, ReplaceStep::Flush, ReplaceStep::Close,
                                           ReplaceStep::Rename));

TEST(ProfileBatch, WritesThatFailOneByOneStillFailInsideABatch)
{
    TempFolder folder;
    const std::string dir = folder.File("dir.ini");
    std::filesystem::create_directory(dir);
    const std::string missingFolder = folder.File("no/such/x.ini");
    const std::string file = folder.File("ok.ini");
    ProfileBatch a(dir);
    ProfileBatch b(missingFolder);
    ProfileBatch c(file);
    // A directory in place of the file is noticed at the write itself, so nothing stays pending
    // and closing this batch succeeds below.
    EXPECT_EQ(WritePrivateProfileString("A", "k", "1", dir), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A line break in a key is refused before it reaches the batch. This was the only write to the
    // file, so its close has nothing to do and the file is never created.
    EXPECT_EQ(WritePrivateProfileString("A", "k\n", "1", file), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The folder's absence shows only when the file is replaced, at the close.
    EXPECT_EQ(WritePrivateProfileString("A", "k", "1", missingFolder), TRUE);
    EXPECT_EQ(b.Close(), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(a.Close(), TRUE);
    EXPECT_EQ(c.Close(), TRUE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
