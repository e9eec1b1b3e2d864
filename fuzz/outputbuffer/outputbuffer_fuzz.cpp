// Sensor answers through the output buffer behind the updater's panels: chunks of arbitrary
// text appended whole, formatted (cut at 299 characters) or as lines, flushes under a byte
// limit, clears, caret positions anywhere in the panel, and each chunk split into keyword and
// tokens as a command line is. The input is a list of such steps. The buffer must never lose
// or invent text: after every step its full and pending text are what was appended, trimmed to
// the limit at each flush, and the panel shows the full text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "text/output_buffer.h"

#include "../byte_reader.h"
#include "../fuzz_check.h"

namespace {

using qpx_fuzz::Check;

enum Step : std::uint8_t { kAppend, kPrintf, kWriteLine, kFlush, kClear, kLimit, kCaret, kTokens, kWindow, kSteps };

constexpr std::size_t kPrintfLimit = 299;

// What the buffer must hold.
struct Expected {
    std::string full;
    std::string pending;
    std::int32_t limit = -1;
};

void CheckCaret(updater::COutputBuffer& buffer, updater::MemoryEdit& edit, std::uint32_t where)
{
    edit.selectionStart = static_cast<std::int32_t>(where % (edit.text.size() + 1));
    const updater::CaretPosition caret = buffer.GetCaretPosition();
    if (!edit.HasWindow())
        return;
    Check(caret.offset == edit.selectionStart, "the offset is the selection start");
    Check(caret.line >= 0 && caret.line < edit.GetLineCount(), "the caret lies on a line of the panel");
    Check(caret.column >= 0 && caret.column <= caret.offset, "the column lies within the text before it");
}

void CheckTokens(const std::string& line, const std::string& keyword)
{
    static const char kDelimiters[] = " ,=\t";
    constexpr char kComment = ';';
    updater::COutputBuffer scanner;
    scanner.SetText(line);
    if (!scanner.MatchKeyword(keyword.c_str(), kDelimiters, kComment))
        return;
    Check(line.compare(0, std::string(keyword.c_str()).size(), keyword.c_str()) == 0, "the keyword starts the line");
    const std::int32_t count = scanner.GetTokenCount();
    Check(count >= 0 && count <= updater::COutputBuffer::kMaxTokens, "at most ten tokens");
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string token = scanner.GetTokenText(i);
        Check(!token.empty(), "no empty token");
        Check(token.find_first_of(std::string(kDelimiters) + kComment) == std::string::npos,
              "a token holds no delimiter and no comment");
        Check(line.find(token) != std::string::npos, "a token is part of the line");
    }
    Check(scanner.GetTokenText(count).empty(), "nothing beyond the last token");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    updater::MemoryEdit edit;
    updater::COutputBuffer buffer(&edit);
    Expected expected;
    qpx_fuzz::ByteReader in(data, size);
    while (!in.Empty()) {
        switch (in.Byte() % kSteps) {
        case kAppend: {
            const std::string chunk = in.Text();
            buffer.Append(chunk);
            expected.pending += chunk;
            break;
        }
        case kPrintf: {
            const std::string chunk = in.Text();
            buffer.Printf("%s", chunk.c_str());
            expected.pending += std::string(chunk.c_str()).substr(0, kPrintfLimit);
            break;
        }
        case kWriteLine: {
            const std::string chunk = in.Text();
            buffer.WriteLine(chunk.c_str());
            expected.pending += std::string(chunk.c_str()) + "\r\n";
            break;
        }
        case kFlush:
            if (buffer.Flush((in.Byte() & 1) != 0)) {
                expected.full += expected.pending;
                expected.pending.clear();
                if (expected.limit >= 0 && expected.full.size() > static_cast<std::size_t>(expected.limit))
                    expected.full.erase(0, expected.full.size() - static_cast<std::size_t>(expected.limit));
                Check(edit.text == buffer.FullText(), "a flush shows the full text");
            }
            break;
        case kClear:
            buffer.Clear((in.Byte() & 1) != 0);
            expected.full.clear();
            expected.pending.clear();
            break;
        case kLimit: {
            const std::uint8_t kind = in.Byte();
            expected.limit = kind < 32 ? -1 : static_cast<std::int32_t>(in.Byte()) - 8;
            buffer.SetByteLimit(expected.limit);
            if (expected.limit < -1)
                expected.limit = 0;  // a negative limit other than "none" keeps nothing
            break;
        }
        case kCaret:
            CheckCaret(buffer, edit, in.Word());
            break;
        case kTokens: {
            const std::string keyword = in.Text();
            CheckTokens(in.Text(), keyword);
            break;
        }
        case kWindow:
            edit.hasWindow = !edit.hasWindow;
            break;
        default:
            break;
        }
        Check(buffer.FullText() == expected.full, "the full text is what was flushed, trimmed to the limit");
        Check(buffer.Pending() == expected.pending, "the pending text is what was appended since");
    }
    return 0;
}
