#include "win/path.h"

#include <cctype>
#include <filesystem>

#include "detail.h"
#include "runtime/app.h"

namespace win {

namespace {

bool StartsWithDrive(std::string_view path)
{
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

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
    if (StartsWithDrive(windowsPath)) {
        input = detail::HomeFolder();
        input += '/';
        windowsPath.remove_prefix(2);
    }
    input += StoredPath(windowsPath);

    std::string out;
    out.reserve(input.size());
    for (char c : input) {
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
            if (!folder.empty() && fs::equivalent(folder, exePath.parent_path(), ec) && !ec)
                return exe;
        }
    }
    return out;
}

}  // namespace win
