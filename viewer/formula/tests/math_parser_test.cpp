// Compiling formula text: the expression table, the quirks users' formulas rely on, the
// variables and every parse failure with its exact text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/math_parser.h"

namespace sentavo {
namespace {

// Compiles formula texts and checks the resulting table, values, variables and error messages.
// StoreExpression turns a text into rows, one per operator or function; Eval then computes the
// rows and passes each result into an argument slot of its target row until the last row yields
// the answer. Rows and variables are numbered from 1. Variable values must be set after storing,
// because storing resets them. A text that fails to parse makes Eval return 0 and leaves the parse
// message in place.
TEST(MathParserTable, WorkedExampleBuildsRowsOrderAndTargets)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("2+3*4^2"));
    ASSERT_EQ(p.RowCount(), 3);
    const auto& t = p.ExprTable();
    struct Expected {
        const char* op;
        double a, b;
        Long priority, position, target, slot;
    };
    // Follow the targets upwards: 4^2 = 16 goes to slot 2 of row 2, 3*16 = 48 goes to slot 2 of
    // row 1, and 2+48 = 50 is the answer. Target 0 marks the row whose result is final. Positions
    // count characters from 1.
    const Expected rows[] = {
        {"+", 2, 3, 2, 2, 0, 0},
        {"*", 3, 4, 3, 4, 1, 2},
        {"^", 4, 2, 4, 6, 2, 2},
    };
    for (Long r = 1; r <= 3; ++r) {
        const Expected& e = rows[r - 1];
        EXPECT_EQ(t[r].OpName, e.op) << r;
        EXPECT_EQ(t[r].OpCode, OperationCode(e.op)) << r;
        EXPECT_EQ(t[r].ArgCount, 2) << r;
        EXPECT_EQ(t[r].Arg1.Value, e.a) << r;
        EXPECT_EQ(t[r].Arg2.Value, e.b) << r;
        EXPECT_EQ(t[r].Priority, e.priority) << r;
        EXPECT_EQ(t[r].Position, e.position) << r;
        EXPECT_EQ(t[r].Target, e.target) << r;
        EXPECT_EQ(t[r].TargetSlot, e.slot) << r;
    }
    // The strongest operator runs first, so the rows are computed in the order 3, 2, 1. This
    // reversed order reads the same as "turn of this row" and as "row for this turn", so the
    // example does not tell the two apart.
    EXPECT_EQ(t[1].EvalOrder, 3);
    EXPECT_EQ(t[2].EvalOrder, 2);
    EXPECT_EQ(t[3].EvalOrder, 1);
    EXPECT_EQ(p.Eval(), 50.0);
    // The table is held by reference, so the results that Eval writes into the rows are visible
    // here.
    EXPECT_EQ(t[1].Result, 50.0);
    EXPECT_EQ(t[3].Result, 16.0);
}

TEST(MathParserTable, FunctionRowHandsItsResultToTheSlotOfItsVariable)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("sin(x)^2"));
    ASSERT_EQ(p.RowCount(), 2);
    const auto& t = p.ExprTable();
    EXPECT_EQ(t[1].OpName, "sin");
    EXPECT_EQ(t[1].Priority, 10);
    EXPECT_EQ(t[1].ArgCount, 1);
    // Position 4 is the opening bracket, not the start of the name.
    EXPECT_EQ(t[1].Position, 4);
    EXPECT_EQ(t[1].Arg1.VarIndex, 1);
    EXPECT_EQ(t[1].Target, 2);
    EXPECT_EQ(t[1].TargetSlot, 1);
    // the placeholder of x in the "^" row no longer names the variable
    EXPECT_EQ(t[2].Arg1.VarIndex, 0);
    EXPECT_EQ(t[2].Arg1.Name, "");
    EXPECT_EQ(p.VarTop(), 1);
    p.VarValue(1, 0.5);
    // A comparison within a few units in the last place, since a power and a product may round
    // differently.
    EXPECT_DOUBLE_EQ(p.Eval(), std::sin(0.5) * std::sin(0.5));
}

