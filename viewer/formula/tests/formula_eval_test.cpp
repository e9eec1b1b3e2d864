// Evaluating compiled formulas: operators, failure texts, Eval1, repeated evaluation with new
// variable values, and the two formulas the main window starts with.

#include <gtest/gtest.h>

#include <string>

#include "runtime/basic.h"
#include "formula/math_parser.h"

namespace sentavo {
namespace {

// A formula without variables and the value it must give.
struct ValueCase {
    const char* text;
    double value;
};

TEST(FormulaOperators, ArithmeticWholeNumberAndRelational)
{
    // The whole-number operators round their operands first, halves to the even neighbour: 7.5%2
    // is 8 mod 2 = 0, 6.5%4 is 6 mod 4 = 2, and 2.5\1 is 2. A remainder takes the sign of the left
    // operand, and a quotient is cut towards zero, so (-7)\2 is -3. "=>" and "=<" are accepted as
    // other spellings of ">=" and "<=".
    const ValueCase cases[] = {
        {"7%3", 1},      {"mod(7;3)", 1}, {"(-7)%3", -1}, {"7%(-3)", 1},  {"7.5%2", 0},
        {"6.5%4", 2},    {"7\\2", 3},     {"(-7)\\2", -3}, {"7.5\\2", 4}, {"2.5\\1", 2},
        {"3>2", 1},      {"2>3", 0},      {"2>=3", 0},    {"3=>3", 1},    {"1<2", 1},
        {"2<2", 0},      {"2<=2", 1},     {"3=<2", 0},    {"2=2", 1},     {"2=3", 0},
        {"1<>1", 0},     {"1<>2", 1},     {"2^0.5", 1.4142135623730951},
        {"(-2)^3", -8},  {"0^0", 1},      {"7/2", 3.5},   {"-1-1", -2},
    };
    for (const ValueCase& c : cases) {
        // A new parser for each case, so no text or value from the case before can take part.
        MathParser p;
        ASSERT_TRUE(p.StoreExpression(c.text)) << c.text << ": " << p.ErrorDescription();
        EXPECT_DOUBLE_EQ(p.Eval(), c.value) << c.text;
        // Needed beside the value, because a failed evaluation also returns 0 and several cases
        // expect 0.
        EXPECT_EQ(p.ErrorDescription(), "") << c.text;
    }
}

struct FailureCase {
    const char* text;
    const char* error;
};

TEST(FormulaOperators, RunTimeFaultsReturnZeroWithTheirText)
{
    // The position counts from 1 and depends on the kind of operation: an operator's own place,
    // the second character of "==" and "><", the opening bracket of a one-argument function, and
    // the ";" of a two-argument one, so lcm(0;0) gives 6. Names keep the spelling of the formula,
    // as in SQR. 7%0.4 fails because 0.4 rounds to 0, and 1e308*10 because it overflows.
    const FailureCase cases[] = {
        {"1/0", "Evaluation error <1 / 0> at pos: 2"},
        {"0/0", "Evaluation error <0 / 0> at pos: 2"},
        {"7%0.4", "Evaluation error <7 % 0.4> at pos: 2"},
        {"7\\0", "Evaluation error <7 \\ 0> at pos: 2"},
        {"3e9%2", "Evaluation error <3000000000 % 2> at pos: 4"},
        {"(-8)^(1/3)", "Evaluation error <-8 ^ 0.333333333333333> at pos: 5"},
        {"0^(-1)", "Evaluation error <0 ^ -1> at pos: 2"},
        {"1==1", "Evaluation error <1 == 1> at pos: 3"},
        {"1><2", "Evaluation error <1 >< 2> at pos: 3"},
        {"ln(0)", "Evaluation error <ln(0)> at pos: 3"},
        {"1+SQR(-4)", "Evaluation error <SQR(-4)> at pos: 6"},
        {"|ln(0)|", "Evaluation error <ln(0)> at pos: 4"},
        {"lcm(0;0)", "Evaluation error <lcm(0 , 0)> at pos: 6"},
        {"Mod(1;0)", "Evaluation error <Mod(1 , 0)> at pos: 6"},
        {"171!", "Evaluation error <!(171)> at pos: 4"},
        {"fact(171)", "Evaluation error <fact(171)> at pos: 5"},
        {"1e308*10", "Evaluation error <1E+308 * 10> at pos: 6"},
    };
    for (const FailureCase& c : cases) {
        MathParser p;
        // These texts must parse: the fault belongs to the evaluation, not to the store.
        ASSERT_TRUE(p.StoreExpression(c.text)) << c.text << ": " << p.ErrorDescription();
        EXPECT_EQ(p.Eval(), 0.0) << c.text;
        EXPECT_EQ(p.ErrorDescription(), c.error) << c.text;
    }
}

TEST(FormulaOperators, MessageNumbersIgnoreTheUsersDecimalComma)
{
    // In force before the parser stores anything, so parsing and message both run under the
    // decimal comma. The formula is still written with a point, and the message must not say
    // "2,5".
    runtime::ScopedNumberLocale comma({',', '.'});
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("2.5/0"));
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <2.5 / 0> at pos: 4");
}

TEST(FormulaEval, NewVariableValuesNeedNoNewParse)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("X1dB-X2dB"));
    ASSERT_EQ(p.VarTop(), 2);
    p.VarValue(1, -10);
    p.VarValue(2, -13);
    EXPECT_EQ(p.Eval(), 3.0);
    p.VarValue(1, -20);
    EXPECT_EQ(p.Eval(), -7.0);
    // A second run must start from the variables again and not from what the first one left in the
    // table.
    EXPECT_EQ(p.Eval(), -7.0);  // evaluating twice changes nothing
    p.VarValue(2, 5);
    EXPECT_EQ(p.Eval(), -25.0);
}

