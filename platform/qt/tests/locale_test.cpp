// The shell keeps the C library's numbers in the "C" locale under a decimal-comma user
// locale, whether it makes the application object or finds one.

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qtshell/shell.h"

namespace {

constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};

// A locale writing "0,5", or "" when the system has none.
std::string CommaLocale()
{
    for (const char* name : kCommaLocales) {
        if (std::setlocale(LC_NUMERIC, name)) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 0.5);
            std::setlocale(LC_NUMERIC, "C");
            if (std::string(text) == "0,5")
                return name;
        }
    }
    return {};
}

std::string Printed(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", x);
    return text;
}

class ShellLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        locale_ = CommaLocale();
        if (locale_.empty())
            GTEST_SKIP() << "no decimal-comma locale installed (e.g. localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
        ::setenv("LC_ALL", locale_.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("LC_ALL");
        std::setlocale(LC_ALL, "C");
    }
    std::string locale_;
};

TEST_F(ShellLocaleTest, MadeApplicationLeavesNumbersInTheCLocale)
{
    int argc = 1;
    char name[] = "qt_locale_tests";
    char* argv[] = {name, nullptr};
    {
        qtshell::Application shell(argc, argv);
        ASSERT_NE(QApplication::instance(), nullptr);
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_EQ(Printed(0.5), "0.500");
        EXPECT_DOUBLE_EQ(std::strtod("2.25", nullptr), 2.25);
    }
    EXPECT_EQ(QApplication::instance(), nullptr);
}

TEST_F(ShellLocaleTest, FoundApplicationLeavesNumbersInTheCLocale)
{
    int argc = 1;
    char name[] = "qt_locale_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Qt takes the user's locale once per process; a second application object finds it taken
    // already, so it is taken here as Qt would.
    std::setlocale(LC_ALL, "");
    ASSERT_EQ(Printed(0.5), "0,500");
    qtshell::Application shell;
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(Printed(0.5), "0.500");
}

}  // namespace
