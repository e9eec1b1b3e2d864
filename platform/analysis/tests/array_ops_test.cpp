// Array operations: sums, subsets, joining, filling and element-wise arithmetic, and failures that
// leave the output alone.

#include "analysis/array_ops.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using analysis::Status;
using V = std::vector<double>;

TEST(ArrayOps, SumRunsInIndexOrder)
{
    // Left to right, 1e16 absorbs each 1 on its own; summed the other way round they would count.
    const V x{1e16, 1, 1, 1, 1};
    double s = 0;
    ASSERT_EQ(analysis::Sum(x, s), Status::Ok);
    EXPECT_EQ(s, 1e16);
    // An empty array is a valid sum here, unlike for Mean. s still holds 1e16, so the 0 below
    // proves that it was written.
    EXPECT_EQ(analysis::Sum({}, s), Status::Ok);
    EXPECT_EQ(s, 0);
}

TEST(ArrayOps, SubsetChecksTheWholePart)
{
    const V x{1, 2, 3, 4, 5};
    V out;
    ASSERT_EQ(analysis::Subset(x, 1, 3, out), Status::Ok);
    EXPECT_EQ(out, (V{2, 3, 4}));
    // Start 5 is one past the last element, which is allowed as long as no elements are taken.
    // Start 6 below fails even with length 0.
    ASSERT_EQ(analysis::Subset(x, 5, 0, out), Status::Ok);
    EXPECT_TRUE(out.empty());
    // Marker value: the three failing calls that follow must all leave it in place.
    out = {9};
    EXPECT_EQ(analysis::Subset(x, 3, 3, out), Status::OutOfRange);
    EXPECT_EQ(analysis::Subset(x, 6, 0, out), Status::OutOfRange);
    // 1 plus the largest size_t wraps to 0, so a bounds check that simply added start and length
    // would accept this part.
    EXPECT_EQ(analysis::Subset(x, 1, std::numeric_limits<std::size_t>::max(), out), Status::OutOfRange);
    EXPECT_EQ(out, (V{9}));
}

TEST(ArrayOps, JoinAndFill)
{
    // The empty part in the middle adds nothing, and the values show that parts keep their order
    // instead of being sorted.
    const std::vector<V> parts{{3, 4}, {}, {1, 2}};
    EXPECT_EQ(analysis::Join(parts), (V{3, 4, 1, 2}));
    EXPECT_EQ(analysis::Filled(3, 1), (V{1, 1, 1}));
}

TEST(ArrayOps, ElementWiseOperations)
{
    // Chosen so that every result, quotients included, is exact in binary, which lets the vectors
    // be compared with plain equality.
    const V a{1, -2, 6}, b{2, 4, -3};
    V out;
    ASSERT_EQ(analysis::Add(a, b, out), Status::Ok);
    EXPECT_EQ(out, (V{3, 2, 3}));
    ASSERT_EQ(analysis::Subtract(a, b, out), Status::Ok);
    EXPECT_EQ(out, (V{-1, -6, 9}));
    ASSERT_EQ(analysis::Multiply(a, b, out), Status::Ok);
    EXPECT_EQ(out, (V{2, -8, -18}));
    ASSERT_EQ(analysis::Divide(a, b, out), Status::Ok);
    EXPECT_EQ(out, (V{0.5, -0.5, -2}));
    ASSERT_EQ(analysis::Scale(a, 2, 1, out), Status::Ok);
    EXPECT_EQ(out, (V{3, -3, 13}));
}

TEST(ArrayOps, ElementWiseFailuresLeaveOutputAlone)
{
    const double big = std::numeric_limits<double>::max();
    V out{7};
    EXPECT_EQ(analysis::Add(V{1}, V{1, 2}, out), Status::LengthMismatch);
    // The first quotient is valid and only the second divisor is zero, so this catches a version
    // that writes out while it is still computing.
    EXPECT_EQ(analysis::Divide(V{1, 2}, V{1, 0}, out), Status::DivisionByZero);
    EXPECT_EQ(analysis::Multiply(V{big}, V{2}, out), Status::Overflow);
    EXPECT_EQ(analysis::Scale(V{big}, 2, 0, out), Status::Overflow);
    EXPECT_EQ(analysis::Add(V{std::numeric_limits<double>::quiet_NaN()}, V{1}, out), Status::InvalidArgument);
    EXPECT_EQ(out, (V{7}));
}

TEST(ArrayOps, ComplementOfLast)
{
    std::vector<double> out;
    const std::vector<double> sums{1, 2, 4};
    ASSERT_EQ(analysis::ComplementOfLast(sums, out), Status::Ok);
    EXPECT_EQ(out, (std::vector<double>{0.75, 0.5, 0}));
    // The result is not limited to 0 .. 1: with a total of -4 the first element is 1 - 2 / -4 =
    // 1.5.
    const std::vector<double> negativeTotal{2, -4};
    ASSERT_EQ(analysis::ComplementOfLast(negativeTotal, out), Status::Ok);
    EXPECT_EQ(out, (std::vector<double>{1.5, 0}));

    out = {9};
    const std::vector<double> zeroTotal{1, 0};
    EXPECT_EQ(analysis::ComplementOfLast(zeroTotal, out), Status::DivisionByZero);
    EXPECT_EQ(analysis::ComplementOfLast({}, out), Status::EmptyInput);
    // Both inputs are finite and the divisor is not zero, but 1e300 / 1e-300 exceeds the double
    // range, so the result is Overflow, not DivisionByZero.
    const std::vector<double> tiny{1e300, 1e-300};
    EXPECT_EQ(analysis::ComplementOfLast(tiny, out), Status::Overflow);
    EXPECT_EQ(out, std::vector<double>{9});
}
