#pragma once
// Text padding, trimming of blanks, CR and LF, and letter case.

#include <string>
#include <string_view>

#include "runtime/basic.h"

namespace sentavo::StringOp {

// Pads text to width with the first character of fill: mode 0 pads on the right, 1 on the
// left, 2 on both sides (the left part half the padding, a half rounded to even). A text of
// width characters or more comes back unchanged; another mode gives "". An empty fill pads
// with blanks.
std::string StrPadAlign(std::string_view text, runtime::Integer width, runtime::Long mode,
                        std::string_view fill);

// Blanks removed at both ends, then CR and LF at the end and then at the start; blanks
// between such line breaks and the text stay.
std::string StrTrimCrLf(std::string_view text);

// True when the whole text is a plain decimal number: digits with at most one "." (at least
// one digit) and an optional exponent E/e with optional sign and digits; no sign, no blanks.
bool IsPlainNumber(std::string_view text);

}  // namespace sentavo::StringOp
