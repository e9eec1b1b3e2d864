#pragma once
// Typed access to single keys of INI files. The file is the only state: every call opens,
// reads or writes and closes it through the profile functions (section and key names match
// in any letter case; a missing file reads as a file without sections).
//
// Numbers are written in the invariant text form ("." separator, no zero before the point:
// ".1", "-30") and read by the invariant rule of ReadInvariantNumber ("1,5" reads 1). Booleans are
// written "1"/"0" and read as True for "1", "TRUE" or "WAHR" in any letter case, untrimmed.

#include <string>
#include <string_view>
#include <variant>

#include "runtime/basic.h"

namespace sentavo {

using runtime::Integer;
using runtime::Long;

// A tagged value; as a default it also tells the reader how to interpret the text.
using IniValue = std::variant<std::string, bool, Integer, Long, float, double>;

// Direction codes of IniExchange.
enum IniDirection : Long { kIniReset = 0, kIniRead = 1, kIniWrite = 2 };

// The invariant reading rule of numbers in INI files and text boxes: blanks, tabs and line
// feeds anywhere are skipped; optional sign, digits with at most one "." whatever the locale,
// optional exponent "E"/"e" with optional sign; "&H" hex and "&O" octal integers; reading stops
// at the first character that cannot continue the number; no number gives 0 ("1,5" reads 1).
double ReadInvariantNumber(std::string_view text);

// The value of a key as Boolean, Double (numeric hint) or String (text hint); the default
// when the file, section or key is missing; False or 0 when the key is present but empty.
// At most 749 characters of a value are read.
IniValue IniReadValue(std::string_view fileName, std::string_view section, std::string_view key,
                      const IniValue& defaultValue, const IniValue& typeHint);

// Why the profile functions cannot read the file: "" when they can, or when it is missing;
// else the reason ("not a regular file" for a FIFO, a device or the like).
std::string IniReadProblem(std::string_view fileName);

// Writes the value's text; a failed write is not reported.
void IniWriteValue(std::string_view fileName, std::string_view section, std::string_view key,
                   const IniValue& value);

// Direction 0 sets the field to the default, 1 reads it from the file, 2 writes it to the
// file (the field stays as it is); any other direction does nothing. A number that does not
// fit the field (a hand edit of 100000 into an Integer, or no finite number at all) leaves the
// field at its default, so one bad key never stops the others from being read.
// Field is Integer, Long, double or bool (instantiated in ini_io.cpp).
template <class Field>
void IniExchange(std::string_view fileName, std::string_view section, std::string_view key, Field& value,
                 Long direction, const IniValue& defaultValue);

extern template void IniExchange(std::string_view, std::string_view, std::string_view, Integer&, Long,
                                 const IniValue&);
extern template void IniExchange(std::string_view, std::string_view, std::string_view, Long&, Long,
                                 const IniValue&);
extern template void IniExchange(std::string_view, std::string_view, std::string_view, double&, Long,
                                 const IniValue&);
extern template void IniExchange(std::string_view, std::string_view, std::string_view, bool&, Long,
                                 const IniValue&);

}  // namespace sentavo
