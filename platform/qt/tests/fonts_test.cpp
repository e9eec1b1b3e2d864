// Fonts on the screen: the Windows faces the programs name are shown in faces with the same
// advance widths, at the pixel size the twip scale implies, with whole-pixel advances.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <string>

#include <gtest/gtest.h>

#include "qt_fixture.h"
#include "qtshell/fonts.h"

namespace {

class FontTest : public qttest::ShellTest {
protected:
    void SetUp() override
    {
        const QStringList installed = QFontDatabase::families();
        for (const char* face : {"Liberation Sans", "Liberation Mono", "Liberation Serif"})
            if (!installed.contains(QString::fromLatin1(face)))
                GTEST_SKIP() << face << " is not installed (Debian package fonts-liberation2)";
    }
};

struct FaceCase {
    const char* windows;
    const char* shown;
};

const FaceCase kFaces[] = {
    {"MS Sans Serif", "Liberation Sans"},   {"ms sans serif", "Liberation Sans"},
    {"", "Liberation Sans"},                {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},    {"Tahoma", "Liberation Sans"},
    {"Arial", "Liberation Sans"},           {"Courier New", "Liberation Mono"},
    {"Lucida Console", "Liberation Mono"},  {"Times New Roman", "Liberation Serif"},
};

TEST_F(FontTest, WindowsFacesAreShownInTheirMetricCompatibleFaces)
{
    for (const FaceCase& c : kFaces) {
        SCOPED_TRACE(c.windows);
        runtime::FontSpec spec;
        spec.name = c.windows;
        EXPECT_EQ(QFontInfo(qtshell::ToQFont(spec)).family().toStdString(), c.shown);
    }
    // A face without a stand-in is asked for by its own name.
    EXPECT_EQ(qtshell::FacesFor("Wingdings"), QStringList{QStringLiteral("Wingdings")});
}

TEST_F(FontTest, PointsBecomePixelsAtNinetySixAnInch)
{
    const struct {
        double points;
        int pixels;
    } cases[] = {{8.25, 11}, {8, 11}, {10, 13}, {40, 53}, {0, 11}, {-3, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        runtime::FontSpec spec;
        spec.size = c.points;
        const QFont font = qtshell::ToQFont(spec);
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(QFontInfo(font).pixelSize(), c.pixels);
    }
}

TEST_F(FontTest, TextsTakeTheWidthsOfTheWindowsFaces)
{
    // Advances of the common sans face at 11 pixels, each glyph rounded to whole pixels from
    // its 2048-unit design width: digits 1139 -> 6, "." 569 -> 3, "-" 682 -> 4, "E" 1366 -> 7.
    const struct {
        const char* text;
        double pixels;
    } cases[] = {{"-1.2345E-12", 60}, {"-100.000", 43}, {"0.000", 27}, {"9.9821E-03", 56}};
    const QFontMetricsF metrics(qtshell::ToQFont(runtime::FontSpec{}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(metrics.horizontalAdvance(QString::fromLatin1(c.text)), c.pixels);
    }
}

}  // namespace
