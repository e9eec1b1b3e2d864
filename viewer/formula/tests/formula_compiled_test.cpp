// The compiled evaluation against a plain walk of the same expression table: every result bit,
// error text, success flag and the table's values afterwards must agree, for the fuzz corpus
// and for a large set of generated formulas. Also the life of the compiled form: new variable
// values, a formula stored again, a copied parser.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/basic.h"
#include "formula/math_parser.h"

namespace sentavo {
namespace {

// ---- the plain walk, written from the evaluator's description ----

struct Outcome {
    // Stays 0 after a fault, for a refused text and for too many variables, which is also what
    // Eval and Eval1 must return then.
    double value = 0.0;
    bool ok = false;
    // Begins as the parser's present text instead of empty, because a successful evaluation leaves
    // an earlier failure's text standing.
    std::string error;
    // The walk's own copy of the rows. Results written here leave the parser's table as it was
    // until the real evaluation runs on it.
    std::vector<ExprTableRow> table;
};

// Renders an operand as the failure texts show it. Format follows the current number locale, so
// its decimal sign is turned back into a point: under a decimal comma 2.5 is formatted as "2,5"
// and leaves here as "2.5".
std::string MessageNumber(double v)
{
    std::string s = runtime::Format(v, "");
    const char decimal = runtime::CurrentNumberLocale().decimal;
    for (char& c : s)
        if (c == decimal) c = '.';
    return s;
}

// Applies one row's operation to its two operand values. A failure shows in one of two ways: a
// thrown FormulaFault, or an infinity or NaN that PlainEval rejects afterwards. So 1e308*10
// overflows to infinity here without a throw. Relations give 1 or 0, so their result can go on
// into arithmetic.
double RowValue(Long op, double a, double b)
{
    switch (op) {
    case kOpAdd: return a + b;
    case kOpSub: return a - b;
    case kOpMul: return a * b;
    case kOpDiv:
        // Catches zero of either sign, since -0.0 == 0.0. A NaN divisor is not equal to zero; it
        // goes on to the division and is rejected later as a result that is not finite.
        if (b == 0.0) throw FormulaFault{};
        return a / b;
    case kOpMod: return WholeRemainder(a, b);
    case kOpIntDiv: return WholeQuotient(a, b);
    case kOpPow: return PowerOf(a, b);
    case kOpGt: return a > b ? 1 : 0;
    case kOpGe: return a >= b ? 1 : 0;
    case kOpLt: return a < b ? 1 : 0;
    case kOpLe: return a <= b ? 1 : 0;
    case kOpEq: return a == b ? 1 : 0;
    case kOpNe: return a != b ? 1 : 0;
    // Such a row fails only when the walk reaches it, so rows earlier in the order have already
    // stored their results.
    case kOpNone: throw FormulaFault{};
    // Any code not listed above is handed on as a function. b is passed even for one-argument
    // functions.
    default: return ApplyFunction(op, a, b);
    }
}

// Walks a copy of the parser's table as it stands now; oneValue set means Eval1.
Outcome PlainEval(const MathParser& p, const double* oneValue)
{
    Outcome out;
    out.table = p.ExprTable();
    // An evaluation without a fault must leave this text as it is, so it is part of the expected
    // outcome from the start.
    out.error = p.ErrorDescription();
    std::vector<ExprTableRow>& t = out.table;
    // Tested before the parse result, so a refused text that had already collected two variables
    // is also expected to report "too many variables". A formula without variables passes, and the
    // given value then has no slot to go into.
    if (oneValue != nullptr && p.VarTop() >= 2) {
        out.error = "too many variables";
        return out;
    }
    // A refused text gives 0 and no success, with the parse message and the table unchanged.
    if (!p.ParsedOk()) return out;
    // Rows count from 1. The variable slots are filled for the whole table before the first row
    // runs; loading them row by row could overwrite a result that an earlier row had already
    // passed on.
    for (Long r = 1; r <= p.RowCount(); ++r) {
        for (OperandRecord* slot : {&t[r].Arg1, &t[r].Arg2}) {
            // Index 0 marks a slot that belongs to no variable. It keeps what the copied table
            // holds, such as a constant.
            if (slot->VarIndex == 0) continue;
            slot->Value = oneValue != nullptr ? *oneValue : p.Variables()[slot->VarIndex].Value;
        }
    }
    // EvalOrder stored in row k says nothing about row k itself: it names the row to evaluate as
    // step k. If t[1].EvalOrder is 2, row 2 runs first.
    for (Long k = 1; k <= p.RowCount(); ++k) {
        ExprTableRow& row = t[t[k].EvalOrder];
        double v = 0;
        bool fault = false;
        try {
            v = RowValue(row.OpCode, row.Arg1.Value, row.Arg2.Value);
            // Overflow and undefined results count as faults too, even where the operation itself
            // did not throw.
            fault = !std::isfinite(v);
        } catch (const FormulaFault&) {
            fault = true;
        }
        // The text shows the operands as they stand now, after earlier rows have passed their
        // results on: "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))" with both variables 1 reports "2 / 0".
        // The return comes before Result is written, so the failing row keeps its old result while
        // the rows already evaluated keep their new ones.
        if (fault) {
            const std::string a = MessageNumber(row.Arg1.Value);
            const std::string b = MessageNumber(row.Arg2.Value);
            std::string inner;
            // Three shapes: one argument gives "ln(0)" or "!(171)", a name from BinaryFunctionList
            // gives "lcm(0 , 0)", and anything else is written as an operator, "1 / 0".
            if (row.ArgCount == 1)
                inner = row.OpName + "(" + a + ")";
            else if (IsInNameList(row.OpName, BinaryFunctionList))
                inner = row.OpName + "(" + a + " , " + b + ")";
            else
                inner = a + " " + row.OpName + " " + b;
            out.error = "Evaluation error <" + inner + "> at pos: " + std::to_string(row.Position);
            return out;
        }
        // Stored before the target is looked at, so the last row's Result is set as well.
        // Otherwise the value also goes into one operand of the target row. Where several rows
        // name the same slot, the later one in evaluation order overwrites the earlier, so the
        // order decides the outcome.
        row.Result = v;
        // Target 0 marks the row whose result is the formula's value. The walk ends there, even if
        // the order lists further rows.
        if (row.Target == 0) {
            out.value = v;
            out.ok = true;
            return out;
        }
        (row.TargetSlot == 2 ? t[row.Target].Arg2 : t[row.Target].Arg1).Value = v;
    }
    // Reached when no evaluated row had target 0, for instance with no rows at all: a success with
    // the value 0.
    out.ok = true;
    return out;
}

// Doubles are compared through their bits because == would take 0.0 and -0.0 as equal and a NaN as
// different from itself.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Both evaluations see the same random sequence, for formulas that use rnd.
void RestartRandom() { runtime::Rnd(-1.0f); }

// Evaluates p both ways (Eval, then Eval1 for each of ones) and reports the first difference.
::testing::AssertionResult SameEvaluation(MathParser& p, const std::vector<double>& ones)
{
    // Reads the parser's table and text as the call just made left them, so it has to run before
    // the next evaluation. A difference in value is reported first, then the text, then the first
    // differing row. Rows run from 1 to RowCount; row 0 is not compared here.
    const auto compare = [&](const Outcome& want, double got, const char* call,
                             double arg) -> ::testing::AssertionResult {
        std::ostringstream where;
        where << "\"" << p.Expression() << "\" " << call << "(" << arg << "): ";
        if (Bits(got) != Bits(want.value))
            return ::testing::AssertionFailure() << where.str() << "value " << got << " want " << want.value;
        if (p.ErrorDescription() != want.error)
            return ::testing::AssertionFailure()
                   << where.str() << "error \"" << p.ErrorDescription() << "\" want \"" << want.error << "\"";
        const auto& t = p.ExprTable();
        for (Long r = 1; r <= p.RowCount(); ++r) {
            if (Bits(t[r].Result) != Bits(want.table[r].Result) ||
                Bits(t[r].Arg1.Value) != Bits(want.table[r].Arg1.Value) ||
                Bits(t[r].Arg2.Value) != Bits(want.table[r].Arg2.Value))
                return ::testing::AssertionFailure() << where.str() << "row " << r << " differs";
        }
        return ::testing::AssertionSuccess();
    };

    // The plain walk must come first, since it copies the state that Eval is about to change. The
    // random sequence is restarted before each of the two, otherwise the second would draw later
    // numbers and a formula with rnd would differ.
    RestartRandom();
    const Outcome want = PlainEval(p, nullptr);
    RestartRandom();
    const double got = p.Eval();
    if (auto r = compare(want, got, "Eval", 0); !r) return r;
    // The success flag is compared for Eval only; a failed Eval1 shows through its value and error
    // text.
    if (p.EvalOk() != want.ok)
        return ::testing::AssertionFailure() << "\"" << p.Expression() << "\" EvalOk " << p.EvalOk();
    for (double x : ones) {
        RestartRandom();
        // Copies the table as the previous evaluation left it, so slots that are not filled again
        // start out the same on both sides.
        const Outcome want1 = PlainEval(p, &x);
        // Has to be a copy: a reference would show the same vector after Eval1, and the check
        // below could not fail.
        const std::vector<OperandRecord> variables = p.Variables();
        RestartRandom();
        const double got1 = p.Eval1(x);
        if (auto r = compare(want1, got1, "Eval1", x); !r) return r;
        for (std::size_t v = 0; v < variables.size(); ++v)
            if (Bits(p.Variables()[v].Value) != Bits(variables[v].Value))
                return ::testing::AssertionFailure() << "\"" << p.Expression() << "\" Eval1 changed variable " << v;
    }
    return ::testing::AssertionSuccess();
}

// Value sets chosen for their edges: zeros for divisions, 1e300 and 1e308 for overflow, 170
// because 171! is already a fault, 2147483647.5 just above the largest signed 32-bit integer, and
// infinity and NaN to enter a formula as operands. The sets are built once, and callers share them
// by reference.
const std::vector<std::vector<double>>& VariableSets()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    static const std::vector<std::vector<double>> sets{
        {0.5, 2, -3, 7},        {0, 0, 0, 0},         {-1.5, 2.5, 1e300, -1e-300},
        {1, 1, 1, 1},           {3.5, -0.25, 170, 4}, {1e308, -1e308, 0.1, 2147483647.5},
        {inf, 1, 2, 3},         {std::nan(""), 1, 2, 3},
    };
    return sets;
}

// The Eval1 arguments: 0 for divisions and logarithms, a negative number for roots, then a
// fraction and a small whole number.
const std::vector<double>& OneValues()
{
    static const std::vector<double> ones{0, -2, 0.5, 3};
    return ones;
}

// Stores text and compares the two evaluations for `count` sets of variable values from
// `first` on (all of them by default), with Eval1 for each of ones.
::testing::AssertionResult SameForValues(MathParser& p, const std::string& text, std::size_t first,
                                         std::size_t count, const std::vector<double>& ones)
{
    // The answer is not looked at, because refused texts are compared too: both sides must then
    // give 0 and the same message.
    p.StoreExpression(text);
    const auto& sets = VariableSets();
    for (std::size_t n = 0; n < count; ++n) {
        // Wraps at the end of the list: with eight sets, first 6 and count 3 use sets 6, 7 and 0.
        const std::vector<double>& set = sets[(first + n) % sets.size()];
        // Variables count from 1 and the set from 0. With four values, the fifth variable takes
        // the first value again.
        for (Long v = 1; v <= p.VarTop(); ++v) p.VarValue(v, set[static_cast<std::size_t>(v - 1) % set.size()]);
        if (auto r = SameEvaluation(p, ones); !r) return r;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameForAllValues(MathParser& p, const std::string& text)
{
    return SameForValues(p, text, 0, VariableSets().size(), OneValues());
}

// ---- generated formulas ----

class FormulaMaker {
public:
    // Within one build the same seed gives the same formulas, so a failing one comes up again. The
    // standard fixes the numbers of mt19937 but not those of uniform_int_distribution, so another
    // library may make a different set.
    explicit FormulaMaker(std::uint32_t seed) : random_(seed) {}

    std::string Make()
    {
        // One text in eight is soup. Of the others, one in eight is damaged at one to three
        // places, so many texts are nearly valid and not plain noise.
        if (Pick(8) == 0) return Soup();
        std::string text = Expression(0);
        if (Pick(8) == 0)
            for (std::size_t n = 1 + Pick(3); n > 0; --n) Mutate(text);
        return text;
    }

private:
    // Gives 0 to n - 1, as both bounds of the distribution are inclusive. n must be at least 1:
    // for 0 the upper bound would wrap to the largest size_t.
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    template <std::size_t N>
    const char* OneOf(const char* const (&words)[N])
    {
        return words[Pick(N)];
    }

    std::string Operand()
    {
        static const char* const numbers[] = {"0", "1", "2", "7", "2.5", "0.5", "1e3", "3E-2", "1e308",
                                              "170", "5mV", "2.2k", "-1", "3.14159", "65536"};
        static const char* const names[] = {"x", "y", "X1dB", "X2W", "a", "Rate"};
        // Out of six draws two give a number, one gives pi, one a number joined to a letter, and
        // two a name.
        switch (Pick(6)) {
        case 0:
        case 1: return OneOf(numbers);
        case 2: return "pi";
        case 3: return std::string(OneOf(numbers)) + (Pick(2) == 0 ? "x" : "y");  // 2x
        default: return OneOf(names);
        }
    }

    std::string Term(int depth)
    {
        static const char* const unary[] = {
            "abs",  "atn",   "cos",   "exp",     "fix",   "int",  "ln",    "log",  "rnd",   "sgn",
            "sqr",  "cbr",   "sin",   "tan",     "acos",  "asin", "cosh",  "sinh", "tanh",  "acosh",
            "asinh", "atanh", "fact", "not",     "erf",   "gamma", "gammaln", "digamma", "zeta", "ei",
            "csc",  "sec",   "cot",   "acsc",    "asec",  "acot", "csch",  "sech", "coth",  "acsch",
            "asech", "acoth", "dec",  "rad",     "deg",   "ABS",  "Log",   "nosuch"};
        static const char* const binary[] = {"comb", "max", "min", "mcm", "mcd", "lcm", "gcd",
                                             "mod",  "and", "or",  "xor", "beta", "root", "round", "MAX"};
        static const char* const open[] = {"(", "[", "{"};
        static const char* const close[] = {")", "]", "}"};
        // Ends the recursion. Term passes depth + 1 to whatever it nests and Expression hands its
        // depth on unchanged, so from depth 5 on there are only operands.
        if (depth > 4) return Operand();
        // Draws 6 to 11 have no case of their own and end in a plain operand, which keeps nesting
        // from taking over.
        switch (Pick(14)) {
        // two odd shapes whose tables hand several results to one slot: bars around a
        // stray bracket, and "!" inside a function name (the name goes on after the "!")
        case 12: return "|}|" + Expression(depth + 1) + "}";
        case 13: {
            const std::string name = OneOf(unary);
            // Between 1 and size - 1, so both parts of the name hold at least one letter; for "ln"
            // it can only be 1. "digamma" cut at 3 with four marks becomes "dig!!!!amma(". A
            // one-letter name in the list would break this, because Pick would be given 0.
            const std::size_t cut = 1 + Pick(name.size() - 1);
            return name.substr(0, cut) + std::string(1 + Pick(4), '!') + name.substr(cut) + "(" +
                   Expression(depth + 1) + ")";
        }
        case 0: {
            const std::size_t b = Pick(3);
            return std::string(open[b]) + Expression(depth + 1) + close[b];
        }
        case 1: return std::string(OneOf(unary)) + "(" + Expression(depth + 1) + ")";
        case 2:
            return std::string(OneOf(binary)) + "(" + Expression(depth + 1) + ";" + Expression(depth + 1) + ")";
        case 3: return "|" + Expression(depth + 1) + "|";
        case 4: return "-" + Term(depth + 1);
        case 5: return Operand() + (Pick(4) == 0 ? "!!!" : "!");
        default: return Operand();
        }
    }

    std::string Expression(int depth)
    {
        static const char* const operators[] = {"+", "-", "*", "/", "%", "\\", "^", ">", ">=", "=>",
                                                "<", "<=", "=<", "=", "<>", "==", "><", " + ", "*-"};
        std::string text = Term(depth);
        // Up to five further terms at the top level but at most two inside a nested part, which
        // limits how long a text can grow.
        const std::size_t more = Pick(depth == 0 ? 6 : 3);
        for (std::size_t i = 0; i < more; ++i) {
            // now and then two terms side by side, which users write by mistake
            text += std::string(Pick(12) == 0 ? "" : OneOf(operators)) + Term(depth);
        }
        return text;
    }

    // Pieces of formulas in any order, as a fuzzer makes them: stray brackets, bars and "!"
    // give tables where several rows hand their results to one slot.
    std::string Soup()
    {
        static const char* const pieces[] = {"|", "}", ")", "(", "abs(", "!", "+", "-", "*", "^", "2",
                                             "0.5", "x", "a", "ln(", "max(", ";", "3", "=", "<"};
        std::string text;
        // Joins 2 to 15 pieces without regard to grammar.
        for (std::size_t n = 2 + Pick(14); n > 0; --n) text += OneOf(pieces);
        return text;
    }

    void Mutate(std::string& text)
    {
        // The array ends in a zero character, so the draw below uses sizeof junk - 1; without that
        // a zero byte could land in the formula.
        static const char junk[] = "()[]{}|;!+-*/^<>=.eE0x ";
        // May be one past the last character. Nothing can be erased there, so the text is extended
        // instead; an empty text can therefore only grow.
        const std::size_t at = Pick(text.size() + 1);
        if (Pick(2) == 0 && at < text.size())
            text.erase(at, 1);
        else
            text.insert(at, 1, junk[Pick(sizeof junk - 1)]);
    }

    std::mt19937 random_;
};

TEST(CompiledFormula, GeneratedFormulasEvaluateAsThePlainWalk)
{
    FormulaMaker maker(20261213);
    // One parser takes the formulas in turn, so a compiled form left over from the previous
    // formula would show up as a difference.
    MathParser p;
    long parsed = 0, evaluated = 0, failed = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = maker.Make();
        // three of the value sets and one Eval1 value each, in turn, keep the run short
        const std::size_t i3 = static_cast<std::size_t>(i) * 3;
        // i3 moves on by three: formula 0 uses sets 0, 1, 2, formula 1 sets 3, 4, 5, formula 2
        // sets 6, 7, 0. The Eval1 value follows the same number modulo four, giving 0, 3, 0.5, -2
        // and then 0 again. The assertion ends the test at the first difference.
        ASSERT_TRUE(SameForValues(p, text, i3, 3, {OneValues()[i3 % OneValues().size()]}));
        // The comparison is already done; from here on the loop only counts. Refused texts enter
        // none of the three counters.
        if (!p.ParsedOk()) continue;
        ++parsed;
        // Gives the variables one common value, so the counts do not depend on which sets this
        // formula was compared with.
        for (Long v = 1; v <= p.VarTop(); ++v) p.VarValue(v, 0.5);
        p.Eval();
        ++(p.EvalOk() ? evaluated : failed);
    }
    // the set must reach both the value path and the failure path in numbers
    EXPECT_GT(parsed, 30000);
    EXPECT_GT(evaluated, 10000);
    EXPECT_GT(failed, 10000);
}

TEST(CompiledFormula, FuzzCorpusEvaluatesAsThePlainWalk)
{
    std::size_t files = 0;
    MathParser p;
    for (const auto& entry : std::filesystem::directory_iterator(FORMULA_CORPUS_DIR)) {
        // Binary mode hands over the bytes unchanged, line ends included.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // An expectation and not an assertion, so one differing file does not hide the others.
        EXPECT_TRUE(SameForAllValues(p, text)) << entry.path();
        ++files;
    }
    // Without this, a directory with no files in it would pass without comparing anything.
    EXPECT_GT(files, 10u);
}

TEST(CompiledFormula, LongAndEdgeFormulasEvaluateAsThePlainWalk)
{
    std::string longest = "1";
    // Builds "1*x+y^0.5*x+y^0.5..." with 98 operators; the case with "+1" added has 99. Accepted
    // or refused, both sides must agree.
    for (int i = 0; i < 98; ++i) longest += (i % 3 == 0) ? "*x" : (i % 3 == 1 ? "+y" : "^0.5");
    const std::string cases[] = {
        "",          "7",        "x",         "-x",        "x!",      "3!+x",    "2x+3y",
        "1/0",       "0/0",      "(-8)^(1/3)", "0^-1",      "x==y",    "x><y",    "ln(0)",
        "7%0.4",     "max(x;y)", "min(x;y)*rnd(1)", "((((x))))", "|x-y|*|y|", longest,
        longest + "+1",
        // slots that receive the results of several rows
        "|}|+a}",    "zeta(0.5)+dig!!!!!!!!!!!!!amma(12)",  "2!!+x",  "x!!!*3",
    };
    MathParser p;
    for (const std::string& text : cases) EXPECT_TRUE(SameForAllValues(p, text)) << text;
}

// ---- the compiled form's life ----

TEST(CompiledFormula, NewVariableValuesAndANewFormulaAreSeen)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("X1dB-X2dB"));
    // -10 - (-13) is 3, and with the second value at -10.5 the result is 0.5. These values are
    // exact in binary, so equality can be asked for.
    p.VarValue(1, -10);
    p.VarValue(2, -13);
    EXPECT_EQ(p.Eval(), 3.0);
    p.VarValue(2, -10.5);
    EXPECT_EQ(p.Eval(), 0.5);

