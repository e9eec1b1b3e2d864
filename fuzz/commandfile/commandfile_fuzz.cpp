// Arbitrary bytes as a command file the terminal sends: the first byte picks the terminal's
// options (send as hex, protocol mode, auto delete), the rest is the file, sent with the
// terminal's "S&end" to the simulated sensor on the virtual clock. Sent as text, what reaches
// the sensor must be lines of the file in their order, each with the device's line end, never
// a comment and never a line after "@EXIT" or another refused keyword; sent as hex, never more bytes than digit pairs.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "console/terminal_dlg.h"

#include "../console_world.h"
#include "../fuzz_check.h"

namespace {

using qpx_fuzz::Check;

enum Option : std::uint8_t { kSendAsHex = 1, kProtocol = 2, kAutoDelete = 4 };

constexpr char kLineEnd[] = "\n\r";  // the device's end of a command line

// The file's lines as the terminal reads them: up to each LF, a CR before it dropped.
std::vector<std::string> FileLines(const std::string& file)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = file.size();
        std::string line = file.substr(start, end - start);
        if (ended && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> WireLines(const std::string& wire)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = wire.find(kLineEnd); end != std::string::npos; end = wire.find(kLineEnd, start)) {
        lines.push_back(wire.substr(start, end - start));
        start = end + 2;
    }
    Check(start == wire.size(), "every line sent ends with the line end");
    return lines;
}

// "@EXIT" and every keyword the device does not know end the file.
bool IsRefused(const std::string& line)
{
    if (line.empty() || line[0] != '@')
        return false;
    for (const char* known : {"@DEL", "@TMO", "@OUT"})
        if (line.rfind(known, 0) == 0)
            return false;
    return true;
}

void CheckTextWire(const std::string& file, const std::string& wire)
{
    const std::vector<std::string> fileLines = FileLines(file);
    std::size_t next = 0;
    for (const std::string& sent : WireLines(wire)) {
        Check(!sent.empty() && sent[0] != ';' && sent[0] != ' ', "no comment goes out");
        Check(sent[0] != '@' || sent.rfind("@OUT", 0) == 0, "of the keyword lines only @OUT goes out");
        while (next < fileLines.size() && fileLines[next] != sent) {
            Check(!IsRefused(fileLines[next]), "nothing goes out after a refused line");
            ++next;
        }
        Check(next < fileLines.size(), "what goes out are lines of the file, in order");
        ++next;
    }
}

std::size_t HexBytesAtMost(const std::string& file)
{
    std::size_t count = 0;
    for (const std::string& line : FileLines(file))
        count += line.size() / 2;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t options = data[0];
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);

    qpx_fuzz::ConsoleWorld world("commandfile_fuzz", qpx_fuzz::ConsoleWorld::Child::Terminal);
    const std::string path = world.Folder() + "/commands.cmd";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << file;
    }
    updater::CTerminalDlg& terminal = world.Console().Terminal();
    terminal.sendAsHex = (options & kSendAsHex) != 0 ? 1 : 0;
    terminal.protocolMode = (options & kProtocol) != 0 ? 1 : 0;
    terminal.autoDelete = (options & kAutoDelete) != 0 ? 1 : 0;
    terminal.comboText = path;
    terminal.UpdateData(false);
    terminal.SendFile();
    world.Settle();

    const std::vector<std::uint8_t> received = world.Sensor().ReceivedBytes();
    const std::string wire(received.begin(), received.end());
    if (terminal.sendAsHex != 0)
        Check(wire.size() <= HexBytesAtMost(file), "never more bytes than digit pairs");
    else
        CheckTextWire(file, wire);
    return 0;
}
