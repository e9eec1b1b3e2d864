/*
 * Appends trace lines to a text file and carries on when that fails. OutputDebug builds the whole
 * line first, then opens, writes and closes the file, and any failure goes to TellFailure, which
 * reports once until a new file name is set. The stored name is mapped to a local path at each
 * use.
 */
#include "trace/debug_if.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    // The error code overloads keep a failed check or deletion from throwing, and a folder of that
    // name is left alone.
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
    const std::string path = MappedFileName();
    errno = 0;
    // Binary append creates a missing file and keeps CR LF as written.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        TellFailure(path, errno);
        return;
    }
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Saved before fclose, which may change errno.
    const int writeError = errno;
    // Buffered data may reach the disk only at fclose, so a full disk can show up here after a
    // successful fwrite.
    if (std::fclose(file) != 0 || !written)
        TellFailure(path, written ? errno : writeError);
}

void DebugIf::TellFailure(const std::string& path, int error)
{
    if (failureTold_ || !reporter_) return;
    // Told before the report runs, so a line traced while it is shown does not tell again.
    failureTold_ = true;
    reporter_("The debug trace cannot be written to \"" + path + "\": " + std::strerror(error != 0 ? error : EIO) +
              "\r\n\r\nThe program runs on without a trace.");
}

DebugIf& DebugTrace()
{
    static DebugIf trace;
    return trace;
}

}  // namespace sentavo
