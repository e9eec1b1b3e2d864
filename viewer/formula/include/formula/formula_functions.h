#pragma once
// Vocabulary and numerics of the formula language: operation codes, the small text helpers
// of the parser, the reader of numbers with SI prefix and unit, and every built-in function.
// A domain or range fault of a function throws FormulaFault; the evaluator turns it into its
// "Evaluation error <" message, so no fault ever leaves Eval or Eval1.

#include <string>
#include <string_view>

#include "runtime/basic.h"

namespace sentavo {

using runtime::Long;

// Thrown by the functions below on a run-time fault (division by zero, overflow past the
// double or 32-bit range, argument outside the domain).
struct FormulaFault {};

// The value of pi used everywhere in the formula language (the 15-digit decimal).
inline constexpr double kFormulaPi = 3.14159265358979;
inline constexpr double kEulerGamma = 0.577215664901532;

enum OpCode : Long {
    kOpNone = -1,
    // operators
    kOpAdd = 1, kOpSub, kOpMul, kOpDiv, kOpMod, kOpIntDiv, kOpPow,
    kOpGt, kOpGe, kOpLt, kOpLe, kOpEq, kOpNe,
    // functions
    kOpAbs, kOpAtn, kOpCos, kOpSin, kOpTan, kOpExp, kOpFix, kOpInt, kOpDec, kOpLn, kOpLog,
    kOpRnd, kOpSgn, kOpSqr, kOpCbr, kOpRoot, kOpAcos, kOpAsin, kOpCosh, kOpSinh, kOpTanh,
    kOpAcosh, kOpAsinh, kOpAtanh, kOpCsc, kOpSec, kOpCot, kOpAcsc, kOpAsec, kOpAcot,
    kOpCsch, kOpSech, kOpCoth, kOpAcsch, kOpAsech, kOpAcoth, kOpRad, kOpDeg, kOpFact,
    kOpComb, kOpMin, kOpMax, kOpGcd, kOpLcm, kOpRound, kOpAnd, kOpOr, kOpXor, kOpNot,
    kOpErf, kOpGamma, kOpGammaLn, kOpDigamma, kOpBeta, kOpZeta, kOpEi,
    // One past the last function: a new function goes before it, and the function table,
    // FunctionOf and the check that every function has a name follow.
    kOpFunctionEnd,
};

// Words that may stand before an opening bracket (whole words, any letter case).
inline constexpr std::string_view UnaryFunctionList =
    "Abs Atn Cos Exp Fix Int Ln Log Rnd Sgn Sin Sqr Cbr Tan Acos Asin Cosh Sinh Tanh Acosh Asinh "
    "Atanh Fact Not Erf Gamma Gammaln Digamma Zeta Ei csc sec cot acsc asec acot csch sech coth "
    "acsch asech acoth Dec Rad Deg";
inline constexpr std::string_view BinaryFunctionList =
    "Comb Max Min Mcm Mcd Lcm Gcd Mod And Or Xor Beta Root Round";

// Operation of an operator or function name in any letter case; kOpNone when it has none.
Long OperationCode(std::string_view name);
// True when the blank-separated word list holds name as a whole word, any letter case.
bool IsInNameList(std::string_view name, std::string_view list);
// A to Z and a to z only.
bool IsLetter(char c);
Long CountAbsBars(std::string_view text);

// Reads a number followed by an optional SI prefix and a unit ("5mV", "2.2KOhm"). Returns
// false when the token has no such form; an unknown unit also leaves
// "unknown unit of measure: " + unit in errorDescription.
bool ReadNumberWithUnit(std::string_view token, double& value, std::string& errorDescription);

// Applies a function (not an operator) of one or two arguments. Throws FormulaFault.
double ApplyFunction(Long opCode, double a, double b);
using FormulaFunction = double (*)(double a, double b);
// The function of ApplyFunction for one operation code, to call without the dispatch;
// nullptr when the code names no function.
FormulaFunction FunctionOf(Long opCode);

// The function routines; all throw FormulaFault on a fault.
double ArcCos(double a);
double ArcSin(double a);
double HypCos(double a);
double HypSin(double a);
double HypTan(double a);
double HypArcCos(double a);
double HypArcSin(double a);
double HypArcTan(double a);
double RoundDigits(double a, double b);
double Factorial(double a);
double LeastCommonMultiple(double a, double b);
double GreatestCommonDivisor(double a, double b);
double Combinations(double a, double b);
double MaxOf(double a, double b);
double MinOf(double a, double b);
double ErrorFunction(double x);
// Gamma(x) = mantissa * 10^exponent, so that large values do not overflow.
void GammaSplit(double x, double& mantissa, Long& exponent);
double GammaFunction(double x);
double GammaLn(double x);
double Digamma(double x);
double BetaFunction(double a, double b);
double ZetaFunction(double s);
double ExpIntegralEi(double x);

// Whole-number operand as the operators need it: half to even, fault outside 32 bits.
Long RoundToLong(double x);
// The "^" operator: a negative base with a non-whole power, and 0 to a negative power, fault.
double PowerOf(double a, double b);
// The "%" operator and "mod": remainder of round(a) by round(b), with the sign of round(a).
double WholeRemainder(double a, double b);
// The "\" operator: quotient of round(a) by round(b), truncated toward zero.
double WholeQuotient(double a, double b);

}  // namespace sentavo
