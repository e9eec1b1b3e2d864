#include "detail.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/file_replace.h"
#include "win/types.h"

namespace win {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

DWORD ErrorFromErrno(int posixError)
{
    switch (posixError) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_WRITE_FAULT;
    }
}

}  // namespace win

namespace win {

namespace {
ReplaceHook replaceHook;
}

void SetReplaceHook(ReplaceHook hook) { replaceHook = std::move(hook); }

}  // namespace win

namespace win::detail {

namespace {

unsigned char UpperChar(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 0x20);
    // Windows-1252 letters: à..þ (but ÷) pair with À..Þ; š œ ž ÿ pair with Š Œ Ž Ÿ.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperChar(static_cast<unsigned char>(a[i])) != UpperChar(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string FoldCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    std::string data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

int WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// For a folder we may not create files in: rewrite the file itself, and put the old bytes back
// when that fails part way.
int RewriteInPlace(const std::string& path, std::string_view bytes, std::string_view previous)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (err != 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, previous) == 0)
        (void)::ftruncate(fd, static_cast<off_t>(previous.size()));
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// The errno a test hook injects before a step of a replacement; 0 without a hook.
int InjectedFault(const std::string& path, ReplaceStep step)
{
    return replaceHook ? replaceHook(path, step) : 0;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

int ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                          const std::string* previous)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Write through a symbolic link rather than replacing the link itself.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;

    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string tempPath;
    int fd = -1;
    if (const int injected = InjectedFault(path, ReplaceStep::CreateTemporary); injected != 0)
        return injected;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tempPath = target.string() + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(random() % 1000000000u);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            if (existed && previous && (err == EACCES || err == EPERM))
                return RewriteInPlace(target.string(), bytes, *previous);
            return err;
        }
    }
    if (fd < 0)
        return EEXIST;

    int err = InjectedFault(path, ReplaceStep::CopyPermissions);
    if (err == 0 && existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    if (err == 0)
        err = InjectedFault(path, ReplaceStep::WriteBytes);
    if (err == 0)
        err = WriteAll(fd, bytes);
    if (err == 0)
        err = InjectedFault(path, ReplaceStep::Flush);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (err == 0)
        err = InjectedFault(path, ReplaceStep::Close);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0)
        err = InjectedFault(path, ReplaceStep::Rename);
    if (err == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(tempPath.c_str());
    else
        SyncFolder(target.parent_path().string());
    return err;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string ExecutablePath()
{
    // Every path mapping asks; the program file never changes while it runs.
    static const std::string executable = [] {
        std::error_code ec;
        const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : path.string();
    }();
    return executable;
}

}  // namespace win::detail
