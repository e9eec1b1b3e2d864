/*
 * Turns a number or a numeric text into display text with a unit. The text overload normalises the
 * decimal separator, parses the number and hands it to the numeric overload, which picks a scale
 * by magnitude and trims the result.
 */
#include "conversions/numeric.h"

#include <cmath>

#include "runtime/basic.h"

namespace sentavo::Numeric {

namespace {

// The prefix brings its own leading blank, as in " k", so an unscaled value passes a single blank.
std::string Text(double scaled, std::string_view prefix, std::string_view unit,
                 std::string_view pattern)
{
    std::string text = runtime::Format(scaled, pattern);
    text += prefix;
    text += unit;
    return text;
}

}  // namespace

std::string FormatEngValue(double d, std::string_view unit, std::string_view pattern,
                           bool prefixMode)
{
    // The unscaled text is the fallback for magnitudes that no branch below replaces, such as 5e13
    // or 5e-13.
    std::string result = Text(d, " ", unit, pattern);
    if (prefixMode) {
        // The range is chosen from the magnitude and the signed value is scaled, so -2500 becomes
        // -2.5 with " k".
        const double a = std::fabs(d);
        if (d == 0) {
            // Zero bypasses the pattern: even "0.000E+00" gives "0 W".
            result = "0 ";
            result += unit;
        } else if (a >= 1 && a < 1000) {
            // as unscaled
        } else if (a >= 1000 && a < 1e6) {
            result = Text(d / 1000, " k", unit, pattern);
        } else if (a >= 1e6 && a < 1e9) {
            result = Text(d / 1e6, " M", unit, pattern);
        } else if (a >= 1e9 && a < 1e12) {
            result = Text(d / 1e9, " G", unit, pattern);
        } else if (a >= 0.001 && a < 1) {
            result = Text(d * 1000, " m", unit, pattern);
        } else if (a >= 1e-6 && a < 0.001) {
            result = Text(d * 1e6, " \xB5", unit, pattern);
        } else if (a >= 1e-9 && a < 1e-6) {
            result = Text(d * 1e9, " n", unit, pattern);
        } else if (a >= 1e-12 && a < 1e-9) {
            result = Text(d * 1e12, " p", unit, pattern);
        }
    }
    // With an empty unit this drops the separating blank left at the end.
    return runtime::Trim(result);
}

std::string FormatEngValue(std::string_view value, std::string_view unit, std::string_view pattern,
                           bool prefixMode)
{
    std::string text(value);
    for (char& c : text)
        if (c == ',') c = '.';
    return FormatEngValue(runtime::Val(text), unit, pattern, prefixMode);
}

}  // namespace sentavo::Numeric
