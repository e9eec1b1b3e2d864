/*
 * Turns Windows-style path text into native paths. MapPath puts drive paths under the home folder,
 * changes backslashes through StoredPath, squeezes repeated slashes and recognises the program's
 * own file. It leaves letter case as written; FindPathIgnoringCase is a separate step that walks
 * the disk for the real spelling.
 */
#include "win/path.h"

#include <cctype>
#include <filesystem>

#include "detail.h"
#include "runtime/app.h"
#include "platform/ascii.h"

namespace win {

namespace {

bool StartsWithDrive(std::string_view path)
{
    // The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    // A dangling symbolic link is there as written too.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// The name in folder that matches part ignoring case, the first in byte order; "" for none.
std::string MatchInFolder(const std::string& folder, std::string_view part)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string best;
    // An unreadable folder ends the loop at once and gives "". Listing order is unspecified, so
    // the smallest name is kept: "ABC" wins over "abc".
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (platform::AsciiEqualNoCase(name, part) && (best.empty() || name < best))
            best = name;
    }
    return best;
}

}  // namespace

std::string FindPathIgnoringCase(std::string_view path)
{
    const std::string written(path);
    if (written.empty() || Exists(written))
        return written;

    std::string out = written[0] == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= written.size()) {
        std::size_t slash = written.find('/', start);
        if (slash == std::string::npos)
            slash = written.size();
        const std::string_view part(written.data() + start, slash - start);
        const bool last = slash == written.size();
        if (!part.empty()) {
            const bool separated = out.empty() || out.back() == '/';
            const std::string asWritten = out + (separated ? "" : "/") + std::string(part);
            // An exact name wins, with no going back: if "Data" and "data" both exist, "Data/x" is
            // looked for in "Data" alone. Folder listings leave out the dot names, so they are
            // taken as written.
            if (part == "." || part == ".." || Exists(asWritten)) {
                out = asWritten;
            } else {
                const std::string match = MatchInFolder(out, part);
                // The rest stays as written after the first part without a match: "DATA/new.ini"
                // gives "data/new.ini" when only the folder "data" exists.
                if (match.empty())
                    return asWritten + (last ? "" : written.substr(slash));
                out += (separated ? "" : "/") + match;
            }
        }
        if (last)
            break;
        start = slash + 1;
    }
    if (written.back() == '/' && out.back() != '/')
        out += '/';
    return out;
}

std::string StoredPath(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string ProgramFolder()
{
    const std::string exe = detail::ExecutablePath();
    if (exe.empty())
        return {};
    return std::filesystem::path(exe).parent_path().string();
}

std::string MapPath(std::string_view windowsPath)
{
    std::string input;
    // The drive letter is dropped: "C:\a", "D:\a" and "C:a" all become "a" under the home folder.
    if (StartsWithDrive(windowsPath)) {
        input = detail::HomeFolder();
        input += '/';
        windowsPath.remove_prefix(2);
    }
    input += StoredPath(windowsPath);

    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        // This also shrinks a leading "\\" to one slash.
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();

    // The program file: the executable's folder plus its name (or the name the program gave
    // itself) and ".EXE".
    const std::string exe = detail::ExecutablePath();
    if (!exe.empty()) {
        namespace fs = std::filesystem;
        const fs::path exePath(exe);
        const fs::path mapped(out);
        const std::string name = mapped.filename().string();
        const auto isProgramName = [&](const std::string& program) {
            return !program.empty() && detail::EqualNoCase(name, program + ".EXE");
        };
        if (isProgramName(exePath.filename().string()) || isProgramName(runtime::App().EXEName)) {
            std::error_code ec;
            const fs::path folder = mapped.parent_path();
            // The name alone is not enough: both folders must be the same on disk, links followed.
            // With the executable /opt/q/tool, "/opt/q/TOOL.EXE" gives "/opt/q/tool"; a bare
            // "TOOL.EXE" stays as it is.
            if (!folder.empty() && fs::equivalent(folder, exePath.parent_path(), ec) && !ec)
                return exe;
        }
    }
    return out;
}

}  // namespace win
