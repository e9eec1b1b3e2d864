/*
 * Gives the layer its common ground: a per-thread error code in the Windows style, case folding
 * and trimming of single-byte text, whole-file reading, and the places paths are built from. File
 * functions report failure through errno, which ErrorFromErrno turns into the code that
 * SetLastError stores for the calling thread. Both case helpers fold through one byte table in
 * UpperChar, so a folded map key and a direct comparison agree on which names are equal.
 */
#include "detail.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/regular_file.h"
#include "win/types.h"

namespace win {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

DWORD ErrorFromErrno(int posixError)
{
    // Several errnos share one code, so the mapping can't be reversed. Whatever isn't listed,
    // ENOSPC for instance, becomes ERROR_WRITE_FAULT.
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
    case kNotRegularFile: return ERROR_ACCESS_DENIED;
    default: return ERROR_WRITE_FAULT;
    }
}

}  // namespace win

namespace win::detail {

namespace {

// One byte in, one byte out: 0xE9 becomes 0xC9, while 0xF7 stays, as subtracting 0x20 would give
// the multiplication sign 0xD7.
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
    // Folding never changes a length, so texts of different size can't match.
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

// The result points into the caller's text and must not outlive it; text of blanks alone gives an
// empty view.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> ReadWholeFile(const std::string& path, struct stat* info)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the cause is kept across it for the caller.
        const int err = errno;
        ::close(fd);
        errno = err;
        return std::nullopt;
    }
    std::string data;
    // Only a size hint: the loop reads until read returns 0, so a file that grew since fstat is
    // still taken whole.
    data.reserve(static_cast<std::size_t>(st.st_size));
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
    if (info != nullptr)
        *info = st;
    return data;
}

std::string HomeFolder()
{
    // A HOME that is set but empty counts as unset.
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
        // A failed lookup is kept too: "" is then the answer for the rest of the run.
        return ec ? std::string() : path.string();
    }();
    return executable;
}

}  // namespace win::detail
