#include "trace/debug_if.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"
#include "runtime/basic.h"
#include "win/path.h"

namespace sentavo {

void DebugIf::Class_Initialize()
{
    fileName_.clear();
    on_ = false;
    header_.clear();
    timeStamp_ = false;
}

std::string DebugIf::MappedFileName() const { return win::MapPath(fileName_); }

void DebugIf::KillOld()
{
    if (fileName_.empty()) return;
    const std::filesystem::path path = MappedFileName();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

void DebugIf::OutputDebug(std::string_view text)
{
    if (!on_) return;
    std::string line;
    if (timeStamp_) {
        // the timer is single precision; its exact value is shown with three decimals
        line += runtime::Format(static_cast<double>(platform::Timer()), "00,000,000.000");
        line += ':';
    }
    if (!runtime::Trim(header_).empty()) {
        line += header_;
        line += ' ';
    }
    line += text;
    line += "\r\n";

    if (fileName_.empty()) return;
    std::FILE* file = std::fopen(MappedFileName().c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

DebugIf& DebugTrace()
{
    static DebugIf trace;
    return trace;
}

}  // namespace sentavo
