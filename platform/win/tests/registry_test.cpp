// The registry's file store: values and names, odd bytes, persistence, where it lives, and writes
// that fail or meet a damaged store.

#include "win/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qpx_test/replace_hook.h"
#include "qpx_test/temp_folder.h"

using namespace win;
using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

namespace {

// Every test gets its own store file.
class Registry : public ::testing::Test {
protected:
    // The store path is a setting outside the fixture, so it has to be in place before a test body
    // makes its first registry call.
    void SetUp() override
    {
        store_ = folder_.File("registry");
        SetRegistryStorePath(store_);
    }
    // Runs while folder_ still exists, so the setting does not outlive the folder it points into.
    void TearDown() override { SetRegistryStorePath(""); }

    // Creates the key if need be, writes the value and closes the key whether or not the write
    // worked. The first status that is not 0 goes back to the caller, which lets tests of failing
    // stores use it too.
    static LONG SetString(HKEY root, const char* path, const char* name, const std::string& text)
    {
        HKEY key = 0;
        LONG status = RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                     nullptr);
        if (status != 0)
            return status;
        // The terminator is part of the stored data, as is usual for REG_SZ: "Left arm" is stored
        // as 9 bytes, and the tests expect all 9 back.
        const std::string data = text + '\0';
        status = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return status;
    }

    // Works like SetString, but opens the key through the short RegCreateKey, so both ways of
    // creating a key get used.
    static LONG SetDword(HKEY root, const char* path, const char* name, DWORD value)
    {
        HKEY key = 0;
        LONG status = RegCreateKey(root, path, &key);
        if (status != 0)
            return status;
        // The bytes are laid out lowest first by hand, so the result does not depend on the
        // machine: 0x01020304 becomes 04 03 02 01.
        const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                               static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
        status = RegSetValueEx(key, name, 0, REG_DWORD, bytes, 4);
        RegCloseKey(key);
        return status;
    }

    // What one lookup gave: the status of the last call made, and the type and raw bytes,
    // including a string's terminator. If the key cannot be opened, type and data keep their
    // initial values.
    struct Read {
        LONG status = 0;
        DWORD type = REG_NONE;
        std::string data;
    };

    // Reads a value the way the programs do: size first, then the data.
    static Read Query(HKEY root, const char* path, const char* name)
    {
        Read r;
        HKEY key = 0;
        r.status = RegOpenKeyEx(root, path, 0, KEY_READ, &key);
        if (r.status != 0)
            return r;
        DWORD size = 0;
        r.status = RegQueryValueEx(key, name, nullptr, &r.type, nullptr, &size);
        if (r.status == 0) {
            // The extra byte keeps the buffer from being empty when a value has no data; an empty
            // vector may hand out a null pointer, and null data asks for the size only. The 0xEE
            // filling shows up in the result if the call claims bytes that it did not write.
            std::vector<BYTE> buffer(size + 1, 0xEE);
            r.status = RegQueryValueEx(key, name, nullptr, &r.type, buffer.data(), &size);
            // Takes the size that the second call reported, so a wrong count there changes the
            // data that the test sees.
            r.data.assign(reinterpret_cast<const char*>(buffer.data()), size);
        }
        RegCloseKey(key);
        return r;
    }

    // Holds the store and whatever is put beside it, such as the lock file or a damaged copy; some
    // tests count its entries.
    TempFolder folder_;
    std::string store_;
};

TEST_F(Registry, StringAndDwordValues)
{
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "QPX-W83;101", "Left arm"), 0);
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "Count", 0x01020304), 0);

    Read r = Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "QPX-W83;101");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.type, REG_SZ);
    EXPECT_EQ(r.data, std::string("Left arm\0", 9));

    r = Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "Count");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.type, REG_DWORD);
    EXPECT_EQ(r.data, std::string("\x04\x03\x02\x01", 4));

    // A value written again with another type takes the new type.
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "qpx-w83;101", 12), 0);
    // The second write spelled the name in small letters. It must have replaced the string and not
    // stood beside it, so the old spelling now finds the number 12, which is 0C in the first byte.
    r = Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", "QPX-W83;101");
    EXPECT_EQ(r.type, REG_DWORD);
    EXPECT_EQ(r.data, std::string("\x0C\0\0\0", 4));
}

