#include "win/launch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win/path.h"

namespace win {

namespace {

std::mutex openerMutex;
std::string opener = "xdg-open";
OpenFailureReporter reporter;

bool LooksLikeLink(std::string_view target)
{
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

std::string AbsoluteFile(std::string_view path)
{
    std::error_code ec;
    const std::filesystem::path mapped(MapPath(path));
    const auto absolute = std::filesystem::absolute(mapped, ec);
    return ec ? mapped.lexically_normal().string() : absolute.lexically_normal().string();
}

// Where execution of program is tried, in order, as execvp would.
std::vector<std::string> Candidates(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return {program};
    const char* pathVar = std::getenv("PATH");
    const std::string_view search = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t colon = search.find(':', pos);
        std::string folder(search.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos));
        out.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (colon == std::string_view::npos)
            break;
        pos = colon + 1;
    }
    return out;
}

// How long a caller looks at a starting opener: long enough for one that cannot open the
// target to say so at once, short enough that a user who asked for help does not wait on a
// browser the opener runs in the foreground. A later failure is told from a thread of its own.
std::atomic<int> watchMs{2000};

// What the watcher tells the caller, in one write (shorter than PIPE_BUF, so it arrives whole).
struct Outcome {
    enum Kind : int { kExecFailed = 1, kEnded = 2 };
    int kind = 0;
    int value = 0;   // errno, or the opener's wait status
    int length = 0;  // of the opener's last words on stderr
    char words[480] = {};
};

void WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WriteError(int fd, int error)
{
    Outcome o;
    o.kind = Outcome::kExecFailed;
    o.value = error;
    WriteAll(fd, &o, sizeof o);
}

// Keeps the last bytes the opener wrote, for its reason.
void KeepTail(Outcome& o, const char* data, std::size_t n)
{
    const std::size_t room = sizeof o.words;
    if (n >= room) {
        std::memcpy(o.words, data + n - room, room);
        o.length = static_cast<int>(room);
        return;
    }
    const std::size_t keep = std::min(static_cast<std::size_t>(o.length), room - n);
    std::memmove(o.words, o.words + o.length - static_cast<int>(keep), keep);
    std::memcpy(o.words + keep, data, n);
    o.length = static_cast<int>(keep + n);
}

// In the opener's process: only async-signal-safe calls from here on.
[[noreturn]] void ExecInChild(const std::vector<std::string>& candidates, char* const argv[], int errorPipe,
                              int stderrPipe)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    if (const int devNull = ::open("/dev/null", O_RDONLY); devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        if (devNull != STDIN_FILENO)
            ::close(devNull);
    }
    ::dup2(stderrPipe, STDERR_FILENO);
    int error = ENOENT;
    for (const std::string& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        // Like execvp: a program found but not runnable beats one not found.
        if (errno != ENOENT && errno != ENOTDIR && error == ENOENT)
            error = errno;
    }
    WriteAll(errorPipe, &error, sizeof error);
    ::_exit(127);
}

enum class Flow { Data, Empty, End };

// Copies what the opener writes to stderr on to ours, keeping its tail in o.
Flow Relay(int from, Outcome& o)
{
    char chunk[sizeof o.words];
    const ssize_t n = ::read(from, chunk, sizeof chunk);
    if (n > 0) {
        WriteAll(STDERR_FILENO, chunk, static_cast<std::size_t>(n));
        KeepTail(o, chunk, static_cast<std::size_t>(n));
        return Flow::Data;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN) ? Flow::Empty : Flow::End;
}

// Starts the opener with its stderr into words; the errno of a failed start, or 0.
int StartOpener(const std::vector<std::string>& candidates, char* const argv[], int reportPipe, int words[2],
                pid_t& child)
{
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0 || ::pipe2(words, O_CLOEXEC) != 0)
        return errno;
    child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        ::close(reportPipe);
        ExecInChild(candidates, argv, started[1], words[1]);
    }
    ::close(started[1]);
    ::close(words[1]);
    int error = 0;
    ssize_t n;
    while ((n = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    if (n != static_cast<ssize_t>(sizeof error))
        return 0;  // the pipe closed on a successful exec
    ::waitpid(child, nullptr, 0);
    return error;
}

// The watcher: starts the opener, reports a failed start or how the opener ended, and relays
// its stderr for as long as anything of it writes there. Async-signal-safe calls only.
[[noreturn]] void Watch(const std::vector<std::string>& candidates, char* const argv[], int reportPipe)
{
    ::setsid();
    ::signal(SIGPIPE, SIG_IGN);  // the caller stops listening after a while
    ::signal(SIGCHLD, SIG_DFL);
    int words[2] = {-1, -1};
    pid_t child = -1;
    if (const int error = StartOpener(candidates, argv, reportPipe, words, child); error != 0) {
        WriteError(reportPipe, error);
        ::_exit(1);
    }
    Outcome o;
    o.kind = Outcome::kEnded;
    bool open = true;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
            break;
        pollfd p{words[0], POLLIN, 0};
        if (::poll(open ? &p : nullptr, open ? 1 : 0, 50) > 0)
            open = Relay(words[0], o) != Flow::End;
    }
    // Its last words may still wait in the pipe.
    ::fcntl(words[0], F_SETFL, O_NONBLOCK);
    Flow flow = Flow::Data;
    while (open && (flow = Relay(words[0], o)) == Flow::Data) {
    }
    open = open && flow != Flow::End;
    o.value = status;
    WriteAll(reportPipe, &o, sizeof o);
    ::close(reportPipe);
    // What the opener started may still write to the same stderr.
    ::fcntl(words[0], F_SETFL, 0);
    while (open && Relay(words[0], o) != Flow::End) {
    }
    ::_exit(0);
}