TEST(MathParserTable, TwoCharacterRelationalOperatorIsOneRow)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("a<=b"));
    ASSERT_EQ(p.RowCount(), 1);
    EXPECT_EQ(p.ExprTable()[1].OpName, "<=");
    // A two-character operator is placed at its second character.
    EXPECT_EQ(p.ExprTable()[1].Position, 3);
    EXPECT_EQ(p.ExprTable()[1].Priority, 1);
    ASSERT_TRUE(p.StoreExpression("a==b"));  // parses; has no operation
    EXPECT_EQ(p.ExprTable()[1].OpName, "==");
    EXPECT_EQ(p.ExprTable()[1].OpCode, kOpNone);
}

TEST(MathParserTable, TextWithoutOperatorIsZeroPlusOperand)
{
    MathParser p;
    // The operand is stored as 0+7 so that Eval has a row to run. This added "+" has rank 1,
    // whereas a written "+" has rank 2.
    ASSERT_TRUE(p.StoreExpression("7"));
    ASSERT_EQ(p.RowCount(), 1);
    EXPECT_EQ(p.ExprTable()[1].OpName, "+");
    EXPECT_EQ(p.ExprTable()[1].Priority, 1);
    EXPECT_EQ(p.ExprTable()[1].Arg1.Value, 0.0);
    EXPECT_EQ(p.ExprTable()[1].Arg2.Value, 7.0);
    EXPECT_EQ(p.Eval(), 7.0);
}

struct ValueCase {
    const char* text;
    double value;
};

TEST(MathParserValues, ConstantTextsEvaluateAsTheLanguageDefines)
{
    // Some rows are chosen to separate two readings. "2*3=6" gives 1 as (2*3)=6 but would give 0
    // as 2*(3=6). "2^3!" is 2^6 = 64, not 8! = 40320, and "3!!" is 6! = 720. "2^3^2" is 8^2 = 64,
    // not 2^9 = 512.
    const ValueCase cases[] = {
        {"", 0},
        {"   ", 0},
        {"-5", -5},
        {"2^-3", -2},  // the sign is a subtraction from zero at rank 2: (2^0)-3
        {"2^(-3)", 0.125},
        {"5+", 5},      // a missing final operand is 0
        {"2^3^2", 64},  // "^" groups to the left
        {"8/4/2", 1},
        {"10-4-3", 3},
        {"1+2*3", 7},
        {"2*(3+4)", 14},
        {"[1+2]*{3}", 9},
        {"(1+2]*3", 9},  // bracket kinds are interchangeable
        {"3!+1", 7},
        {"3!!", 720},
        {"2^3!", 64},
        {"3!-1", 5},
        {"|3-5|*2", 4},
        {"||-2||", 2},
        {"-|1-3|", -2},
        {"1 2", 12},  // a blank never ends a token
        {" 1 + 2 ", 3},
        {"PI", 3.14159265358979},
        {"Pi*2", 2 * 3.14159265358979},
        {"pi", 3.14159265358979},
        {"1e-3", 0.001},
        {"2.5E3", 2500},
        {"2.5e+2", 250},
        {".5", 0.5},
        {"5mV+1", 1.005},
        {"2KOhm/2", 1000},
        {"max(3;min(1;2))", 3},
        {"max(3)", 3},   // a two-argument name without ";" makes no row
        {"1+2>2", 1},    // relational operators bind weakest
        {"2*3=6", 1},
        {"1<2+3", 1},
        {"sin(0)+cos(0)", 1},
        {"2*sqr(9)", 6},
        {"sqr(9)*sqr(4)^2", 12},
    };
    for (const ValueCase& c : cases) {
        MathParser p;
        ASSERT_TRUE(p.StoreExpression(c.text)) << c.text << ": " << p.ErrorDescription();
        // ErrorDescription is not checked, because "1e-3" and its kind leave a unit message even
        // though they succeed.
        EXPECT_NEAR(p.Eval(), c.value, 1e-12) << c.text;
    }
}

