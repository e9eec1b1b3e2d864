// Command-line options: keywords, values, quotes, the left-over text and the joining of arguments.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/command_line.h"

using updater::CCommandLineOptions;
using updater::CCommandLineTokens;

namespace {

using Values = std::map<std::string, std::string>;

// The values that are not empty, by keyword.
Values ValueNames(const CCommandLineOptions& o)
{
    Values values;
    // Pointers to the members, so the table follows the option object without copying its strings.
    const std::pair<const char*, const std::string*> all[] = {
        {"UPDATE", &o.updateFile}, {"S-PARAMETER", &o.sParameterFile},
        {"S-UNCERTAINTIES", &o.uncertaintyFile}, {"MNEMONIC", &o.mnemonic},
        {"CALIB", &o.calibrationCode}, {"MINP", &o.minPower}, {"MAXP", &o.maxPower},
    };
    for (const auto& [name, value] : all) {
        // A keyword without a value and one with an empty value look alike here; that the keyword
        // was seen at all shows only in FlagNames.
        if (!value->empty())
            values[name] = *value;
    }
    return values;
}

// The names of the flags that are set. MINP and MAXP have no entry, so a table row that gives them
// expects only their values.
std::set<std::string> FlagNames(const CCommandLineOptions& o)
{
    std::set<std::string> names;
    const struct {
        const char* name;
        unsigned char value;
    } all[] = {
        {"S-ON", o.sOn}, {"LEFTOVER", o.leftOverFlag}, {"DEBUG", o.debug}, {"UPDATE", o.updateGiven},
        {"AUTOCLOSE", o.autoClose}, {"QUERY", o.query}, {"CALIB", o.calibGiven}, {"VQPX", o.vqpx},
        {"TERMINAL", o.terminal}, {"S-PARAMETER", o.sParameterGiven},
        {"S-UNCERTAINTIES", o.sUncertaintiesGiven}, {"MNEMONIC", o.mnemonicGiven}, {"SMU", o.smu},
    };
    for (const auto& f : all) {
        // The flags are bytes, and the test wants exactly 0 or 1; any other nonzero value would
        // pass as true in a plain condition.
        EXPECT_TRUE(f.value == 0 || f.value == 1) << f.name;
        if (f.value != 0)
            names.insert(f.name);
    }
    return names;
}

}  // namespace

