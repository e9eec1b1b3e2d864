// Typed INI values: default texts, the Boolean and number reading rules, the written text
// forms, the three directions and numbers that do not fit their field.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/basic.h"
#include "settings/ini_io.h"
#include "qpx_test/temp_folder.h"

namespace sentavo {
namespace {

using qpx_test::ReadBytes;
using qpx_test::TempFolder;
using qpx_test::WriteBytes;

// Each test gets a folder of its own. The file does not exist until a test writes it, which some
// tests depend on.
class IniFile : public ::testing::Test {
protected:
    TempFolder dir;
    std::string file = dir.File("Test.ini");
};

// As the last argument of IniReadValue, a text asks for the value as text instead of a number or
// Boolean.
const IniValue kText = std::string();

TEST_F(IniFile, BooleanTextsTrueOnlyForOneTrueWahr)
{
    WriteBytes(file,
               "[S]\r\na=1\r\nb=TRUE\r\nc=true\r\nd=TrUe\r\ne=WAHR\r\nf=wahr\r\ng=Wahr\r\n"
               "h=-1\r\ni=yes\r\nj=0\r\nk=\r\nl=\" TRUE\"\r\nm=TRUE.\r\nn=2\r\n");
    // The default is False here and True in the loop below, so a result can only come from the
    // text in the file, never from the fallback.
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g"})
        EXPECT_EQ(IniReadValue(file, "S", key, false, false), IniValue(true)) << key;
    // An empty value is False even though the default is True. The quotes around " TRUE" protect
    // its leading blank, and with that blank the text no longer matches.
    for (const char* key : {"h", "i", "j", "k", "l", "m", "n"})
        EXPECT_EQ(IniReadValue(file, "S", key, true, true), IniValue(false)) << key;
    // absent: the default's text "True" reads back as True
    EXPECT_EQ(IniReadValue(file, "S", "absent", true, true), IniValue(true));
    // A missing file behaves like a missing key.
    EXPECT_EQ(IniReadValue(dir.File("none.ini"), "S", "a", true, true), IniValue(true));
    EXPECT_EQ(IniReadValue(file, "S", "absent", false, false), IniValue(false));
}

TEST_F(IniFile, NumbersReadByTheInvariantRuleInEveryLocale)
{
    WriteBytes(file, "[S]\r\na=12.5\r\nb=12,5\r\nc=&H10\r\nd=-1e3\r\ne=\r\nf=abc\r\ng= 1 2 \r\n"
                     "h=1D2\r\ni=2.5d-1\r\nj=2.5 E 1\r\n");
    // Both locales must give the same numbers. A comma ends the number in either, so 12,5 reads as
    // 12; &H10 is hexadecimal 16, and blanks inside a number are skipped, so "1 2" is 12.
    for (runtime::NumberLocale locale : {runtime::NumberLocale{'.', ','}, runtime::NumberLocale{',', '.'}}) {
        runtime::ScopedNumberLocale scoped(locale);
        const struct {
            const char* key;
            double value;
        } cases[] = {{"a", 12.5}, {"b", 12}, {"c", 16}, {"d", -1000}, {"e", 0}, {"f", 0}, {"g", 12},
                       // only "E" or "e" starts an exponent
                       {"h", 1}, {"i", 2.5}, {"j", 25}, {"absent", 7}};
        for (const auto& c : cases)
            EXPECT_EQ(IniReadValue(file, "S", c.key, 7.0, 7.0), IniValue(c.value)) << c.key;
    }
    // an Integer or Long hint also gives a Double
    EXPECT_EQ(IniReadValue(file, "S", "a", Integer{1}, Integer{1}), IniValue(12.5));
}

// The file is never created, so what comes back is the default turned into text. A number that is
// not negative gets a blank where the sign would be and no zero before the point: 0.1 becomes "
// .1". Texts pass unchanged, trailing blank included.
TEST_F(IniFile, DefaultTextKeepsTheSignBlank)
{
    const struct {
        IniValue defaultValue;
        const char* text;
    } cases[] = {
        {Integer{3}, " 3"}, {Long{100}, " 100"}, {-30.0, "-30"}, {50000000.0, " 50000000"},
        {0.1, " .1"},       {true, "True"},       {false, "False"}, {std::string("as is "), "as is"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniReadValue(file, "S", "absent", c.defaultValue, kText), IniValue(std::string(c.text)))
            << c.text;
}

TEST_F(IniFile, LongValuesAreCutTo749Characters)
{
    WriteBytes(file, "[S]\r\nlong=" + std::string(800, 'x') + "\r\n");
    EXPECT_EQ(IniReadValue(file, "S", "long", kText, kText), IniValue(std::string(749, 'x')));
}

TEST_F(IniFile, WrittenTextForms)
{
    // Written numbers keep the point even while the locale uses a comma.
    runtime::ScopedNumberLocale comma({',', '.'});
    // Unlike default texts, written numbers have no sign blank, and Booleans become 1 and 0. A
    // float is written with its own short digits, .1, not with those of its widened double. One
    // third stops after 15 digits.
    const struct {
        IniValue value;
        const char* text;
    } cases[] = {
        {true, "1"},      {false, "0"},        {0.1, ".1"},          {-30.0, "-30"},
        {-0.5, "-.5"},    {50000000.0, "50000000"}, {Integer{-3}, "-3"}, {Long{123456}, "123456"},
        {0.1f, ".1"},     {std::string(" padded"), "padded"},  // the profile reader trims
        {1.0 / 3, ".333333333333333"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new key per case, so no case can read the text of an earlier one.
        const std::string key = "k" + std::to_string(i++);
        IniWriteValue(file, "S", key, c.value);
        EXPECT_EQ(IniReadValue(file, "S", key, kText, kText), IniValue(std::string(c.text))) << c.text;
    }
}

TEST_F(IniFile, DirectionsResetReadWrite)
{
    double d = 5;
    IniExchange(file, "S", "d", d, kIniReset, 0.25);
    EXPECT_EQ(d, 0.25);
    EXPECT_FALSE(std::filesystem::exists(file));  // a reset never touches the file

    d = 1.5;
    // Writing stores the field, not the default, and leaves the field alone.
    IniExchange(file, "S", "d", d, kIniWrite, 0.25);
    EXPECT_EQ(d, 1.5);
    EXPECT_NE(ReadBytes(file).find("d=1.5\r\n"), std::string::npos);

    d = 9;
    IniExchange(file, "S", "d", d, kIniRead, 0.25);
    EXPECT_EQ(d, 1.5);
    // Directions other than the three known ones change nothing: d stays 1.5, not the default
    // 0.25.
    for (Long other : {-1, 3, 100}) {
        IniExchange(file, "S", "d", d, other, 0.25);
        EXPECT_EQ(d, 1.5);
    }
    // The value differs from the default True, so reading False proves it was stored and read.
    bool b = false;
    IniExchange(file, "S", "b", b, kIniWrite, true);
    EXPECT_FALSE(b);
    IniExchange(file, "S", "b", b, kIniRead, true);
    EXPECT_FALSE(b);
}

TEST_F(IniFile, WholeNumbersRoundHalfToEvenAndMisfitsKeepTheDefault)
{
    // The limits under test: 100000 is too big for 16 bits, 3e9 for 32 bits and 1e999 for a
    // Double, while -32768 is the lowest Integer and still fits.
    WriteBytes(file,
               "[S]\r\nhalf=2.5\r\nhalf3=3.5\r\nneg=-2.5\r\nbig=100000\r\nlong=3e9\r\n"
               "huge=1e999\r\nempty=\r\nok=-32768\r\n");
    const struct {
        const char* key;
        Integer value;
    } ints[] = {{"half", 2}, {"half3", 4}, {"neg", -2}, {"big", 77}, {"long", 77}, {"huge", 77},
                {"empty", 0}, {"ok", -32768}, {"absent", 77}};
    // The field starts at 1 and the default is 77, so an untouched field, a fallback and a value
    // read can be told apart. Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    for (const auto& c : ints) {
        Integer v = 1;
        IniExchange(file, "S", c.key, v, kIniRead, Integer{77});
        EXPECT_EQ(v, c.value) << c.key;
    }
    Long l = 1;
    // The same key that was a misfit for an Integer fits a Long.
    IniExchange(file, "S", "big", l, kIniRead, Long{4});
    EXPECT_EQ(l, 100000);
    IniExchange(file, "S", "long", l, kIniRead, Long{4});
    EXPECT_EQ(l, 4);
    double d = 1;
    IniExchange(file, "S", "huge", d, kIniRead, 0.5);
    EXPECT_EQ(d, 0.5);
}

}  // namespace
}  // namespace sentavo
