/*
 * Describes the running program from the path the kernel reports for its executable: names,
 * folder, version and file date. App() builds one shared object on first use, and SetProgramName
 * later replaces its three names but leaves path and version alone. When the path can't be read it
 * is empty, which leaves the names and folder empty and makes the file date fall back to the
 * current time.
 */
#include "runtime/app.h"

#include "platform/ascii.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#ifndef QPX_VERSION_MAJOR
#define QPX_VERSION_MAJOR 0
#endif
#ifndef QPX_VERSION_MINOR
#define QPX_VERSION_MINOR 0
#endif
#ifndef QPX_VERSION_PATCH
#define QPX_VERSION_PATCH 0
#endif

namespace runtime {

namespace {

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "/opt/Scope.exe" gives "Scope"; a file named just ".exe" keeps its name, so the result is
    // not emptied.
    if (name.size() > 4) {
        if (platform::AsciiUpper(name.substr(name.size() - 4)) == ".EXE") name.resize(name.size() - 4);
    }
    return name;
}

AppObject MakeApp() {
    AppObject app;
    const std::string exe = ProgramFilePath();
    app.EXEName = BaseName(exe);
    app.Title = app.EXEName;
    app.ProductName = app.EXEName;
    app.Path = ProgramFolder();
    app.Major = QPX_VERSION_MAJOR;
    app.Minor = QPX_VERSION_MINOR;
    app.Revision = QPX_VERSION_PATCH;
    return app;
}

}  // namespace

AppObject& App() {
    static AppObject app = MakeApp();
    return app;
}

void SetProgramName(std::string_view name) {
    AppObject& app = App();
    app.Title = std::string(name);
    app.EXEName = std::string(name);
    app.ProductName = std::string(name);
}

std::string ProgramFilePath() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts silently and adds no terminator, so only a result shorter than the buffer
        // is surely whole; a 256-byte path goes round again with 512.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);  // possibly cut: try again with more room
    }
}

std::string ProgramFolder() {
    const std::string exe = ProgramFilePath();
    const std::size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return {};
    // For "/prog" the cut below would give an empty text, which here means an unknown folder.
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::optional<platform::DateTime> FileModifiedDate(const std::string& posixPath) {
    struct stat st {};
    if (stat(posixPath.c_str(), &st) != 0) return std::nullopt;
    const std::time_t t = st.st_mtim.tv_sec;
    std::tm tm {};
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    platform::DateTime d;
    // The C library counts years from 1900 and months from 0.
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.millisecond = static_cast<int>(st.st_mtim.tv_nsec / 1000000);
    return d;
}

platform::DateTime ProgramFileDate() {
    if (auto d = FileModifiedDate(ProgramFilePath())) return *d;
    return platform::Now();
}

}  // namespace runtime