TEST_F(Registry, NamesMatchRegardlessOfCase)
{
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Control Panel\\International", "sCountry", "Germany"), 0);
    // Besides case, the paths differ in their separators: one at the end, one at the front and a
    // doubled one must all lead to the same key.
    for (const char* path : {"Control Panel\\International", "CONTROL PANEL\\international",
                             "control panel\\INTERNATIONAL\\", "\\Control Panel\\\\International"})
        for (const char* name : {"sCountry", "SCOUNTRY", "scountry"}) {
            const Read r = Query(HKEY_CURRENT_USER, path, name);
            EXPECT_EQ(r.status, 0) << path << " / " << name;
            EXPECT_EQ(r.data, std::string("Germany\0", 8)) << path << " / " << name;
        }
    // Windows-1252 letters fold too.
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "\xC4nderung", "Gr\xF6\xDF" "e", "1"), 0);
    // The umlauts change case as 1252 letters, C4 with E4 and D6 with F6, while DF is the same in
    // both spellings. The literal is split after \xDF because the E behind it would otherwise be
    // read as another hex digit.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "\xE4NDERUNG", "GR\xD6\xDF" "E").status, 0);
    // The same path under another root is another key.
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Control Panel\\International", "sCountry").status,
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, EmptyNameIsTheDefaultValue)
{
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, "QPX.FirmwareFile\\Srcdir", "", "C:\\Firmware"), 0);
    // Null and an empty name must reach the same value when reading; the write with a null name
    // further down checks the other direction.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        const Read r = Query(HKEY_CLASSES_ROOT, "QPX.FirmwareFile\\Srcdir", name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.data, std::string("C:\\Firmware\0", 12));
    }
    // A null name writes the same default value.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "QPX.FirmwareFile\\Srcdir", &key), 0);
    const char other[] = "D:\\fw";
    // sizeof counts the terminator of the array, so 6 bytes are stored for "D:\fw".
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other), 0);
    RegCloseKey(key);
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "QPX.FirmwareFile\\Srcdir", "").data, std::string(other, sizeof other));
    // The key above was created along with Srcdir and so exists, but its default value was not
    // set. The value is what is missing here.
    EXPECT_EQ(Query(HKEY_CLASSES_ROOT, "QPX.FirmwareFile", "").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, MissingKeysValuesAndBadCalls)
{
    // One call creates A, A\B and A\B\C; the value "x" takes 2 bytes with its terminator, which
    // the size checks below rely on.
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "A\\B\\C", "v", "x"), 0);
    const auto notFound = static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "A\\B\\D", "v").status, notFound);
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "A\\B\\C", "w").status, notFound);
    // Keys above a created key exist.
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A\\B", 0, KEY_READ, &key), 0);
    EXPECT_EQ(RegCloseKey(key), 0);
    // A closed handle is no longer valid, and closing it twice is reported and not ignored.
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));

    // Creating an existing key opens it; a subkey of an open key is found from it.
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition), 0);
    // The key was created as A\B and is asked for as a\b, so opening in place of creating also
    // proves that the case is ignored here.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY sub = 0;
    EXPECT_EQ(RegOpenKeyEx(key, "c", 0, KEY_READ, &sub), 0);
    DWORD size = 0;
    // Null data with a size pointer is the question for the size: success, and no bytes copied.
    EXPECT_EQ(RegQueryValueEx(sub, "V", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 2u);
    RegCloseKey(sub);
    ASSERT_EQ(RegCreateKeyEx(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), 0);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(sub);
    RegCloseKey(key);
    // The key was made relative to the handle of A\B; finding it by its full path, in other case,
    // shows that both ways lead to one tree.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\NEW", 0, KEY_READ, &key), 0);
    RegCloseKey(key);

    // Unknown handles, wrong sizes, small buffers.
    EXPECT_EQ(RegOpenKeyEx(0x1234567, "A", 0, KEY_READ, &key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegQueryValueEx(0x1234567, "v", nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_INVALID_HANDLE));
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\C", 0, KEY_ALL_ACCESS, &key), 0);
    const BYTE three[3] = {1, 2, 3};
    // A REG_DWORD must have exactly four bytes, so three are refused when written and cannot cause
    // trouble when read.
    EXPECT_EQ(RegSetValueEx(key, "d", 0, REG_DWORD, three, 3), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    BYTE one[1] = {0xEE};
    size = 1;
    DWORD type = 0;
    // A buffer that is too small gets no part of the data. The size comes back as the 2 bytes
    // needed, so the caller can try again, and the byte in the buffer is still 0xEE.
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, &type, one, &size), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(one[0], 0xEE);
    // Data without a size gives no limit for the copy, so the call is refused.
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, &type, one, nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    RegCloseKey(key);
}

TEST_F(Registry, OddBytesInNamesAndDataSurviveTheStore)
{
    // The store is a text file in which blanks separate fields, a percent sign starts an escape
    // and a line break ends an entry. This name holds a blank and a literal "%20", which must come
    // back as three characters and not as a blank. The length of 15 is given because the bytes
    // after the tab are not plain text.
    const std::string awkward = std::string("a b%20c\\d=e\t\xFF\x80\x01", 15);
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Odd key % here", &key), 0);
    // The data starts with a NUL and contains line breaks, so the length of 17 has to be given; a
    // string cut at the first NUL would be empty.
    const std::string data = std::string("\0\n\r %00 line\nnext", 17);
    ASSERT_EQ(RegSetValueEx(key, awkward.c_str(), 0, 3, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size())), 0);
    RegCloseKey(key);
    const Read r = Query(HKEY_CURRENT_USER, "odd KEY % here", awkward.c_str());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.type, 3u);
    EXPECT_EQ(r.data, data);
    // The reader must accept what the writer produced without reporting any damage.
    EXPECT_EQ(RegistryStoreProblem(), "");
}

