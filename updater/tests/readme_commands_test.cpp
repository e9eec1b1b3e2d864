// Every "./run-fenwold" command the README shows (in code blocks and inline code) is started the
// way the script starts it, with the default simulated sensor, and opens the window the README
// promises for it; its file names reach the program whole and name files that exist.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/command_line.h"
#include "mfc/dialogs.h"
#include "start_fixture.h"
#include "usbio/sim.h"

namespace {

using fenwoldtest::FenwoldStartTest;
using fenwoldtest::OnScreen;

constexpr std::string_view kScript = "./run-fenwold";
constexpr const char* kConsole = "QPX Control Console";

// What the README says each command opens, by the command's first keyword.
struct Promise {
    const char* keyword;
    std::set<std::string> windows;
};
const Promise kPromises[] = {
    {"", {kConsole}},
    {"TERMINAL", {"USB terminal"}},
    {"UPDATE", {"Firmware Update"}},
    {"VQPX", {"Power Viewer"}},
    {"DEBUG", {"Debug Window", kConsole}},  // the USB debug window beside the console
    {"S-PARAMETER", {"Update S-Parameters"}},
    {"CALIB", {"Calibration"}},
};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The arguments after the script's name, cut at a shell comment.
std::string ArgumentsAfterScript(const std::string& text, std::size_t scriptAt)
{
    std::string rest = text.substr(scriptAt + kScript.size());
    if (const std::size_t comment = rest.find('#'); comment != std::string::npos)
        rest.erase(comment);
    return rest;
}

// Every command of the README that calls the script: the indented code lines and the inline
// code spans of the prose (which may run over a line break).
std::vector<std::string> ReadmeCommands(const std::string& readme)
{
    std::vector<std::string> commands;
    std::string prose;
    std::istringstream lines(readme);
    for (std::string line; std::getline(lines, line);) {
        const bool code = line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0;
        if (!code) {
            prose += line + ' ';
            continue;
        }
        if (const std::size_t at = line.find(kScript); at != std::string::npos)
            commands.push_back(ArgumentsAfterScript(line, at));
    }
    for (std::size_t open = prose.find('`'); open != std::string::npos;) {
        const std::size_t close = prose.find('`', open + 1);
        if (close == std::string::npos)
            break;
        const std::string span = prose.substr(open + 1, close - open - 1);
        if (const std::size_t at = span.find(kScript); at != std::string::npos)
            commands.push_back(ArgumentsAfterScript(span, at));
        open = prose.find('`', close + 1);
    }
    return commands;
}

// Splits at blanks as the shell does; double quotes keep blanks in a word.
std::vector<std::string> ShellWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string KeywordOf(const std::string& word) { return Upper(word.substr(0, word.find('='))); }

const Promise* PromiseOf(const std::vector<std::string>& words)
{
    const std::string keyword = words.empty() ? std::string() : KeywordOf(words.front());
    for (const Promise& p : kPromises)
        if (keyword == p.keyword)
            return &p;
    return nullptr;
}

class ReadmeCommandsTest : public FenwoldStartTest {
protected:
    // The windows on screen once the promised ones are there or another one came up.
    std::set<std::string> WindowsOpenedBy(const std::vector<std::string>& words, const std::set<std::string>& promised)
    {
        std::set<std::string> shown;
        const auto onScreen = [] {
            std::set<std::string> captions;
            for (ui::Window* w : ui::TopLevelWindows())
                if (OnScreen(w))
                    captions.insert(w->Caption());
            return captions;
        };
        const auto settled = [&] {
            const std::set<std::string> now = onScreen();
            const bool all = std::includes(now.begin(), now.end(), promised.begin(), promised.end());
            const bool other = std::any_of(now.begin(), now.end(),
                                           [&](const std::string& c) { return c != kConsole && !promised.count(c); });
            return all || other;
        };
        std::vector<const char*> args;
        for (const std::string& w : words)
            args.push_back(w.c_str());
        Run({{"a window opened", settled, [&] {
                  shown = onScreen();
                  ui::Quit(0);
              }}},
            args);
        return shown;
    }

    // A fresh working folder for each command.
    void EmptyFolder()
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            std::filesystem::remove_all(entry.path());
    }
};

TEST_F(ReadmeCommandsTest, EveryCommandOpensThePromisedWindowWithItsFileNamesWhole)
{
    const std::string readme = qpx_test::ReadBytes(QPX_README);
    const std::filesystem::path checkout = std::filesystem::path(QPX_README).parent_path();
    const std::vector<std::string> commands = ReadmeCommands(readme);
    ASSERT_GE(commands.size(), 5u) << "the README's commands were not found";

    usbio::SimBackend backend({usbio::SimSensorSpec{}});
    usbio::ScopedBackend scopedBackend(backend);
    for (const std::string& command : commands) {
        SCOPED_TRACE("./run-fenwold" + command);
        const std::vector<std::string> words = ShellWords(command);
        const Promise* promise = PromiseOf(words);
        ASSERT_NE(promise, nullptr) << "no window is promised for this command's first keyword";

        // The values arrive whole: no keyword hides inside a file name, nothing is left over.
        std::vector<const char*> argv{"fenwold"};
        for (const std::string& w : words)
            argv.push_back(w.c_str());
        updater::CCommandLineOptions options;
        options.Parse(updater::JoinCommandLine(static_cast<int>(argv.size()), argv.data()));
        EXPECT_FALSE(options.HasLeftOver()) << options.leftOver;
        const struct {
            const char* keyword;
            const std::string& value;
        } files[] = {
            {"UPDATE", options.updateFile},
            {"S-PARAMETER", options.sParameterFile},
            {"S-UNCERTAINTIES", options.uncertaintyFile},
        };
        for (const std::string& w : words) {
            const std::size_t equals = w.find('=');
            for (const auto& file : files) {
                if (equals == std::string::npos || KeywordOf(w) != file.keyword)
                    continue;
                const std::string path = w.substr(equals + 1);
                EXPECT_EQ(file.value, Upper(path)) << file.keyword;
                // A file of the checkout (not one the build writes, nor a bare example name).
                if (path.find('/') != std::string::npos && path.rfind("build/", 0) != 0) {
                    EXPECT_TRUE(std::filesystem::is_regular_file(checkout / path)) << path;
                }
            }
        }

        EmptyFolder();
        mfc::ScriptedDialogService boxes;
        mfc::ScopedDialogService scopedBoxes(boxes);
        EXPECT_EQ(WindowsOpenedBy(words, promise->windows), promise->windows);
        for (const auto& box : boxes.messages)
            EXPECT_EQ(box.text.rfind("Unknown command line switch", 0), std::string::npos) << box.text;
    }
}

}  // namespace