    // a shorter formula in the same parser: nothing of the old one may remain
    ASSERT_TRUE(p.StoreExpression("X2dB*10"));
    // Variables are numbered afresh by each store: X2dB was the second and is now the first.
    EXPECT_EQ(p.VarTop(), 1);
    p.VarValue(1, 4);
    EXPECT_EQ(p.Eval(), 40.0);
    ASSERT_FALSE(p.StoreExpression("X1dB+("));
    // A refused store must also drop the formula before it; otherwise 40 would come out again.
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_FALSE(p.EvalOk());
    EXPECT_EQ(p.ErrorDescription(), "Not enough closing brackets");
}

// Everything a parse leaves, field by field.
::testing::AssertionResult SameParse(const MathParser& got, const MathParser& want)
{
    // Values go through Bits here too, so a zero of the other sign or a NaN left by an evaluation
    // is judged exactly.
    const auto sameOperand = [](const OperandRecord& a, const OperandRecord& b) {
        return a.VarIndex == b.VarIndex && a.Name == b.Name && Bits(a.Value) == Bits(b.Value);
    };
    if (got.ParsedOk() != want.ParsedOk() || got.ErrorDescription() != want.ErrorDescription() ||
        got.VarTop() != want.VarTop() || got.RowCount() != want.RowCount() ||
        got.Expression() != want.Expression())
        return ::testing::AssertionFailure() << "\"" << want.Expression() << "\": outcome differs";
    // Sizes are settled first, since the loops below index both parsers by the size of one.
    if (got.ExprTable().size() != want.ExprTable().size() || got.Variables().size() != want.Variables().size())
        return ::testing::AssertionFailure() << "\"" << want.Expression() << "\": table sizes differ";
    // Starts at row 0, unlike the comparison after an evaluation: a fresh parse has to match in
    // the unused row as well.
    for (std::size_t r = 0; r < want.ExprTable().size(); ++r) {
        const ExprTableRow& a = got.ExprTable()[r];
        const ExprTableRow& b = want.ExprTable()[r];
        if (a.OpName != b.OpName || a.OpCode != b.OpCode || !sameOperand(a.Arg1, b.Arg1) ||
            !sameOperand(a.Arg2, b.Arg2) || a.ArgCount != b.ArgCount || a.Target != b.Target ||
            a.TargetSlot != b.TargetSlot || Bits(a.Result) != Bits(b.Result) || a.Position != b.Position ||
            a.Priority != b.Priority || a.EvalOrder != b.EvalOrder)
            return ::testing::AssertionFailure() << "\"" << want.Expression() << "\": row " << r << " differs";
    }
    for (std::size_t v = 0; v < want.Variables().size(); ++v)
        if (!sameOperand(got.Variables()[v], want.Variables()[v]))
            return ::testing::AssertionFailure() << "\"" << want.Expression() << "\": variable " << v << " differs";
    return ::testing::AssertionSuccess();
}