TEST_F(Registry, ValuesPersistAcrossProcesses)
{
    // The child has the store path from SetUp but its own memory, so the parent can find the value
    // only if it went through the file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const LONG status = SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "FromChild", 42);
        // _exit skips destructors and exit handlers, which belong to the parent's test run; the
        // exit code carries the result across.
        _exit(status == 0 ? 0 : 1);
    }
    int status = 0;
    // Waiting comes first so that the child's write is finished before the parent reads.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Read r = Query(HKEY_LOCAL_MACHINE, "software\\shared", "fromchild");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.data, std::string("\x2A\0\0\0", 4));
    // A handle opened before another process changes the store sees the change.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &key), 0);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Later", "y"), 0);
    DWORD size = 0;
    // SetString wrote through a handle of its own. The handle opened before that must find the new
    // value, so a handle may not keep a copy of the key from the time it was opened.
    EXPECT_EQ(RegQueryValueEx(key, "later", nullptr, nullptr, nullptr, &size), 0);
    RegCloseKey(key);
}

// Does not use the fixture, since SetUp would set a path and hide the lookup in the environment
// that is tested here.
TEST(RegistryPlace, FollowsXdgConfigHome)
{
    TempFolder folder;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the text that getenv returned. After this, old serves
    // just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    EXPECT_EQ(RegistryStorePath(), folder.Path() + "/qpx-toolkit/registry");
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Test", &key), 0);
    RegCloseKey(key);
    // Neither the qpx-toolkit folder nor the file was made by the test, so creating a key must
    // create both.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() + "/qpx-toolkit/registry"));
    // Only an absolute $XDG_CONFIG_HOME counts; otherwise ~/.config.
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    const char* home = std::getenv("HOME");
    // Without a usable HOME there is no path to compare with, so the check is left out.
    if (home && *home) {
        EXPECT_EQ(RegistryStorePath(), std::string(home) + "/.config/qpx-toolkit/registry");
    }
    // A variable that was not set is removed again, because unset and empty are different states
    // for later tests.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

struct DamageCase {
    const char* name;
    // A std::string because one of the texts contains a NUL byte.
    std::string text;
    bool goodValueReadable;  // "K HKEY_LOCAL_MACHINE\Good" / "V 1 v ok%00" survives
};

class RegistryDamage : public ::testing::TestWithParam<DamageCase> {};

// A key line followed by one of its values: type 1, the name v and the data, in which %00 is the
// stored terminator. Read back, the data is the three bytes of "ok" and a NUL.
const std::string kGood = "K HKEY_LOCAL_MACHINE\\Good\nV 1 v ok%00\n";

// Goes through the life of a damaged store: reading takes what is still good and reports the
// problem once, the first change sets the damaged file aside, and after that the store reads
// without complaint and still has its good value.
TEST_P(RegistryDamage, ReadersGoOnAndTheProblemIsReported)
{
    TempFolder folder;
    const std::string store = folder.File("registry");
    SetRegistryStorePath(store);
    const DamageCase& c = GetParam();
    WriteBytes(store, c.text);

    ::testing::internal::CaptureStderr();
    HKEY key = 0;
    const LONG opened = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Good", 0, KEY_READ, &key);
    DWORD size = 8;
    BYTE data[8] = {};
    // If the key could not be opened, its error stands in for the query's result, so the check
    // below fails with the real cause.
    const LONG queried = opened == 0 ? RegQueryValueEx(key, "v", nullptr, nullptr, data, &size) : opened;
    RegCloseKey(key);
    // Reading again reports nothing new.
    RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Good", 0, KEY_READ, &key);
    RegCloseKey(key);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    if (c.goodValueReadable) {
        EXPECT_EQ(queried, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("ok\0", 3));
    }
    EXPECT_NE(RegistryStoreProblem(), "");
    EXPECT_NE(errors.find(store), std::string::npos) << errors;
    // The first and the last place where the store's path occurs are the same exactly when it
    // occurs once. The second open above must not have added another report.
    EXPECT_EQ(errors.find(store), errors.rfind(store)) << "reported more than once: " << errors;

    // The first change keeps the damaged file aside and writes a clean store.
    HKEY created = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "After", &created), 0);
    RegCloseKey(created);
    // The copy must equal the damaged text byte for byte, so that nothing is lost that a person
    // could still recover from it.
    EXPECT_EQ(ReadBytes(store + ".damaged"), c.text);
    EXPECT_EQ(RegistryStoreProblem(), "");
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "After", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
    EXPECT_EQ(RegistryStoreProblem(), "");
    if (c.goodValueReadable) {
        size = 8;
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Good", 0, KEY_READ, &key), 0);
        // Reads from the rewritten file, so what was saved from the damaged one must have been
        // written out again.
        EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, data, &size), 0);
        RegCloseKey(key);
    }
    SetRegistryStorePath("");
}

