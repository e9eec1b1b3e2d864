/*
 * Ties a uniquely named folder to the lifetime of a TempDir object and adds helpers that write and
 * read whole files byte for byte.
 */
#pragma once
// A fresh folder per test under the build tree (QPX_TEST_TMP) or /tmp, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace sessiontest {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("QPX_TEST_TMP");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/session_test_XXXXXX";
        // mkdtemp replaces the six X characters in place, so path_ takes the pattern only after
        // the call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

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

}  // namespace sessiontest