TEST(MathParserVariables, NamesInOrderOfFirstAppearanceCaseSensitive)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("X1dB-x1db+X1dB*b2"));
    ASSERT_EQ(p.VarTop(), 3);
    EXPECT_EQ(p.VarName(1), "X1dB");
    EXPECT_EQ(p.VarName(2), "x1db");
    EXPECT_EQ(p.VarName(3), "b2");
    // An index outside 1 to VarTop is harmless when read: the name is empty and the value 0.
    EXPECT_EQ(p.VarName(4), "");
    EXPECT_EQ(p.VarName(0), "");
    p.VarValue(1, 10);
    p.VarValue(2, 3);
    p.VarValue(3, 2);
    p.VarValue(4, 99);  // ignored
    EXPECT_EQ(p.VarValue(4), 0.0);
    EXPECT_EQ(p.VarValue(0), 0.0);
    // Both uses of X1dB share variable 1, so the result is 10 - 3 + 10*2 = 27.
    EXPECT_EQ(p.Eval(), 27.0);
}

TEST(MathParserVariables, ImpliedMultiplicationAndTokensThatSwallowSigns)
{
    struct Case {
        const char* text;
        std::vector<std::string> names;
        double x;  // value given to every variable
        double value;
    };
    // "3y^2" is 3*(2^2) = 12, not (3*2)^2 = 36. "3!x" is 6*2 = 12. In "rate-1" the minus after the
    // "e" is taken like the sign of an exponent, so the whole text is one variable and yields 7
    // instead of 6.
    const Case cases[] = {
        {"2x", {"x"}, 3, 6},
        {"3y^2", {"y"}, 2, 12},  // the implied "*" ranks below "^"
        {"x2", {"x2"}, 4, 4},
        {"2X1dB", {"X1dB"}, 5, 10},
        {"rate-1", {"rate-1"}, 7, 7},  // a name ending in "e" takes the sign
        {"3!x", {"x"}, 2, 12},
        {"a+b*a", {"a", "b"}, 2, 6},
    };
    for (const Case& c : cases) {
        MathParser p;
        ASSERT_TRUE(p.StoreExpression(c.text)) << c.text << ": " << p.ErrorDescription();
        // This must stop the test on a mismatch, since the loop below uses VarTop to index the
        // expected names.
        ASSERT_EQ(p.VarTop(), static_cast<Long>(c.names.size())) << c.text;
        for (Long i = 1; i <= p.VarTop(); ++i) {
            EXPECT_EQ(p.VarName(i), c.names[i - 1]) << c.text;
            p.VarValue(i, c.x);
        }
        EXPECT_EQ(p.Eval(), c.value) << c.text;
    }
}

TEST(MathParserVariables, StoringATextResetsValues)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression("a+1"));
    p.VarValue(1, 41);
    EXPECT_EQ(p.Eval(), 42.0);
    // Even an identical text clears the values, so a caller has to set them again after each
    // StoreExpression.
    ASSERT_TRUE(p.StoreExpression("a+1"));
    EXPECT_EQ(p.VarValue(1), 0.0);
    EXPECT_EQ(p.Eval(), 1.0);
}

// The message is compared character by character, including the two blanks after "pos" in the
// bracket and function messages.
struct ErrorCase {
    const char* text;
    const char* error;
};

TEST(MathParserErrors, EachFailureHasItsExactText)
{
    // Positions point at the character where parsing stopped: in "max(min(a;b);c)" that is the
    // second semicolon, the 13th character. A number directly before a bracket is read as a
    // function name, so "2(3)" fails although "2x" multiplies. For "5Hz" the final message is
    // about the variable name, replacing the number reader's unit message.
    const ErrorCase cases[] = {
        {"|x", "abs symbols |.| mismatch"},
        {"2(3)", "Function <2> unknown at pos  2"},
        {"foo(3)", "Function <foo> unknown at pos  4"},
        {"1+2)", "Too many closing brackets at pos  4"},
        {"  1+2)  ", "Too many closing brackets at pos  4"},  // positions count in the trimmed text
        {"max(min(a;b);c)", "syntax error at pos: 13"},
        {"1;2", "syntax error at pos: 2"},
        {"1|+|2", "syntax error at pos: 2"},
        {"*5", "missing argument"},
        {"5**2", "missing argument"},
        {"(*2)", "missing argument"},
        {"a<=>b", "missing argument"},
        {"!", "missing argument"},
        {"(1+2", "Not enough closing brackets"},
        {"sin(|1|", "Not enough closing brackets"},
        {"3a", "variable name must start with a letter: 3a"},
        {"1.2.3", "variable name must start with a letter: 1.2.3"},
        {"5Hz", "variable name must start with a letter: 5Hz"},
        {"1+_a", "variable name must start with a letter: _a"},
    };
    for (const ErrorCase& c : cases) {
        MathParser p;
        EXPECT_FALSE(p.StoreExpression(c.text)) << c.text;
        EXPECT_FALSE(p.ParsedOk()) << c.text;
        EXPECT_EQ(p.ErrorDescription(), c.error) << c.text;
        EXPECT_EQ(p.Eval(), 0.0) << c.text;
        EXPECT_EQ(p.ErrorDescription(), c.error) << c.text;  // Eval keeps the parse text
    }
}

