#pragma once
// Builds the report panels' rich text run by run; every append shows the whole panel again.

#include <string>

#include "ui/richtext.h"

namespace about {

// The colour table every report panel starts with.
extern const char* const kReportColorTable;

// Sets the box's font, clears it and starts the accumulated runs with the colour table.
void RTFHeader(ui::RichTextBox& box, std::string& rtf, const std::string& fontName);

// Appends one run. colour and highlight are RGB values (red in the low byte; highlight -1 =
// none); alignment 0 left, 1 right, 2 centred.
void RTFAppend(ui::RichTextBox& box, std::string& rtf, const std::string& text, bool newLine, bool bold,
               bool italic, bool underline, long colour, long alignment, long highlight);

// The control words of one run, as RTFAppend writes them.
std::string RTFRunWords(bool bold, bool italic, bool underline, long colour, long alignment, long highlight);
// The text of one run: "\", "{" and "}" escaped.
std::string RTFEscape(const std::string& text);

}  // namespace about
