#include "win/launch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "win/path.h"

namespace win {

namespace {

std::mutex openerMutex;
std::string opener = "xdg-open";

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

void WriteError(int fd, int error)
{
    while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// In the detached grandchild: only async-signal-safe calls from here on.
[[noreturn]] void ExecInChild(const std::vector<std::string>& candidates, char* const argv[], int errorPipe)
{
    ::setsid();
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
    int error = ENOENT;
    for (const std::string& candidate : candidates) {
        ::execv(candidate.c_str(), argv);
        // Like execvp: a program found but not runnable beats one not found.
        if (errno != ENOENT && errno != ENOTDIR && error == ENOENT)
            error = errno;
    }
    WriteError(errorPipe, error);
    ::_exit(127);
}

}  // namespace

int StartDetached(const std::string& program, const std::string& argument)
{
    if (program.empty())
        return ENOENT;
    const std::vector<std::string> candidates = Candidates(program);
    std::string arg0 = program;
    std::string arg1 = argument;
    char* const argv[] = {arg0.data(), arg1.data(), nullptr};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return error;
    }
    if (child == 0) {
        // The middle process only starts the grandchild and ends, so the program we start
        // belongs to init and no one has to wait for it.
        ::close(fds[0]);
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            WriteError(fds[1], errno);
            ::_exit(1);
        }
        if (grandchild == 0)
            ExecInChild(candidates, argv, fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives otherwise.
    int error = 0;
    ssize_t n;
    while ((n = ::read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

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

int ShellOpen(std::string_view target)
{
    const std::string argument = LooksLikeLink(target) ? std::string(target) : AbsoluteFile(target);
    return StartDetached(OpenerProgram(), argument);
}

int OpenInTextEditor(std::string_view path)
{
    return StartDetached(OpenerProgram(), AbsoluteFile(path));
}

}  // namespace win
