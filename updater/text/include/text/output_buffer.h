#pragma once
// The text store behind every log and output panel: appends go to a pending text and never
// touch the panel; a flush moves them into the full text, trims it to the byte limit and
// rewrites the panel once. It also splits a command line into keyword and tokens.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "text/stopwatch.h"
#include "text/token_parser.h"

namespace updater {

// What the buffer needs of its edit control. Text lines end in CR LF.
class OutputEdit {
public:
    virtual ~OutputEdit() = default;
    virtual bool HasWindow() const = 0;
    virtual void SetWindowText(const std::string& text) = 0;
    virtual void SelectAllAndClear() = 0;
    virtual std::int32_t GetLineCount() const = 0;
    virtual void LineScroll(std::int32_t lines) = 0;
    virtual std::int32_t GetSelectionStart() const = 0;
    virtual std::int32_t LineFromChar(std::int32_t index) const = 0;
    // -1 for a line that does not exist.
    virtual std::int32_t LineIndex(std::int32_t line) const = 0;
};

// An edit control's text model without a window on screen; it counts the rewrites.
class MemoryEdit : public OutputEdit {
public:
    bool HasWindow() const override { return hasWindow; }
    void SetWindowText(const std::string& newText) override;
    void SelectAllAndClear() override;
    std::int32_t GetLineCount() const override;
    void LineScroll(std::int32_t lines) override;
    std::int32_t GetSelectionStart() const override { return selectionStart; }
    std::int32_t LineFromChar(std::int32_t index) const override;
    std::int32_t LineIndex(std::int32_t line) const override;

    bool hasWindow = true;
    std::string text;
    std::int32_t selectionStart = 0;
    std::int32_t firstVisibleLine = 0;
    int rewrites = 0;
};

struct CaretPosition {
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::int32_t offset = 0;
};

class COutputBuffer : public CTokenParser {
public:
    static constexpr int kMaxTokens = 10;
    static constexpr std::int32_t kDefaultByteLimit = 200000;

    explicit COutputBuffer(OutputEdit* edit = nullptr) : edit(edit) {}

    void SetEditControl(OutputEdit* newEdit) { edit = newEdit; }
    // -1: no limit.
    void SetByteLimit(std::int32_t count);

    void Append(const std::string& more);
    void AppendChar(char c);
    // At most 299 characters; a longer result is cut.
    void Printf(const char* format, ...);
    void WriteLine(const char* line = nullptr);
    void Write(const std::string& more);
    void Clear(bool keepPanel = false);
    bool Flush(bool scroll = true);
    // "%04ldms %02d:%02d:%02d.%03d": milliseconds since this buffer's previous stamp (0 for
    // the first), then the local time.
    void AppendTimeStamp(bool lineEnd);
    CaretPosition GetCaretPosition();

    void SetText(const std::string& newText) { text = newText; }
    void AppendToText(const std::string& more) { text += more; }
    const std::string& FullText() const { return text; }
    const std::string& Pending() const { return pending; }
    bool IsChanged() const { return changed != 0; }

    // true when the text starts with keyword and what follows, blanks skipped, does not
    // start with the comment character; the rest is split into at most ten tokens.
    bool MatchKeyword(const char* keyword, const char* delimiters, char comment);
    std::int32_t GetTokenCount() const { return tokenCount; }
    // Empty (or 0) for an index without a token.
    std::string GetTokenText(std::int32_t index) const;
    std::int32_t GetTokenInt(std::int32_t index) const;
    double GetTokenDouble(std::int32_t index) const;

private:
    OutputEdit* edit = nullptr;
    std::string tokens[kMaxTokens];
    std::string pending;
    std::int32_t tokenCount = 0;
    std::int32_t noLimit = 1;
    std::int32_t byteLimit = kDefaultByteLimit;
    CaretPosition caret;
    std::int32_t changed = 0;
    CStopwatch stampWatch;
    bool stamped = false;
};

}  // namespace updater
