#include "runtime/basic.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <mutex>
#include <system_error>

namespace runtime {

// ---- Rounding ------------------------------------------------------------------------------

double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    // From 2^52 on every double is a whole number.
    if (std::fabs(x) >= 4503599627370496.0) return x;
    const double lower = std::floor(x);
    const double diff = x - lower;  // exact in this range
    double r;
    if (diff < 0.5) {
        r = lower;
    } else if (diff > 0.5) {
        r = lower + 1.0;
    } else {
        r = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    }
    return r == 0.0 ? 0.0 : r;  // no negative zero
}

namespace {

template <typename T>
std::optional<T> RoundInto(double x) {
    const double r = RoundHalfEven(x);
    // NaN fails both comparisons.
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r <= static_cast<double>(std::numeric_limits<T>::max()))) {
        return std::nullopt;
    }
    return static_cast<T>(r);
}

// A finite non-zero value as its decimal digits (no leading or trailing zeros, at most
// `precision` of them, correctly rounded half to even on the binary value) and the decimal
// exponent of the first digit: value = 0.d1d2d3... * 10^(exponent + 1).
struct Decimal {
    bool negative = false;
    std::string digits;  // empty for zero
    int exponent = 0;    // power of ten of the first digit
};

Decimal ToDecimal(double x, int precision) {
    Decimal d;
    d.negative = std::signbit(x);
    if (x == 0.0) return d;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                   precision - 1);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') d.digits.push_back(text[i]);
    }
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    d.exponent = exponent;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

void AppendExponent(std::string& out, int exponent, bool plusSign, int minDigits) {
    if (exponent < 0) {
        out.push_back('-');
    } else if (plusSign) {
        out.push_back('+');
    }
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(e.size()) < minDigits) e.insert(0, minDigits - e.size(), '0');
    out += e;
}

// The general number form shared by Str and Format's empty pattern.
std::string GeneralForm(double x, int precision, bool leadingZero, char decimal) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";
    const Decimal d = ToDecimal(x, precision);
    if (d.digits.empty()) return "0";
    std::string out;
    if (d.negative) out.push_back('-');
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent < -4 || d.exponent >= precision) {
        out.push_back(d.digits[0]);
        if (n > 1) {
            out.push_back(decimal);
            out.append(d.digits, 1);
        }
        out.push_back('E');
        AppendExponent(out, d.exponent, true, 2);
    } else if (d.exponent < 0) {
        if (leadingZero) out.push_back('0');
        out.push_back(decimal);
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else {
        const int intDigits = d.exponent + 1;
        if (n <= intDigits) {
            out += d.digits;
            out.append(static_cast<std::size_t>(intDigits - n), '0');
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(intDigits));
            out.push_back(decimal);
            out.append(d.digits, static_cast<std::size_t>(intDigits));
        }
    }
    return out;
}