TEST(FormulaEval, AFailureDoesNotStickToLaterValuesButItsTextDoes)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("1/x+x"));
    p.VarValue(1, 0);
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <1 / 0> at pos: 2");
    p.VarValue(1, 2);
    // 1/2+2 = 2.5: the sum is complete again although the earlier run stopped at the division.
    EXPECT_EQ(p.Eval(), 2.5);
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <1 / 0> at pos: 2");
    ASSERT_TRUE(p.StoreExpression("1/x+x"));
    EXPECT_EQ(p.ErrorDescription(), "");
}

TEST(FormulaEval, NothingToEvaluateGivesZero)
{
    // A parser that has never stored anything answers 0 without making up an error text.
    MathParser p;
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_EQ(p.Eval1(3), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "");
    EXPECT_FALSE(p.StoreExpression("(x"));
    // The evaluation is refused quietly and must leave the parse message in place.
    EXPECT_EQ(p.Eval1(3), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "Not enough closing brackets");
}

TEST(FormulaEval1, OneVariableTakesTheGivenValue)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("x^2+1"));
    // 2^2+1 = 5 and (-3)^2+1 = 10.
    EXPECT_EQ(p.Eval1(2), 5.0);
    EXPECT_EQ(p.Eval1(-3), 10.0);
    EXPECT_EQ(p.VarValue(1), 0.0);  // the variable table is untouched
    // The variable itself is still 0, so 0^2+1 = 1. A -3 left behind by Eval1 would give 10 again.
    EXPECT_EQ(p.Eval(), 1.0);

    struct Case {
        const char* text;
        double x;
        double value;
        const char* error;  // nullptr: not looked at
    };
    // 4*4-4 = 12 needs the value in each of the three places. In "3*4" there is no variable and
    // the argument has no effect. Two variables are refused with a text of their own, because one
    // value cannot serve both.
    const Case cases[] = {
        {"t*t-t", 4, 12.0, nullptr},  // one variable used three times
        {"3*4", 2, 12.0, nullptr},
        {"x+y", 2, 0.0, "too many variables"},
        {"1/x", 0, 0.0, "Evaluation error <1 / 0> at pos: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(p.StoreExpression(c.text));
        EXPECT_EQ(p.Eval1(c.x), c.value);
        if (c.error) {
            EXPECT_EQ(p.ErrorDescription(), c.error);
        }
    }
}

