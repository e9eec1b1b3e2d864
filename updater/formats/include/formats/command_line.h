#pragma once
// The updater's command line: keywords (with or without values) cut out of an upper-cased
// copy of the text, read once at start and asked by the console and its children.

#include <string>
#include <string_view>

namespace updater {

// Cuts keywords and their values out of a working copy of the command line.
class CCommandLineTokens {
public:
    // An empty text changes nothing. Only ASCII letters are upper-cased, so bytes of other
    // characters (UTF-8 file names) reach the path lookup as they were typed.
    void SetCommandLine(const std::string& text);

    // Finds the first occurrence of keyword and cuts it out together with the blanks and
    // "=" after it and its value: up to the next blank, or, in double quotes, up to the
    // closing quote (both quotes are cut; an unclosed quote runs to the end).
    bool TakeValue(std::string_view keyword, std::string& value);
    // Finds the first occurrence of keyword and cuts it out.
    bool TakeFlag(std::string_view keyword);
    // Deletes every blank (character 32) from the working copy.
    void RemoveBlanks();

    const std::string& GetFullText() const { return fullText; }
    const std::string& GetWorkingCopy() const { return workingCopy; }
    bool HasText() const { return hasText != 0; }

protected:
    std::string fullText;
    std::string workingCopy;
    unsigned char hasText = 0;
};

// The options the updater is started with. The texts and flags the Parts read as fields are
// public; the console asks the accessors.
class CCommandLineOptions : public CCommandLineTokens {
public:
    // Nothing happens for an empty text. Meant to run once.
    void Parse(const std::string& commandLine);

    bool HasUpdateFile() const { return updateGiven != 0 && !updateFile.empty(); }
    bool IsUpdateGiven() const { return updateGiven != 0; }
    bool HasSParameterFile() const { return sParameterGiven != 0 && !sParameterFile.empty(); }
    bool IsSParameterGiven() const { return sParameterGiven != 0; }
    bool IsDebug() const { return debug != 0; }
    bool IsTerminal() const { return terminal != 0; }
    bool IsVqpx() const { return vqpx != 0; }
    bool IsAutoClose() const { return autoClose != 0; }
    bool IsQuery() const { return query != 0; }
    bool IsSmu() const { return smu != 0; }
    bool HasLeftOver() const { return leftOverFlag != 0; }

    // "Unknown command line switch:\r\n" followed by the left-over text.
    std::string UnknownSwitchMessage() const;

    // What no keyword claimed: the working copy after every cut, without blanks.
    std::string leftOver;
    std::string updateFile;
    std::string sParameterFile;
    std::string uncertaintyFile;
    std::string minPower;
    std::string maxPower;
    std::string calibrationCode;
    std::string mnemonic;

    unsigned char sOn = 0;
    unsigned char leftOverFlag = 0;
    unsigned char debug = 0;
    unsigned char updateGiven = 0;
    unsigned char autoClose = 0;
    unsigned char query = 0;
    unsigned char calibGiven = 0;
    unsigned char vqpx = 0;
    unsigned char terminal = 0;
    unsigned char sParameterGiven = 0;
    unsigned char sUncertaintiesGiven = 0;
    unsigned char mnemonicGiven = 0;
    unsigned char smu = 0;
};

// The program's arguments (argv[0], the program name, is skipped) joined by blanks into one command-line
// text. An argument holding a blank was one quoted word to the shell: it is put in double
// quotes again, from after its first "=" (and the blanks that follow it) when it has one, so
// the value keeps its blanks. An argument that already holds a double quote stays as it is.
std::string JoinCommandLine(int argc, const char* const* argv);

}  // namespace updater
