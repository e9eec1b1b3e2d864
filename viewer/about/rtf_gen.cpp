/*
 * Builds a panel's rich text as one growing string and hands the whole of it to the box after
 * every run. RTFHeader must come first, because it starts the string with the colour table that
 * the runs refer to by number.
 */
#include "about/rtf_gen.h"

namespace about {

// The empty entry before the first ";" is colour 0, so black is 1 and red is 2. RTFRunWords relies
// on this order.
const char* const kReportColorTable =
    "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green255\\blue0;"
    "\\red127\\green127\\blue127;\\red0\\green127\\blue0;}";

void RTFHeader(ui::RichTextBox& box, std::string& rtf, const std::string& fontName)
{
    runtime::FontSpec font = box.Font();
    font.name = fontName;
    box.SetFont(font);
    box.SetText("");
    box.SetTextRTF("");
    rtf = kReportColorTable;
    box.SetTextRTF(rtf);
}

std::string RTFRunWords(bool bold, bool italic, bool underline, long colour, long alignment, long highlight)
{
    std::string w;
    if (bold)
        w += "\\b";
    if (italic)
        w += "\\i";
    if (underline)
        w += "\\ul";
    switch (colour) {
    case 255: w += "\\cf2"; break;
    case 65280: w += "\\cf3"; break;
    case 12632256:
    case 16711680: w += "\\cf4"; break;
    case 49152: w += "\\cf5"; break;
    // Any colour not listed falls back to black, whereas an unlisted highlight, such as -1, writes
    // no word at all.
    default: w += "\\cf1"; break;
    }
    switch (highlight) {
    case 0: w += "\\highlight1"; break;
    case 255: w += "\\highlight2"; break;
    case 65280: w += "\\highlight3"; break;
    case 16711680: w += "\\highlight4"; break;
    case 12632256: w += "\\highlight5"; break;
    default: break;
    }
    switch (alignment) {
    case 0: w += "\\ql"; break;
    case 1: w += "\\qr"; break;
    case 2: w += "\\qc"; break;
    default: break;
    }
    return w;
}

std::string RTFEscape(const std::string& text)
{
    // Braces too: a brace in a registry or version text would otherwise end the run early.
    return ui::EscapeRtf(text);
}

void RTFAppend(ui::RichTextBox& box, std::string& rtf, const std::string& text, bool newLine, bool bold,
               bool italic, bool underline, long colour, long alignment, long highlight)
{
    // Escaping comes before "\par" is added, or the paragraph mark would show as text.
    std::string run = RTFEscape(text);
    if (newLine)
        run += "\\par";
    // Bold red "OK" with a new line, left aligned, becomes "{\b\cf2\ql OK\par}"; the blank ends
    // the last control word and is not shown.
    rtf += "{" + RTFRunWords(bold, italic, underline, colour, alignment, highlight) + " " + run + "}";
    // The outer braces go only to the box, so rtf stays open for the next run.
    box.SetTextRTF("{\\plain\\fs20" + rtf + "}");
    box.SetSelStart(static_cast<int>(box.TextRTF().size()));
    box.Refresh();
}

}  // namespace about
