// Format's patterns and general form in both number locales; setting the number locale and
// reading it from the environment.

#include "runtime/basic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace runtime;

namespace {

// The members are given in the order decimal, thousands; the two locales are mirror images, so
// swapped separators show up in either one.
const NumberLocale kPoint{'.', ','};
const NumberLocale kComma{',', '.'};

struct Case {
    double value;
    const char* pattern;
    const char* point;  // with "." decimal and "," thousands
    const char* comma;  // with "," decimal and "." thousands
};

// Formats each value once under each locale. The inner blocks end the first ScopedNumberLocale
// before the second begins, so each one puts back the locale that was there before the call.
void Check(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        {
            ScopedNumberLocale use(kPoint);
            EXPECT_EQ(Format(c.value, c.pattern), c.point) << c.value << " \"" << c.pattern << '"';
        }
        {
            ScopedNumberLocale use(kComma);
            EXPECT_EQ(Format(c.value, c.pattern), c.comma) << c.value << " \"" << c.pattern << '"';
        }
    }
}

// The name turns up in failure messages through SCOPED_TRACE, so it should say which rule the
// cases show.
struct CaseGroup {
    const char* name;
    std::vector<Case> cases;
};

// Each pattern in both number locales.
const CaseGroup kPatterns[] = {
    {"scientific",
     {
        {0.0012345, "0.0000E+00", "1.2345E-03", "1,2345E-03"},
        {0.00123456, "0.0000E+00", "1.2346E-03", "1,2346E-03"},
        {0.000125, "0.0000E+00", "1.2500E-04", "1,2500E-04"},
        {123456, "0.0000E+00", "1.2346E+05", "1,2346E+05"},
        {1, "0.0000E+00", "1.0000E+00", "1,0000E+00"},
        {-0.5, "0.0000E+00", "-5.0000E-01", "-5,0000E-01"},
        {9.99996, "0.0000E+00", "1.0000E+01", "1,0000E+01"},  // carry into the exponent
        {0, "0.0000E+00", "0.0000E+00", "0,0000E+00"},
        {1e-100, "0.0000E+00", "1.0000E-100", "1,0000E-100"},
        {2.5e7, "0.00E-00", "2.50E07", "2,50E07"},            // "E-": sign only when negative
        {2.5e-7, "0.00E-00", "2.50E-07", "2,50E-07"},
     }},
    {"fixed decimals round half away from zero on the decimal value",
     {
        {3.14159, "0.000", "3.142", "3,142"},
        {2.0625, "0.000", "2.063", "2,063"},    // an exact binary tie goes away from zero
        {-2.0625, "0.000", "-2.063", "-2,063"},
        {1.0005, "0.000", "1.001", "1,001"},    // binary value lies just below the tie
        {0.0005, "0.000", "0.001", "0,001"},
        {1234.5, "0.000", "1234.500", "1234,500"},
        {0, "0.000", "0.000", "0,000"},
        {-0.0001, "0.000", "-0.000", "-0,000"},
        {1e20, "0.000", "100000000000000000000.000", "100000000000000000000,000"},
        {0.125, "0.00", "0.13", "0,13"},
        {2.675, "0.00", "2.68", "2,68"},
        {-1.005, "0.00", "-1.01", "-1,01"},
        {12, "0.00", "12.00", "12,00"},
        {1, "0.00", "1.00", "1,00"},
        {-2.5, "0.00", "-2.50", "-2,50"},
        {5e13, "0.00", "50000000000000.00", "50000000000000,00"},
        {-2, "0.000", "-2.000", "-2,000"},
        {59.9996, "0.000", "60.000", "60,000"},
        {0.123, ".000", ".123", ",123"},
        {0.9996, ".000", "1.000", "1,000"},
        {0, ".000", ".000", ",000"},
        {1.5, ".000", "1.500", "1,500"},
     }},
    {"whole numbers and leading zeros",
     {
        {2.5, "0", "3", "3"},
        {3.5, "0", "4", "4"},
        {-2.5, "0", "-3", "-3"},
        {0.4, "0", "0", "0"},
        {0.5, "0", "1", "1"},
        {1234567, "0", "1234567", "1234567"},
        {5.4, "00", "05", "05"},
        {0, "00", "00", "00"},
        {59.5, "00", "60", "60"},
        {123, "00", "123", "123"},
        {1, "000", "001", "001"},
        {1000, "000", "1000", "1000"},
     }},
    {"thousands grouping",
     {
        {45678.125, "00,000,000.000", "00,045,678.125", "00.045.678,125"},
        {0, "00,000,000.000", "00,000,000.000", "00.000.000,000"},
        {86399.9995, "00,000,000.000", "00,086,400.000", "00.086.400,000"},
        {123456789.5, "00,000,000.000", "123,456,789.500", "123.456.789,500"},
        {1234.5, "#,##0.0#", "1,234.5", "1.234,5"},
        {0.5, "#,##0.0#", "0.5", "0,5"},
        {1234567.891, "#,##0.0#", "1,234,567.89", "1.234.567,89"},
     }},
    {"optional digits and literals",
     {
        {0.5, "#.##", ".5", ",5"},
        {0, "#", "", ""},
        {2.5, "0.00 W", "2.50 W", "2,50 W"},
        {7, "0 /s", "7 /s", "7 /s"},
     }},
    {"an empty pattern gives the general form",
     {
        {1.5, "", "1.5", "1,5"},
        {0.5, "", "0.5", "0,5"},
        {-0.25, "", "-0.25", "-0,25"},
        {100, "", "100", "100"},
        {0, "", "0", "0"},
        {1234567.5, "", "1234567.5", "1234567,5"},
        {1.0 / 3, "", "0.333333333333333", "0,333333333333333"},
        {1e-6, "", "1E-06", "1E-06"},
        {1.5e20, "", "1.5E+20", "1,5E+20"},
     }},
};

}  // namespace