TEST(CommandLineOptions, ParseTable)
{
    struct Case {
        const char* text;
        Values values;                // the values that are not empty
        std::set<std::string> flags;  // the flags that are set
        std::string leftOver;
    };
    const Case cases[] = {
        {"update=c:\\fw\\a.qpx autoclose", {{"UPDATE", "C:\\FW\\A.QPX"}}, {"UPDATE", "AUTOCLOSE"}, ""},
        {"UPDATE = \"C:\\My Files\\a.qpx\"", {{"UPDATE", "C:\\MY FILES\\A.QPX"}}, {"UPDATE"}, ""},
        {"UPDATE", {}, {"UPDATE"}, ""},
        {"update=\"\"", {}, {"UPDATE"}, ""},
        // UPDATE is searched first, as a substring of the S-parameter path.
        {"S-PARAMETER=C:\\UPDATE\\X.S2P",
         {{"UPDATE", "\\X.S2P"}, {"S-PARAMETER", "C:\\"}},
         {"UPDATE", "S-PARAMETER"},
         ""},
        {"S-PARAMETER", {}, {"S-PARAMETER"}, ""},
        {"update=calib.qpx", {{"UPDATE", "CALIB.QPX"}}, {"UPDATE"}, ""},
        {"calib=5817 vqpx", {{"CALIB", "5817"}}, {"CALIB", "VQPX"}, ""},
        {"s-parameter=x.s2p s-uncertainties=u.txt mnemonic=abc minp=-30 maxp=20.5",
         {{"S-PARAMETER", "X.S2P"}, {"S-UNCERTAINTIES", "U.TXT"}, {"MNEMONIC", "ABC"}, {"MINP", "-30"},
          {"MAXP", "20.5"}},
         {"S-PARAMETER", "S-UNCERTAINTIES", "MNEMONIC"}, ""},
        {"s-on debug vqpx terminal autoclose query smu",
         {},
         {"S-ON", "DEBUG", "VQPX", "TERMINAL", "AUTOCLOSE", "QUERY", "SMU"},
         ""},
        {"Smu", {}, {"SMU"}, ""},
        // Blanks and "=" in any number and order before a value.
        {"update = =  = x.qpx", {{"UPDATE", "X.QPX"}}, {"UPDATE"}, ""},
        // A keyword directly after a value-taking keyword is read as its value.
        {"UPDATE autoclose", {{"UPDATE", "AUTOCLOSE"}}, {"UPDATE"}, ""},
        // An unclosed quote runs to the end.
        {"update=\"a b", {{"UPDATE", "A B"}}, {"UPDATE"}, ""},
        // Left-over text: what no keyword claimed, without blanks.
        {"debug foo /x", {}, {"DEBUG", "LEFTOVER"}, "FOO/X"},
        {"update \"a b\" bar", {{"UPDATE", "A B"}}, {"UPDATE", "LEFTOVER"}, "BAR"},
        {"terminals", {}, {"TERMINAL", "LEFTOVER"}, "S"},
        {"debugdebug", {}, {"DEBUG", "LEFTOVER"}, "DEBUG"},
        {"x \"y z\"", {}, {"LEFTOVER"}, "X\"YZ\""},
        {"   ", {}, {}, ""},
        {"", {}, {}, ""},
        // Only ASCII letters change case; other bytes stay as typed.
        {"update=\xc3\xa4.qpx", {{"UPDATE", "\xc3\xa4.QPX"}}, {"UPDATE"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each row, so no flag or value carries over from the row before.
        CCommandLineOptions o;
        o.Parse(c.text);
        EXPECT_EQ(ValueNames(o), c.values);
        EXPECT_EQ(FlagNames(o), c.flags);
        EXPECT_EQ(o.leftOver, c.leftOver);
        // The flag and the string must agree: text is left over exactly when leftOver is not
        // empty.
        EXPECT_EQ(o.HasLeftOver(), !c.leftOver.empty());
        // HasText is about the text as given, so a line of three blanks has text although nothing
        // is left over from it.
        EXPECT_EQ(o.HasText(), c.text[0] != '\0');
    }
}

TEST(CommandLineOptions, AccessorsFollowTheFlagsAndValues)
{
    // The rows fill these fields by position. All but the first are bool, so a field moved without
    // its column still compiles and tests the wrong accessor.
    struct Case {
        const char* text;
        bool hasUpdateFile, updateGiven, hasSParameterFile, sParameterGiven;
        bool debug, terminal, vqpx, autoClose, query, smu, leftOver;
    };
    // A keyword alone sets the given flag but names no file: "update" expects false, true, while
    // "update=a.qpx" expects true, true. Callers can so tell a missing file name from a missing
    // option.
    const Case cases[] = {
        {"", false, false, false, false, false, false, false, false, false, false, false},
        {"update", false, true, false, false, false, false, false, false, false, false, false},
        {"update=a.qpx", true, true, false, false, false, false, false, false, false, false, false},
        {"s-parameter", false, false, false, true, false, false, false, false, false, false, false},
        {"s-parameter=\"x y\"", false, false, true, true, false, false, false, false, false, false, false},
        {"debug terminal", false, false, false, false, true, true, false, false, false, false, false},
        {"vqpx autoclose query smu", false, false, false, false, false, false, true, true, true, true, false},
        {"what", false, false, false, false, false, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CCommandLineOptions o;
        o.Parse(c.text);
        EXPECT_EQ(o.HasUpdateFile(), c.hasUpdateFile);
        EXPECT_EQ(o.IsUpdateGiven(), c.updateGiven);
        EXPECT_EQ(o.HasSParameterFile(), c.hasSParameterFile);
        EXPECT_EQ(o.IsSParameterGiven(), c.sParameterGiven);
        EXPECT_EQ(o.IsDebug(), c.debug);
        EXPECT_EQ(o.IsTerminal(), c.terminal);
        EXPECT_EQ(o.IsVqpx(), c.vqpx);
        EXPECT_EQ(o.IsAutoClose(), c.autoClose);
        EXPECT_EQ(o.IsQuery(), c.query);
        EXPECT_EQ(o.IsSmu(), c.smu);
        EXPECT_EQ(o.HasLeftOver(), c.leftOver);
    }
}

TEST(CommandLineOptions, UnknownSwitchMessageNamesTheLeftOverText)
{
    CCommandLineOptions o;
    o.Parse("debug /foo bar");
    // DEBUG is cut out first. What remains is shown as the parser keeps it, upper-cased and
    // without blanks, so "/foo bar" is reported as /FOOBAR.
    EXPECT_EQ(o.UnknownSwitchMessage(), "Unknown command line switch:\r\n/FOOBAR");
}

TEST(CommandLineTokens, CutsKeywordsAndValuesOutOfTheUpperCasedCopy)
{
    CCommandLineTokens t;
    t.SetCommandLine("a Update=x b");
    // Two copies are kept: the full text as typed, and the upper-cased one that the Take methods
    // search and shorten.
    EXPECT_EQ(t.GetFullText(), "a Update=x b");
    EXPECT_EQ(t.GetWorkingCopy(), "A UPDATE=X B");

    // A keyword that is not found must still clear the output, so a caller never goes on with the
    // value of an earlier search.
    std::string value = "stale";
    EXPECT_FALSE(t.TakeValue("CALIB", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(t.TakeValue("UPDATE", value));
    EXPECT_EQ(value, "X");
    // Only UPDATE=X is removed. The blanks on both sides stay, which gives two between A and B and
    // keeps the neighbours apart for later searches.
    EXPECT_EQ(t.GetWorkingCopy(), "A  B");

    t.SetCommandLine("a UPDATE \"x y\" b");
    EXPECT_TRUE(t.TakeValue("UPDATE", value));
    EXPECT_EQ(value, "X Y");
    EXPECT_EQ(t.GetWorkingCopy(), "A  B");  // both quotes go with the value

    // A new text replaces both copies; nothing of the line before is searched again.
    t.SetCommandLine("xDEBUGy DEBUG");
    EXPECT_TRUE(t.TakeFlag("DEBUG"));
    EXPECT_EQ(t.GetWorkingCopy(), "XY DEBUG");  // first occurrence only
    EXPECT_FALSE(t.TakeFlag("SMU"));
    // Removing blanks joins neighbouring words, here XY and DEBUG, so it belongs after the
    // keywords have been taken.
    t.RemoveBlanks();
    EXPECT_EQ(t.GetWorkingCopy(), "XYDEBUG");

    // An empty text changes nothing.
    t.SetCommandLine("");
    EXPECT_TRUE(t.HasText());
    EXPECT_EQ(t.GetFullText(), "xDEBUGy DEBUG");
    EXPECT_EQ(t.GetWorkingCopy(), "XYDEBUG");

    // An object that never had a text tells the two meanings apart: above, HasText stayed true
    // only because of the earlier line.
    CCommandLineTokens fresh;
    fresh.SetCommandLine("");
    EXPECT_FALSE(fresh.HasText());
}

TEST(CommandLineJoin, ArgumentsJoinedAndBlankHoldingOnesQuoted)
{
    struct Case {
        std::vector<const char*> argv;  // without the program name
        const char* joined;
    };
    // The quotes go around the value, after the first "=" and the blanks behind it, so the keyword
    // stays readable for the parser: a=b=c d becomes a="b=c d". An argument without "=" is quoted
    // whole, and one that already has quotes is left alone.
    const Case cases[] = {
        {{}, ""},
        {{"update=c:\\fw\\a.qpx", "autoclose"}, "update=c:\\fw\\a.qpx autoclose"},
        {{"update=C:\\My Files\\a.qpx", "query"}, "update=\"C:\\My Files\\a.qpx\" query"},
        {{"C:\\My Files\\a.qpx"}, "\"C:\\My Files\\a.qpx\""},
        {{"UPDATE = a b"}, "UPDATE = \"a b\""},
        {{"a=b=c d"}, "a=\"b=c d\""},
        {{"update=\"a b\""}, "update=\"a b\""},  // already quoted
    };
    for (const Case& c : cases) {
        // JoinCommandLine skips the first argument, the program name, so the table leaves it out
        // and it is put in front here.
        std::vector<const char*> argv{"fenwold"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        SCOPED_TRACE(c.joined);
        EXPECT_EQ(updater::JoinCommandLine(static_cast<int>(argv.size()), argv.data()), c.joined);
    }
}

TEST(CommandLineJoin, QuotedArgumentReadsBackWithItsBlanks)
{
    // The argument arrives without quotes, as the shell hands it over. If joining did not put them
    // back, the value would end at the blank as C:\MY and the rest would be left-over text. The 3
    // passed below counts the program name too.
    const char* argv[] = {"fenwold", "UPDATE=c:\\My Files\\a.qpx", "autoclose"};
    CCommandLineOptions o;
    o.Parse(updater::JoinCommandLine(3, argv));
    EXPECT_EQ(o.updateFile, "C:\\MY FILES\\A.QPX");
    EXPECT_TRUE(o.IsAutoClose());
    EXPECT_FALSE(o.HasLeftOver());
}