std::string StrWithPrecision(double x, int precision) {
    std::string s = GeneralForm(x, precision, false, '.');
    if (s.front() != '-' && !std::isnan(x)) s.insert(0, 1, ' ');
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<Integer> ToInteger(double x) { return RoundInto<Integer>(x); }
std::optional<Long> ToLong(double x) { return RoundInto<Long>(x); }

// ---- Str / Val -----------------------------------------------------------------------------

std::string Str(double x) { return StrWithPrecision(x, 15); }

std::string StrSingle(float x) { return StrWithPrecision(static_cast<double>(x), 7); }

namespace {

// Val skips blanks, tabs and line feeds anywhere in the number.
class ValScanner {
public:
    explicit ValScanner(std::string_view text) : text_(text) {}
    // The next character that is not skipped, or '\0' at the end.
    char Peek() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void Next() { ++pos_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// -1 when c is no digit of base (8 or 16).
int RadixDigit(char c, int base) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    }
    return digit < base ? digit : -1;
}

// A number after "&": "&H" hexadecimal or "&O" octal. Up to 16 bits it is an Integer and up to
// 32 bits a Long, so the top bit is the sign ("&HFFFF" is -1); a longer one keeps its magnitude.
double ValRadix(ValScanner& in) {
    const char kind = in.Peek();
    int base = 0;
    if (kind == 'H' || kind == 'h') base = 16;
    if (kind == 'O' || kind == 'o') base = 8;
    if (base == 0) return 0.0;
    in.Next();
    std::uint64_t value = 0;
    bool any = false;
    bool wide = false;  // beyond 64 bits: keep the magnitude as a double
    double wideValue = 0.0;
    for (int digit; (digit = RadixDigit(in.Peek(), base)) >= 0;) {
        in.Next();
        any = true;
        if (!wide && value > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
            wide = true;
            wideValue = static_cast<double>(value);
        }
        if (wide) {
            wideValue = wideValue * base + digit;
        } else {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        }
    }
    if (!any) return 0.0;
    if (wide) return wideValue;
    if (value <= 0xFFFFu) return static_cast<double>(static_cast<std::int16_t>(value));
    if (value <= 0xFFFFFFFFu) return static_cast<double>(static_cast<std::int32_t>(value));
    return static_cast<double>(value);
}

// The digits of a decimal number and its one point, without the skipped characters.
struct Mantissa {
    std::string text;
    bool point = false;
    bool anyDigit = false;
};

Mantissa ScanMantissa(ValScanner& in) {
    Mantissa m;
    for (;;) {
        const char c = in.Peek();
        if (c >= '0' && c <= '9') {
            m.anyDigit = true;
        } else if (c != '.' || m.point) {
            break;
        }
        m.point = m.point || c == '.';
        m.text.push_back(c);
        in.Next();
    }
    return m;
}

// The power of ten after "E"; 0 when no digit follows the E (it is then not part of the
// number). Kept in a range where the conversion still tells overflow from underflow.
long long ScanExponent(ValScanner& in) {
    const char e = in.Peek();
    if (e != 'E' && e != 'e') return 0;
    in.Next();
    bool negative = false;
    const char sign = in.Peek();
    if (sign == '+' || sign == '-') {
        negative = sign == '-';
        in.Next();
    }
    long long exponent = 0;
    bool anyDigit = false;
    for (char d = in.Peek(); d >= '0' && d <= '9'; d = in.Peek()) {
        anyDigit = true;
        if (exponent < 100000) exponent = exponent * 10 + (d - '0');
        in.Next();
    }
    if (!anyDigit) return 0;
    return negative ? -exponent : exponent;
}

// The magnitude of mantissa * 10^exponent; out of range it is infinite or 0.
double DecimalValue(const Mantissa& m, long long exponent) {
    std::string number = m.text;
    if (number.front() == '.') number.insert(0, 1, '0');
    if (number.back() == '.') number.pop_back();
    number += 'e';
    number += std::to_string(exponent);
    double value = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc::result_out_of_range) return value;
    // Overflow or underflow: tell them apart by the power of ten of the first digit.
    const std::size_t first = m.text.find_first_of("123456789");
    const std::size_t dot = m.point ? m.text.find('.') : m.text.size();
    long long magnitude = exponent;
    if (first != std::string::npos) {
        magnitude += first < dot ? static_cast<long long>(dot - first)
                                 : -static_cast<long long>(first - dot) + 1;
    }
    return magnitude > 0 ? HUGE_VAL : 0.0;
}

}  // namespace

double Val(std::string_view text) {
    ValScanner in(text);
    const char c = in.Peek();
    if (c == '&') {
        in.Next();
        return ValRadix(in);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.Next();
    }
    const Mantissa mantissa = ScanMantissa(in);
    if (!mantissa.anyDigit) return 0.0;
    const double value = DecimalValue(mantissa, ScanExponent(in));
    if (value == 0.0) return 0.0;
    return negative ? -value : value;
}

// ---- Text helpers --------------------------------------------------------------------------

std::string LTrim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string RTrim(std::string_view s) {
    const std::size_t last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string_view TrimView(std::string_view s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// ---- Number locale -------------------------------------------------------------------------

namespace {

std::mutex& LocaleMutex() {
    static std::mutex m;
    return m;
}

NumberLocale& LocaleStorage() {
    static NumberLocale locale = NumberLocaleFromEnvironment();
    return locale;
}

}  // namespace

NumberLocale NumberLocaleFromEnvironment() {
    NumberLocale result;
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') {
            name = v;
            break;
        }
    }
    if (name == nullptr) return result;
    // A private locale object: the process-wide C locale stays untouched.
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return result;
    const locale_t previous = uselocale(loc);
    const lconv* conv = localeconv();
    char decimal = '.';
    char thousands = ',';
    if (conv != nullptr) {
        if (conv->decimal_point != nullptr && std::strlen(conv->decimal_point) == 1) {
            decimal = conv->decimal_point[0];
        }
        if (conv->thousands_sep != nullptr && std::strlen(conv->thousands_sep) == 1) {
            thousands = conv->thousands_sep[0];
        }
    }
    uselocale(previous);
    freelocale(loc);
    // A locale without a (single-byte) group separator, or one equal to the decimal
    // separator, would make grouped output unreadable: pick the other common one.
    if (thousands == decimal) thousands = decimal == ',' ? '.' : ',';
    result.decimal = decimal;
    result.thousands = thousands;
    return result;
}