TEST(CompiledFormula, StoringTheSameTextAgainIsAFreshParse)
{
    const std::string cases[] = {
        "X1dB-X2dB", "0.0012*X1dBm^3-0.021*X1dBm^2+1.013*X1dBm+0.27", "(1/x)+2^0.5", "7",
        "min(x;y)*rnd(1)", "|}|+a}", "2!!+x", "X1dB+(", "1/0", "",
    };
    for (const std::string& text : cases) {
        MathParser used;
        used.StoreExpression(text);
        // evaluations change the table's values and the variables; the second store must not
        // keep any of that
        for (Long v = 1; v <= used.VarTop(); ++v) used.VarValue(v, 3.5 + static_cast<double>(v));
        // These leave results in the rows and, depending on the case, a text: "1/0" leaves its
        // evaluation error, and a formula with two variables gets "too many variables" from Eval1.
        // SameParse notices if the next store keeps either.
        used.Eval();
        used.Eval1(0.25);
        // The added blanks must leave no trace: SameParse compares Expression and the row
        // positions with those of the text stored without them. For the empty case this stores
        // blanks alone.
        used.StoreExpression("  " + text + " ");
        MathParser fresh;
        fresh.StoreExpression(text);
        EXPECT_TRUE(SameParse(used, fresh));
        EXPECT_TRUE(SameForAllValues(used, text)) << text;
    }
    // a parser copied after its store restores into its own tables, not the original's
    MathParser original;
    original.StoreExpression("x*2+1");
    MathParser copy = original;
    // The same text as the copy already holds. With x = 3 the copy must give 3*2+1 = 7 and the
    // original, with x = 5, 11; shared tables would let one value reach both.
    copy.StoreExpression("x*2+1");
    copy.VarValue(1, 3);
    original.VarValue(1, 5);
    EXPECT_EQ(copy.Eval(), 7.0);
    EXPECT_EQ(original.Eval(), 11.0);
}