// The good lines stand before the damage in some rows and after it in others, so the reader has to
// keep what it has and also go on past a bad line. BadEscape has a character that is no hex digit
// and an escape that ends after one digit. ShortDword gives three bytes where a DWORD has four,
// and the type in HugeType does not fit in 32 bits. OnlyGarbage has no good line to find, so just
// the reporting and the repair are checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamage,
    ::testing::Values(
        DamageCase{"WrongHeader", "registry v9\n" + kGood, true},
        DamageCase{"BinaryJunk", "qpx-registry 1\n" + kGood + std::string("\x00\xFF\x13garbage\n", 11), true},
        DamageCase{"CutShort", "qpx-registry 1\n" + kGood + "K HKEY_CURRENT_USER\\Half", true},
        DamageCase{"BadEscape", "qpx-registry 1\n" + kGood + "V 1 w %G1\nV 1 x ab%0\n", true},
        DamageCase{"ShortDword", "qpx-registry 1\n" + kGood + "V 4 n %01%02%03\n", true},
        DamageCase{"ValueBeforeKey", "qpx-registry 1\nV 1 v x%00\n" + kGood, true},
        DamageCase{"UnknownRoot", "qpx-registry 1\nK HKEY_USERS\\X\n" + kGood, true},
        DamageCase{"HugeType", "qpx-registry 1\n" + kGood + "V 99999999999 n x\n", true},
        DamageCase{"ExtraFields", "qpx-registry 1\n" + kGood + "V 1 a b c\n", true},
        DamageCase{"OnlyGarbage", std::string(300, '\xA5'), false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(Registry, ValuesUnderAnUnreadableKeyLineBelongToNoOtherKey)
{
    // The values after a damaged key line must not move to the key read before it.
    for (const std::string bad : {"K HKEY_USERS\\X", "K %ZZ", "K", "K HKEY_LOCAL_MACHINE\\a b"}) {
        // The bad line stands between Good's value and the stray one. A reader that skipped it and
        // kept Good as the current key would give the stray value to Good. The four forms are an
        // unknown root, a broken escape, a missing path and a blank that is not escaped.
        WriteBytes(store_, "qpx-registry 1\n" + kGood + bad + "\nV 1 stray x%00\n");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Good", "v").data, std::string("ok\0", 3)) << bad;
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Good", "stray").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND))
            << bad;
        // Nor after the store is rewritten.
        ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "After", "n", 1), 0);
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Good", "stray").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND))
            << bad;
        ::testing::internal::GetCapturedStderr();
        // The rewrite left the damaged copy behind; without it the next round starts from the same
        // state as the first.
        std::filesystem::remove(store_ + ".damaged");
    }
}