const NumberLocale& CurrentNumberLocale() {
    std::lock_guard lock(LocaleMutex());
    return LocaleStorage();
}

void SetNumberLocale(const NumberLocale& locale) {
    std::lock_guard lock(LocaleMutex());
    LocaleStorage() = locale;
}

namespace {

// A copy taken under the lock, so a Format never sees half of a locale change.
NumberLocale NumberLocaleSnapshot() {
    std::lock_guard lock(LocaleMutex());
    return LocaleStorage();
}

}  // namespace

// ---- Format --------------------------------------------------------------------------------

namespace {

// Rounds the decimal digits half away from zero so that the last kept digit has power of
// ten `lastPower`. Returns the new digits (possibly empty = zero) and exponent.
Decimal RoundDecimalAt(const Decimal& d, int lastPower) {
    Decimal r = d;
    if (d.digits.empty()) return r;
    const int keep = d.exponent - lastPower + 1;  // number of digits kept
    if (keep >= static_cast<int>(d.digits.size())) return r;
    if (keep < 0) {
        r.digits.clear();
        return r;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    r.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && r.digits[static_cast<std::size_t>(i)] == '9') {
            r.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++r.digits[static_cast<std::size_t>(i)];
        } else {
            r.digits.insert(0, 1, '1');
            ++r.exponent;
        }
    }
    while (!r.digits.empty() && r.digits.back() == '0') r.digits.pop_back();
    return r;
}

// The digit with power of ten p of a decimal ('0' outside its digits).
char DigitAt(const Decimal& d, int p) {
    const int index = d.exponent - p;
    if (d.digits.empty() || index < 0 || index >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(index)];
}

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

struct NumericPattern {
    std::string prefix, suffix;  // literal text around the number
    int intZeros = 0, intHashes = 0;
    int fracZeros = 0, fracHashes = 0;
    bool point = false;
    bool grouping = false;
    bool scientific = false;
    bool expPlus = false;  // "E+": sign always shown
    char expChar = 'E';
    int expDigits = 0;     // zeros after the exponent sign
};

NumericPattern ParsePattern(std::string_view p) {
    NumericPattern np;
    std::size_t i = 0;
    // Literal prefix: everything before the first placeholder or point.
    while (i < p.size() && !IsPlaceholder(p[i]) && p[i] != '.') np.prefix.push_back(p[i++]);
    bool inFraction = false;
    bool sawIntPlaceholder = false;
    for (; i < p.size(); ++i) {
        const char c = p[i];
        if (IsPlaceholder(c)) {
            if (inFraction) {
                (c == '0' ? np.fracZeros : np.fracHashes)++;
            } else {
                (c == '0' ? np.intZeros : np.intHashes)++;
                sawIntPlaceholder = true;
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
            np.point = true;
        } else if (c == ',' && !inFraction) {
            if (sawIntPlaceholder) np.grouping = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-')) {
            np.scientific = true;
            np.expChar = c;
            np.expPlus = p[i + 1] == '+';
            i += 2;
            while (i < p.size() && IsPlaceholder(p[i])) {
                ++np.expDigits;
                ++i;
            }
            break;
        } else {
            break;
        }
    }
    for (; i < p.size(); ++i) np.suffix.push_back(p[i]);
    return np;
}

std::string GroupDigits(const std::string& digits, char separator) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(separator);
        out.push_back(digits[i]);
    }
    return out;
}

