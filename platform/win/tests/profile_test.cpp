// INI files read and written with the private-profile rules: defaults, names, order, bytes, failed
// writes that lose nothing, mapped paths and concurrent writers.

#include "win/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/resource.h>

#include "qpx_test/temp_folder.h"

using namespace win;
using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

namespace {

// One file that holds every shape of line the readers must cope with.
const std::string kSample =
    "; settings written by hand\r\n"
    "Orphan=before any section\r\n"
    "[Main]\r\n"
    "Name =  Sensor One \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "OnlyQuote=\"\r\n"
    "Empty=\r\n"
    "Blank =   \r\n"
    "Path=C:\\data;old\\file.txt\r\n"
    "Twice=first\r\n"
    "Twice=second\r\n"
    "\tTabbed\t=\tvalue\t\r\n"
    "  ; Hidden=1\r\n"
    ";Commented=1\r\n"
    "just some text\r\n"
    "\r\n"
    "[QPX-W83;101_MODE]\r\n"
    "Mode=3\r\n"
    "[_MODE]\r\n"
    "Mode=5\r\n"
    "  [ Spaced ]  \r\n"
    "k=spaced section\r\n"
    "[\xC4rger]\r\n"
    "gr\xF6\xDF" "e=1252\r\n"
    // Later occurrences of sections read as part of the first.
    "[main]\r\n"
    "Twice=third\r\n"
    "Later=second occurrence\r\n"
    "[\xE4RGER]\r\n"
    "late=yes\r\n"
    "[MAIN]\r\n"
    "Last=third occurrence\r\n"
    "later=shadowed\r\n";

// One lookup in kSample: the section and key as a caller spells them, and the text that both forms
// of the call must give back. No value in kSample is "dflt", so a row that expects it says that
// the lookup must find nothing.
struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesTheValueOrTheDefault)
{
    TempFolder folder;
    const std::string file = folder.File("Sample.ini");
    WriteBytes(file, kSample);
    const ReadCase& c = GetParam();

    // The buffer is longer than every value in kSample, so nothing is cut here; cutting has its
    // own cases in ProfileCut.
    std::vector<char> buffer(750, '\0');
    const DWORD n = GetPrivateProfileString(c.section, c.key, "dflt", buffer.data(), 750, file.c_str());
    // The string is built from the returned count, not up to the terminator, so one comparison
    // checks count and text together. For "Sensor One" n must be 10, without the NUL that the next
    // line looks for.
    EXPECT_EQ(std::string(buffer.data(), n), c.expected);
    EXPECT_EQ(buffer[n], '\0');
    // The form that returns a string must agree with the buffer form on every row.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", file), c.expected);
}

// Some rows depend on where a line stands. Twice gives "first" although [main] comes back later
// with a third value, and Later gives the text of the second occurrence because the third one
// comes after it. Mismatch and OnlyQuote keep their marks, since those make no matching pair,
// while Quoted loses its pair but keeps the blanks inside. Path shows that a semicolon within a
// value starts no comment, and Orphan that an empty section name does not reach the lines above
// the first header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"Main", "Name", "Sensor One"},
        ReadCase{"MAIN", "nAmE", "Sensor One"},
        ReadCase{"  Main ", " Name\t", "Sensor One"},
        ReadCase{"Main", "Quoted", "  padded  "},
        ReadCase{"Main", "Single", "x"},
        ReadCase{"Main", "Mismatch", "\"abc'"},
        ReadCase{"Main", "OnlyQuote", "\""},
        ReadCase{"Main", "Empty", ""},
        ReadCase{"Main", "Blank", ""},
        ReadCase{"Main", "Path", "C:\\data;old\\file.txt"},
        ReadCase{"Main", "Twice", "first"},
        ReadCase{"Main", "Tabbed", "value"},
        ReadCase{"Main", "Hidden", "dflt"},
        ReadCase{"Main", ";Commented", "dflt"},
        ReadCase{"Main", "Commented", "dflt"},
        ReadCase{"Main", "just some text", "dflt"},
        ReadCase{"Main", "Missing", "dflt"},
        ReadCase{"Missing", "Name", "dflt"},
        ReadCase{"QPX-W83;101_MODE", "Mode", "3"},
        ReadCase{"qpx-w83;101_mode", "MODE", "3"},
        ReadCase{"QPX-W83", "Mode", "dflt"},
        ReadCase{"_MODE", "Mode", "5"},
        ReadCase{"Spaced", "k", "spaced section"},
        ReadCase{"\xE4RGER", "GR\xD6\xDF" "E", "1252"},
        ReadCase{"Main", "Later", "second occurrence"},
        ReadCase{"Main", "last", "third occurrence"},
        ReadCase{"\xC4rger", "Late", "yes"},
        ReadCase{"", "Orphan", "dflt"}));

