#pragma once
// Display text of a number, optionally scaled to an SI prefix ("2.50 mW", "1.00 kW").

#include <string>
#include <string_view>

namespace sentavo::Numeric {

// The value formatted with pattern (a number pattern of runtime::Format; "" gives the general
// form), one blank and the unit; with prefixMode the value is first scaled to the prefix
// k, M, G, m, micro ("\xB5", Windows-1252), n or p that brings it into 1..1000 (0 gives "0 " and
// the unit; magnitudes from 1e12 up and below 1e-12 stay unscaled). Blanks at both ends of the
// result are removed.
std::string FormatEngValue(double value, std::string_view unit, std::string_view pattern,
                           bool prefixMode);
// The same for a text value: "," is read as ".", the number at its start is taken (blanks
// skipped), a text without a number is 0.
std::string FormatEngValue(std::string_view value, std::string_view unit, std::string_view pattern,
                           bool prefixMode);

}  // namespace sentavo::Numeric