std::string FormatNumber(double value, std::string_view pattern, int precision) {
    const NumberLocale loc = NumberLocaleSnapshot();
    if (pattern.empty()) {
        std::string s = GeneralForm(value, precision, true, loc.decimal);
        return s;
    }
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";

    const NumericPattern np = ParsePattern(pattern);
    const int fracPlaces = np.fracZeros + np.fracHashes;
    const int intPlaces = np.intZeros + np.intHashes;
    Decimal d = ToDecimal(value, precision);
    const bool negative = value < 0;

    std::string intDigits, fracDigits, expText;
    if (np.scientific) {
        // Mantissa with intPlaces integer digits (at least one when there is no fraction).
        const int lead = intPlaces > 0 ? intPlaces : (fracPlaces > 0 ? 0 : 1);
        int exp10 = 0;
        if (!d.digits.empty()) {
            exp10 = d.exponent - lead + 1;
            Decimal r = RoundDecimalAt(d, d.exponent - (lead + fracPlaces) + 1);
            if (r.exponent != d.exponent) exp10 = r.exponent - lead + 1;  // 9.99995 -> 10.000
            d = r;
            d.exponent -= exp10;  // now the mantissa
        }
        for (int p = lead - 1; p >= 0; --p) intDigits.push_back(DigitAt(d, p));
        for (int p = -1; p >= -fracPlaces; --p) fracDigits.push_back(DigitAt(d, p));
        expText.push_back(np.expChar);
        AppendExponent(expText, exp10, np.expPlus, np.expDigits);
    } else {
        d = RoundDecimalAt(d, -fracPlaces);
        for (int p = std::max(d.exponent, 0); p >= 0 && !d.digits.empty(); --p) {
            intDigits.push_back(DigitAt(d, p));
        }
        while (!intDigits.empty() && intDigits.front() == '0') intDigits.erase(0, 1);
        if (static_cast<int>(intDigits.size()) < np.intZeros) {
            intDigits.insert(0, static_cast<std::size_t>(np.intZeros) - intDigits.size(), '0');
        }
        for (int p = -1; p >= -fracPlaces; --p) fracDigits.push_back(DigitAt(d, p));
    }
    // Optional fraction digits drop their trailing zeros.
    int dropable = np.fracHashes;
    while (dropable > 0 && !fracDigits.empty() && fracDigits.back() == '0') {
        fracDigits.pop_back();
        --dropable;
    }

    std::string out = np.prefix;
    if (negative) out.push_back('-');
    out += np.grouping ? GroupDigits(intDigits, loc.thousands) : intDigits;
    if (np.point) out.push_back(loc.decimal);
    out += fracDigits;
    out += expText;
    out += np.suffix;
    return out;
}

}  // namespace

std::string Format(double value, std::string_view pattern) { return FormatNumber(value, pattern, 15); }

std::string FormatSingle(float value, std::string_view pattern) {
    // A pattern shows the Single's own value (45678.125 keeps its three decimals); only the
    // general form is limited to the seven digits a Single is good for.
    return FormatNumber(static_cast<double>(value), pattern, pattern.empty() ? 7 : 15);
}

// ---- Hex -----------------------------------------------------------------------------------

std::string Hex(std::int64_t value) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
    if (v == 0) return "0";
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    while (v != 0) {
        out.insert(out.begin(), kDigits[v & 0xFu]);
        v >>= 4;
    }
    return out;
}

// ---- Date and time texts -------------------------------------------------------------------

std::string DateText(const platform::DateTime& d) {
    return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
}

std::string TimeText(const platform::DateTime& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    return buf;
}

std::string DateTimeText(const platform::DateTime& d) { return DateText(d) + " " + TimeText(d); }

std::string DateText() { return DateText(platform::Now()); }
std::string TimeText() { return TimeText(platform::Now()); }

// ---- Random --------------------------------------------------------------------------------

namespace {

struct RandomState {
    std::mutex mutex;
    std::uint32_t seed = 0x50000;  // 24 bits
};

RandomState& Random() {
    static RandomState state;
    return state;
}

constexpr float kTwoPow24 = 16777216.0f;

std::uint32_t Advance(std::uint32_t seed) { return (seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu; }

}  // namespace

float Rnd() { return Rnd(1.0f); }

float Rnd(float arg) {
    RandomState& r = Random();
    std::lock_guard lock(r.mutex);
    if (arg < 0.0f) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(arg);
        r.seed = Advance((bits + (bits >> 24)) & 0xFFFFFFu);
    } else if (arg > 0.0f || std::isnan(arg)) {
        r.seed = Advance(r.seed);
    }
    return static_cast<float>(r.seed) / kTwoPow24;
}

void Randomize(double seed) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(seed);
    std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t mixed = ((high & 0xFFFFu) ^ (high >> 16)) << 8;
    RandomState& r = Random();
    std::lock_guard lock(r.mutex);
    r.seed = (r.seed & 0xFF0000FFu) | (mixed & 0xFFFF00u);
}

void Randomize() { Randomize(static_cast<double>(platform::Timer())); }

}  // namespace runtime
