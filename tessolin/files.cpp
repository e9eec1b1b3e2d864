// Files: reading a block, replacing a file as a whole, and loading and storing a data set.
#include "internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

using tessolin::ThrowError;

namespace tessolin::detail {

#ifdef TESSOLIN_FAULT_HOOKS
// Exists only in builds with TESSOLIN_FAULT_HOOKS. A hook that returns true makes the given step
// count as failed.
bool (*fileFaultHook)(FileStep step) = nullptr;
#endif

}  // namespace tessolin::detail

namespace {

using tessolin::detail::FileStep;

// Without the macro this is constantly false, so callers can ask at every step with no conditional
// code of their own.
bool Fault(FileStep step)
{
#ifdef TESSOLIN_FAULT_HOOKS
    return tessolin::detail::fileFaultHook != nullptr && tessolin::detail::fileFaultHook(step);
#else
    (void)step;
    return false;
#endif
}

constexpr std::uint32_t kFileBufferSize = 0x20000;

// Owns one descriptor and closes it on every way out. Copying is deleted because two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded.
    bool Close()
    {
        // The member is cleared before closing, so the destructor does not close again even when
        // this close fails. The destructor ignores errors, which is why paths that must report
        // them call Close themselves.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 && !Fault(FileStep::Close);
    }

private:
    int fd_;
};

// A write may take fewer bytes than asked, so the loop advances by what was taken, in pieces of at
// most 1 MiB. An interrupted call is repeated; a result of zero counts as failure, since retrying
// it could loop forever.
bool WriteAll(int fd, const char* data, std::uint32_t count)
{
    while (count > 0) {
        if (Fault(FileStep::Write))
            return false;
        const std::size_t chunk = count < (1u << 20) ? count : (1u << 20);
        const ssize_t n = ::write(fd, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<std::uint32_t>(n);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
// folder name.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: replacing a link must replace what it points to, not the link.
std::string FollowLinks(std::string path)
{
    // The hop limit ends a chain of links that leads back to itself.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // One byte more than the reported size shows whether the link grew since lstat: a result
        // that fills the buffer may be cut off and is not used. Where no size is reported, 255 is
        // assumed.
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return path;
        link.resize(static_cast<std::size_t>(n));
        // A relative link counts from the folder holding it: "/a/x" pointing to "b/c" leads to
        // "/a/b/c".
        path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return path;
}

// Truncates and writes in place: for targets that are not plain files or folders without room
// for a temporary file.
bool WriteInPlace(const std::string& target, std::uint32_t count, const char* data)
{
    if (Fault(FileStep::OpenInPlace))
        return false;
    // Truncation happens on opening, so a later failure leaves the target empty or partly written;
    // WriteFile therefore prefers WriteReplacing for plain files.
    Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0 || !WriteAll(fd.get(), data, count))
        return false;
    struct stat st;
    // Only plain files are synced, because fsync fails on pipes and many devices.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (::fsync(fd.get()) != 0 || Fault(FileStep::Sync)))
        return false;
    return fd.Close();
}

// Makes the rename itself durable. Errors are ignored, as the new file is already in place by
// then.
void SyncDirectory(const std::string& directory)
{
    Fd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Writes count bytes to a new file beside target and renames it over target. Returns false on
// failure (nothing left behind); sets inPlace when only a write in place can store the file.
bool WriteReplacing(const std::string& target, std::uint32_t count, const char* data, bool& inPlace)
{
    static std::atomic<unsigned> serial{0};
    const std::string directory = DirectoryOf(target);
    // The temporary file sits in the target's folder because rename cannot cross file systems. For
    // "/d/a" and process 42 the first name is "/d/.a.tmp42.0"; the process number and the counter
    // keep concurrent writers apart.
    const std::string stem = directory + "/." + BaseOf(target) + ".tmp" + std::to_string(::getpid()) + ".";

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;

    std::string temp;
    int raw = -1;
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = stem + std::to_string(serial.fetch_add(1));
        if (Fault(FileStep::CreateTemp)) {
            errno = EACCES;
            break;
        }
        // O_EXCL refuses a name that already exists, and the loop then tries the next number; any
        // other error ends it.
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST)
            break;
    }
    if (raw < 0) {
        inPlace = true;
        return false;
    }

    Fd fd(raw);
    if (exists) {
        // The new file must belong to whoever owned the old one; where that cannot be arranged,
        // only writing in place keeps the owner.
        struct stat fresh;
        if (::fstat(fd.get(), &fresh) != 0 ||
            ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) &&
             ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)) {
            ::unlink(temp.c_str());
            inPlace = true;
            return false;
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
    }
    // The data is synced and closed before the rename, so the target's name leads to either the
    // old file or the complete new one. A failure here does not set inPlace, so a full disk, for
    // instance, does not lead to the old file being truncated.
    const bool ok = WriteAll(fd.get(), data, count) && ::fsync(fd.get()) == 0 && !Fault(FileStep::Sync) &&
                    fd.Close() && !Fault(FileStep::Rename) && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(directory);
    return true;
}

}  // namespace

