// The formula vocabulary: name lookup, the number reader with SI prefixes and units, and every
// built-in function evaluated through a formula (so that its name is exercised as well).
// Reference values are the functions' true values (computed independently) or the examples
// the formula language is defined by.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula/formula_functions.h"
#include "formula/math_parser.h"

namespace sentavo {
namespace {

// Checks the formula vocabulary at two levels: direct calls to name lookup, the name lists, the
// number reader and the gamma helper, and whole formulas run through MathParser. In the second
// kind, a text is compiled with StoreExpression, computed with Eval, and judged by the returned
// number together with ErrorDescription. The order matters, because the error text after Eval is
// what separates a refused argument from a genuine result of 0. Expected values sit in tables, so
// a new function is covered by adding a row.
TEST(FormulaNames, OperationCodeIgnoresCaseAndSharesAliases)
{
    EXPECT_EQ(OperationCode("SIN"), OperationCode("sin"));
    EXPECT_EQ(OperationCode("Sin"), kOpSin);
    EXPECT_EQ(OperationCode("mod"), OperationCode("%"));
    EXPECT_EQ(OperationCode("FACT"), OperationCode("!"));
    EXPECT_EQ(OperationCode("Mcd"), OperationCode("gcd"));
    EXPECT_EQ(OperationCode("mcm"), OperationCode("LCM"));
    EXPECT_EQ(OperationCode("=>"), OperationCode(">="));
    EXPECT_EQ(OperationCode("=<"), OperationCode("<="));
    EXPECT_EQ(OperationCode("abs"), kOpAbs);
    // Only a complete name counts: "sinx" begins with a known function and "pi" is a known
    // constant, yet both give kOpNone, as does the empty string.
    for (const char* none : {"==", "><", "", "foo", "sinx", "pi"}) EXPECT_EQ(OperationCode(none), kOpNone) << none;
}

TEST(FormulaNames, NameListsMatchWholeWordsInAnyCase)
{
    EXPECT_TRUE(IsInNameList("SIN", UnaryFunctionList));
    EXPECT_TRUE(IsInNameList("gammaln", UnaryFunctionList));
    EXPECT_TRUE(IsInNameList("Abs", UnaryFunctionList));  // first word
    EXPECT_TRUE(IsInNameList("deg", UnaryFunctionList));  // last word
    // "gammal" and "si" are pieces of listed names, so a plain substring search of the list would
    // wrongly accept them.
    EXPECT_FALSE(IsInNameList("gammal", UnaryFunctionList));
    EXPECT_FALSE(IsInNameList("si", UnaryFunctionList));
    EXPECT_FALSE(IsInNameList("max", UnaryFunctionList));
    EXPECT_TRUE(IsInNameList("MAX", BinaryFunctionList));
    EXPECT_TRUE(IsInNameList("round", BinaryFunctionList));
    // A query containing a blank is refused, so a match cannot run from one listed word into the
    // next.
    EXPECT_FALSE(IsInNameList("sin cos", UnaryFunctionList));
}

TEST(FormulaNames, LettersAndBars)
{
    EXPECT_TRUE(IsLetter('a'));
    EXPECT_TRUE(IsLetter('Z'));
    // '\xe4' is negative where char is signed, so it also covers a byte outside ASCII. The cast to
    // int prints the character code instead of a raw byte.
    for (char c : {'0', '_', '.', '|', ' ', '\xe4'}) EXPECT_FALSE(IsLetter(c)) << int(c);
    // Bars are counted, not paired. An odd count such as 3 means that one bar has no partner.
    EXPECT_EQ(CountAbsBars("|x|+|y"), 3);
    EXPECT_EQ(CountAbsBars(""), 0);
}

// The value is in the base unit, which for mass is the kilogram: "5g" gives 0.005 and "1.5Kg"
// gives 1.5.
struct UnitCase {
    const char* token;
    double value;
};

TEST(NumberReader, AcceptsEveryPrefixAndUnit)
{
    // The same letter can be a prefix or a unit depending on what follows: "2m" is 2 metres, while
    // the m of "5mV" scales by 0.001. Letter case matters for prefixes, as "5mg" and "3MHz" show,
    // but "rad", "Rad" and "mRAD" are all accepted.
    const UnitCase cases[] = {
        {"5mV", 0.005},     {"100ms", 0.1},      {"3MHz", 3e6},     {"2.2KOhm", 2200},
        {"1.5Kg", 1.5},     {"5V", 5},           {"2m", 2},         {"1pF", 1e-12},
        {"2nS", 2e-9},      {"3uA", 3e-6},       {"4cm", 0.04},     {"5dW", 0.5},
        {"7DHz", 70},       {"1HPa", 100},       {"2Gbar", 2e9},    {"1TW", 1e12},
        {"3Nm", 3},         {"2ohm", 2},         {"1rad", 1},       {"1mRAD", 0.001},
        {"4Rad", 4},        {"5g", 0.005},       {"5mg", 5e-6},     {"1.5s", 1.5},
        {"6A", 6},          {"8F", 8},           {"9S", 9},         {"2Pa", 2},
        {"1.2.3V", 1.2},  // only the leading number counts
    };
    for (const UnitCase& c : cases) {
        // No case expects -1, so a reader that reports success without storing a number is caught.
        double value = -1;
        std::string error;
        ASSERT_TRUE(ReadNumberWithUnit(c.token, value, error)) << c.token;
        // The tolerance is relative because the values run from 1e-12 to 1e12. For "1pF" it is
        // 1e-26; a fixed 1e-14 would accept 0 as well.
        EXPECT_NEAR(value, c.value, std::fabs(c.value) * 1e-14) << c.token;
        EXPECT_EQ(error, "") << c.token;
    }
}

TEST(NumberReader, RejectsWithOrWithoutUnitMessage)
{
    // An empty error means the token is not a number with a unit at all. A message means a leading
    // number was found but the letters after it were not understood.
    struct Rejected {
        const char* token;
        const char* error;
    };
    // The message quotes what is left after any prefix has been taken: "10dB" loses its d and
    // reports "B", whereas lower-case k is no prefix, so "5kHz" reports "kHz" whole. Exponent
    // notation is refused here too, with its exponent reported as the unit.
    const Rejected cases[] = {
        {"5Hz", "unknown unit of measure: z"},  // "H" is read as the prefix
        {"5kHz", "unknown unit of measure: kHz"},
        {"10dB", "unknown unit of measure: B"},
        {"1e3", "unknown unit of measure: e3"},
        {"2.5E-3", "unknown unit of measure: E-3"},
        {"X1dB", ""},  // starts with a letter
        {"123", ""},   // no letter at all
        {"", ""},
    };
    for (const Rejected& c : cases) {
        // Nothing is asserted about the value after a refusal, so callers should use it only when
        // the reader returns true.
        double value = 42;
        std::string error;
        EXPECT_FALSE(ReadNumberWithUnit(c.token, value, error)) << c.token;
        EXPECT_EQ(error, c.error) << c.token;
    }
}

// Uses a new parser for each text, so no variables or messages carry over. The checks are EXPECT
// because ASSERT needs a function returning void; after a failed parse the helper therefore goes
// on and returns what Eval gives.
double EvalText(const std::string& text)
{
    MathParser p;
    EXPECT_TRUE(p.StoreExpression(text)) << text << ": " << p.ErrorDescription();
    const double v = p.Eval();
    // A unit message is tolerated because numbers such as 1e-3 leave one behind although they
    // evaluate properly. The rfind call with position 0 tests for a prefix.
    EXPECT_TRUE(p.ErrorDescription().empty() ||
                p.ErrorDescription().rfind("unknown unit", 0) == 0)
        << text << ": " << p.ErrorDescription();
    return v;
}

// The tolerance is absolute, and 0 demands exact equality. Large results need a matching size:
// 1e293 for fact(170) is still only about 1e-14 of the value.
struct FunctionCase {
    const char* text;
    double value;
    double tolerance;
};

TEST(FormulaFunctions, EveryFunctionAgainstReferenceValues)
{
    // Several rows fix conventions rather than mathematics. A half rounds downwards, so 2.5 gives
    // 2 and -2.5 gives -3. "fix" cuts towards zero and "int" goes down, so -2.7 gives -2 and -3.
    // For gcd(4;-6) the pairs run (4,-6), (-6,4), (4,-2), (-2,0), leaving -2. "comb" gives 1 when
    // k exceeds n, and "ei" gives 0 for -1. The exact acos and asin rows use pi with 15 digits, so
    // a more precise constant would break them.
    const FunctionCase cases[] = {
        {"abs(-3.5)", 3.5, 0},
        {"atn(1)", 0.7853981633974483, 1e-15},
        {"cos(0)", 1, 0},
        {"sin(0)", 0, 0},
        {"tan(1)", 1.5574077246549023, 1e-14},
        {"exp(1)", 2.718281828459045, 1e-14},
        {"fix(-2.7)", -2, 0},
        {"fix(2.7)", 2, 0},
        {"int(-2.7)", -3, 0},
        {"int(2.7)", 2, 0},
        {"dec(-2.75)", -0.75, 0},
        {"dec(2.75)", 0.75, 0},
        {"ln(10)", 2.302585092994046, 1e-14},
        {"log(1000)", 3, 1e-14},
        {"sgn(-5)", -1, 0},
        {"sgn(0)", 0, 0},
        {"sgn(0.1)", 1, 0},
        {"sqr(16)", 4, 0},
        {"cbr(27)", 3, 1e-14},
        {"cbr(8)", 2, 1e-14},
        {"root(32;5)", 2, 1e-14},
        {"acos(0.5)", 1.0471975511965979, 1e-13},
        {"acos(1)", 0, 0},
        {"acos(-1)", 3.14159265358979, 0},
        {"asin(0.5)", 0.5235987755982989, 1e-14},
        {"asin(1)", 3.14159265358979 / 2, 0},
        {"asin(-1)", -3.14159265358979 / 2, 0},
        {"cosh(1)", 1.5430806348152437, 1e-14},
        {"sinh(1)", 1.1752011936438014, 1e-14},
        {"tanh(0.5)", 0.46211715726000974, 1e-14},
        {"acosh(2)", 1.3169578969248166, 1e-14},
        {"acosh(1)", 0, 0},
        {"asinh(1)", 0.881373587019543, 1e-14},
        {"atanh(0.5)", 0.5493061443340548, 1e-14},
        {"csc(1)", 1.1883951057781212, 1e-14},
        {"sec(1)", 1.8508157176809255, 1e-14},
        {"cot(1)", 0.6420926159343306, 1e-14},
        {"acsc(2)", 0.5235987755982989, 1e-14},
        {"asec(2)", 1.0471975511965979, 1e-13},
        {"acot(2)", 0.4636476090008046, 1e-14},
        {"csch(1)", 0.8509181282393216, 1e-14},
        {"sech(1)", 0.6480542736638855, 1e-14},
        {"coth(1)", 1.3130352854993315, 1e-14},
        {"acsch(1)", 0.881373587019543, 1e-14},
        {"asech(0.5)", 1.3169578969248166, 1e-14},
        {"acoth(2)", 0.5493061443340548, 1e-14},
        {"rad(180)", 3.14159265358979, 1e-14},
        {"deg(rad(30))", 30, 1e-12},
        {"deg(3.14159265358979)", 180, 1e-12},
        {"mod(7;3)", 1, 0},
        {"fact(5)", 120, 0},
        {"fact(3.5)", 24, 0},  // 3.5 rounds to 4
        {"fact(0)", 1, 0},
        {"fact(-3)", 1, 0},
        {"fact(170)", 7.257415615307994e306, 1e293},
        {"comb(10;3)", 120, 0},
        {"comb(5;1)", 5, 0},
        {"comb(5;7)", 1, 0},
        {"comb(5;0)", 1, 0},
        {"comb(6;4)", 15, 0},  // k folded to n - k
        {"comb(20;10)", 184756, 0},
        {"min(2;-3)", -3, 0},
        {"max(2;-3)", 2, 0},
        {"gcd(12;18)", 6, 0},
        {"mcd(7;0)", 7, 0},
        {"gcd(4;-6)", -2, 0},  // the sign follows the remainders
        {"lcm(4;6)", 12, 0},
        {"mcm(3;5)", 15, 0},
        {"round(2.5;0)", 2, 0},
        {"round(-2.5;0)", -3, 0},
        {"round(1.25;1)", 1.2, 1e-15},
        {"round(2.6;0)", 3, 0},
        {"round(1234;-2)", 1200, 1e-12},
        {"and(2;3)", 1, 0},
        {"and(2;0)", 0, 0},
        {"or(0;0)", 0, 0},
        {"or(0;-5)", 1, 0},
        {"xor(1;0)", 1, 0},
        {"xor(2;3)", 0, 0},
        {"not(0)", 1, 0},
        {"not(3)", 0, 0},
        {"erf(0)", 0, 0},
        {"erf(0.5)", 0.5204998778130465, 1e-15},
        {"erf(1.5)", 0.9661051464753108, 1e-15},
        {"erf(2)", 0.9953222650189527, 1e-15},    // last value of the series
        {"erf(2.5)", 0.999593047982555, 1e-15},   // continued fraction
        {"erf(3)", 0.9999779095030014, 1e-15},
        {"gamma(5)", 24, 1e-12},
        {"gamma(0.5)", 1.7724538509055159, 1e-13},
        {"gamma(4.5)", 11.631728396567446, 1e-12},
        {"gammaln(10)", 12.801827480081467, 1e-12},
        {"gammaln(200.5)", 860.5822035097825, 1e-10},
        {"digamma(1)", -0.5772156649015329, 1e-13},
        {"digamma(2)", 0.4227843350984672, 1e-13},
        {"digamma(0.5)", -1.9635100260214218, 1e-13},
        {"digamma(10)", 2.2517525890667214, 1e-13},
        {"digamma(20)", 2.970523992242149, 1e-13},  // the branch above 8
        {"beta(2;3)", 1.0 / 12, 1e-14},
        {"beta(2.5;1.5)", 0.1963495408493621, 1e-13},
        {"zeta(2)", 1.6449340668482264, 1e-15},
        {"zeta(3)", 1.2020569031595942, 1e-12},
        {"ei(0)", 0, 0},
        {"ei(-1)", 0, 0},
        {"ei(2)", 4.954234356001891, 1e-9},
        {"ei(0.5)", 0.45421990486317354, 1e-12},
        {"ei(40)", 6039718263611247.0, 6039718263611247.0 * 1e-12},  // asymptotic series
        {"rnd(0)", 0, 0},
    };
    for (const FunctionCase& c : cases) {
        const double v = EvalText(c.text);
        if (c.tolerance == 0)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_NEAR(v, c.value, c.tolerance) << c.text;
    }
}

TEST(FormulaFunctions, AnyLetterCaseOfAFunctionName)
{
    // The added 1 matters: a failed evaluation returns 0, which is also sin(0), so the bare call
    // could not tell success from failure.
    EXPECT_EQ(EvalText("SIN(0)+1"), 1.0);
    EXPECT_EQ(EvalText("Sin(0)+1"), 1.0);
    EXPECT_EQ(EvalText("sin(0)+1"), 1.0);
    EXPECT_EQ(EvalText("MAX(1;2)"), 2.0);
    EXPECT_EQ(EvalText("Mod(7;4)"), 3.0);
    // Gamma(3) is 2, so the expected logarithm is ln 2.
    EXPECT_NEAR(EvalText("GammaLn(3)"), std::log(2.0), 1e-13);
}

TEST(FormulaFunctions, RandomFactorStaysBelowTheArgument)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("rnd(10)"));
    // One stored text can be evaluated repeatedly without compiling it again. The upper bound is
    // strict: 10 itself must not appear.
    for (int i = 0; i < 50; ++i) {
        const double v = p.Eval();
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 10.0);
    }
}