// Stores one of the main window's starting formulas, which name two sensors' readings.
::testing::AssertionResult StoresWithTwoVariables(MathParser& p, const char* text, const char* first,
                                                  const char* second)
{
    if (!p.StoreExpression(text))
        return ::testing::AssertionFailure() << text << " refused: " << p.ErrorDescription();
    // Counts different names, not places: the standing wave formula uses both of its names twice
    // and must still have two variables.
    if (p.VarTop() != 2)
        return ::testing::AssertionFailure() << p.VarTop() << " variables";
    // The numbers follow the first appearance in the text. The tests below set values by number,
    // so a changed order would swap the two readings.
    if (p.VarName(1) != first || p.VarName(2) != second)
        return ::testing::AssertionFailure() << "variables " << p.VarName(1) << ", " << p.VarName(2);
    return ::testing::AssertionSuccess();
}

TEST(FormulaDefaults, DifferenceInDecibels)
{
    MathParser p;
    ASSERT_TRUE(StoresWithTwoVariables(p, "ABS(X1dB-X2dB)", "X1dB", "X2dB"));
    struct Case {
        double first, second, value;
    };
    // Both orders of the same pair give 3.5, so the sign of the difference must be lost; the equal
    // pair gives exactly 0.
    const Case cases[] = {{-10, -13.5, 3.5}, {-13.5, -10, 3.5}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " " << c.second);
        p.VarValue(1, c.first);
        p.VarValue(2, c.second);
        EXPECT_EQ(p.Eval(), c.value);
    }
}

TEST(FormulaDefaults, StandingWaveRatioFromPowers)
{
    MathParser p;
    ASSERT_TRUE(StoresWithTwoVariables(p, "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))", "X1W", "X2W"));
    p.VarValue(1, 0.25);
    p.VarValue(2, 1);
    EXPECT_EQ(p.Eval(), 3.0);  // reflection 0.5
    p.VarValue(1, 0.01);
    // The square root of 0.01 is 0.1, which has no exact binary form, hence a tolerance here and
    // exact equality for the value above.
    EXPECT_NEAR(p.Eval(), 1.1 / 0.9, 1e-15);
    p.VarValue(1, 1);  // total reflection
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <2 / 0> at pos: 17");
    // Now the inner division fails before the outer one is reached, so the message names its
    // position, 11, and not the 17 of the division between the brackets.
    p.VarValue(2, 0);  // no forward power
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_EQ(p.ErrorDescription(), "Evaluation error <1 / 0> at pos: 11");
}

// The result 0 is a value as well as the failure answer; only EvalOk tells them apart, and the
// error text cannot (it stays from an earlier failure after a successful evaluation).
TEST(FormulaOutcome, EvalOkSeparatesAZeroResultFromAFailure)
{
    MathParser p;
    EXPECT_FALSE(p.EvalOk());  // never evaluated
    ASSERT_TRUE(p.StoreExpression("X1W-X2W"));
    p.VarValue(1, 2);
    p.VarValue(2, 2);
    // 2 - 2 gives a true 0, with the flag set; the next formula gives the same number from a
    // failure.
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_TRUE(p.EvalOk());

    ASSERT_TRUE(p.StoreExpression("X1W/X2W"));
    // A zero divisor is a fault whatever X1W holds, so the first variable need not be set.
    p.VarValue(2, 0);
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_FALSE(p.EvalOk());
    p.VarValue(1, 2);
    p.VarValue(2, 4);
    EXPECT_EQ(p.Eval(), 0.5);
    EXPECT_TRUE(p.EvalOk());
    EXPECT_NE(p.ErrorDescription(), "");  // stale, not a failure

    EXPECT_FALSE(p.StoreExpression("(1+2"));
    // The flag was true from the evaluation before. After a refused store Eval has nothing to run
    // and must turn it off again.
    EXPECT_EQ(p.Eval(), 0.0);
    EXPECT_FALSE(p.EvalOk());
}

}  // namespace
}  // namespace sentavo
