// Arbitrary command lines through the option parse: a script can pass anything. Every value
// and the left-over text are made only of the upper-cased input's characters, in its order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/command_line.h"

namespace {

bool IsPieceOf(const std::string& piece, const std::string& whole)
{
    std::size_t at = 0;
    for (const char c : piece) {
        at = whole.find(c, at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    updater::CCommandLineOptions options;
    options.Parse(text);

    std::string upper = text;
    for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;

    for (const std::string* value :
         {&options.leftOver, &options.updateFile, &options.sParameterFile, &options.uncertaintyFile,
          &options.minPower, &options.maxPower, &options.calibrationCode, &options.mnemonic}) {
        if (!IsPieceOf(*value, upper))
            std::abort();
    }
    if (options.leftOver.find(' ') != std::string::npos)
        std::abort();
    if (options.HasLeftOver() == options.leftOver.empty())
        std::abort();
    if (options.HasUpdateFile() && !options.IsUpdateGiven())
        std::abort();
    if (options.HasSParameterFile() && !options.IsSParameterGiven())
        std::abort();
    return 0;
}