// Format rounds halves away from zero, unlike RoundHalfEven: 2.5 with "0" gives 3 where
// RoundHalfEven gives 2. It rounds the decimal digits rather than the binary value, so 2.675,
// stored slightly below the tie, still gives 2.68. A carry can lengthen the whole part, as when
// 86399.9995 becomes 00,086,400.000, and a negative value that rounds to zero keeps its minus
// sign.
TEST(Format, PatternsInBothLocales)
{
    for (const CaseGroup& group : kPatterns) {
        // Lasts for one pass of the loop, so a failure inside Check is reported with the group it
        // belongs to.
        SCOPED_TRACE(group.name);
        Check(group.cases);
    }
}

TEST(Format, SinglePatternShowsItsExactValueGeneralFormSevenDigits)
{
    // The expected texts below contain points and commas, so the locale is fixed instead of
    // relying on the one in force.
    ScopedNumberLocale use(kPoint);
    // The trace time stamp: the Single 45678.125 shows all three decimals.
    EXPECT_EQ(FormatSingle(45678.125f, "00,000,000.000"), "00,045,678.125");
    // 45678.1f is 45678.1015625.
    EXPECT_EQ(FormatSingle(45678.1f, "00,000,000.000"), "00,045,678.102");
    // A float widens to double without change, so Format sees the same 45678.1015625 and agrees
    // with FormatSingle when a pattern is given.
    EXPECT_EQ(Format(45678.1f, "00,000,000.000"), "00,045,678.102");
    EXPECT_EQ(FormatSingle(0.1234f, ".000"), ".123");
    // Both operands and the difference are exact in a Single: 45678 takes 16 of the 24 mantissa
    // bits, which leaves steps of 1/256, and .125 is 32 of them.
    EXPECT_EQ(FormatSingle(45678.125f - 45678.0f, ".000"), ".125");  // fraction of a second
    // Without a pattern a Single shows at most seven digits, not its binary tail.
    EXPECT_EQ(FormatSingle(0.5f, ""), "0.5");
    // As a double, 0.1f is 0.10000000149..., so the 15 digits of the general form in Format would
    // show 0.100000001490116.
    EXPECT_EQ(FormatSingle(0.1f, ""), "0.1");
    EXPECT_EQ(FormatSingle(1.0f / 3, ""), "0.3333333");
}

