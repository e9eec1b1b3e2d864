/*
 * Implements the functions of the formula language, from the text of a name or a number with its
 * unit to the numeric result. OperationCode turns a name into a code; ApplyFunction computes by
 * that code, while FunctionOf returns a pointer to the function of one code, and both end in the
 * same switch. Operands outside a function's domain and results that overflow leave by throwing
 * FormulaFault, thrown for the larger functions by small helpers such as Chk, Div, Ln and Sqrt.
 */
#include "formula/formula_functions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include "formula/whole_power.h"
#include "platform/ascii.h"

namespace sentavo {

namespace {

// Every intermediate that may leave the double range goes through Chk: the formula language
// treats an overflow as a fault instead of carrying an infinity on.
double Chk(double v)
{
    if (!std::isfinite(v)) throw FormulaFault{};
    return v;
}

double Div(double a, double b)
{
    // Tested before dividing; Chk then catches a quotient that overflows, such as 1e300 / 1e-300.
    if (b == 0.0) throw FormulaFault{};
    return Chk(a / b);
}

double Ln(double a)
{
    // Written as a negation so that a NaN, for which every comparison is false, is refused as
    // well.
    if (!(a > 0.0)) throw FormulaFault{};
    return Chk(std::log(a));
}

double Sqrt(double a)
{
    if (a < 0.0 || std::isnan(a)) throw FormulaFault{};
    return std::sqrt(a);
}

double Exp(double a) { return Chk(std::exp(a)); }

// Largest whole number not above x, as a 32-bit whole number.
Long FloorToLong(double x)
{
    double f = std::floor(x);
    // The range is tested before the cast, because casting a double that does not fit is
    // undefined. A NaN fails the test too.
    if (!(f >= -2147483648.0 && f <= 2147483647.0)) throw FormulaFault{};
    return static_cast<Long>(f);
}

double Sgn(double a) { return a > 0 ? 1.0 : (a < 0 ? -1.0 : 0.0); }

struct NamedOp {
    std::string_view name;
    Long code;
};

// Several names may share a code, such as ">=" and "=>" or "gcd" and "mcd". The search ignores
// letter case and takes the first match, so a new name must differ from the others by more than
// its case.
constexpr std::array kOperations = {
    NamedOp{"+", kOpAdd},         NamedOp{"-", kOpSub},         NamedOp{"*", kOpMul},
    NamedOp{"/", kOpDiv},         NamedOp{"%", kOpMod},         NamedOp{"\\", kOpIntDiv},
    NamedOp{"^", kOpPow},         NamedOp{">", kOpGt},          NamedOp{">=", kOpGe},
    NamedOp{"=>", kOpGe},         NamedOp{"<", kOpLt},          NamedOp{"<=", kOpLe},
    NamedOp{"=<", kOpLe},         NamedOp{"=", kOpEq},          NamedOp{"<>", kOpNe},
    NamedOp{"abs", kOpAbs},       NamedOp{"atn", kOpAtn},       NamedOp{"cos", kOpCos},
    NamedOp{"sin", kOpSin},       NamedOp{"tan", kOpTan},       NamedOp{"exp", kOpExp},
    NamedOp{"fix", kOpFix},       NamedOp{"int", kOpInt},       NamedOp{"dec", kOpDec},
    NamedOp{"ln", kOpLn},         NamedOp{"log", kOpLog},       NamedOp{"rnd", kOpRnd},
    NamedOp{"sgn", kOpSgn},       NamedOp{"sqr", kOpSqr},       NamedOp{"cbr", kOpCbr},
    NamedOp{"root", kOpRoot},     NamedOp{"acos", kOpAcos},     NamedOp{"asin", kOpAsin},
    NamedOp{"cosh", kOpCosh},     NamedOp{"sinh", kOpSinh},     NamedOp{"tanh", kOpTanh},
    NamedOp{"acosh", kOpAcosh},   NamedOp{"asinh", kOpAsinh},   NamedOp{"atanh", kOpAtanh},
    NamedOp{"csc", kOpCsc},       NamedOp{"sec", kOpSec},       NamedOp{"cot", kOpCot},
    NamedOp{"acsc", kOpAcsc},     NamedOp{"asec", kOpAsec},     NamedOp{"acot", kOpAcot},
    NamedOp{"csch", kOpCsch},     NamedOp{"sech", kOpSech},     NamedOp{"coth", kOpCoth},
    NamedOp{"acsch", kOpAcsch},   NamedOp{"asech", kOpAsech},   NamedOp{"acoth", kOpAcoth},
    NamedOp{"rad", kOpRad},       NamedOp{"deg", kOpDeg},       NamedOp{"mod", kOpMod},
    NamedOp{"fact", kOpFact},     NamedOp{"!", kOpFact},        NamedOp{"comb", kOpComb},
    NamedOp{"min", kOpMin},       NamedOp{"max", kOpMax},       NamedOp{"mcd", kOpGcd},
    NamedOp{"gcd", kOpGcd},       NamedOp{"mcm", kOpLcm},       NamedOp{"lcm", kOpLcm},
    NamedOp{"round", kOpRound},   NamedOp{"and", kOpAnd},       NamedOp{"or", kOpOr},
    NamedOp{"xor", kOpXor},       NamedOp{"not", kOpNot},       NamedOp{"erf", kOpErf},
    NamedOp{"gamma", kOpGamma},   NamedOp{"gammaln", kOpGammaLn}, NamedOp{"digamma", kOpDigamma},
    NamedOp{"beta", kOpBeta},     NamedOp{"zeta", kOpZeta},     NamedOp{"ei", kOpEi},
};

// Runs at compile time over the codes from kOpAbs up to, but without, kOpFunctionEnd. A function
// code added to that range without an entry in kOperations stops the build.
constexpr bool EveryFunctionHasAName()
{
    for (Long op = kOpAbs; op < kOpFunctionEnd; ++op) {
        bool named = false;
        for (const NamedOp& entry : kOperations)
            named = named || entry.code == op;
        if (!named)
            return false;
    }
    return true;
}
static_assert(EveryFunctionHasAName(), "a function without a name in kOperations");

struct Unit {
    std::string_view name;
    double factor;
};

// Unit names are compared with their letter case. The factor 0.001 of g makes the kilogram the
// base: "2Kg" gives 2 * 0.001 * 1000 = 2.
constexpr std::array kUnits = {
    Unit{"s", 1},   Unit{"Hz", 1},  Unit{"m", 1},   Unit{"rad", 1}, Unit{"Rad", 1},
    Unit{"RAD", 1}, Unit{"S", 1},   Unit{"V", 1},   Unit{"A", 1},   Unit{"W", 1},
    Unit{"F", 1},   Unit{"bar", 1}, Unit{"Pa", 1},  Unit{"Nm", 1},  Unit{"Ohm", 1},
    Unit{"ohm", 1}, Unit{"g", 0.001},
};

// Sets power only when c is a prefix. Case matters: 'm' is -3 but 'M' is 6, and 'd' is -1 but 'D'
// is 1.
bool PrefixPower(char c, int& power)
{
    switch (c) {
    case 'p': power = -12; return true;
    case 'n': power = -9; return true;
    case 'u': power = -6; return true;
    case 'm': power = -3; return true;
    case 'c': power = -2; return true;
    case 'd': power = -1; return true;
    case 'D': power = 1; return true;
    case 'H': power = 2; return true;
    case 'K': power = 3; return true;
    case 'M': power = 6; return true;
    case 'G': power = 9; return true;
    case 'T': power = 12; return true;
    default: return false;
    }
}

// Coefficients of the Lanczos series for the gamma function: the first stands alone, and number i
// is divided by z + i in GammaSplit. They hold only together with kLanczosG, so neither can be
// changed alone.
constexpr std::array<double, 15> kLanczos = {
    0.999999999999997,     57.1562356658629,      -59.5979603554755,
    14.1360979747417,      -0.49191381609762,     3.39946499848119E-05,
    4.65236289270486E-05,  -9.83744753048796E-05, 1.58088703224912E-04,
    -2.10264441724105E-04, 2.17439618115213E-04,  -1.64318106536764E-04,
    8.44182239838528E-05,  -2.61908384015814E-05, 3.68991826595316E-06,
};
constexpr double kLanczosG = 4.7421875;

// B2, B4, ..., B22 as numerator and denominator.
constexpr std::array<std::array<double, 2>, 11> kBernoulli = {{
    {1, 6}, {-1, 30}, {1, 42}, {-1, 30}, {5, 66}, {-691, 2730}, {7, 6}, {-3617, 510},
    {43867, 798}, {-174611, 330}, {854513, 138},
}};

}  // namespace

Long OperationCode(std::string_view name)
{
    for (const NamedOp& op : kOperations)
        if (platform::AsciiEqualNoCase(op.name, name)) return op.code;
    return kOpNone;
}

bool IsInNameList(std::string_view name, std::string_view list)
{
    // " name " within " list ", any letter case, without building either text (the formula
    // parser asks at every bracket): name stands at the list's start or after a blank, and
    // is followed by a blank or the list's end.
    std::size_t start = 0;
    // Each round tries the word at start, then moves behind the next blank. For "cos" in "sin cos
    // tan" the try at 0 fails and the one at 4 matches, with a blank at 7. "co" fails there
    // because 's' follows it.
    for (;;) {
        const std::size_t end = start + name.size();
        if (end <= list.size() && platform::AsciiEqualNoCase(list.substr(start, name.size()), name) &&
            (end == list.size() || list[end] == ' '))
            return true;
        const std::size_t blank = list.find(' ', start);
        if (blank == std::string_view::npos) return false;
        start = blank + 1;
    }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Long CountAbsBars(std::string_view text)
{
    Long n = 0;
    for (char c : text)
        if (c == '|') ++n;
    return n;
}

// Splits the token at its first letter. A token with no letter, or one that begins with a letter,
// returns false and leaves errorDescription alone; an unknown unit returns false with a
// description. The value is written only on success.
bool ReadNumberWithUnit(std::string_view token, double& value, std::string& errorDescription)
{
    std::size_t letter = 0;
    while (letter < token.size() && !IsLetter(token[letter])) ++letter;
    if (letter == token.size() || letter == 0) return false;

    const double number = runtime::Val(token.substr(0, letter));
    const std::string_view suffix = token.substr(letter);
    int power = 0;
    std::string_view unit = suffix;
    // A single letter is taken as a unit and not as a prefix: "5m" is 5 of the unit m, while "5mV"
    // is 5 * 10^-3 of the unit V.
    if (suffix.size() >= 2 && PrefixPower(suffix[0], power)) unit = suffix.substr(1);
    else power = 0;

    for (const Unit& u : kUnits) {
        if (u.name == unit) {
            value = number * u.factor * std::pow(10.0, power);
            return true;
        }
    }
    errorDescription = "unknown unit of measure: " + std::string(unit);
    return false;
}

Long RoundToLong(double x)
{
    // An empty result means that x has no 32-bit value, and becomes a fault.
    const auto v = runtime::ToLong(x);
    if (!v) throw FormulaFault{};
    return *v;
}

// Refuses the two cases without a real result before computing: a negative base with a fractional
// exponent, and zero with a negative exponent. An overflow is caught by Chk afterwards.
double PowerOf(double a, double b)
{
    if (a < 0.0 && b != std::floor(b)) throw FormulaFault{};
    if (a == 0.0 && b < 0.0) throw FormulaFault{};
    return Chk(WholePower(a, b));
}

double WholeRemainder(double a, double b)
{
    // Held in 64 bits because -2^31 % -1 overflows in 32. The remainder takes the sign of the
    // dividend, so -7 and 2 give -1.
    const std::int64_t x = RoundToLong(a);
    const std::int64_t y = RoundToLong(b);
    if (y == 0) throw FormulaFault{};
    return static_cast<double>(x % y);
}

double WholeQuotient(double a, double b)
{
    const std::int64_t x = RoundToLong(a);
    const std::int64_t y = RoundToLong(b);
    if (y == 0) throw FormulaFault{};
    // The division cuts toward zero: -7 and 2 give -3, which fits the remainder of -1 from
    // WholeRemainder.
    const std::int64_t q = x / y;
    if (q > 2147483647) throw FormulaFault{};  // -2^31 \ -1
    return static_cast<double>(q);
}

// Uses arccos a = atan(-a / sqrt(1 - a^2)) + pi / 2. At 1 and -1 the root is zero and Div would
// fault, so these two are answered first; beyond them Sqrt faults on a negative operand.
double ArcCos(double a)
{
    if (a == 1.0) return 0.0;
    if (a == -1.0) return kFormulaPi;
    return std::atan(Div(-a, Sqrt(1.0 - a * a))) + 2.0 * std::atan(1.0);
}

double ArcSin(double a)
{
    if (std::fabs(a) == 1.0) return Sgn(a) * kFormulaPi / 2.0;
    return std::atan(Div(a, Sqrt(1.0 - a * a)));
}

// The hyperbolic functions are built from Exp, which faults once its result leaves the double
// range, at an operand of about 709.8. This holds for HypTan too, although its own result stays
// between -1 and 1.
double HypCos(double a) { return Chk((Exp(a) + Exp(-a)) / 2.0); }
double HypSin(double a) { return Chk((Exp(a) - Exp(-a)) / 2.0); }
double HypTan(double a) { return Div(Exp(a) - Exp(-a), Exp(a) + Exp(-a)); }
// The inverse functions leave their domain checks to the helpers: below 1 either Sqrt or Ln faults
// here, and HypArcTan faults in Div or Ln at 1, at -1 and beyond.
double HypArcCos(double a) { return Ln(a + Sqrt(Chk(a * a) - 1.0)); }
double HypArcSin(double a) { return Ln(a + Sqrt(Chk(a * a) + 1.0)); }
double HypArcTan(double a) { return Ln(Div(1.0 + a, 1.0 - a)) / 2.0; }

double RoundDigits(double a, double b)
{
    const auto d = runtime::ToInteger(b);
    if (!d) throw FormulaFault{};
    const double f = Chk(std::pow(10.0, *d));
    const double y = Chk(a * f);
    double r = std::floor(y);
    if (y - r > 0.5) r += 1.0;
    return Div(r, f);
}

double Factorial(double a)
{
    const Long n = RoundToLong(a);
    double value = 1.0;
    // The product leaves the double range at i = 171, so Chk ends the loop there however large n
    // is. For 0 and 1 the loop does not run and the result is 1.
    for (Long i = 2; i <= n; ++i) {
        value = Chk(value * i);
    }
    return value;
}

// Divides the product by the greatest common divisor: 4 and 6 give 24 / 2 = 12. For two zeros the
// divisor is 0, and Div faults.
double LeastCommonMultiple(double a, double b)
{
    return Div(Chk(a * b), GreatestCommonDivisor(a, b));
}

double GreatestCommonDivisor(double a, double b)
{
    std::int64_t x = RoundToLong(a);
    std::int64_t y = RoundToLong(b);
    // Euclid's loop; a smaller first number only costs one extra round. For 12 and 18 the pair
    // becomes (18, 12), (12, 6) and (6, 0), which gives 6. Two zeros give 0.
    while (y != 0) {
        const std::int64_t t = x;
        x = y;
        y = t % y;
    }
    return static_cast<double>(x);
}

double Combinations(double a, double b)
{
    const Long n = FloorToLong(a);
    Long k = FloorToLong(b);
    if (k < 1 || k > n) k = 0;
    if (n == 0 || k == 0 || k == n) return 1.0;
    // Choosing k or n - k gives the same count, so the smaller one is used to shorten the loop: 5
    // over 3 is computed as 5 over 2.
    if (FloorToLong(n / 2.0) < k) k = n - k;
    std::int64_t c = n;
    // Before round i, c is n over i - 1, so the product divides by i without a remainder. For 5
    // over 2, c starts at 5 and becomes 4 * 5 / 2 = 10. The product before the division must
    // itself fit in 32 bits, or the function faults.
    for (Long i = 2; i <= k; ++i) {
        // formed in 64 bits: n + 1 alone may already leave the 32-bit range
        const std::int64_t product = (static_cast<std::int64_t>(n) + 1 - i) * c;
        if (product > 2147483647 || product < -2147483647 - 1) throw FormulaFault{};
        c = RoundToLong(static_cast<double>(product) / i);
    }
    return static_cast<double>(c);
}

double MaxOf(double a, double b) { return a <= b ? b : a; }
double MinOf(double a, double b) { return a >= b ? b : a; }

double ErrorFunction(double x)
{
    const double sqrtPi = std::sqrt(kFormulaPi);
    // Up to 2, and for negative x, a power series is summed, each term being the last one times
    // 2x^2 / i for odd i. It stops once a term is below 1e-15.
    if (x <= 2.0) {
        double s = 1.0;
        double term = 1.0;
        const double x2 = Chk(2.0 * x * x);
        for (int i = 3; i <= 399; i += 2) {
            term = Chk(term * x2 / i);
            s = Chk(s + term);
            if (term < 1e-15) break;
        }
        return Chk(2.0 * s * x * Exp(-x * x) / sqrtPi);
    }
    // Above 2 a continued fraction gives the complement, which is taken from 1 at the end. p / q
    // is its current value, built from the two steps before, so the old pair must be saved before
    // the new one is stored. The first two values of r are 1 / x and x / (x^2 + 1).
    double pPrev = 1.0, p = 0.0, qPrev = 0.0, q = 1.0, rPrev = 0.0, r = 0.0;
    for (int i = 1; i <= 400; ++i) {
        const double c = (i % 2 == 1) ? 1.0 : 2.0;
        const double pNew = Chk(c * x * p + i * pPrev);
        const double qNew = Chk(c * x * q + i * qPrev);
        r = Div(pNew, qNew);
        if (std::fabs(r - rPrev) < 1e-15) break;
        pPrev = p;
        p = pNew;
        qPrev = q;
        q = qNew;
        rPrev = r;
    }
    return Chk(1.0 - Div(2.0 * Exp(-x * x), 2.0 * x + r) / sqrtPi);
}

void GammaSplit(double x, double& mantissa, Long& exponent)
{
    const double z = x - 1.0;
    double s = kLanczos[0];
    for (int i = 1; i <= 14; ++i) s = Chk(s + Div(kLanczos[i], z + i));
    s = s / (std::exp(kLanczosG) / std::sqrt(6.28318530717959));
    const double t = z + kLanczosG + 0.5;
    // Decimal logarithm of (t / e)^(z + 0.5), the factor that grows fast. Its whole part goes to
    // the exponent and only the fraction is raised again, so pow stays between 1 and 10. At x = 5,
    // l is about 2.39 and e1 is 2.
    double l = Chk(Ln(t / std::exp(1.0)) * (z + 0.5) / std::log(10.0));
    const Long e1 = FloorToLong(l);
    l -= e1;
    double m = std::pow(10.0, l) * s;
    // Multiplying by s can move m out of the range from 1 to 10, so it is scaled once more: at x =
    // 5, m is about 0.24, k is -1 and the exponent becomes 2 - 1 = 1.
    const Long k = FloorToLong(Ln(m) / std::log(10.0));
    m = Chk(m * std::pow(10.0, -k));
    mantissa = m;
    exponent = RoundToLong(static_cast<double>(e1) + k);
}

double GammaFunction(double x)
{
    double m = 0;
    Long e = 0;
    GammaSplit(x, m, e);
    return Chk(m * Chk(std::pow(10.0, e)));
}

// Adds the logarithms of the two parts and never forms gamma itself, so it still works at x = 200,
// where GammaFunction faults on the overflow.
double GammaLn(double x)
{
    double m = 0;
    Long e = 0;
    GammaSplit(x, m, e);
    return Ln(m) + e * std::log(10.0);
}

// The asymptotic series needs a large argument. For x up to 8 it is therefore evaluated for x + 8,
// with z one less, and the loop at the end steps back down by taking off 1 / x to 1 / (x + 7). At
// x = 1 the series runs with z = 8.
double Digamma(double x)
{
    const double z = x <= 8.0 ? x + 7.0 : x - 1.0;
    double s = 0.0;
    for (int k = 1; k <= 11; ++k) {
        const double b = kBernoulli[k - 1][0] / kBernoulli[k - 1][1];
        s = Chk(s + Div(b / k, Chk(std::pow(z, 2 * k))));
    }
    double psi = Ln(z) + (Div(1.0, z) - s) * 0.5;
    if (x <= 8.0) {
        for (int j = 0; j <= 7; ++j) psi = Chk(psi - Div(1.0, x + j));
    }
    return psi;
}

// Works with logarithms so that large operands do not overflow in the single gamma values. For 2
// and 3 it gives 1 * 2 / 24 = 1 / 12.
double BetaFunction(double a, double b)
{
    return Exp(GammaLn(b) + GammaLn(a) - GammaLn(a + b));
}

// Sums a series whose term n is an alternating binomial sum divided by 2^(n + 1), then divides by
// 1 - 2^(1 - s). At s = 1 that divisor is zero, so Div faults at the pole.
double ZetaFunction(double s)
{
    double total = 0.0;
    for (int n = 0; n <= 1000; ++n) {
        double inner = 0.0;
        double c = 1.0;
        for (int k = 0; k <= n; ++k) {
            // Turns n over k - 1 into n over k, which saves computing factorials. For n = 4, c
            // runs through 1, 4, 6, 4 and 1.
            if (k > 0) c = Chk(c * (n - k + 1) / k);
            const double sign = (k % 2 == 0) ? 1.0 : -1.0;
            inner = Chk(inner + Div(sign * c, Chk(std::pow(k + 1.0, s))));
        }
        const double term = inner / std::pow(2.0, n + 1);
        total = Chk(total + term);
        if (std::fabs(term) < 1e-16) break;
    }
    return Div(total, 1.0 - std::pow(2.0, 1.0 - s));
}

double ExpIntegralEi(double x)
{
    if (x <= 0.0) return 0.0;
    if (x < 1e-30) return std::log(x) + kEulerGamma;
    // The limit is about 34.5. Up to it the power series with terms x^k / (k * k!) is used, where
    // f carries x^k / k! from round to round.
    if (x <= -std::log(1e-15)) {
        double s = 0.0;
        double f = 1.0;
        for (int k = 1; k <= 100; ++k) {
            f = f * x / k;
            const double term = f / k;
            s += term;
            if (s * 1e-15 > term) break;
        }
        return std::log(x) + s + kEulerGamma;
    }
    double s = 0.0;
    double term = 1.0;
    for (int k = 1; k <= 100; ++k) {
        const double previous = term;
        term = k * term / x;
        if (term < 1e-15) break;
        // The terms k! / x^k of this asymptotic series shrink only while k is below x. Once they
        // stop shrinking, the last one added is taken off again and the sum ends.
        if (term >= previous) {
            s -= previous;
            break;
        }
        s += term;
    }
    return Chk(Exp(x) * (1.0 + s) / x);
}

namespace {

// The one body of every function; always inlined, so that each FixedFunction below keeps only
// its own case and ApplyFunction and the compiled formulas compute with the very same code.
[[gnu::always_inline]] inline double Function(Long opCode, double a, double b)
{
    // A new function needs its case here, a code below kOpFunctionEnd and a name in kOperations.
    // The build checks the name but not the case: without it the code reaches the default and
    // faults on every call.
    switch (opCode) {
    case kOpAbs: return std::fabs(a);
    case kOpAtn: return std::atan(a);
    case kOpCos: return Chk(std::cos(a));
    case kOpSin: return Chk(std::sin(a));
    case kOpTan: return Chk(std::tan(a));
    case kOpExp: return Exp(a);
    case kOpFix: return std::trunc(a);
    case kOpInt: return std::floor(a);
    case kOpDec: return a - std::trunc(a);
    case kOpLn: return Ln(a);
    case kOpLog: return Ln(a) / std::log(10.0);
    case kOpRnd: return Chk(a * static_cast<double>(runtime::Rnd()));
    case kOpSgn: return Sgn(a);
    case kOpSqr: return Sqrt(a);
    case kOpCbr:
        // A negative operand is refused, and kOpRoot refuses it for a third root as well, because
        // PowerOf allows no fractional exponent there.
        if (a < 0.0) throw FormulaFault{};
        return PowerOf(a, 1.0 / 3.0);
    case kOpRoot: return PowerOf(a, Div(1.0, b));
    case kOpAcos: return ArcCos(a);
    case kOpAsin: return ArcSin(a);
    case kOpCosh: return HypCos(a);
    case kOpSinh: return HypSin(a);
    case kOpTanh: return HypTan(a);
    case kOpAcosh: return HypArcCos(a);
    case kOpAsinh: return HypArcSin(a);
    case kOpAtanh: return HypArcTan(a);
    case kOpCsc: return Div(1.0, std::sin(a));
    case kOpSec: return Div(1.0, std::cos(a));
    case kOpCot: return Div(1.0, std::tan(a));
    case kOpAcsc: return ArcSin(Div(1.0, a));
    case kOpAsec: return ArcCos(Div(1.0, a));
    // Taken from pi / 2 and not from the reciprocal, so 0 gives pi / 2 without a division by zero.
    case kOpAcot: return kFormulaPi / 2.0 - std::atan(a);
    case kOpCsch: return Div(1.0, HypSin(a));
    case kOpSech: return Div(1.0, HypCos(a));
    case kOpCoth: return Div(1.0, HypTan(a));
    case kOpAcsch: return HypArcSin(Div(1.0, a));
    case kOpAsech: return HypArcCos(Div(1.0, a));
    case kOpAcoth: return HypArcTan(Div(1.0, a));
    case kOpRad: return Chk(a * kFormulaPi / 180.0);
    case kOpDeg: return Chk(a * 180.0 / kFormulaPi);
    case kOpMod: return WholeRemainder(a, b);
    case kOpFact: return Factorial(a);
    case kOpComb: return Combinations(a, b);
    case kOpMin: return MinOf(a, b);
    case kOpMax: return MaxOf(a, b);
    case kOpGcd: return GreatestCommonDivisor(a, b);
    case kOpLcm: return LeastCommonMultiple(a, b);
    case kOpRound: return RoundDigits(a, b);
    case kOpAnd: return (a != 0.0 && b != 0.0) ? 1.0 : 0.0;
    case kOpOr: return (a != 0.0 || b != 0.0) ? 1.0 : 0.0;
    case kOpXor: return ((a != 0.0) != (b != 0.0)) ? 1.0 : 0.0;
    case kOpNot: return a == 0.0 ? 1.0 : 0.0;
    case kOpErf: return ErrorFunction(a);
    case kOpGamma: return GammaFunction(a);
    case kOpGammaLn: return GammaLn(a);
    case kOpDigamma: return Digamma(a);
    case kOpBeta: return BetaFunction(a, b);
    case kOpZeta: return ZetaFunction(a);
    case kOpEi: return ExpIntegralEi(a);
    default: throw FormulaFault{};
    }
}

template <Long Op>
double FixedFunction(double a, double b)
{
    return Function(Op, a, b);
}

template <Long... Offsets>
constexpr std::array<FormulaFunction, sizeof...(Offsets)> FunctionTable(
    std::integer_sequence<Long, Offsets...>)
{
    return {&FixedFunction<kOpAbs + Offsets>...};
}

// Entry i belongs to the code kOpAbs + i, the same offset that FunctionOf subtracts. The function
// codes must therefore stay one unbroken range.
constexpr auto kFunctionTable = FunctionTable(std::make_integer_sequence<Long, kOpFunctionEnd - kOpAbs>{});

}  // namespace

double ApplyFunction(Long opCode, double a, double b) { return Function(opCode, a, b); }

FormulaFunction FunctionOf(Long opCode)
{
    // A code outside the function range gives null, where ApplyFunction would throw, so the
    // pointer must be checked before it is called.
    if (opCode < kOpAbs || opCode >= kOpFunctionEnd) return nullptr;
    return kFunctionTable[static_cast<std::size_t>(opCode - kOpAbs)];
}

}  // namespace sentavo
