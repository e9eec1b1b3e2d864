#include "console/single_instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "console/fenwold_dlg.h"

namespace updater {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Only an absolute path counts, as a relative one would follow the working folder.
std::string AbsoluteEnv(const char* name)
{
    std::string value = Env(name);
    return !value.empty() && value[0] == '/' ? value : std::string();
}

std::string HomeFolder()
{
    std::string home = AbsoluteEnv("HOME");
    if (home.empty())
        if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
            home = entry->pw_dir;
    return home;
}

// Where the lock lies without $XDG_RUNTIME_DIR: in the user's cache, never in a folder that
// others may write to.
std::string PrivateFolder()
{
    std::string cache = AbsoluteEnv("XDG_CACHE_HOME");
    if (cache.empty())
        cache = HomeFolder() + "/.cache";
    return cache + "/fenwold";
}

std::string TemporaryFolder()
{
    std::string temporary = AbsoluteEnv("TMPDIR");
    while (temporary.size() > 1 && temporary.back() == '/')
        temporary.pop_back();
    if (temporary.empty() || temporary == "/")
        temporary = "/tmp";
    return temporary + "/fenwold-" + std::to_string(::geteuid());
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string LockName(const std::string& key)
{
    const std::string title = CFenwoldDlg::kTitle;
    return key.empty() ? title + ".lock" : title + "." + key + ".lock";
}

std::string ErrnoText(int error)
{
    if (error == ELOOP)
        return "it is a symbolic link";
    return std::generic_category().message(error);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Makes folder 0700 when it is missing; made tells whether this call made it.
bool MakeFolder(const std::string& folder, bool& made, std::string& reason)
{
    made = ::mkdir(folder.c_str(), kPrivateFolderMode) == 0;
    if (made || errno == EEXIST)
        return true;
    reason = ErrnoText(errno);
    return false;
}

// The cache's folder and its parent, made 0700 when missing, as the user's cache would be.
bool MakeCacheFolder(const std::string& folder)
{
    bool made = false;
    std::string reason;
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    return (parent.empty() || MakeFolder(parent, made, reason)) && MakeFolder(folder, made, reason);
}

// How a folder of the user's with another mode than 0700 is met.
enum class WrongMode {
    MakePrivate,  // the user's own cache, or a folder just made: its mode is mended
    Refuse,       // found in a folder others write to: someone may have prepared it
};

// The folder, opened without following a link; refused when it is no folder, someone else's,
// or (by wrongMode) not private.
int OpenOwnFolder(const std::string& folder, WrongMode wrongMode, std::string& reason)
{
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Get() < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            reason = ErrnoText(ELOOP);
        else
            reason = error == ENOTDIR ? "it is not a folder" : ErrnoText(error);
        return -1;
    }
    struct stat info {};
    if (::fstat(dir.Get(), &info) != 0) {
        reason = ErrnoText(errno);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        reason = "the folder belongs to another user";
        return -1;
    }
    const mode_t mode = info.st_mode & 0777;
    if (mode == kPrivateFolderMode)
        return dir.Release();
    if (wrongMode == WrongMode::Refuse) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(mode));
        reason = std::string("its mode is ") + octal + ", not 700";
        return -1;
    }
    if (::fchmod(dir.Get(), kPrivateFolderMode) != 0) {
        reason = "cannot make the folder private: " + ErrnoText(errno);
        return -1;
    }
    return dir.Release();
}

// The last resort when the cache cannot be made (no home folder, as for a service account):
// as terminal multiplexers do, a folder of the user's own in the system's temporary folder.
// Others write there, so only a real folder of this user with mode 0700 is taken; one that
// this call made gets that mode whatever the umask took from it.
int OpenTemporaryFolder(const std::string& folder, std::string& reason)
{
    bool made = false;
    if (!MakeFolder(folder, made, reason))
        return -1;
    return OpenOwnFolder(folder, made ? WrongMode::MakePrivate : WrongMode::Refuse, reason);
}

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock() { Release(); }

std::string CSingleInstanceLock::DisplayKey()
{
    std::string key = Env("DISPLAY");
    if (!key.empty()) {
        // ":18" and ":18.0" are the same desktop.
        const std::size_t colon = key.rfind(':');
        const std::size_t dot = key.find('.', colon == std::string::npos ? 0 : colon);
        if (colon != std::string::npos && dot != std::string::npos)
            key.erase(dot);
    } else {
        key = Env("WAYLAND_DISPLAY");
    }
    for (char& c : key)
        if (c == '/')
            c = '_';
    return key;
}

std::string CSingleInstanceLock::LockPath()
{
    if (const std::string runtime = AbsoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/" + LockName(DisplayKey());
    // A home folder may be shared by several machines, each with its own ":0".
    return PrivateFolder() + "/" + LockName(HostName() + DisplayKey());
}

CSingleInstanceLock::Result CSingleInstanceLock::Fail(const std::string& where, const std::string& reason)
{
    error = "'" + where + "': " + reason;
    return Result::Failed;
}

CSingleInstanceLock::Result CSingleInstanceLock::Acquire()
{
    if (fd >= 0)
        return Result::Acquired;
    error.clear();
    path = LockPath();
    std::string folder = path.substr(0, path.find_last_of('/'));
    const std::string name = path.substr(folder.size() + 1);
    std::string reason;
    int opened = -1;
    if (!AbsoluteEnv("XDG_RUNTIME_DIR").empty()) {
        opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (MakeCacheFolder(folder)) {
        opened = OpenOwnFolder(folder, WrongMode::MakePrivate, reason);
    } else {
        folder = TemporaryFolder();
        path = folder + "/" + name;
        opened = OpenTemporaryFolder(folder, reason);
    }
    Descriptor dir(opened);
    if (dir.Get() < 0)
        return Fail(folder, reason.empty() ? ErrnoText(errno) : reason);
    Descriptor file(::openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode));
    if (file.Get() < 0)
        return Fail(path, ErrnoText(errno));
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        return Fail(path, ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        return Fail(path, "it is not a regular file");
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Result::HeldElsewhere;
        return Fail(path, ErrnoText(errno));
    }
    fd = file.Release();
    return Result::Acquired;
}

void CSingleInstanceLock::Release()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

}  // namespace updater