// A default goes through its own trimming: " 3  \t" loses the blanks and the tab at its end but
// keeps the blank in front, which leaves two characters.
TEST(Profile, MissingFileGivesTheDefaultWithoutTrailingBlanks)
{
    TempFolder folder;
    const std::string file = folder.File("absent.ini");
    char buffer[750];
    // The viewer passes numbers with a blank for the sign: the leading blank stays.
    EXPECT_EQ(GetPrivateProfileString("S", "K", " 3  \t", buffer, sizeof buffer, file.c_str()), 2u);
    EXPECT_STREQ(buffer, " 3");
    // The text in the buffer looks like any stored value, so the last error is what tells a caller
    // that the file was not there.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A null default counts as an empty one: the result is 0 and the buffer still gets its
    // terminator.
    EXPECT_EQ(GetPrivateProfileString("S", "K", nullptr, buffer, sizeof buffer, file.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    // Reading must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
}

// An empty value and an empty default both return 0, so callers need the last error to tell them
// apart. The stale error set before the call proves that a successful read clears it and does not
// just leave it alone. The key exists, so "dflt" must not be used although its value is empty.
TEST(Profile, FoundKeyClearsTheLastError)
{
    TempFolder folder;
    const std::string file = folder.File("a.ini");
    WriteBytes(file, "[S]\r\nK=\r\n");
    char buffer[16];
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetPrivateProfileString("S", "K", "dflt", buffer, sizeof buffer, file.c_str()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// The size counts the terminator, so the expected count is the smaller of valueLength and size -
// 1: 748 characters in 750 bytes give 748, while 750 characters give 749.
struct CutCase {
    std::size_t valueLength;
    DWORD size;
    DWORD expected;
};

class ProfileCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ProfileCut, ReturnsAtMostSizeMinusOneCharacters)
{
    TempFolder folder;
    const std::string file = folder.File("long.ini");
    const CutCase& c = GetParam();
    std::string value;
    // The running alphabet makes neighbouring characters differ, so a value that is shifted or
    // lacks a character in the middle fails the comparison. A run of one letter would hide that.
    for (std::size_t i = 0; i < c.valueLength; ++i)
        value += static_cast<char>('a' + i % 26);
    // The Next line follows so that a read that runs past the end of K's line would show up in the
    // short cases.
    WriteBytes(file, "[S]\r\nK=" + value + "\r\nNext=1\r\n");

    // Eight guard bytes lie behind the size that the call is told about; buffer[c.size] is the
    // first of them and must still hold '#'.
    std::vector<char> buffer(c.size + 8, '#');
    const DWORD n = GetPrivateProfileString("S", "K", "", buffer.data(), c.size, file.c_str());
    EXPECT_EQ(n, c.expected);
    EXPECT_EQ(std::string(buffer.data(), n), value.substr(0, c.expected));
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    // Exactly full is not cut: 749 characters and the NUL fill 750 bytes and count as success.
    // With 750 characters one is lost, and the error has to say so.
    EXPECT_EQ(GetLastError(), c.expected < c.valueLength ? ERROR_MORE_DATA : ERROR_SUCCESS);
}

// The rows sit on both sides of the limit. Size 1 has room for the terminator alone, so the count
// is 0 and the error still reports the cut.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileCut,
                         ::testing::Values(CutCase{749, 750, 749}, CutCase{750, 750, 749},
                                           CutCase{1000, 750, 749}, CutCase{748, 750, 748},
                                           CutCase{5, 1, 0}, CutCase{5, 2, 1}));

// The call is told 3 of the 4 bytes, which leaves room for "ab" and the NUL; the fourth byte is
// the guard.
TEST(Profile, DefaultIsCutLikeAValue)
{
    TempFolder folder;
    char buffer[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileString("S", "K", "abcdef", buffer, 3, folder.File("x.ini").c_str()), 2u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(buffer[3], '#');
}

// With size 0 there is no room even for a terminator, so the buffer must stay as it was. The path
// does not exist either, and the expected error shows that the bad size is what gets reported, not
// the absent file.
TEST(Profile, ZeroSizeBufferIsRefused)
{
    char buffer[1] = {'#'};
    EXPECT_EQ(GetPrivateProfileString("S", "K", "d", buffer, 0, "/nonexistent/x.ini"), 0u);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A null section asks for the section names and a null key for the keys of one section. Each name
// ends in a NUL and one more NUL ends the list. The count leaves out that last one, which is why
// the comparisons take n + 1 bytes: One, Two and Three with their terminators make 14, and 15 are
// compared.
TEST(Profile, ListsSectionAndKeyNames)
{
    TempFolder folder;
    const std::string file = folder.File("list.ini");
    WriteBytes(file, "[One]\r\na=1\r\nB=2\r\n;c=3\r\n[Two]\r\n[one]\r\nA=again\r\nd=4\r\n[Three]\r\n[TWO]\r\ne=5\r\n");
    char buffer[64];
    // [one] and [TWO] repeat earlier sections, so they are not listed again, and the first
    // spelling is the one shown.
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("One\0Two\0Three\0\0", 15));
    // The keys of both [One] blocks form one list: A repeats a and is dropped, d comes from the
    // second block, and the commented c does not appear.
    n = GetPrivateProfileString("ONE", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("a\0B\0d\0\0", 7));
    // The first [Two] is empty; its one key comes from the later [TWO].
    n = GetPrivateProfileString("two", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("e\0\0", 3));
    // Cut to fit: ends in two NULs all the same.
    n = GetPrivateProfileString(nullptr, nullptr, "", buffer, 6, file.c_str());
    // A cut list returns size - 2, not size - 1, because both closing NULs must fit. Of 6 bytes, 4
    // hold "One" with its terminator, and the last two are NULs.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 6), std::string("One\0\0\0", 6));
}

// The text is what follows "K=" in the file, and the result is what the call must make of it with
// 77 as the default.
struct IntCase {
    const char* text;  // nullptr: no key
    int expected;
};

class ProfileInt : public ::testing::TestWithParam<IntCase> {};

// Blanks in front are skipped, a sign is accepted and digits are read up to the first other
// character, so "  -40 dB" gives -40 and "3.9" gives 3. The default stands for an absent key and
// not for a bad value: "abc" and an empty value give 0, not 77.
TEST_P(ProfileInt, ReadsTheLeadingInteger)
{
    TempFolder folder;
    const std::string file = folder.File("int.ini");
    const IntCase& c = GetParam();
    // Without a text the section is still written, so that the key alone is absent.
    WriteBytes(file, c.text ? std::string("[S]\r\nK=") + c.text + "\r\n" : std::string("[S]\r\n"));
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 77, file.c_str()), c.expected);
}

// Numbers beyond the range of int stop at its ends and do not wrap. The lowest one is written as a
// subtraction because 2147483648 does not fit in an int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileInt,
                         ::testing::Values(IntCase{nullptr, 77}, IntCase{"12", 12}, IntCase{"  -40 dB", -40},
                                           IntCase{"+7", 7}, IntCase{"3.9", 3}, IntCase{"abc", 0},
                                           IntCase{"", 0}, IntCase{"99999999999", 2147483647},
                                           IntCase{"-99999999999", -2147483647 - 1}));

