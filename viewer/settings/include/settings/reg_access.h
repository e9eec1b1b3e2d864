#pragma once
// One registry value at a time. Failures are silent: a key or value that cannot be read gives
// "", a write that fails changes nothing; the last call's result code stays in the module.

#include <string>
#include <string_view>
#include <variant>

#include "runtime/basic.h"
#include "win/registry.h"

namespace sentavo::RegAccess {

// A text value, a 32-bit number value, or "" for anything else.
using RegValue = std::variant<std::string, runtime::Long>;
// What is handed to RegWriteValue: a number or a text.
using RegInput = std::variant<std::string, double>;

RegValue RegReadValue(win::HKEY root, std::string_view key, std::string_view valueName);

// A number, or a text that reads as one, is stored as a 32-bit number (rounded half to even);
// anything else, and a number beyond 32 bits, as text without its outer blanks.
void RegWriteValue(win::HKEY root, std::string_view key, std::string_view valueName,
                   const RegInput& value);

// Result code of the most recent registry call made here (0 = success).
win::LONG LastResult();

}  // namespace sentavo::RegAccess
