// Text padding and CR/LF trimming.

#include <gtest/gtest.h>

#include <string>

#include "conversions/string_op.h"

namespace sentavo {
namespace {

using StringOp::StrPadAlign;
using StringOp::StrTrimCrLf;

// Mode 2 rounds half the padding to even: 3 characters split 2 and 1, a single one goes to the
// right, and 5 split 2 and 3. Modes 3 and -1 give "", but a text that already fills the width
// returns before the mode matters.
TEST(StringPad, ModesAndWidths)
{
    const struct {
        const char* text;
        int width;
        int mode;
        const char* fill;
        const char* result;
    } cases[] = {
        {"abc", 2, 0, " ", "abc"},     {"abc", 3, 1, " ", "abc"},      {"abc", 6, 0, " ", "abc   "},
        {"abc", 6, 1, " ", "   abc"},  {"abc", 6, 2, " ", "  abc "},    {"abc", 6, 3, " ", ""},
        {"abc", 4, 2, "*", "abc*"},    {"abc", 8, 2, "-+", "--abc---"}, {"ab", 7, 2, ".", "..ab..."},
        {"", 3, 1, "0", "000"},        {"Product:", 22, 0, " ", "Product:              "},
        {"x", 4, -1, " ", ""},         {"abc", 5, 0, "", "abc  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrPadAlign(c.text, static_cast<runtime::Integer>(c.width), c.mode, c.fill), c.result)
            << c.text << " " << c.width << " " << c.mode;
}

TEST(StringTrim, BlanksThenLineBreaks)
{
    // In " \r\n abc \r\n" just the outer blank goes before the line breaks are cut, so the blanks
    // next to abc remain. Tabs are not blanks here, and a CR inside the text is kept.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {" \r\n abc \r\n", " abc "}, {"\r\n\r", ""},          {"word\r\n\r", "word"},
        {"  ", ""},                  {"", ""},                 {"\n\ra\rb\n", "a\rb"},
        {"\tx\t", "\tx\t"},          {"  lead", "lead"},       {"a \r\n ", "a "},
    };
    for (const auto& c : cases) EXPECT_EQ(StrTrimCrLf(c.text), c.result) << '"' << c.text << '"';
}

}  // namespace
}  // namespace sentavo