TEST(CompiledFormula, EvalOkFollowsTheLastEval)
{
    MathParser p;
    // False before any evaluation, not only after a failed one.
    EXPECT_FALSE(p.EvalOk());
    EXPECT_EQ(p.Eval(), 0.0);  // nothing stored yet
    EXPECT_FALSE(p.EvalOk());
    ASSERT_TRUE(p.StoreExpression("1/x"));
    p.VarValue(1, 4);
    EXPECT_EQ(p.Eval(), 0.25);
    EXPECT_TRUE(p.EvalOk());
    p.VarValue(1, 0);
    // The failure must clear the flag that the successful evaluation before it had set.
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_FALSE(p.EvalOk());
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <1 / 0> at pos: 2");
    p.VarValue(1, 2);
    EXPECT_EQ(p.Eval(), 0.5);
    EXPECT_TRUE(p.EvalOk());
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <1 / 0> at pos: 2");  // kept until the next store
}

TEST(CompiledFormula, ConstantPartsKeepTheirValueAndRndStaysRandom)
{
    MathParser p;
    // the constant "2^0.5" is evaluated after a row that fails for x = 0
    ASSERT_TRUE(p.StoreExpression("(1/x)+2^0.5"));
    // The first evaluation stops at 1/x, before the constant power is reached. If that power were
    // worked out only in passing during the first evaluation, the sums in the loop below would
    // lack it.
    p.VarValue(1, 0);
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_FALSE(p.EvalOk());
    for (double x : {1.0, 4.0, 0.5}) {
        p.VarValue(1, x);
        EXPECT_EQ(p.Eval(), 1 / x + std::pow(2.0, 0.5)) << x;
    }

    runtime::Rnd(-1.0f);
    const double first = runtime::Rnd();
    const double second = runtime::Rnd();
    // If the two numbers were equal, the checks below could not tell a fresh draw from a repeated
    // one.
    ASSERT_NE(first, second);
    ASSERT_TRUE(p.StoreExpression("rnd(1)"));
    // Restarted after the store, so that nothing drawn while parsing could shift the sequence. The
    // argument of rnd is a constant, yet the call must not be evaluated once and kept: each Eval
    // has to draw the next number.
    runtime::Rnd(-1.0f);
    EXPECT_EQ(p.Eval(), first);
    EXPECT_EQ(p.Eval(), second);
}

