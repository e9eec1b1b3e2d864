#pragma once
// The BASIC runtime stand-in: the number/text conversions, rounding into the 16- and 32-bit
// integer types, Format patterns, hex, date and time texts and the program-wide random source
// the viewer is written against. Str and Val never depend on any locale; Format uses
// the settable number locale below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace runtime {

using Integer = std::int16_t;  // BASIC Integer
using Long = std::int32_t;     // BASIC Long

// ---- Rounding and conversion -------------------------------------------------------------

// Rounds to the nearest whole number, a tie to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). NaN and infinities are returned unchanged.
double RoundHalfEven(double x);

// Conversion into Integer / Long as the BASIC runtime does it (round half to even).
// nullopt when the rounded value is out of range or x is not finite; callers decide what
// an overflow means. Never undefined behaviour.
std::optional<Integer> ToInteger(double x);
std::optional<Long> ToLong(double x);

// ---- Str / Val (invariant) ----------------------------------------------------------------

// The BASIC Str of a Double: " " for x >= 0 or "-" for negatives, then the shortest form of
// at most 15 significant digits, no zero before the point (" .1", "-.5"), whole numbers
// without a point (" 100"), exponent form outside .0001 <= |x| < 1E+15 ("1E-05", "1E+20",
// "1.5E+16"), with a signed exponent of at least two digits. NaN gives "NaN", infinities " Inf" / "-Inf" (never produced by BASIC).
std::string Str(double x);
// The same for a Single: at most 7 significant digits (Str(CSng(0.1)) is " .1").
std::string StrSingle(float x);
// Str without the leading sign blank: the invariant text written to INI files and text boxes.
inline std::string StrTrim(double x) {
    std::string s = Str(x);
    if (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The invariant reading rule: blanks, tabs and line feeds anywhere are skipped; optional sign,
// digits with at most one "." , optional exponent E/e with optional sign and
// digits; "&H" hex and "&O" octal integer prefixes; reading stops at the first character that
// cannot continue the number; no number gives 0; "1,5" reads 1. As in BASIC a hex or octal
// text of up to 16 bits is an Integer and one of up to 32 bits a Long ("&HFFFF" reads -1,
// "&H10000" 65536, "&HFFFFFFFF" -1); wider ones read as their unsigned value. A decimal value
// too large for a Double gives +/-HUGE_VAL (BASIC raises an overflow there).
double Val(std::string_view text);

// ---- Text helpers --------------------------------------------------------------------------

// Remove blanks (' ' only, not tabs or line ends) on both / the left / the right side.
std::string Trim(std::string_view s);
std::string_view TrimView(std::string_view s);  // Trim without a copy: a view into s
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// ---- Format --------------------------------------------------------------------------------

struct NumberLocale {
    char decimal = '.';
    char thousands = ',';
};
// The separators of the user's environment (LC_ALL, else LC_NUMERIC, else LANG, read via
// localeconv of that locale); "." and "," when the locale is unknown or gives nothing usable.
NumberLocale NumberLocaleFromEnvironment();
// The number locale Format uses; NumberLocaleFromEnvironment() until SetNumberLocale.
const NumberLocale& CurrentNumberLocale();
void SetNumberLocale(const NumberLocale& locale);

// RAII installation of a number locale for a test's scope.
class ScopedNumberLocale {
public:
    explicit ScopedNumberLocale(const NumberLocale& locale) : previous_(CurrentNumberLocale()) {
        SetNumberLocale(locale);
    }
    ~ScopedNumberLocale() { SetNumberLocale(previous_); }
    ScopedNumberLocale(const ScopedNumberLocale&) = delete;
    ScopedNumberLocale& operator=(const ScopedNumberLocale&) = delete;

private:
    NumberLocale previous_;
};

// BASIC Format of a number with a numeric pattern, in CurrentNumberLocale(): "0" digit
// placeholders, "#" optional digits, "." the decimal separator, "," (between digit
// placeholders) thousands grouping, "E+"/"E-"/"e+"/"e-" scientific, other characters literal.
// Supported and tested: "0.0000E+00", "0.000", ".000", "0.00", "0", "00", "000",
// "00,000,000.000" and "" (the general form: like Str with up to 15 digits, no leading
// blank, decimal separator of the locale). Rounding is half away from zero on the decimal
// value (Format(2.5, "0") = "3", Format(0.125, "0.00") = "0.13"). A negative value that
// rounds to zero keeps its sign ("-0.00"), as BASIC does. Literal characters are kept before
// and after the number. The value is taken with 15 significant digits.
std::string Format(double value, std::string_view pattern);
// The same for a Single: a pattern formats its exact value (as Format of the Single widened
// to a Double: 45678.125 with "00,000,000.000" gives "00,045,678.125"); the empty pattern gives
// the general form with at most 7 significant digits (0.1 gives "0.1").
std::string FormatSingle(float value, std::string_view pattern);

// ---- Hex -----------------------------------------------------------------------------------

// Upper-case hexadecimal without leading zeros; a negative value as its 32-bit two's
// complement (Hex(-1) = "FFFFFFFF"). Values beyond 32 bits keep their low 32 bits.
std::string Hex(std::int64_t value);

// ---- Date and time texts -------------------------------------------------------------------

// The system's short date text: month "/" day "/" year, numbers without leading zeros
// ("9/19/2005").
std::string DateText(const platform::DateTime& d);
// The system's time text: hours, minutes and seconds, 24-hour, two digits each ("09:05:03").
std::string TimeText(const platform::DateTime& d);
// Both, separated by a blank ("9/19/2005 09:05:03").
std::string DateTimeText(const platform::DateTime& d);
// The current date / time of day on platform::CurrentClock() (BASIC Date, Time).
std::string DateText();
std::string TimeText();

// ---- Random --------------------------------------------------------------------------------

// One program-wide single-precision pseudo-random source with the BASIC semantics (the
// classic 24-bit linear congruential generator, state 0x50000 at start):
//   Rnd() / Rnd(x > 0): the next value in [0, 1);
//   Rnd(0): the last value again;
//   Rnd(x < 0): reseeds from the bits of x and returns the first value of that sequence
//               (the same x always gives the same value and the same sequence after it).
// Randomize(seed) mixes the seed into the current state (so "Rnd(-1) then Randomize(seed)"
// makes a sequence repeatable: equal seeds give equal sequences); Randomize() does so with
// Timer. Thread-safe.
float Rnd();
float Rnd(float arg);
void Randomize();
void Randomize(double seed);

}  // namespace runtime
