/*
 * Parses a command line by cutting the recognised parts out of an upper-cased working copy and
 * reporting what remains. JoinCommandLine builds one line from argv; Parse loads a line through
 * SetCommandLine, removes keywords with their values through TakeValue and then plain switches
 * through TakeFlag. Whatever survives goes to leftOver, which UnknownSwitchMessage puts into its
 * text.
 */
#include "formats/command_line.h"

#include "platform/ascii.h"

namespace updater {

namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';

}  // namespace

void CCommandLineTokens::SetCommandLine(const std::string& text)
{
    if (text.empty())
        return;
    hasText = 1;
    fullText = text;
    workingCopy = platform::AsciiUpper(text);
}

// The keyword matches anywhere in workingCopy, even inside a word, and must be upper case like
// that copy. Its value starts after any blanks or '=' and runs to the closing quote, the next
// blank or the end of the text. A keyword with nothing after it returns true with an empty value.
bool CCommandLineTokens::TakeValue(std::string_view keyword, std::string& value)
{
    value.clear();
    const std::size_t place = workingCopy.find(keyword);
    if (place == std::string::npos)
        return false;
    workingCopy.erase(place, keyword.size());

    std::size_t at = place;
    while (at < workingCopy.size() && (workingCopy[at] == kBlank || workingCopy[at] == '='))
        ++at;

    std::size_t end;
    if (at < workingCopy.size() && workingCopy[at] == kQuote) {
        const std::size_t close = workingCopy.find(kQuote, at + 1);
        const std::size_t valueEnd = close == std::string::npos ? workingCopy.size() : close;
        value = workingCopy.substr(at + 1, valueEnd - at - 1);
        // The quotes go with the value, so they are not reported as left over.
        end = close == std::string::npos ? valueEnd : close + 1;
    } else {
        const std::size_t blank = workingCopy.find(kBlank, at);
        end = blank == std::string::npos ? workingCopy.size() : blank;
        value = workingCopy.substr(at, end - at);
    }
    workingCopy.erase(place, end - place);
    return true;
}

// Removes one occurrence, so a switch given twice is left over once and counts as unknown.
bool CCommandLineTokens::TakeFlag(std::string_view keyword)
{
    const std::size_t place = workingCopy.find(keyword);
    if (place == std::string::npos)
        return false;
    workingCopy.erase(place, keyword.size());
    return true;
}

void CCommandLineTokens::RemoveBlanks()
{
    std::erase(workingCopy, kBlank);
}

void CCommandLineOptions::Parse(const std::string& commandLine)
{
    if (commandLine.empty())
        return;
    SetCommandLine(commandLine);

    // The order matters: a keyword inside a later keyword's value is taken first.
    const struct {
        std::string_view keyword;
        std::string* value;
        unsigned char* given;
    } values[] = {
        {"UPDATE", &updateFile, &updateGiven},
        {"S-PARAMETER", &sParameterFile, &sParameterGiven},
        {"S-UNCERTAINTIES", &uncertaintyFile, &sUncertaintiesGiven},
        {"MNEMONIC", &mnemonic, &mnemonicGiven},
        {"CALIB", &calibrationCode, &calibGiven},
        {"MINP", &minPower, nullptr},
        {"MAXP", &maxPower, nullptr},
    };
    // Values go before flags, so UPDATE=DEBUG.QPX is removed whole and does not switch debug on.
    for (const auto& v : values) {
        const bool found = TakeValue(v.keyword, *v.value);
        if (found && v.given != nullptr)
            *v.given = 1;
    }

    const struct {
        std::string_view keyword;
        unsigned char* flag;
    } flags[] = {
        {"S-ON", &sOn}, {"DEBUG", &debug}, {"VQPX", &vqpx}, {"TERMINAL", &terminal},
        {"AUTOCLOSE", &autoClose}, {"QUERY", &query}, {"SMU", &smu},
    };
    for (const auto& f : flags) {
        if (TakeFlag(f.keyword))
            *f.flag = 1;
    }

    // Blanks between recognised parts must not count as unknown switches. Unknown words run
    // together, so A B is reported as AB.
    RemoveBlanks();
    leftOver = workingCopy;
    leftOverFlag = leftOver.empty() ? 0 : 1;
}

std::string CCommandLineOptions::UnknownSwitchMessage() const
{
    return "Unknown command line switch:\r\n" + leftOver;
}

// Arguments arrive without the quotes that TakeValue needs to keep a value with blanks whole, so
// they are put back. The argument update=my file.qpx becomes update="my file.qpx"; without an
// equals sign the whole argument is quoted.
std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (!joined.empty())
            joined += kBlank;
        if (arg.find(kBlank) == std::string_view::npos || arg.find(kQuote) != std::string_view::npos) {
            joined += arg;
            continue;
        }
        std::size_t quoteFrom = 0;
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            quoteFrom = equals + 1;
            while (quoteFrom < arg.size() && arg[quoteFrom] == kBlank)
                ++quoteFrom;
        }
        joined += arg.substr(0, quoteFrom);
        joined += kQuote;
        joined += arg.substr(quoteFrom);
        joined += kQuote;
    }
    return joined;
}

}  // namespace updater