// ---- writing --------------------------------------------------------------------------------

struct WriteCase {
    // Becomes part of the test's name through the function at the end of the table, so it must be
    // unique and made of characters that GoogleTest accepts in names.
    const char* name;
    // Both file texts are std::string and not char pointers because one case holds a NUL byte,
    // which would end a C string early.
    std::string before;  // "<absent>" for no file
    const char* section;
    // A null key, given together with a null value, deletes the whole section.
    const char* key;
    // A null value deletes the key, whereas an empty one keeps it as "j=".
    const char* value;
    // The whole file is compared byte for byte, so a change to blanks, comments or line ends
    // elsewhere fails the case.
    std::string after;
};

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust)
{
    TempFolder folder;
    const std::string file = folder.File("w.ini");
    const WriteCase& c = GetParam();
    if (c.before != "<absent>")
        WriteBytes(file, c.before);
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), TRUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file), c.after);
}

// Blanks around one '=', a comment inside a section and an empty line between the sections are all
// here, so that a writer which tidied up the file as it went would be caught.
const std::string kTwoSections = "; top\r\n[A]\r\nk = old\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n";

// A replaced line keeps the file's own spelling and blanks: writing "K" turns "k = old" into "k =
// new". A new key goes after the last filled line of its section, ahead of the empty line before
// [B]. The line end follows the file, with CR LF for a new one, and a last line without an end
// gets one first, or the new text would run into it. Deleting section A takes its comment and the
// empty line along, but not the "; top" line above the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"ReplaceInPlace", kTwoSections, "a", "K", "new",
                  "; top\r\n[A]\r\nk = new\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n"},
        WriteCase{"ReplaceWithEmpty", kTwoSections, "A", "j", "",
                  "; top\r\n[A]\r\nk = old\r\n; note\r\nj=\r\n\r\n[B]\r\nx=1\r\n"},
        WriteCase{"ReplaceFirstOfTwins", "[A]\r\nt=1\r\nt=2\r\n", "A", "t", "9", "[A]\r\nt=9\r\nt=2\r\n"},
        WriteCase{"AppendAtSectionEnd", kTwoSections, "A", "new", "v",
                  "; top\r\n[A]\r\nk = old\r\n; note\r\nj=2\r\nnew=v\r\n\r\n[B]\r\nx=1\r\n"},
        WriteCase{"AppendToLastSection", kTwoSections, "b", "y", "2",
                  "; top\r\n[A]\r\nk = old\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"AppendUnderBareHeader", "[A]\r\n\r\n[B]\r\n", "A", "k", "1", "[A]\r\nk=1\r\n\r\n[B]\r\n"},
        WriteCase{"NewSectionAtFileEnd", kTwoSections, "C", "z", "9",
                  "; top\r\n[A]\r\nk = old\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n[C]\r\nz=9\r\n"},
        WriteCase{"NewSectionAfterUnendedLine", "[A]\r\nk=1", "C", "z", "9", "[A]\r\nk=1\r\n[C]\r\nz=9\r\n"},
        WriteCase{"AppendAfterUnendedLine", "[A]\r\nk=1", "A", "j", "2", "[A]\r\nk=1\r\nj=2\r\n"},
        WriteCase{"KeepsLfLineEnds", "[A]\nk=1\n", "A", "j", "2", "[A]\nk=1\nj=2\n"},
        WriteCase{"CreatesFileWithCrLf", "<absent>", "SENS1_MODE", "Mode", "3", "[SENS1_MODE]\r\nMode=3\r\n"},
        WriteCase{"SemicolonSectionName", "<absent>", "QPX-W83;101_MODE", "Mode", "3",
                  "[QPX-W83;101_MODE]\r\nMode=3\r\n"},
        WriteCase{"SectionNameLikeComment", "[;x]\r\nk=1\r\n", ";x", "k", "2", "[;x]\r\nk=2\r\n"},
        WriteCase{"ValueKeptAsGiven", "<absent>", "S", "k", " \"quoted\" ", "[S]\r\nk= \"quoted\" \r\n"},
        WriteCase{"OtherBytesUntouched",
                  std::string("junk \xFF\x01 line\r\n[A]\r\nk=1\r\n\tindented ; text\r\n") +
                      std::string("nul\0byte\r\n", 10) + "lone\rcr\r\n",
                  "A", "k", "2",
                  std::string("junk \xFF\x01 line\r\n[A]\r\nk=2\r\n\tindented ; text\r\n") +
                      std::string("nul\0byte\r\n", 10) + "lone\rcr\r\n"},
        WriteCase{"DeleteKey", kTwoSections, "A", "k", nullptr,
                  "; top\r\n[A]\r\n; note\r\nj=2\r\n\r\n[B]\r\nx=1\r\n"},
        WriteCase{"DeleteSection", kTwoSections, "A", nullptr, nullptr, "; top\r\n[B]\r\nx=1\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// Deleting what is not there counts as success, since the wanted state already holds, but it must
// not create an empty file on the way.
TEST(Profile, DeletingFromAMissingFileCreatesNoFile)
{
    TempFolder folder;
    const std::string file = folder.File("none.ini");
    EXPECT_EQ(WritePrivateProfileString("A", "k", nullptr, file.c_str()), TRUE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Mode=4 replaces Mode=3 where it stood, and Offset joins the first section although another
// section was started in between. Only the first write of a key or section fixes its place.
TEST(Profile, WritesInOrderLayKeysOutInThatOrder)
{
    TempFolder folder;
    const std::string file = folder.File("Sentavo.INI");
    for (const auto& [section, key, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"SENS1_MODE", "Mode", "3"},
             {"SENS1_MODE", "Slots", "8"},
             {"SENS1_AVER", "Count", "16"},
             {"sens1_mode", "Mode", "4"},
             {"SENS1_MODE", "Offset", "-.5"}})
        ASSERT_EQ(WritePrivateProfileString(section, key, value, file), TRUE);
    EXPECT_EQ(ReadBytes(file),
              "[SENS1_MODE]\r\nMode=4\r\nSlots=8\r\nOffset=-.5\r\n[SENS1_AVER]\r\nCount=16\r\n");
    EXPECT_EQ(GetPrivateProfileString("SENS1_MODE", "offset", "", file), "-.5");
}

TEST(Profile, WriteThenReadRoundTripsEveryByteButLineBreaks)
{
    TempFolder folder;
    const std::string file = folder.File("bytes.ini");
    // Collects 253 bytes: 1 to 255 without CR and LF, which the writer refuses. Quotes,
    // semicolons, brackets and equals signs are among them and must come back as plain text from
    // the middle of a value.
    std::string value;
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n')
            value += static_cast<char>(c);
    value = "x" + value + "x";  // no blanks or quotes at the ends
    ASSERT_EQ(WritePrivateProfileString("S", "K", value, file), TRUE);
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", file), value);
}

// A write that must be turned down because the resulting line would not read back as the given
// section, key and value, or because there is no section to write to.
struct BadWrite {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
};

class ProfileBadWrite : public ::testing::TestWithParam<BadWrite> {};

// The file is compared after the refusal, so a check that came after the first change to the file
// would fail here.
TEST_P(ProfileBadWrite, IsRefusedAndLeavesTheFileAlone)
{
    TempFolder folder;
    const std::string file = folder.File("keep.ini");
    WriteBytes(file, kTwoSections);
    const BadWrite& c = GetParam();
    EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadBytes(file), kTwoSections);
}

// Written as given, the first row would end K's line early and add a header and a key of its own.
// "k=j" with the value 1 would read back as key k with the value "j=1", and ";k" would turn into a
// comment.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileBadWrite,
                         ::testing::Values(BadWrite{"LineBreakInValue", "A", "k", "one\r\n[B]\r\nx=evil"},
                                           BadWrite{"LfInValue", "A", "k", "a\nb"},
                                           BadWrite{"LineBreakInKey", "A", "k\nx", "1"},
                                           BadWrite{"LineBreakInSection", "A]\r\n[B", "k", "1"},
                                           BadWrite{"EqualsInKey", "A", "k=j", "1"},
                                           BadWrite{"KeyLooksLikeHeader", "A", "[B]", "1"},
                                           BadWrite{"KeyLooksLikeComment", "A", ";k", "1"},
                                           BadWrite{"NoSection", nullptr, "k", "1"}),
                         [](const ::testing::TestParamInfo<BadWrite>& info) { return std::string(info.param.name); });

// The two errors tell the caller what stands in the way: a folder missing from the path, or
// something at the path that cannot be written as a file.
TEST(Profile, FailedWritesReportTheErrorAndKeepTheOldFile)
{
    TempFolder folder;
    // A folder that is not there.
    EXPECT_EQ(WritePrivateProfileString("A", "k", "1", folder.File("no/such/dir/x.ini").c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder where the file should be.
    std::filesystem::create_directory(folder.File("dir.ini"));
    EXPECT_EQ(WritePrivateProfileString("A", "k", "1", folder.File("dir.ini").c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The disk filling up in the middle of a write: the file-size limit makes write() fail part way.
TEST(Profile, WriteThatFailsPartWayLosesNothing)
{
    TempFolder folder;
    const std::string file = folder.File("full.ini");
    WriteBytes(file, kTwoSections);

    // The limit belongs to the whole process, so the old one is kept to be put back.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets write() return an error that the code
    // under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The old text has 46 bytes and the new one 243, so 64 lets the write begin and then stops it.
    // Lowering the soft limit alone allows it to be raised again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const BOOL ok = WritePrivateProfileString("A", "k", std::string(200, 'v'), file);
    // Read at once, before the clean-up calls below can disturb it.
    const DWORD error = GetLastError();
    // Put back before the checks, so that files the test program itself writes are no longer bound
    // by the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ok, FALSE);
    EXPECT_NE(error, ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(file), kTwoSections);
    // One entry means that full.ini is alone in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file was left behind";
}

// A file swapped in under the link's own name would turn the link into a plain file and leave the
// real one old. The checks therefore want the link still a link, the new bytes in its target, and
// the target's mode still 0640.
TEST(Profile, ReplacingKeepsPermissionsAndWritesThroughLinks)
{
    TempFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("link.ini");
    WriteBytes(real, "[A]\r\nk=1\r\n");
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(WritePrivateProfileString("A", "k", "2", link), TRUE);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[A]\r\nk=2\r\n");
    EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// A file the user marked read-only is left alone, whoever runs the program (root included):
// a write, a deletion and a batch all fail as for any file that cannot be written.
TEST(Profile, AReadOnlyFileIsNotWritten)
{
    namespace fs = std::filesystem;
    TempFolder folder;
    const std::string file = folder.File("locked.ini");
    const std::string text = "[A]\r\nk=1\r\n";
    WriteBytes(file, text);
    // Mode 0444. Root may write such a file as far as the system is concerned, so a refusal has to
    // come from looking at the mode bits and not from a failed open.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file, readOnly);

    EXPECT_EQ(WritePrivateProfileString("A", "k", "2", file), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(WritePrivateProfileString("A", nullptr, nullptr, file.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    {
        ProfileBatch batch(file);
        EXPECT_EQ(WritePrivateProfileString("B", "n", "3", file), TRUE);  // held in the batch's copy
        // Inside a batch the single write has already returned TRUE, so the close is where the
        // refusal shows. A caller that ignores this result does not learn that the changes were
        // lost.
        EXPECT_EQ(batch.Close(), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(ReadBytes(file), text);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, readOnly);
    // The locked file is the one entry in the folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", file), "1");
}

TEST(Profile, WindowsPathsAreMapped)
{
    TempFolder folder;
    // Mixes a native folder path with backslashes and a "..", and must end up as Win.ini directly
    // in the folder with its case kept.
    const std::string windowsName = folder.Path() + "\\sub\\..\\Win.ini";
    // Made first so that "sub/.." can be resolved by the system as well, which needs the folder to
    // exist.
    std::filesystem::create_directory(folder.File("sub"));
    ASSERT_EQ(WritePrivateProfileString("A", "k", "1", windowsName), TRUE);
    EXPECT_EQ(ReadBytes(folder.File("Win.ini")), "[A]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("A", "k", "", folder.Path() + "/Win.ini"), "1");
}

}  // namespace

namespace {

// Name + number, built without operator+ (whose inlined copy draws a false -Wrestrict
// warning from GCC 12 in optimised builds).
std::string Numbered(char prefix, int n)
{
    // The arguments are a count and a character: Numbered('T', 3) starts with "T" and ends as
    // "T3".
    std::string name(1, prefix);
    name.append(std::to_string(n));
    return name;
}

// 100 writes go to one file, 25 from each thread into a section of its own. A writer that read the
// file before another's change and stored its result after it would drop that change, so reading,
// changing and storing have to be one step to the other threads.
TEST(Profile, WritesFromSeveralThreadsAreNotLost)
{
    TempFolder folder;
    const std::string file = folder.File("threads.ini");
    constexpr int kThreads = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; file may be captured by
    // reference because the threads are joined before it goes out of scope.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&file, t] {
            for (int k = 0; k < kKeys; ++k)
                WritePrivateProfileString(Numbered('T', t), Numbered('K', k), std::to_string(t * 100 + k), file);
        });
    for (auto& thread : threads)
        thread.join();
    // The expected numbers run from 0 to 324 and are all different, so a lost key shows as -1 and
    // a mixed-up one as another key's number.
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(GetPrivateProfileInt(Numbered('T', t), Numbered('K', k), -1, file), t * 100 + k);
}

}  // namespace