TEST(NumberLocale, SetAndRestore)
{
    // A copy of the locale in force, compared at the end instead of a fixed value, since the
    // environment or another test may have set it.
    const NumberLocale before = CurrentNumberLocale();
    {
        ScopedNumberLocale use(kComma);
        EXPECT_EQ(CurrentNumberLocale().decimal, ',');
        EXPECT_EQ(CurrentNumberLocale().thousands, '.');
    }
    EXPECT_EQ(CurrentNumberLocale().decimal, before.decimal);
    EXPECT_EQ(CurrentNumberLocale().thousands, before.thousands);
}

TEST(NumberLocale, FormatWhileAnotherThreadSwitchesTheLocale)
{
    // Gives the first calls a known locale, and restores the earlier one at the end whatever the
    // switcher set last.
    ScopedNumberLocale restore(kPoint);
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // Even steps set the comma locale and odd ones the point locale, so the last step, 1999,
        // leaves the point locale.
        for (int i = 0; i < 2000; ++i) SetNumberLocale(i % 2 ? kPoint : kComma);
        done = true;
    });
    int formatted = 0;
    // Runs as long as the switcher does, but at least 100 times, so the check also happens when
    // the other thread finishes before the loop starts.
    while (!done || formatted < 100) {
        // The pattern yields both separators in one text, so a locale read in two halves would
        // show up as "1,234,5" or "1.234.5".
        const std::string s = Format(1234.5, "#,##0.0");
        // One locale or the other, never a mixture of both.
        ASSERT_TRUE(s == "1,234.5" || s == "1.234,5") << s;
        ++formatted;
    }
    // The thread writes to done by reference, so it has to end before this function's locals go
    // away.
    switcher.join();
}

namespace {

// Sets the locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Saves and clears the variables, so a test starts with none of them set, whatever the
    // machine's own settings are.
    LocaleEnvironment()
    {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            // The text is copied because setenv and unsetenv may invalidate the pointer from
            // getenv. An empty optional means the variable was unset, which differs from set to an
            // empty string.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(n);
        }
    }
    ~LocaleEnvironment()
    {
        // saved_ was filled in the order of kNames, so the same index joins a value to its name.
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// Asks by building a locale object, which leaves the process's current locale alone, unlike
// setlocale. The object is freed at once; only its existence matters.
bool LocaleInstalled(const char* name)
{
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    freelocale(loc);
    return true;
}

}  // namespace

TEST(NumberLocale, FromEnvironmentFallsBackToPointAndComma)
{
    LocaleEnvironment env;
    NumberLocale l = NumberLocaleFromEnvironment();  // nothing set
    EXPECT_EQ(l.decimal, '.');
    EXPECT_EQ(l.thousands, ',');
    setenv("LANG", "no_such_LOCALE.XYZ", 1);
    l = NumberLocaleFromEnvironment();
    EXPECT_EQ(l.decimal, '.');
    EXPECT_EQ(l.thousands, ',');
    // LANG still holds the unknown name here, so this also shows that LC_ALL is the one consulted.
    // The separator that C lacks is filled in with a comma.
    setenv("LC_ALL", "C", 1);  // the C locale has no group separator
    l = NumberLocaleFromEnvironment();
    EXPECT_EQ(l.decimal, '.');
    EXPECT_EQ(l.thousands, ',');
}

TEST(NumberLocale, FromEnvironmentReadsADecimalCommaLocale)
{
    const char* name = nullptr;
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
        if (LocaleInstalled(n)) {
            name = n;
            break;
        }
    }
    // The skip comes before LocaleEnvironment is created, so the variables have not been touched
    // yet.
    if (name == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    LocaleEnvironment env;
    setenv("LANG", "C", 1);
    setenv("LC_NUMERIC", name, 1);  // LC_NUMERIC wins over LANG
    // Only the decimal sign is checked, because the thousands separator differs among the
    // candidate locales.
    EXPECT_EQ(NumberLocaleFromEnvironment().decimal, ',');
    setenv("LC_ALL", "C", 1);       // LC_ALL wins over both
    EXPECT_EQ(NumberLocaleFromEnvironment().decimal, '.');
}