TEST_F(Registry, FailedWriteOnlyReturnsAnError)
{
    // The store's folder cannot exist: a file stands where it should be.
    WriteBytes(folder_.File("blocker"), "x");
    // Replaces the path from SetUp with one that leads through a plain file, so that no folder can
    // be created there, not even by root.
    SetRegistryStorePath(folder_.File("blocker") + "/registry");
    ::testing::internal::CaptureStderr();
    HKEY key = 0;
    EXPECT_NE(RegCreateKey(HKEY_CURRENT_USER, "Software\\X", &key), 0);
    const BYTE four[4] = {1, 0, 0, 0};
    // A root can be used as a key without being opened first, which lets the write be tried
    // although no key could be created.
    EXPECT_NE(RegSetValueEx(HKEY_CURRENT_USER, "v", 0, REG_DWORD, four, 4), 0);
    // A failed write is told to the caller and kept for RegistryStoreProblem, but nothing is
    // printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(RegistryStoreProblem(), "");
    // The value that could not be stored must not be readable from memory either; the empty path
    // opens the root itself.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "", "v").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

// The disk filling up while the store is rewritten: the old store stays whole.
TEST_F(Registry, WriteThatFailsPartWayKeepsTheOldStore)
{
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, "Software\\Keep", "v", "kept"), 0);
    const std::string before = ReadBytes(store_);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The old store would fit under this limit with 10 bytes to spare, but the new one needs over
    // 500 more, so writing it starts and then fails. The signal is ignored because it would
    // otherwise end the process.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const LONG status = SetString(HKEY_CURRENT_USER, "Software\\Keep", "big", std::string(500, 'b'));
    // Limit and handler go back before the checks, since both apply to the whole test program.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(status, 0);
    EXPECT_EQ(ReadBytes(store_), before);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Keep", "v").data, std::string("kept\0", 5));
    // The failed value must be missing for readers too: what they see has to match the file and
    // not the change that was attempted.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Keep", "big").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, StoreThatCannotBeReadIsNeverWrittenOver)
{
    // A folder where the store file should be: readable by nobody as a store.
    std::filesystem::create_directory(store_);
    WriteBytes(store_ + "/inside", "keep me");
    ::testing::internal::CaptureStderr();
    // For a reader, a store that cannot be read looks like one without the key.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "v").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The write must fail here. Treating the unreadable store as an empty one and replacing it
    // would throw away whatever it holds.
    EXPECT_NE(SetDword(HKEY_CURRENT_USER, "Software", "v", 1), 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(store_), std::string::npos) << errors;
    EXPECT_NE(RegistryStoreProblem(), "");
    EXPECT_EQ(ReadBytes(store_ + "/inside"), "keep me");
    // Setting aside is for a store whose text was read and found damaged; one that could not be
    // read at all stays where it is.
    EXPECT_FALSE(std::filesystem::exists(store_ + ".damaged"));
}

}  // namespace

namespace {

constexpr const char* kSensorsKey = "SOFTWARE\\Tavrek\\QpxDll\\Sensors";

// Start creates the store with a first value, and Changes then makes three changes on top of it.
// Tests run the pair with and without a batch and compare the outcome. Both return void because
// the fatal GoogleTest assertions need that.
class RegistryBatchTest : public Registry {
protected:
    // The changes of one group: a new key with two values, and a value changed under an old key.
    void Changes()
    {
        ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, kSensorsKey, "QPX-W83;101", "Left arm"), 0);
        ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, kSensorsKey, "Count", 2), 0);
        ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Before", "n", 5), 0);
    }
    void Start() { ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Before", "n", 1), 0); }
};

