// Arbitrary bytes as the os-release file the About window reads for the system's name: the
// file is read from disk as the window reads it, and the name it gives must be one line of
// three comma-separated parts, the first being the file's PRETTY_NAME (or the kernel's name).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "about/version_info.h"

#include "../fuzz_check.h"
#include "../scratch_folder.h"

namespace {

using qpx_fuzz::Check;

void CheckName(const std::string& name, const std::string& kernelName)
{
    Check(std::count(name.begin(), name.end(), ',') == 2, "three parts, commas inside them blanked");
    const std::string first = name.substr(0, name.find(','));
    Check(first.find('\n') == std::string::npos, "the name is one line");
    Check(!first.empty() || kernelName.empty(), "an empty PRETTY_NAME gives the kernel's name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = qpx_fuzz::ScratchFolder("osrelease_fuzz") + "/os-release";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string name = about::GetOSName({path.c_str()});
    const about::UnameData machine{"Linux", "6.1.0", "#1 SMP"};
    CheckName(name, "Linux");
    CheckName(about::LinuxOSName(std::string(reinterpret_cast<const char*>(data), size), machine), "Linux");
    return 0;
}