TEST(CompiledFormula, CopiedParsersEvaluateTheirOwnTables)
{
    auto original = std::make_unique<MathParser>();
    ASSERT_TRUE(original->StoreExpression("(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))"));
    original->VarValue(1, 0.25);
    original->VarValue(2, 1);
    // sqr(0.25/1) is 0.5, so this is 1.5/0.5 = 3.
    const double swr = original->Eval();
    EXPECT_EQ(swr, 3.0);

    MathParser copy(*original);
    MathParser assigned;
    // Gives the target a different formula of its own first, so the assignment has to replace an
    // existing compiled form and not just fill an empty parser.
    ASSERT_TRUE(assigned.StoreExpression("1+2+3+4+5+6+7+8"));
    assigned = *original;
    // Changed after both copies were taken; they must still answer 3 from the values they
    // received.
    original->VarValue(1, 0.01);
    original.reset();  // a copy that still used the original's table would read freed memory

    EXPECT_EQ(copy.Eval(), swr);
    copy.VarValue(1, 0);
    EXPECT_EQ(copy.Eval(), 1.0);
    EXPECT_EQ(assigned.Eval(), swr);

    MathParser moved(std::move(assigned));
    // X1W is still 0.25 from the copied values, so the ratio becomes 1. The result shows that the
    // moved-to parser has working variables and reads new values through them.
    moved.VarValue(2, 0.25);
    EXPECT_EQ(moved.Eval(), 0.0);  // 1 - sqr(1) is 0: a division by zero
    EXPECT_EQ(moved.ErrorDescription(), "Evaluation error <2 / 0> at pos: 17");
}

}  // namespace
}  // namespace sentavo
