// A name a user gives may lead to a FIFO, a device or a folder. Every reader of such a file
// refuses it at once: none waits in open(2) for a FIFO's writer or reads /dev/zero until memory
// runs out, and none replaces it when asked to write. Each case runs in a child bounded in time
// and memory, so a reader that waits or reads without end fails its case instead of holding
// the test program.

#include "win/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qpx_test/temp_folder.h"
#include "win/profile.h"
#include "win/registry.h"

namespace win {
namespace {

using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// Far beyond an open or a refused read, far below a read of /dev/zero into memory.
constexpr unsigned kChildSeconds = 10;
constexpr rlim_t kChildMoreMemory = rlim_t{512} << 20;

// The address space the process holds now, in bytes.
rlim_t AddressSpace()
{
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Runs check in a child that is killed after kChildSeconds and cannot grow by more than
// kChildMoreMemory; "" when check returned true, else what went wrong.
std::string InBoundedChild(const std::function<bool()>& check)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::alarm(kChildSeconds);
        const rlimit memory{AddressSpace() + kChildMoreMemory, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &memory);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return "waitpid failed";
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "still waiting after the bound" : "killed by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "wrong result (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return "";
}

// A thing that is no regular file, made at path, and the errno a reader is refused with.
struct Odd {
    const char* name;
    std::function<void(const std::string& path)> make;
    int error;
    std::filesystem::file_type type;  // of path itself, which no reader or writer may change
};

const Odd kOdds[] = {
    {"a FIFO without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     kNotRegularFile, std::filesystem::file_type::fifo},
    {"a link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
     kNotRegularFile, std::filesystem::file_type::symlink},
    {"a link to /dev/null", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); },
     kNotRegularFile, std::filesystem::file_type::symlink},
    {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, EISDIR,
     std::filesystem::file_type::directory},
};

TEST(RegularFile, OpensARegularFileBlockingAndRefusesAllElseAtOnce)
{
    TempFolder folder;
    const std::string file = folder.File("plain.ini");
    WriteBytes(file, "[A]\r\nk=1\r\n");
    const int fd = OpenRegularFile(file, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);

    const std::string created = folder.File("new.ini");
    const int made = OpenRegularFile(created, O_WRONLY | O_CREAT);
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(std::filesystem::is_regular_file(created));
    errno = 0;
    EXPECT_EQ(OpenRegularFile(folder.File("missing.ini"), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);

    for (const Odd& odd : kOdds) {
        SCOPED_TRACE(odd.name);
        const std::string path = folder.File(std::string("odd_") + std::to_string(&odd - kOdds));
        odd.make(path);
        for (const int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
            if (access != O_RDONLY && odd.type == std::filesystem::file_type::directory)
                continue;  // open(2) itself refuses a folder for writing (EISDIR)
            SCOPED_TRACE(access);
            const int expected = odd.error;
            EXPECT_EQ(InBoundedChild([&] {
                          errno = 0;
                          const int opened = OpenRegularFile(path, access);
                          return opened == -1 && errno == expected;
                      }),
                      "");
        }
        EXPECT_EQ(FileErrorText(odd.error), odd.error == kNotRegularFile ? "not a regular file" : "Is a directory");
    }
}

TEST(RegularFile, TheProfileFunctionsGiveDefaultsAndLeaveTheThingAsItIs)
{
    TempFolder folder;
    for (const Odd& odd : kOdds) {
        SCOPED_TRACE(odd.name);
        const std::string path = folder.File(std::string("odd_") + std::to_string(&odd - kOdds) + ".ini");
        odd.make(path);
        EXPECT_EQ(InBoundedChild([&] {
                      return GetPrivateProfileString("A", "k", "default", path) == "default" &&
                             GetPrivateProfileInt("A", "k", 7, path) == 7 &&
                             GetPrivateProfileString("A", "k", "default", path) == "default";
                  }),
                  "")
            << "read";
        EXPECT_EQ(InBoundedChild([&] {
                      if (WritePrivateProfileString("A", "k", "2", path) != FALSE ||
                          GetLastError() != ERROR_ACCESS_DENIED)
                          return false;
                      ProfileBatch batch(path);
                      return WritePrivateProfileString("A", "k", "3", path) == FALSE;
                  }),
                  "")
            << "write";
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), odd.type);
    }
}

TEST(RegularFile, TheRegistryStoreReadsAsEmptyAndSaysWhy)
{
    TempFolder folder;
    for (const Odd& odd : kOdds) {
        SCOPED_TRACE(odd.name);
        const std::string path = folder.File(std::string("store_") + std::to_string(&odd - kOdds));
        odd.make(path);
        const std::string reason = FileErrorText(odd.error);
        EXPECT_EQ(InBoundedChild([&] {
                      SetRegistryStorePath(path);
                      std::freopen("/dev/null", "w", stderr);  // the report of the problem is not the test's output
                      HKEY key = 0;
                      const LONG status = RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
                      return status == static_cast<LONG>(ERROR_FILE_NOT_FOUND) &&
                             RegistryStoreProblem() == "registry store " + path + " cannot be read: " + reason;
                  }),
                  "");
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), odd.type);
    }
}

}  // namespace
}  // namespace win
