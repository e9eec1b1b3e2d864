#include "win/file_replace.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {
ReplaceHook replaceHook;
}

void SetReplaceHook(ReplaceHook hook) { replaceHook = std::move(hook); }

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

// EACCES (or EROFS) when the file must not be written: it has no write permission bit at all, as
// the user marks a file read-only (root ignores the bits, so they are looked at first), or we
// may not write it.
int ReadOnlyError(const std::string& path, const struct stat& info)
{
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EROFS ? EROFS : EACCES;
    return 0;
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
    if (existed)
        if (const int err = ReadOnlyError(target.string(), old); err != 0)
            return err;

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

}  // namespace win
