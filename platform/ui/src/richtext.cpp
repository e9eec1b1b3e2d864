/*
 * Turns a small subset of RTF into paragraphs of uniformly styled runs plus one flat text, and
 * keeps a rich text box on top of it. The parser walks the input once: braces save and restore the
 * current style, control words change it, and other characters join the last run. The box holds
 * both the RTF source and the parsed document. Plain text is first converted to RTF, so both
 * setters end in the same parse, which also pulls the selection start back into the new text.
 */
#include "ui/richtext.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

// The state a group can change. Run() copies it whole at '{' and puts it back at '}', so skip and
// colorTable end with their group without extra code.
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;
    int highlight = 0;
    RichAlign align = RichAlign::Left;
    bool skip = false;      // inside a destination whose text is not shown
    bool colorTable = false;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
public:
    explicit Parser(std::string_view rtf) : in_(rtf) { doc_.paragraphs.emplace_back(); }

    // Good for one call, because the finished document is moved out of the parser.
    RichDocument Run()
    {
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                stack_.push_back(style_);
                groupStart_ = true;
            } else if (c == '}') {
                // A closing brace without a partner is ignored and the current style stays in
                // force.
                if (!stack_.empty()) {
                    style_ = stack_.back();
                    stack_.pop_back();
                }
                groupStart_ = false;
            } else if (c == '\\') {
                ControlSequence();
            } else if (c == '\r' || c == '\n') {
                // line breaks in the source are not text
            } else {
                groupStart_ = false;
                Text(c);
            }
        }
        // Text() has already aligned a paragraph that has runs. An empty last one takes the style
        // left at the end of input: "\qc" alone gives Center, but "{\qc}" gives Left, since the
        // brace has restored the style by then.
        if (doc_.paragraphs.back().runs.empty())
            doc_.paragraphs.back().align = style_.align;
        return std::move(doc_);
    }

private:
    void ControlSequence()
    {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        // A control symbol is one character long. Those not handled here are swallowed and leave
        // nothing in the text.
        if (!IsLetter(c)) {
            ++pos_;
            const bool first = groupStart_;
            groupStart_ = false;
            if (c == '\\' || c == '{' || c == '}')
                Text(c);
            else if (c == '*' && first)
                style_.skip = true;  // an optional destination this box does not know
            else if (c == '\'')
                pos_ = std::min(in_.size(), pos_ + 2);  // hex byte: not in the subset
            return;
        }
        const std::size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - start < 32)
            ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        // Without this the tail of a long word would show up as text.
        while (pos_ < in_.size() && IsLetter(in_[pos_]))
            ++pos_;  // an overlong word is skipped whole
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        bool hasNumber = false;
        long number = 0;
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            hasNumber = true;
            // Capped at every digit, so a long digit string cannot overflow the number.
            number = std::min<long>(number * 10 + (in_[pos_] - '0'), 1000000);
            ++pos_;
        }
        if (negative)
            number = -number;
        // One space ends the control word and belongs to it; a second one is text. "\b  x" yields
        // a bold " x".
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        const bool first = groupStart_;
        groupStart_ = false;
        Word(word, hasNumber, static_cast<int>(number), first);
    }

    void Word(std::string_view w, bool hasNumber, int n, bool first)
    {
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasNumber || n != 0;
        // Starting a table drops the colours of an earlier one.
        if (w == "colortbl" && first) {
            style_.colorTable = true;
            style_.skip = true;
            doc_.colors.clear();
            pending_ = {};
            havePending_ = false;
        } else if (style_.colorTable) {
            if (w == "red")
                pending_.r = std::clamp(n, 0, 255);
            else if (w == "green")
                pending_.g = std::clamp(n, 0, 255);
            else if (w == "blue")
                pending_.b = std::clamp(n, 0, 255);
            else
                return;
            // Marks the entry as given, so that "\red0;" stores black while a bare ";" stores no
            // colour.
            havePending_ = true;
        } else if (style_.skip) {
            return;
        } else if (w == "fonttbl" || w == "stylesheet" || w == "info" || w == "pict") {
            if (first)
                style_.skip = true;
        } else if (w == "plain") {
            // Alignment belongs to the paragraph and is left alone.
            style_.bold = style_.italic = style_.underline = false;
            style_.color = style_.highlight = 0;
        } else if (w == "b") {
            style_.bold = on;
        } else if (w == "i") {
            style_.italic = on;
        } else if (w == "ul") {
            style_.underline = on;
        } else if (w == "ulnone") {
            style_.underline = false;
        } else if (w == "cf") {
            style_.color = std::max(0, n);
        } else if (w == "highlight") {
            style_.highlight = std::max(0, n);
        } else if (w == "ql") {
            style_.align = RichAlign::Left;
        } else if (w == "qr") {
            style_.align = RichAlign::Right;
        } else if (w == "qc") {
            style_.align = RichAlign::Center;
        } else if (w == "par") {
            // The closed paragraph gets its alignment here, as it may have had no text. The flat
            // text grows by two characters, which selection positions must count.
            doc_.paragraphs.back().align = style_.align;
            doc_.paragraphs.emplace_back();
            doc_.text += "\r\n";
        }
    }

    void Text(char c)
    {
        // In the table only ';' matters, as it ends an entry. "{\colortbl;\red255\green0\blue0;}"
        // gives entry 0 without a colour and entry 1 red.
        if (style_.colorTable) {
            if (c == ';') {
                if (havePending_)
                    doc_.colors.push_back(RGB(pending_.r, pending_.g, pending_.b));
                else
                    doc_.colors.push_back(std::nullopt);
                pending_ = {};
                havePending_ = false;
            }
            return;
        }
        if (style_.skip)
            return;
        // A paragraph takes the alignment in force at its last text or at its end.
        doc_.paragraphs.back().align = style_.align;
        auto& runs = doc_.paragraphs.back().runs;
        // A run holds one style, so a difference in any of these five starts a new one.
        if (runs.empty() || runs.back().bold != style_.bold || runs.back().italic != style_.italic ||
            runs.back().underline != style_.underline || runs.back().color != style_.color ||
            runs.back().highlight != style_.highlight)
            runs.push_back({"", style_.bold, style_.italic, style_.underline, style_.color, style_.highlight});
        runs.back().text += c;
        doc_.text += c;
    }

    struct Rgb {
        int r = 0, g = 0, b = 0;
    };

    std::string_view in_;
    std::size_t pos_ = 0;
    Style style_;
    std::vector<Style> stack_;
    bool groupStart_ = false;  // the next token is the first of a group
    Rgb pending_;
    bool havePending_ = false;
    RichDocument doc_;
};

}  // namespace

