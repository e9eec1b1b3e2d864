// Opening documents and links through the launcher: arguments, no waiting, errors, an opener that fails, finding it.

#include "win/launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qpx_test/eventually.h"
#include "qpx_test/temp_folder.h"

using namespace win;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

namespace {

// A stand-in opener that reports its arguments on the file descriptor named by $QPX_ARGS_FD:
// the count, then each argument in <>. With $QPX_GATE set it then waits for a line from that
// FIFO and reports "released".
const char* const kReporter =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; } >&\"$QPX_ARGS_FD\"\n"
    "if [ -n \"$QPX_GATE\" ]; then read line < \"$QPX_GATE\"; printf 'released\\n' >&\"$QPX_ARGS_FD\"; fi\n";

// Gives each test a fresh opener script in a temporary folder and a fixed HOME, so that expected
// paths can be written out. The launcher's settings and the environment belong to the whole
// process, so TearDown has to reset what a test changed.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The blank in the name checks that the opener's path is used as one word and not split.
        opener_ = folder_.File("opener with blank");
        WriteBytes(opener_, kReporter);
        ::chmod(opener_.c_str(), 0755);
        SetOpenerProgram(opener_);
        if (const char* home = std::getenv("HOME"))
            savedHome_ = home;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override
    {
        // SetUp does not set the watch time, so without this the 0 used by one test would carry
        // over to the next.
        SetOpenerWatchTime(2000);
        SetOpenFailureReporter(nullptr);
        SetOpenerProgram("");
        setenv("HOME", savedHome_.c_str(), 1);
        unsetenv("QPX_GATE");
    }

    // Runs launch with a pipe for the opener's report and returns the report; the pipe ends
    // when the opener (and everything holding the pipe) has ended.
    template <typename Launch>
    std::string Report(Launch&& launch, int* result)
    {
        // The opener inherits the write end and finds its number in QPX_ARGS_FD. Only the read end
        // is closed on exec, so the launched program can't hold it.
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        setenv("QPX_ARGS_FD", std::to_string(fds[1]).c_str(), 1);
        *result = launch();
        ::close(fds[1]);
        std::string out;
        char chunk[256];
        ssize_t n;
        // read returns 0 only when every copy of the write end is closed. That is why the test
        // closes its own copy before this loop; otherwise the loop would never end.
        while ((n = ::read(fds[0], chunk, sizeof chunk)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            out.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        return out;
    }

    TempFolder folder_;
    std::string opener_;
    std::string savedHome_;
};

TEST_F(Launcher, TargetArrivesAsOneWord)
{
    const std::string cwd = std::filesystem::current_path().string();
    // Holds blanks, both kinds of quotes and characters that a shell would expand or act on. It
    // must arrive unchanged, which shows that no shell takes the target apart.
    const std::string awkward = folder_.File("my file ;'quoted\" $HOME `id` & | > x.txt");
    // Web and mail addresses pass as they are, a path on drive C: lands in the home folder, and
    // relative names get the current folder in front. For "-n" that also keeps the opener from
    // taking the target for an option.
    const struct {
        bool editor;
        std::string target;
        std::string argument;
    } cases[] = {
        {false, "http://example.com/a b?x=1&y=\"2\";z", "http://example.com/a b?x=1&y=\"2\";z"},
        {false, "mailto:support@example.com", "mailto:support@example.com"},
        {false, "C:\\Help\\Sentavo Help.chm", "/home/tester/Help/Sentavo Help.chm"},
        {false, awkward, awkward},
        {false, "-n", cwd + "/-n"},
        {true, awkward, awkward},
        {true, "cmd files\\run;1.cmd", cwd + "/cmd files/run;1.cmd"},
        {true, "C:\\Fenwold.ini", "/home/tester/Fenwold.ini"},
    };
    for (const auto& c : cases) {
        int result = -1;
        const std::string report =
            Report([&] { return c.editor ? OpenInTextEditor(c.target) : ShellOpen(c.target); }, &result);
        EXPECT_EQ(result, 0) << c.target;
        // The leading 1 is the script's argument count; a target split at its blanks would give a
        // higher number and more lines in angle brackets.
        EXPECT_EQ(report, "1\n<" + c.argument + ">\n") << c.target;
    }
}

TEST_F(Launcher, NothingWaitsForTheProgramAndNoZombieStays)
{
    // The script reports its argument and then blocks on this FIFO until someone writes a line.
    // Only the code after ShellOpen does that, so a ShellOpen that waited for the script to end
    // would never come back.
    const std::string gate = folder_.File("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    setenv("QPX_GATE", gate.c_str(), 1);
    int result = -1;
    const std::string report = Report(
        [&] {
            const int r = ShellOpen("https://example.com");
            // The opener still waits at the gate: we got here without waiting for it.
            const int fd = ::open(gate.c_str(), O_WRONLY);
            if (fd >= 0) {
                (void)!::write(fd, "go\n", 3);
                ::close(fd);
            }
            return r;
        },
        &result);
    EXPECT_EQ(result, 0);
    // "released" appears only once the line written after ShellOpen returned has reached the
    // script, so it was still running at that point.
    EXPECT_EQ(report, "1\n<https://example.com>\nreleased\n");
    // The opener has ended; it was never our child, so nothing is left to reap.
    errno = 0;
    // waitpid for any child fails with ECHILD only when the process has no children at all,
    // running or ended. A zombie would give its process number and a running child would give 0.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Launcher, FailureGivesTheSystemErrorNumber)
{
    // A valid script without execute permission, so that the mode is the only thing that can stop
    // it.
    WriteBytes(folder_.File("not executable"), kReporter);
    ::chmod(folder_.File("not executable").c_str(), 0644);
    std::filesystem::create_directory(folder_.File("a folder"));
    // The expected numbers are those of a failed exec: ENOENT when there is no such file, also for
    // a bare name found nowhere on PATH, and EACCES for a file without execute permission or a
    // folder.
    const struct {
        std::string program;
        int error;
    } cases[] = {
        {folder_.File("missing"), ENOENT},
        {"qpx-no-such-opener-anywhere", ENOENT},
        {folder_.File("not executable"), EACCES},
        {folder_.File("a folder"), EACCES},
        {folder_.File("missing/below"), ENOENT},
    };
    for (const auto& c : cases) {
        SetOpenerProgram(c.program);
        EXPECT_EQ(ShellOpen("https://example.com"), c.error) << c.program;
        EXPECT_EQ(OpenInTextEditor("x.cmd"), c.error) << c.program;
    }
    errno = 0;
    // A launch that failed must not leave a child behind either.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(Launcher, OpenerIsFoundOnThePath)
{
    const std::string dir = folder_.File("bin");
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(opener_, dir + "/qpx-test-opener");
    ::chmod((dir + "/qpx-test-opener").c_str(), 0755);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder that does not exist comes first, so the search has to go on past a failed entry
    // before it finds the opener.
    setenv("PATH", ("/nonexistent:" + dir + ":" + savedPath).c_str(), 1);
    SetOpenerProgram("qpx-test-opener");
    int result = -1;
    const std::string report = Report([] { return ShellOpen("news:group"); }, &result);
    // Restored before the checks, so that the changed PATH lasts only for this one launch.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(report, "1\n<news:group>\n");
    SetOpenerProgram("");
    EXPECT_EQ(OpenerProgram(), "xdg-open");
}

}  // namespace

// Openers that end at once, as "xdg-open" does when it finds no way to open the target.
TEST_F(Launcher, AnOpenerThatFailsIsAFailureWithItsOwnWords)
{
    // The reason is the last line of stderr that is not blank, as the second case shows with its
    // trailing empty line. Without any output it names the exit status or the signal, and output
    // from an opener that succeeds is not reported.
    const struct {
        const char* what;
        std::string script;
        int result;
        std::string reason;  // "" when nothing is reported
    } cases[] = {
        {"no method", "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n", kOpenerFailed,
         "xdg-open: no method available"},
        {"last line counts",
         "#!/bin/sh\nprintf 'trying www-browser\\n/usr/bin/xdg-open: 811: x-www-browser: not found\\n\\n' >&2\n"
         "exit 4\n",
         kOpenerFailed, "/usr/bin/xdg-open: 811: x-www-browser: not found"},
        {"silent failure", "#!/bin/sh\nexit 4\n", kOpenerFailed, "ended with exit status 4"},
        {"killed", "#!/bin/sh\nkill -9 $$\n", kOpenerFailed, "ended by signal 9"},
        {"success", "#!/bin/sh\necho 'opening in the browser' >&2\nexit 0\n", 0, ""},
    };
    std::vector<std::string> reported;
    // The callback refers to the local vector, so it is removed again below before the vector goes
    // away.
    SetOpenFailureReporter(
        [&](const std::string& target, const std::string& reason) { reported.push_back(target + " | " + reason); });
    const std::string page = folder_.File("help/1110.htm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(opener_, c.script);
        ::chmod(opener_.c_str(), 0755);
        reported.clear();
        EXPECT_EQ(ShellOpen(page), c.result);
        EXPECT_EQ(OpenInTextEditor(page), c.result);
        // Each script runs twice, through ShellOpen and OpenInTextEditor, so a failure must be
        // reported exactly twice with the same text.
        if (c.reason.empty())
            EXPECT_TRUE(reported.empty());
        else
            EXPECT_EQ(reported, std::vector<std::string>(2, page + " | " + c.reason));
    }

    // A missing opener is reported with the system's words.
    SetOpenerProgram(folder_.File("missing"));
    reported.clear();
    EXPECT_EQ(ShellOpen("https://example.com"), ENOENT);
    // Here no script ran that could give a reason, so the text names the opener's path and the
    // system error. One call was made, hence one entry.
    const std::string missing = "https://example.com | " + folder_.File("missing") + ": No such file or directory";
    EXPECT_EQ(reported, std::vector<std::string>{missing});
    SetOpenFailureReporter(nullptr);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// An opener that gives up only after the caller stopped looking is still told, from a thread of
// its own, and a slow one that succeeds is not.
TEST_F(Launcher, AFailureAfterTheWatchTimeIsToldLater)
{
    // Reports arrive on another thread in this test, so the callback and the checks share the
    // vector under this mutex.
    std::mutex mutex;
    std::vector<std::string> reported;
    SetOpenFailureReporter([&](const std::string& target, const std::string& reason) {
        const std::lock_guard<std::mutex> guard(mutex);
        reported.push_back(target + " | " + reason);
    });
    // With no watch time ShellOpen returns 0 before the script has ended, so the failure can reach
    // the caller only through the reporter.
    SetOpenerWatchTime(0);
    const auto count = [&] {
        const std::lock_guard<std::mutex> guard(mutex);
        return reported.size();
    };
    // Each script gets a file of its own because the first may still be running when the second is
    // written, and a shell can read its script piece by piece as it runs.
    const auto use = [this](const char* name, const char* script) {
        WriteBytes(folder_.File(name), script);
        ::chmod(folder_.File(name).c_str(), 0755);
        SetOpenerProgram(folder_.File(name));
    };
    // Sleeps for less time than the failing one, so a wrong report about it would normally arrive
    // first and make the comparison below fail.
    use("slow", "#!/bin/sh\nsleep 0.1\nexit 0\n");
    EXPECT_EQ(ShellOpen("https://example.com/slow"), 0);
    use("late", "#!/bin/sh\nsleep 0.3\necho 'xdg-open: no method available' >&2\nexit 3\n");
    EXPECT_EQ(ShellOpen("https://example.com/late"), 0);
    // Waits for the report instead of sleeping for a fixed time, since the thread delivers it some
    // time after the script's 0.3 seconds.
    EXPECT_TRUE(qpx_test::Eventually([&] { return count() == 1; }));
    {
        const std::lock_guard<std::mutex> guard(mutex);
        EXPECT_EQ(reported, std::vector<std::string>{"https://example.com/late | xdg-open: no method available"});
    }
}