TEST(FormulaFunctions, DomainAndRangeFaultsFailTheEvaluation)
{
    // Some refusals concern the way to the result, not the result. comb(30;15) is 155117520, below
    // 2147483647, but a step such as 145422675 * 16 is above it. tanh(1000) is practically 1, yet
    // exp(1000) exceeds the double range. fact(171) is the first factorial beyond that range, and
    // gamma(200.5) fails where gammaln(200.5) succeeds.
    const char* failing[] = {
        "ln(0)",        "ln(-1)",        "log(0)",       "sqr(-1)",      "cbr(-8)",
        "root(-8;3)",   "root(2;0)",     "acos(2)",      "asin(-1.5)",   "acosh(0.5)",
        "atanh(1)",     "atanh(-1)",     "csc(0)",       "cot(0)",       "acsc(0)",
        "csch(0)",      "coth(0)",       "acoth(1)",     "exp(1000)",    "cosh(1000)",
        "tanh(1000)",   "fact(171)",     "fact(3e9)",    "comb(100000;3)", "comb(30;15)", "gcd(3e9;1)",
        "comb(2147483647;2)",  // n + 1 - i leaves the 32-bit range
        "lcm(0;0)",     "round(1;40000)", "gamma(200.5)", "gamma(-0.5)", "gamma(0)",
        "digamma(0)",   "zeta(1)",       "ei(800)",      "mod(5;0)",     "beta(0;1)",
    };
    for (const char* text : failing) {
        MathParser p;
        // These texts are valid formulas; the fault must appear during evaluation, not parsing.
        ASSERT_TRUE(p.StoreExpression(text)) << text;
        // Eval reports a fault by returning 0, not by throwing, so a caller must read
        // ErrorDescription to recognise it.
        EXPECT_EQ(p.Eval(), 0.0) << text;
        EXPECT_EQ(p.ErrorDescription().rfind("Evaluation error <", 0), 0u)
            << text << ": " << p.ErrorDescription();
    }
}

