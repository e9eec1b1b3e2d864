// The terminal's output buffer: appends and flushes, the byte limit, time stamps, the caret
// position and keyword matches.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "text/output_buffer.h"

using updater::COutputBuffer;
using updater::MemoryEdit;

// Appends collect in the buffer without touching the panel, and one flush then delivers them in a
// single rewrite.
TEST(OutputBuffer, AppendsWaitForTheFlush)
{
    MemoryEdit edit;
    COutputBuffer out(&edit);
    out.Append("one ");
    out.AppendChar('2');
    out.WriteLine(" three");
    out.WriteLine();
    // Neither the text nor the rewrite count may move before the flush.
    EXPECT_EQ(edit.text, "");
    EXPECT_EQ(edit.rewrites, 0);
    EXPECT_TRUE(out.IsChanged());

    EXPECT_TRUE(out.Flush(false));
    EXPECT_EQ(edit.text, "one 2 three\r\n\r\n");
    // After a flush the buffer's full text and the panel hold the same characters, and nothing is
    // pending.
    EXPECT_EQ(out.FullText(), edit.text);
    EXPECT_EQ(out.Pending(), "");
    EXPECT_FALSE(out.Flush(false));  // nothing new: the panel is not rewritten
    EXPECT_EQ(edit.rewrites, 1);

    out.Write("now");  // appends and flushes at once
    EXPECT_EQ(edit.text, "one 2 three\r\n\r\nnow");
    // Two line breaks make three lines, so the last one has index 2.
    EXPECT_EQ(edit.firstVisibleLine, 2);  // scrolled to the end
}

// A flush that finds no window must fail without losing text, so that the same text can go out
// once the window exists.
TEST(OutputBuffer, NoWindowNoFlush)
{
    MemoryEdit edit;
    edit.hasWindow = false;
    COutputBuffer out(&edit);
    out.Append("kept");
    EXPECT_FALSE(out.Flush());
    EXPECT_EQ(out.Pending(), "kept");
    edit.hasWindow = true;
    // No append comes between the two flushes: the refused one has to leave the changed flag set
    // for this one to work.
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(edit.text, "kept");

    // A buffer built without a panel takes appends too, but its flush reports false.
    COutputBuffer detached;
    detached.Append("x");
    EXPECT_FALSE(detached.Flush());
}

// Trimming works on old and new text together and removes from the front.
TEST(OutputBuffer, ByteLimitKeepsTheEnd)
{
    MemoryEdit edit;
    COutputBuffer out(&edit);
    out.SetByteLimit(10);
    out.Append("abcdefghijklmno");
    out.Flush();
    // 15 characters against a limit of 10 lose the first five, "abcde".
    EXPECT_EQ(edit.text, "fghijklmno");
    out.Append("XY");
    out.Flush();
    // The 10 kept characters and 2 new ones make 12, so "fg" goes as well.
    EXPECT_EQ(edit.text, "hijklmnoXY");

    out.SetByteLimit(-1);
    out.Append(std::string(20, 'z'));
    out.Flush();
    // With the limit lifted, the 10 characters already held and 20 new ones all stay.
    EXPECT_EQ(edit.text.size(), 30u);

    // The limit only bites at a flush: pending text may grow past it.
    out.SetByteLimit(5);
    out.Append(std::string(50, 'p'));
    EXPECT_EQ(out.Pending().size(), 50u);
}

// Printf formats into a fixed buffer of 300 bytes, one of them for the terminator, so 400
// characters come out as 299.
TEST(OutputBuffer, PrintfCutsAt299AndTakes32BitLongs)
{
    MemoryEdit edit;
    COutputBuffer out(&edit);
    const std::string long400(400, 'w');
    out.Printf("%s", long400.c_str());
    EXPECT_EQ(out.Pending(), std::string(299, 'w'));

    COutputBuffer numbers(&edit);
    // The arguments for %ld and %lu are 32 bits wide, even where the platform's long has 64. The
    // value 4000000000 lies above the signed 32-bit range and so checks that %lu reads it as
    // unsigned.
    numbers.Printf("Error in %s; %ld %lu 0x%08lX", "Open", std::int32_t{-5}, std::uint32_t{4000000000u},
                   std::uint32_t{0xE0001000u});
    EXPECT_EQ(numbers.Pending(), "Error in Open; -5 4000000000 0xE0001000");
}

// Both kinds of clear empty the buffer; they differ in whether the panel is emptied at once.
TEST(OutputBuffer, ClearWithOrWithoutThePanel)
{
    MemoryEdit edit;
    COutputBuffer out(&edit);
    out.Write("old text");

    out.Clear(true);  // the panel keeps showing the old text
    EXPECT_EQ(out.FullText(), "");
    EXPECT_EQ(edit.text, "old text");
    out.Append("new");
    out.Flush();
    // Only the new text shows, because the flush rewrites the panel from a full text that no
    // longer holds the old one.
    EXPECT_EQ(edit.text, "new");

    // Pending text that was never flushed is dropped by the clear too.
    out.Append("dropped");
    out.Clear(false);
    EXPECT_EQ(edit.text, "");
    EXPECT_EQ(out.Pending(), "");
    // Clearing the panel counts as a change, so the next flush succeeds and writes an empty text.
    EXPECT_TRUE(out.IsChanged());
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(edit.text, "");
}

