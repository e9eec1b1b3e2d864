#pragma once
// The rich-text box: a read-only box showing formatted text. TextRTF takes a small subset of
// rich text (groups, \plain, \fs, a colour table, \b \i \ul, \cfN, \highlightN, \ql \qr \qc,
// \par and the escapes \\ \{ \}); every other word or symbol is skipped, never an error.
// The box keeps the parsed paragraphs for its shell and the plain Text (CR LF between
// paragraphs). Bytes are Windows-1252.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"

namespace ui {

enum class RichAlign { Left, Right, Center };

struct RichRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;      // index into the colour table; 0 = the box's text colour
    int highlight = 0;  // index into the colour table; 0 = none
    friend bool operator==(const RichRun&, const RichRun&) = default;
};

struct RichParagraph {
    RichAlign align = RichAlign::Left;
    std::vector<RichRun> runs;
    friend bool operator==(const RichParagraph&, const RichParagraph&) = default;
};

struct RichDocument {
    std::vector<RichParagraph> paragraphs;  // at least one
    std::vector<std::optional<Color>> colors;  // the colour table; nullopt = automatic
    std::string text;                          // paragraphs joined by CR LF
};

// Parses the subset above; never throws.
RichDocument ParseRichText(std::string_view rtf);

// Text as a run of rich text: backslashes and both braces escaped, so no text can end a group.
std::string EscapeRtf(std::string_view text);

class RichTextBox : public Control {
public:
    RichTextBox(Window& parent, std::string name, Control* container = nullptr);
    ControlKind Kind() const override { return ControlKind::RichTextBox; }
    bool CanFocus() const override { return true; }

    const std::string& Text() const { return doc_.text; }
    // Plain text: one left-aligned paragraph per CR LF (or LF) line.
    void SetText(std::string text);
    const std::string& TextRTF() const { return rtf_; }
    void SetTextRTF(std::string rtf);

    // Caret in characters of Text; set beyond the text it goes to its end, below 0 to 0.
    int SelStart() const { return selStart_; }
    void SetSelStart(int start);

    const std::vector<RichParagraph>& Paragraphs() const { return doc_.paragraphs; }
    // The colour a run index stands for; nullopt for 0, automatic entries and indexes
    // beyond the table.
    std::optional<Color> TableColor(int index) const;

private:
    RichDocument doc_;
    std::string rtf_;
    int selStart_ = 0;
};

}  // namespace ui