TEST_F(RegistryBatchTest, WritesTheStoreOnceWithTheBytesOfSingleChanges)
{
    // The same changes one call at a time, in a store of their own.
    const std::string single = folder_.File("single");
    // Builds the reference file: the same Start and Changes, each call writing by itself. The path
    // is then set back to store_ for the batch.
    SetRegistryStorePath(single);
    Start();
    Changes();
    SetRegistryStorePath(store_);
    Start();

    // Set up after Start, so that the write made there is not part of the counts.
    qpx_test::ReplaceProbe probe;
    const std::string before = ReadBytes(store_);
    {
        RegistryBatch batch;
        Changes();
        {
            RegistryBatch inner;  // joins
            // Another value in between is set back to 5 below, so the end state equals the
            // reference. A batch that wrote at the inner close would be seen in the bytes and the
            // count checked before the outer close.
            ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Before", "n", 6), 0);
            EXPECT_EQ(inner.Close(), 0);
        }
        ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Before", "n", 5), 0);
        // Reads inside the batch must see the changes it holds, while the file on disk, checked
        // next, still has the old bytes.
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, kSensorsKey, "count").data, std::string("\x02\0\0\0", 4));
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "before", "N").data, std::string("\x05\0\0\0", 4));
        EXPECT_EQ(ReadBytes(store_), before);
        EXPECT_EQ(probe.Replacements(store_), 0);
        EXPECT_EQ(batch.Close(), 0);
        // A second close succeeds and writes nothing: the count is still 1 after the batch has
        // also been destroyed.
        EXPECT_EQ(batch.Close(), 0);
    }
    EXPECT_EQ(probe.Replacements(store_), 1);
    EXPECT_EQ(ReadBytes(store_), ReadBytes(single));

    // After the batch, each change writes again.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "Before", "n", 7), 0);
    EXPECT_EQ(probe.Replacements(store_), 2);
}

// Adds the parameter to the batch fixture: the step of replacing the file that is made to fail.
class RegistryBatchFailure : public RegistryBatchTest, public ::testing::WithParamInterface<ReplaceStep> {};

TEST_P(RegistryBatchFailure, KeepsTheOldStoreAndIsReportedByTheClose)
{
    Start();
    const std::string before = ReadBytes(store_);
    qpx_test::ReplaceProbe probe;
    // Set after Start, whose write has to succeed so that there is an old store to keep.
    probe.FailAt(GetParam(), ENOSPC);
    RegistryBatch batch;
    Changes();  // each reports success: nothing is written yet
    // Whichever step fails, the caller sees the same error, and sees it here, since the changes
    // themselves had reported success.
    EXPECT_EQ(batch.Close(), static_cast<LONG>(ERROR_WRITE_FAULT));
    // The failed attempt counts as one replacement, so this also shows that the close did not try
    // again.
    EXPECT_EQ(probe.Replacements(store_), 1);
    EXPECT_EQ(ReadBytes(store_), before);
    EXPECT_NE(RegistryStoreProblem(), "");
    // After the failed close, reads go back to what the file says; the changes the batch held are
    // gone.
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, kSensorsKey, "Count").status, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "more than the store and its lock file";
}

// The steps run from creating the temporary file to renaming it over the store. The old store must
// survive a failure at each of them, the rename included.
INSTANTIATE_TEST_SUITE_P(Steps, RegistryBatchFailure,
                         ::testing::Values(ReplaceStep::CreateTemporary, ReplaceStep::CopyPermissions,
                                           ReplaceStep::WriteBytes, ReplaceStep::Flush, ReplaceStep::Close,
                                           ReplaceStep::Rename));

TEST_F(RegistryBatchTest, DamagedStoreIsKeptAsideOnceForTheWholeBatch)
{
    const std::string damaged = "qpx-registry 1\n" + kGood + "garbage\n";
    WriteBytes(store_, damaged);
    ::testing::internal::CaptureStderr();
    {
        RegistryBatch batch;
        Changes();
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Good", "v").data, std::string("ok\0", 3));
        // Reading the damaged store and changing it within the batch leaves the file where it is;
        // it is set aside when the close writes the new one.
        EXPECT_FALSE(std::filesystem::exists(store_ + ".damaged"));
        EXPECT_EQ(batch.Close(), 0);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(store_ + ".damaged"), damaged);
    // A further copy would get a number at its end, so its absence shows that the three changes
    // set the file aside once and not three times.
    EXPECT_FALSE(std::filesystem::exists(store_ + ".damaged.1"));
    // The new store holds both the good value from the damaged file and the changes of the batch.
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Good", "v").data, std::string("ok\0", 3));
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, kSensorsKey, "QPX-W83;101").data, std::string("Left arm\0", 9));
}

}  // namespace