// The number in front is the time since the previous stamp, and the time of day follows from the
// clock's start at 09:05:03.012 plus all advances.
TEST(OutputBuffer, TimeStampsCountFromThePreviousStamp)
{
    platform::DateTime start;
    start.year = 2026;
    start.month = 12;
    start.day = 12;
    start.hour = 9;
    start.minute = 5;
    start.second = 3;
    start.millisecond = 12;
    platform::VirtualClock clock(5000, start);
    platform::ScopedClock scope(clock);

    MemoryEdit edit;
    COutputBuffer out(&edit);
    clock.Advance(500);  // the first stamp says 0 however long the buffer lived
    out.AppendTimeStamp(true);
    clock.Advance(1234);
    out.AppendTimeStamp(false);
    out.Append("|");
    clock.Advance(12345);
    out.AppendTimeStamp(true);
    // 500 ms after the start gives 03.512, another 1234 ms gives 04.746 and another 12345 ms gives
    // 17.091. Four digits is a minimum width, so 12345 is printed in full.
    EXPECT_EQ(out.Pending(),
              "0000ms 09:05:03.512\r\n"
              "1234ms 09:05:04.746|"
              "12345ms 09:05:17.091\r\n");
}

TEST(OutputBuffer, CaretPosition)
{
    MemoryEdit edit;
    COutputBuffer out(&edit);
    // Write flushes at once, which the caret needs: lines are counted in the panel's text, not in
    // pending text.
    out.Write("ab\r\ncdef\r\ng");
    struct Case {
        std::int32_t start, line, column;
    };
    const Case cases[] = {{0, 0, 0}, {2, 0, 2}, {4, 1, 0}, {6, 1, 2}, {10, 2, 0}, {11, 2, 1}};
    for (const Case& c : cases) {
        edit.selectionStart = c.start;
        const updater::CaretPosition p = out.GetCaretPosition();
        EXPECT_EQ(p.line, c.line) << c.start;
        EXPECT_EQ(p.column, c.column) << c.start;
        EXPECT_EQ(p.offset, c.start);
    }
}

// The keyword must open the text, but nothing has to separate it from what follows. Tokens end at
// a delimiter or at the comment character, and empty ones are skipped.
TEST(OutputBuffer, MatchKeyword)
{
    struct Case {
        const char* text;
        const char* keyword;
        bool match;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"@EXIT", "@EXIT", true, {}},
        {"@WAIT 100, 200 ; note", "@WAIT", true, {"100", "200"}},
        {"@WAIT\t 5;x", "@WAIT", true, {"5"}},
        {"@WAITX 5", "@WAIT", true, {"X", "5"}},  // matched as a prefix
        {"  @WAIT 5", "@WAIT", false, {}},        // not at the start
        {"x@WAIT 5", "@WAIT", false, {}},
        {"@WAIT  ;5", "@WAIT", false, {}},        // comment right behind the keyword
        {"@LOOP 3", "@WAIT", false, {}},
        {"@SEND a b c d e f g h i j k l", "@SEND", true, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"@SEND ,,a,,", "@SEND", true, {"a"}},
    };
    for (const Case& c : cases) {
        COutputBuffer out;
        out.SetText("@OLD 1 2 3");
        // Fills three token slots first, so the checks below would notice any left over.
        ASSERT_TRUE(out.MatchKeyword("@OLD", " ,", ';'));
        out.SetText(c.text);
        EXPECT_EQ(out.MatchKeyword(c.keyword, " ,\t", ';'), c.match) << c.text;
        if (!c.match)
            continue;
        // Guards the loop below against comparing tokens that were never found. The "@SEND" line
        // with twelve words yields ten, the most the buffer stores.
        ASSERT_EQ(out.GetTokenCount(), static_cast<std::int32_t>(c.tokens.size())) << c.text;
        for (std::size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(out.GetTokenText(static_cast<std::int32_t>(i)), c.tokens[i]) << c.text;
        // Tokens of the earlier match are gone.
        EXPECT_EQ(out.GetTokenText(static_cast<std::int32_t>(c.tokens.size())), "");
    }

    COutputBuffer out;
    out.SetText("@SET 42 2.5 abc");
    ASSERT_TRUE(out.MatchKeyword("@SET", " ", ';'));
    EXPECT_EQ(out.GetTokenInt(0), 42);
    EXPECT_DOUBLE_EQ(out.GetTokenDouble(1), 2.5);
    // Text without a leading number converts to 0, and so does an index outside the array, as it
    // reads as an empty string.
    EXPECT_EQ(out.GetTokenInt(2), 0);
    EXPECT_EQ(out.GetTokenText(-1), "");
    EXPECT_EQ(out.GetTokenText(10), "");
    EXPECT_EQ(out.GetTokenInt(99), 0);
}
