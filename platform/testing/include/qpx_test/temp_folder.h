#pragma once
// A fresh folder per test under the build tree (QPX_TEST_TMP) or /tmp, removed afterwards, and
// whole-file byte helpers. Header-only; every test program gets it on its include path.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace qpx_test {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "qpx_test")
    {
        const char* base = std::getenv("QPX_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempFolder()
    {
        // A test may have taken the write permission away to provoke a failure.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qpx_test
