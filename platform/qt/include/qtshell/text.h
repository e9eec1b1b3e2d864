#pragma once
// Text crosses between the model (Windows-1252 bytes) and Qt (UTF-16) only through these.

#include <QString>
#include <string>
#include <string_view>

namespace qtshell {

// Every byte maps to one character; the five bytes 1252 leaves unassigned map to the C1
// control of the same value, so any byte string survives a round trip.
QString FromCp1252(std::string_view bytes);
// Characters 1252 cannot hold become '?' (one per character, also for surrogate pairs).
std::string ToCp1252(const QString& text);

// Model text with CR LF line ends as Qt shows it (LF), and back.
QString FromCp1252Lines(std::string_view bytes);
std::string ToCp1252Lines(const QString& text);

}  // namespace qtshell
