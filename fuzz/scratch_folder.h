#pragma once
// A fresh folder for the files of a fuzz target, removed with everything in it when the run
// ends. It lies in $TMPDIR, else in /dev/shm, whose files never reach a disk (flushing each
// atomic file replacement to one costs milliseconds, so a run would make a few inputs a
// second), else in /tmp.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qpx_fuzz {

inline std::string ScratchBase()
{
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    if (::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return "/tmp";
}

// Made on the first call; never destroyed, so that the clean-up at exit can still use it.
inline const std::string& ScratchFolder(const char* prefix)
{
    static const std::string* folder = [prefix] {
        std::string pattern = ScratchBase() + "/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return made;
    }();
    return *folder;
}

}  // namespace qpx_fuzz
