// Windows-1252 text to and from Qt: every byte, characters outside the code page, line ends.

#include <gtest/gtest.h>

#include "qtshell/text.h"

namespace {

struct ByteCase {
    unsigned char byte;
    char16_t unicode;
};

// The bytes where 1252 differs from Latin-1, its unassigned bytes and the edges of the range.
const ByteCase kCases[] = {
    {0x41, u'A'},    {0x7F, 0x007F},  {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160},
    {0x8D, 0x008D},  {0x8F, 0x008F},  {0x90, 0x0090}, {0x93, 0x201C}, {0x96, 0x2013}, {0x99, 0x2122},
    {0x9D, 0x009D},  {0x9F, 0x0178},  {0xA0, 0x00A0}, {0xB5, 0x00B5}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
};

TEST(Cp1252, DecodesAndEncodesEachTableByte)
{
    for (const ByteCase& c : kCases) {
        std::string bytes(1, static_cast<char>(c.byte));
        QString text = qtshell::FromCp1252(bytes);
        ASSERT_EQ(text.size(), 1) << std::hex << int(c.byte);
        EXPECT_EQ(text.at(0).unicode(), c.unicode) << std::hex << int(c.byte);
        EXPECT_EQ(qtshell::ToCp1252(QString(QChar(c.unicode))), bytes) << std::hex << int(c.byte);
    }
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(qtshell::ToCp1252(qtshell::FromCp1252(all)), all);
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    // U+4E2D, then U+1F600 as a surrogate pair, then U+0101 (not in 1252).
    QString text = QString::fromUtf16(u"a\u4E2Db\U0001F600c\u0101");
    EXPECT_EQ(qtshell::ToCp1252(text), "a?b?c?");
}

TEST(Cp1252, LineEndsBecomeLfForQtAndCrLfForTheModel)
{
    EXPECT_EQ(qtshell::FromCp1252Lines("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(qtshell::ToCp1252Lines(QStringLiteral("a\nb\r\nc")), "a\r\nb\r\nc");
}

}  // namespace