// Builds a sum with the given number of operators and one operand more: Chain(2, "v") is
// "v0+v1+v2". With an empty prefix the operands are the numbers themselves.
std::string Chain(int operators, const std::string& prefix)
{
    std::string text = prefix + "0";
    for (int i = 1; i <= operators; ++i) text += "+" + prefix + std::to_string(i);
    return text;
}

TEST(MathParserLimits, NinetyNineRowsParseAndTheHundredthIsRefused)
{
    MathParser p;
    ASSERT_TRUE(p.StoreExpression(Chain(99, ""))) << p.ErrorDescription();
    EXPECT_EQ(p.RowCount(), 99);
    // The sum 0+1+...+99 is 4950.
    EXPECT_EQ(p.Eval(), 99.0 * 100 / 2);

    ASSERT_TRUE(p.StoreExpression(Chain(99, "v"))) << p.ErrorDescription();
    // 99 rows can name 100 different variables, so the variable list needs room for one more than
    // the row limit.
    EXPECT_EQ(p.VarTop(), 100);
    EXPECT_EQ(p.VarName(100), "v99");
    for (Long i = 1; i <= 100; ++i) p.VarValue(i, 1);
    EXPECT_EQ(p.Eval(), 100.0);

    // Each kind of row counts towards the limit: sums of numbers or variables, 150 postfix
    // factorials with one argument each, and 120 leading minus signs.
    for (const std::string& text : {Chain(100, ""), Chain(100, "v"), "1" + std::string(150, '!'), std::string(120, '-') + "1"}) {
        MathParser q;
        EXPECT_FALSE(q.StoreExpression(text));
        EXPECT_EQ(q.ErrorDescription(), "too many operators");
        EXPECT_EQ(q.Eval(), 0.0);
    }
}

TEST(MathParserErrorText, ClearedByASuccessfulParseApartFromTheUnitLeftover)
{
    MathParser p;
    // Before any text is stored the message is empty but ParsedOk is false, so an empty message
    // alone does not prove a successful parse.
    EXPECT_EQ(p.ErrorDescription(), "");
    EXPECT_FALSE(p.ParsedOk());
    EXPECT_FALSE(p.StoreExpression("(1"));
    ASSERT_TRUE(p.StoreExpression("1+1"));
    EXPECT_TRUE(p.ParsedOk());
    EXPECT_EQ(p.ErrorDescription(), "");
    ASSERT_TRUE(p.StoreExpression("1e-3*2"));
    // The reverse also holds: a message can remain after success. The number with its exponent is
    // still read as 0.001, so ParsedOk, not this text, tells whether parsing worked.
    EXPECT_EQ(p.ErrorDescription(), "unknown unit of measure: e-3");
    EXPECT_DOUBLE_EQ(p.Eval(), 0.002);
}

TEST(MathParserExpression, KeepsTheTextTrimmedOfBlanks)
{
    MathParser p;
    EXPECT_EQ(p.Expression(), "");
    // Outer blanks are removed and inner ones stay. The return value is ignored because the text
    // is kept whether or not it parses, as "(oops" shows.
    p.StoreExpression("  X1dB - X2dB ");
    EXPECT_EQ(p.Expression(), "X1dB - X2dB");
    p.StoreExpression("(oops");
    EXPECT_EQ(p.Expression(), "(oops");
}

}  // namespace
}  // namespace sentavo