TEST(FormulaFunctions, GammaSplitKeepsHugeValuesAsMantissaAndExponent)
{
    double m = 0;
    Long e = 0;
    GammaSplit(200.5, m, e);  // about 10^373.7, far beyond the double range
    // The mantissa's size is kept from 1 to below 10, which makes the split into mantissa and
    // exponent unique.
    EXPECT_GE(std::fabs(m), 1.0);
    EXPECT_LT(std::fabs(m), 10.0);
    EXPECT_EQ(e, 373);
    // The comparison uses logarithms because the value itself does not fit a double: 860.582 /
    // 2.302585 is about 373.746, hence exponent 373 and a mantissa near 5.57.
    EXPECT_NEAR(std::log10(m) + e, 860.5822035097825 / std::log(10.0), 1e-10);
    GammaSplit(5, m, e);
    // Gamma(5) is 24, split as 2.4 times 10^1.
    EXPECT_EQ(e, 1);
    EXPECT_NEAR(m, 2.4, 1e-13);
}

TEST(FormulaFunctions, ZetaIsPublicOnTheClass)
{
    MathParser p;
    EXPECT_NEAR(p.Zeta_(2), 3.14159265358979 * 3.14159265358979 / 6, 1e-13);
    // A direct call lets FormulaFault escape, whereas the formula "zeta(1)" run through Eval gives
    // 0 and an error text.
    EXPECT_THROW(p.Zeta_(1), FormulaFault);
    p.ET_Dump();  // no effect, even before any text
}

}  // namespace
}  // namespace sentavo
