/*
 * Buffered access to regular files over stdio, with failures sorted into a small set of causes
 * rather than thrown. A caller's path goes through NativePath before it reaches the system, while
 * error reports keep the caller's spelling. Open obtains a descriptor, wraps it in a FILE and
 * keeps that in file_, which reading, writing and seeking share until Close clears it. The error
 * out parameters may be null.
 */
#include "mfc/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "win/path.h"
#include "platform/ascii.h"
#include "win/regular_file.h"

namespace mfc {

namespace {

// Several errno values share one cause, so Set stores the number beside it and the message can
// still tell them apart.
CFileException::Cause CauseOf(int error)
{
    switch (error) {
    case 0: return CFileException::none;
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case ENOSPC: return CFileException::diskFull;
    default: return CFileException::generic;
    }
}

void Report(CFileException* error, int osError, const std::string& path)
{
    if (error != nullptr)
        error->Set(CauseOf(osError), osError, path);
}

// For failures where the cause cannot be derived from errno, such as a path that is not a regular
// file.
void Report(CFileException* error, CFileException::Cause cause, int osError, const std::string& path)
{
    if (error != nullptr)
        error->Set(cause, osError, path);
}

}  // namespace

void CFileException::Set(Cause c, int error, const std::string& path)
{
    // A cause of none with a nonzero error would read as success, so it becomes generic.
    cause = (c == none && error != 0) ? generic : c;
    osError = error;
    fileName = path;
}

std::string CFileException::GetErrorMessage() const
{
    if (cause == none)
        return {};
    std::string reason;
    // The first two causes have fixed texts and ignore osError; the rest use the system's text for
    // the number.
    if (cause == endOfFile)
        reason = "unexpected end of file";
    else if (cause == invalidFile)
        reason = "not a regular file";
    else if (osError != 0)
        reason = std::generic_category().message(osError);
    else
        reason = "unknown error";
    return fileName.empty() ? reason : fileName + ": " + reason;
}

bool CFileException::GetErrorMessage(char* buffer, std::size_t maxChars) const
{
    if (buffer == nullptr || maxChars == 0)
        return false;
    const std::string text = GetErrorMessage();
    // One byte stays reserved for the terminator: "abcdef" with maxChars 4 gives n = 3 and stores
    // "abc".
    const std::size_t n = text.size() < maxChars ? text.size() : maxChars - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    // Without an error the buffer still receives an empty text, but the result is false.
    return cause != none;
}

CFile::~CFile()
{
    Close();
}

namespace {

// The open(2) access and the matching stdio mode of a file object's flags. Creating never
// truncates here: only a regular file may lose its bytes, and that is known after the open.
struct OpenMode {
    int access;
    const char* stdioMode;
};

OpenMode ModeOf(unsigned flags)
{
    // Tested before modeWrite, so flags holding both open the file for reading and writing.
    if (flags & CFile::modeReadWrite)
        return {O_RDWR, "r+b"};
    // The "w" does not empty the file here: fdopen never truncates, unlike fopen.
    if (flags & CFile::modeWrite)
        return {O_WRONLY, "wb"};
    return {O_RDONLY, "rb"};
}

// The shared rule for files a user names: a FIFO without a writer or a device that never
// answers is refused at once instead of holding the program in open(2); -1 with error set
// otherwise.
int OpenRegularFile(const std::string& native, unsigned flags, const std::string& path, CFileException* error)
{
    const bool create = (flags & CFile::modeCreate) != 0;
    const int fd = win::OpenRegularFile(native, ModeOf(flags).access | (create ? O_CREAT : 0));
    // The descriptor is emptied only for modeCreate, and a failed truncation counts as a failed
    // open.
    if (fd >= 0 && (!create || ::ftruncate(fd, 0) == 0))
        return fd;
    // Saved before close, which may overwrite errno. Zero becomes EIO because CauseOf(0) would
    // report no error at all.
    const int failure = errno != 0 ? errno : EIO;
    if (fd >= 0)
        ::close(fd);
    if (failure == win::kNotRegularFile)
        Report(error, CFileException::invalidFile, 0, path);
    else
        Report(error, failure, path);
    return -1;
}

}  // namespace

bool CFile::Open(const std::string& path, unsigned flags, CFileException* error)
{
    // The old file goes first, so a failed Open leaves the object closed rather than on its former
    // file.
    Close();
    const int fd = OpenRegularFile(NativePath(path), flags, path, error);
    if (fd < 0)
        return false;
    // On success the FILE owns fd and fclose closes it; on failure fd is still ours and must be
    // closed here.
    std::FILE* f = ::fdopen(fd, ModeOf(flags).stdioMode);
    if (f == nullptr) {
        Report(error, errno != 0 ? errno : EIO, path);
        ::close(fd);
        return false;
    }
    file_ = f;
    path_ = path;
    return true;
}

// Clearing file_ makes a second call harmless, such as the destructor's after an explicit Close.
// path_ is kept.
void CFile::Close()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// Measures by seeking to the end and back, so the stream position is the same afterwards. The seek
// also writes out buffered data, which the length therefore includes. A closed file and a failure
// both give 0, like an empty file.
std::uint64_t CFile::GetLength() const
{
    if (file_ == nullptr)
        return 0;
    const off_t here = ::ftello(file_);
    if (here < 0 || ::fseeko(file_, 0, SEEK_END) != 0)
        return 0;
    const off_t length = ::ftello(file_);
    ::fseeko(file_, here, SEEK_SET);
    return length < 0 ? 0 : static_cast<std::uint64_t>(length);
}

std::uint64_t CFile::GetPosition() const
{
    if (file_ == nullptr)
        return 0;
    const off_t here = ::ftello(file_);
    return here < 0 ? 0 : static_cast<std::uint64_t>(here);
}

std::int64_t CFile::Seek(std::int64_t offset, SeekPosition from)
{
    if (file_ == nullptr)
        return -1;
    // Any value other than begin and current counts from the end.
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    if (::fseeko(file_, static_cast<off_t>(offset), whence) != 0)
        return -1;
    return static_cast<std::int64_t>(::ftello(file_));
}

// A short count can mean end of file or a read error; the result does not tell which.
std::size_t CFile::Read(void* buffer, std::size_t count)
{
    if (file_ == nullptr || buffer == nullptr || count == 0)
        return 0;
    return std::fread(buffer, 1, count, file_);
}

bool CFile::Write(const void* buffer, std::size_t count, CFileException* error)
{
    if (file_ == nullptr) {
        Report(error, EBADF, path_);
        return false;
    }
    if (count == 0)
        return true;
    // Cleared so that a short write cannot be blamed on an errno left by an earlier call.
    errno = 0;
    if (std::fwrite(buffer, 1, count, file_) != count) {
        Report(error, errno != 0 ? errno : EIO, path_);
        return false;
    }
    // True means stdio accepted the bytes; a full disk may show only when the buffer is written
    // out, as in Flush.
    return true;
}

bool CFile::Flush()
{
    return file_ != nullptr && std::fflush(file_) == 0;
}

bool CFile::Remove(const std::string& path, CFileException* error)
{
    errno = 0;
    if (std::remove(NativePath(path).c_str()) != 0) {
        Report(error, errno != 0 ? errno : EIO, path);
        return false;
    }
    return true;
}

bool CFile::Copy(const std::string& from, const std::string& to, bool failIfExists,
                 CFileException* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (!fs::copy_file(NativePath(from), NativePath(to), options, ec) || ec) {
        Report(error, ec ? ec.value() : EEXIST, ec ? from : to);
        return false;
    }
    return true;
}

// Only a read that meets the end of file at once returns false. An empty line gives true with
// empty text, and a last line without a newline is still delivered.
bool CStdioFile::ReadString(std::string& line)
{
    line.clear();
    if (file_ == nullptr)
        return false;
    int c = std::getc(file_);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = std::getc(file_);
    }
    // "ab\r\n" yields "ab". A carriage return at the end of a file without a newline stays in the
    // text.
    if (c == '\n' && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool CStdioFile::WriteString(const std::string& text, CFileException* error)
{
    return Write(text.data(), text.size(), error);
}

// The path is mapped first, and the search that ignores case then runs on the mapped result. Open,
// Remove and Copy all pass through here, so they agree on which file a name means.
std::string NativePath(const std::string& path)
{
    return win::FindPathIgnoringCase(win::MapPath(path));
}

// Accepts both separators, and folder keeps its last one, so folder + name is the input again.
// "C:\a\b.tar.gz" gives folder "C:\a\", name "b.tar.gz" and extension "gz". The dot is sought in
// name only, so one in a folder name is no extension.
SplitPathResult SplitPath(const std::string& path)
{
    SplitPathResult r;
    const std::size_t slash = path.find_last_of("\\/");
    r.name = slash == std::string::npos ? path : path.substr(slash + 1);
    r.folder = path.substr(0, path.size() - r.name.size());
    const std::size_t dot = r.name.rfind('.');
    if (dot != std::string::npos)
        r.extension = r.name.substr(dot + 1);
    return r;
}

std::string GetCurrentDirectory()
{
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

bool EqualNoCase(const std::string& a, const std::string& b) { return platform::AsciiEqualNoCase(a, b); }

}  // namespace mfc
