/*
 * Text waits in a pending string until a flush joins it to the full text, trims that to the byte
 * limit and rewrites the edit panel as a whole. The changed flag links the steps: appending sets
 * it, and a flush clears it only once the panel has been written. A separate path matches a
 * keyword at the start of the full text and splits the rest into tokens, which the getters then
 * convert. MemoryEdit plays the panel in memory, with lines parted by CR LF pairs.
 */
#include "text/output_buffer.h"

#include <cstdlib>
#include <cstring>

#include "mfc/format.h"
#include "platform/clock.h"

namespace updater {

// ---- MemoryEdit ----

void MemoryEdit::SetWindowText(const std::string& newText)
{
    text = newText;
    ++rewrites;
}

void MemoryEdit::SelectAllAndClear()
{
    text.clear();
    selectionStart = 0;
    firstVisibleLine = 0;
    ++rewrites;
}

// One more than the number of CR LF pairs, so empty text still counts as one line. Testing i + 1 <
// size() instead of subtracting from size() keeps the unsigned arithmetic right for empty text.
std::int32_t MemoryEdit::GetLineCount() const
{
    std::int32_t lines = 1;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n')
            ++lines;
    return lines;
}

void MemoryEdit::LineScroll(std::int32_t lines)
{
    const std::int32_t last = GetLineCount() - 1;
    firstVisibleLine += lines;
    // Scrolling too far is allowed and stops at the last line, which lets a caller pass the whole
    // line count to reach the end.
    if (firstVisibleLine > last)
        firstVisibleLine = last;
    if (firstVisibleLine < 0)
        firstVisibleLine = 0;
}

std::int32_t MemoryEdit::LineFromChar(std::int32_t index) const
{
    // The line whose start lies at or before index.
    std::int32_t line = 0;
    for (std::size_t i = 0; i + 1 < text.size() && static_cast<std::int64_t>(i) + 2 <= index; ++i)
        if (text[i] == '\r' && text[i + 1] == '\n')
            ++line;
    return line;
}

std::int32_t MemoryEdit::LineIndex(std::int32_t line) const
{
    if (line < 0)
        return -1;
    std::int32_t current = 0;
    if (line == 0)
        return 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n' && ++current == line)
            return static_cast<std::int32_t>(i + 2);
    }
    return -1;
}

// ---- COutputBuffer ----

void COutputBuffer::SetByteLimit(std::int32_t count)
{
    // Only -1 lifts the limit. Other negative counts become 0, which makes the next flush keep no
    // text.
    if (count == -1) {
        noLimit = 1;
        return;
    }
    noLimit = 0;
    byteLimit = count < 0 ? 0 : count;
}

void COutputBuffer::Append(const std::string& more)
{
    pending += more;
    changed = 1;
}

void COutputBuffer::AppendChar(char c)
{
    pending += c;
    changed = 1;
}

void COutputBuffer::Printf(const char* format, ...)
{
    // Output longer than 299 characters is cut, as the last byte holds the terminator.
    char buffer[300];
    std::va_list args;
    va_start(args, format);
    mfc::FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    Append(buffer);
}

void COutputBuffer::WriteLine(const char* line)
{
    if (line != nullptr)
        Append(line);
    Append("\r\n");
}

void COutputBuffer::Write(const std::string& more)
{
    Append(more);
    Flush(true);
}

void COutputBuffer::Clear(bool keepPanel)
{
    text.clear();
    pending.clear();
    // With keepPanel the panel goes on showing the old text until the next flush replaces it.
    if (!keepPanel && edit != nullptr && edit->HasWindow()) {
        edit->SelectAllAndClear();
        // Lets the next flush go through even if nothing is appended after the clear.
        changed = 1;
    }
}

bool COutputBuffer::Flush(bool scroll)
{
    // Without a window the pending text and the flag stay as they are, so a later flush still
    // delivers them.
    if (!changed || edit == nullptr || !edit->HasWindow())
        return false;
    text += pending;
    // Drops the oldest bytes: 15 bytes under a limit of 10 lose their first 5.
    if (!noLimit && text.size() > static_cast<std::size_t>(byteLimit))
        text.erase(0, text.size() - static_cast<std::size_t>(byteLimit));
    edit->SetWindowText(text);
    changed = 0;
    pending.clear();
    // The line count is one more than the last line's index, and LineScroll clamps it.
    if (scroll)
        edit->LineScroll(edit->GetLineCount());
    return true;
}

void COutputBuffer::AppendTimeStamp(bool lineEnd)
{
    // Must be read before Start() resets the watch. The first stamp has no predecessor and reports
    // 0.
    const std::uint32_t since = stamped ? stampWatch.Elapsed() : 0;
    stamped = true;
    stampWatch.Start();
    const platform::DateTime now = platform::Now();
    char buffer[64];
    mfc::Format(buffer, sizeof buffer, "%04ldms %02d:%02d:%02d.%03d", static_cast<std::int32_t>(since),
                now.hour, now.minute, now.second, now.millisecond);
    Append(buffer);
    if (lineEnd)
        Append("\r\n");
}

CaretPosition COutputBuffer::GetCaretPosition()
{
    // Without a window the position found last is returned again.
    if (edit == nullptr || !edit->HasWindow())
        return caret;
    const std::int32_t start = edit->GetSelectionStart();
    const std::int32_t line = edit->LineFromChar(start);
    const std::int32_t lineStart = edit->LineIndex(line);
    caret = {line, start - (lineStart < 0 ? 0 : lineStart), start};
    return caret;
}

bool COutputBuffer::MatchKeyword(const char* keyword, const char* delimiters, char comment)
{
    if (keyword == nullptr || *keyword == '\0')
        return false;
    const std::size_t at = text.find(keyword);
    if (at == std::string::npos)
        return false;
    // Old tokens go as soon as the keyword is found, even if the match is refused below.
    // GetTokenText relies on unused slots being empty.
    for (std::string& token : tokens)
        token.clear();
    tokenCount = 0;
    std::size_t p = at + std::strlen(keyword);
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    if (p < text.size() && text[p] == comment)
        return false;
    if (at != 0)
        return false;

    // A null delimiter list means no delimiters, so the rest up to the comment becomes one token.
    const std::string delims = delimiters != nullptr ? delimiters : "";
    auto isDelimiter = [&](char c) { return delims.find(c) != std::string::npos; };
    // Runs of delimiters yield no empty tokens, and text after the last free slot is ignored.
    while (tokenCount < kMaxTokens) {
        while (p < text.size() && isDelimiter(text[p]))
            ++p;
        if (p >= text.size() || text[p] == comment)
            break;
        const std::size_t start = p;
        while (p < text.size() && !isDelimiter(text[p]) && text[p] != comment)
            ++p;
        tokens[tokenCount++] = text.substr(start, p - start);
    }
    return true;
}

std::string COutputBuffer::GetTokenText(std::int32_t index) const
{
    // The bound is the array size, not tokenCount: slots past the count are empty strings.
    return index >= 0 && index < kMaxTokens ? tokens[index] : std::string();
}

std::int32_t COutputBuffer::GetTokenInt(std::int32_t index) const
{
    return ReadInt32(GetTokenText(index).c_str());
}

double COutputBuffer::GetTokenDouble(std::int32_t index) const
{
    return std::strtod(GetTokenText(index).c_str(), nullptr);
}

}  // namespace updater
