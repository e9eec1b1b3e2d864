#pragma once
// A fresh folder for one benchmark's files, removed afterwards. It lies in $QPX_BENCH_DIR, else
// the current folder, so that flushing reaches a real disk (a /tmp in memory hides that cost).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qpx_bench {

class Folder {
public:
    explicit Folder(const std::string& prefix)
    {
        const char* base = std::getenv("QPX_BENCH_DIR");
        std::string pattern = std::string(base && *base ? base : ".") + "/" + prefix + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace qpx_bench