// Line breaks pass unchanged and the parser drops them, so callers must turn them into \par first,
// as SetText does.
std::string EscapeRtf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

RichDocument ParseRichText(std::string_view rtf)
{
    return Parser(rtf).Run();
}

RichTextBox::RichTextBox(Window& parent, std::string name, Control* container)
    : Control(parent, std::move(name), container)
{
    SetBackColorSilently(syscolor::WindowBackground);
    SetForeColorSilently(syscolor::WindowText);
    // The same single empty paragraph that parsing empty input gives.
    doc_.paragraphs.emplace_back();
}

void RichTextBox::SetText(std::string text)
{
    // Kept as rich text of its own, so TextRTF always describes what is shown.
    std::string rtf = "{";
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        rtf += EscapeRtf(line);
        if (end == std::string::npos)
            break;
        // The space ends the control word; without it a following "abc" would be read as part of
        // the word. "a\r\nb" becomes "{a\par b}".
        rtf += "\\par ";
        start = end + 1;
    }
    rtf += "}";
    SetTextRTF(std::move(rtf));
}

void RichTextBox::SetTextRTF(std::string rtf)
{
    rtf_ = std::move(rtf);
    doc_ = ParseRichText(rtf_);
    // A shorter text must not leave the selection start past its end.
    selStart_ = std::min(selStart_, static_cast<int>(doc_.text.size()));
    Notify(Prop::Text);
}

void RichTextBox::SetSelStart(int start)
{
    selStart_ = std::clamp(start, 0, static_cast<int>(doc_.text.size()));
    Notify(Prop::Selection);
}

// Index 0, the style's starting value, and indexes outside the table give no colour. An entry
// inside the table may be without one as well.
std::optional<Color> RichTextBox::TableColor(int index) const
{
    if (index <= 0 || static_cast<std::size_t>(index) >= doc_.colors.size())
        return std::nullopt;
    return doc_.colors[static_cast<std::size_t>(index)];
}

}  // namespace ui