// The opener's own last line on stderr, else how it ended.
std::string ReasonOf(const Outcome& o)
{
    std::string words(o.words, static_cast<std::size_t>(std::clamp(o.length, 0, static_cast<int>(sizeof o.words))));
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (const std::size_t line = words.rfind('\n'); line != std::string::npos)
        words.erase(0, line + 1);
    if (!words.empty())
        return words;
    if (WIFSIGNALED(o.value))
        return "ended by signal " + std::to_string(WTERMSIG(o.value));
    return "ended with exit status " + std::to_string(WEXITSTATUS(o.value));
}

// Waits up to ms (for ever when negative) for the watcher's outcome; false when none came (the
// opener still runs, or the watcher ended without a word).
bool AwaitOutcome(int fd, Outcome& o, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, ms < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t n;
        while ((n = ::read(fd, &o, sizeof o)) < 0 && errno == EINTR) {
        }
        return n == static_cast<ssize_t>(sizeof o);
    }
}

std::string SystemReason(const std::string& program, int error) { return program + ": " + std::strerror(error); }

// 0 when the opener ended well, else the error, with its reason.
int Judge(const Outcome& o, const std::string& program, std::string& reason)
{
    if (o.kind == Outcome::kExecFailed) {
        reason = SystemReason(program, o.value);
        return o.value;
    }
    if (WIFEXITED(o.value) && WEXITSTATUS(o.value) == 0)
        return 0;
    reason = ReasonOf(o);
    return kOpenerFailed;
}

}  // namespace

int StartDetached(const std::string& program, const std::string& argument, std::string* reason,
                  const LateFailure& lateFailure)
{
    std::string why;
    const auto fail = [&](int error) {
        if (reason)
            *reason = SystemReason(program, error);
        return error;
    };
    if (program.empty())
        return fail(ENOENT);
    const std::vector<std::string> candidates = Candidates(program);
    std::string arg0 = program;
    std::string arg1 = argument;
    char* const argv[] = {arg0.data(), arg1.data(), nullptr};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(error);
    }
    if (child == 0) {
        // The middle process only starts the watcher and ends, so the watcher and the opener
        // belong to init and no one has to wait for them.
        ::close(fds[0]);
        const pid_t watcher = ::fork();
        if (watcher < 0) {
            WriteError(fds[1], errno);
            ::_exit(1);
        }
        if (watcher == 0)
            Watch(candidates, argv, fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    if (!AwaitOutcome(fds[0], o, watchMs.load())) {
        // Still running: it is opening the target, or it is slow to give up.
        if (!lateFailure) {
            ::close(fds[0]);
            return 0;
        }
        std::thread([fd = fds[0], program, lateFailure] {
            Outcome late;
            std::string lateReason;
            if (AwaitOutcome(fd, late, -1) && Judge(late, program, lateReason) != 0)
                lateFailure(lateReason);
            ::close(fd);
        }).detach();
        return 0;
    }
    ::close(fds[0]);
    const int error = Judge(o, program, why);
    if (error != 0 && reason)
        *reason = why;
    return error;
}

void SetOpenerWatchTime(int ms) { watchMs = ms; }

void SetOpenerProgram(std::string_view program)
{
    const std::lock_guard<std::mutex> guard(openerMutex);
    opener = program.empty() ? std::string("xdg-open") : std::string(program);
}

std::string OpenerProgram()
{
    const std::lock_guard<std::mutex> guard(openerMutex);
    return opener;
}

void SetOpenFailureReporter(OpenFailureReporter report)
{
    const std::lock_guard<std::mutex> guard(openerMutex);
    reporter = std::move(report);
}

namespace {
int Open(const std::string& argument)
{
    OpenFailureReporter report;
    {
        const std::lock_guard<std::mutex> guard(openerMutex);
        report = reporter;
    }
    LateFailure late;
    if (report)
        late = [report, argument](const std::string& reason) { report(argument, reason); };
    std::string reason;
    const int error = StartDetached(OpenerProgram(), argument, &reason, late);
    if (error != 0 && report)
        report(argument, reason);
    return error;
}
}  // namespace

int ShellOpen(std::string_view target)
{
    return Open(LooksLikeLink(target) ? std::string(target) : AbsoluteFile(target));
}

int OpenInTextEditor(std::string_view path) { return Open(AbsoluteFile(path)); }

}  // namespace win