namespace tessolin {

// Reads until count bytes or the end of the file and returns the number read, which may be smaller
// than count. A longer file is cut without an error.
std::uint32_t ReadFile(const char* path, char* buffer, std::uint32_t count)
{
    if (path == nullptr)
        ThrowError(ERR_FILE_READ);
    if (buffer == nullptr && count != 0)
        ThrowError(ERR_FILE_READ, path);
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        ThrowError(ERR_FILE_READ, path);
    std::uint32_t total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd.get(), buffer + total, count - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowError(ERR_FILE_READ, path);
        if (n == 0)
            break;
        total += static_cast<std::uint32_t>(n);
    }
    if (!fd.Close())
        ThrowError(ERR_FILE_READ, path);
    return total;
}

std::vector<std::uint8_t> ReadFile(const char* path, std::uint32_t maxCount)
{
    if (path == nullptr)
        ThrowError(ERR_FILE_READ);
    return detail::GuardAlloc([&] {
        std::vector<std::uint8_t> out;
        Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            ThrowError(ERR_FILE_READ, path);
        constexpr std::uint32_t kChunk = 1u << 16;
        while (out.size() < maxCount) {
            const std::size_t used = out.size();
            const std::size_t want = std::min<std::size_t>(kChunk, maxCount - used);
            // Grown before each read and trimmed to what arrived afterwards. With a maxCount of
            // 100000 the first read asks for 65536 bytes and, if it is filled, the second for
            // 34464.
            out.resize(used + want);
            const ssize_t n = ::read(fd.get(), out.data() + used, want);
            if (n < 0 && errno == EINTR) {
                out.resize(used);
                continue;
            }
            if (n < 0)
                ThrowError(ERR_FILE_READ, path);
            out.resize(used + static_cast<std::size_t>(n));
            if (n == 0)
                break;
        }
        if (!fd.Close())
            ThrowError(ERR_FILE_READ, path);
        return out;
    });
}

void WriteFile(const char* path, std::uint32_t count, const char* data)
{
    if (path == nullptr)
        ThrowError(ERR_FILE_WRITE);
    if (data == nullptr && count != 0)
        ThrowError(ERR_FILE_WRITE, path);
    const bool ok = detail::GuardAlloc([&] {
        const std::string target = FollowLinks(path);
        struct stat st;
        // Devices and pipes are written, never replaced.
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return WriteInPlace(target, count, data);
        // A rename would get round the file's write protection; writing it could not.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
            return false;
        bool inPlace = false;
        if (WriteReplacing(target, count, data, inPlace))
            return true;
        // Reached after a failed replacement; only a missing temporary file or an owner that could
        // not be kept permits the overwrite.
        return inPlace && WriteInPlace(target, count, data);
    });
    if (!ok)
        ThrowError(ERR_FILE_WRITE, path);
}

void WriteFile(const char* path, const std::vector<std::uint8_t>& data)
{
    // Refused here because the cast below would silently drop the upper bits of the size.
    if (data.size() > 0xFFFFFFFFu)
        ThrowError(ERR_FILE_WRITE, path);
    WriteFile(path, static_cast<std::uint32_t>(data.size()), reinterpret_cast<const char*>(data.data()));
}

void LoadKVTFromFile(CTessolin& set, const char* path)
{
    std::vector<char> buffer;
    try {
        buffer.resize(kFileBufferSize);
    } catch (const std::bad_alloc&) {
        ThrowError(ERR_OUT_OF_MEMORY);
    }
    try {
        const std::uint32_t n = ReadFile(path, buffer.data(), kFileBufferSize);
        set.ParseBuffer(buffer.data(), n);
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        // Keeps the error type and adds the path, which ParseBuffer does not know.
        ThrowError(e.type, e.type == ERR_OUT_OF_MEMORY ? nullptr : path);
    }
}

void StoreKVTToFile(CTessolin& set, const char* path)
{
    try {
        std::vector<char> buffer = detail::GuardAlloc([] { return std::vector<char>(kFileBufferSize); });
        // WriteBuffer wants the total below the size, so the largest block stored this way has
        // 131071 bytes. Nothing touches the file until the whole block has been built.
        const std::uint32_t total = set.WriteBuffer(buffer.data(), kFileBufferSize);
        WriteFile(path, total, buffer.data());
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        ThrowError(e.type, path);
    }
}

}  // namespace tessolin
