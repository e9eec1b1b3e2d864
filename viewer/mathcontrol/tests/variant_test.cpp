// The Variant value: numeric text, numbers from scalars, and the Double matrix's rows and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "mathcontrol/variant.h"
#include "test_util.h"

using namespace mctest::common;

using mathcontrol::NumericText;
using mathcontrol::VariantArray;

namespace {

TEST(NumericText, WholeTextMustBeANumber)
{
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    // Blanks and tabs around the number are accepted, and digits may be missing on one side of the
    // point but not on both. An exponent too small for a double gives 0 instead of a refusal.
    const Case cases[] = {
        {"3.5", 3.5},     {" -2e3 ", -2000},   {"+.5", 0.5},      {"1.", 1},        {"\t7\t", 7},
        {"1E-2", 0.01},   {"abc", std::nullopt}, {"", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt},
        {"--1", std::nullopt}, {"1 2", std::nullopt}, {".", std::nullopt},   {"1e-400", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(NumericText(c.text), c.want) << '"' << c.text << '"';
    // Too large a number becomes an infinity with its sign, although the word inf itself is
    // refused.
    const auto big = NumericText("-1e400");
    ASSERT_TRUE(big);
    EXPECT_TRUE(std::isinf(*big) && *big < 0);
}

TEST(VariantNumber, ScalarsOnly)
{
    // An empty Variant counts as 0, while an array or matrix gives no number even when it holds a
    // single element.
    EXPECT_EQ(Variant().Number(), 0.0);
    EXPECT_EQ(Variant(Integer{-3}).Number(), -3.0);
    EXPECT_EQ(Variant(Long{70000}).Number(), 70000.0);
    EXPECT_EQ(Variant(2.5).Number(), 2.5);
    EXPECT_EQ(Variant("4.25").Number(), 4.25);
    EXPECT_EQ(Variant("x").Number(), std::nullopt);
    EXPECT_EQ(Variant::Array({1}).Number(), std::nullopt);
    EXPECT_EQ(Variant(VariantArray{0, {Variant(1.0)}}).Number(), std::nullopt);
    EXPECT_EQ(Variant(DoubleMatrix(0, 0, {{1}})).Number(), std::nullopt);
}

TEST(DoubleMatrix, RowsAndBounds)
{
    // The first two arguments are the lower bounds, so rows run from 1 to 2 and columns from 2 to
    // 3. Column 4, where the 3 stood, is gone after the cut.
    const DoubleMatrix m(1, 2, {{1, 2, 3}, {4, 5}});  // cut to the shorter row
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.cols, 2);
    EXPECT_TRUE(m.Holds(2, 3));
    EXPECT_FALSE(m.Holds(0, 2));
    EXPECT_FALSE(m.Holds(1, 4));
    EXPECT_EQ(m.At(2, 3), 5);
    EXPECT_EQ(m.At(1, 2), 1);
}

}  // namespace
