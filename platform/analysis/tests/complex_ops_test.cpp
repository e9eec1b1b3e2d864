// Complex numbers: scalar and array products, polar form and back.

#include "analysis/complex_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using analysis::Status;
using V = std::vector<double>;

// Element 1 of the array call is (0 + 1j)(0 + 1j) = -1 + 0j, so the sign of the product of
// imaginary parts is checked apart from the scalar example.
TEST(ComplexOps, ScalarAndArrayProducts)
{
    double re = 0, im = 0;
    // (1 + 2j)(3 + 4j) = 3 + 4j + 6j - 8 = -5 + 10j
    ASSERT_EQ(analysis::ComplexMultiply(1, 2, 3, 4, re, im), Status::Ok);
    EXPECT_EQ(re, -5);
    EXPECT_EQ(im, 10);

    V r, i;
    ASSERT_EQ(analysis::ComplexMultiply(V{1, 0}, V{2, 1}, V{3, 0}, V{4, 1}, r, i), Status::Ok);
    EXPECT_EQ(r, (V{-5, -1}));
    EXPECT_EQ(i, (V{10, 0}));
    // One array of another length is enough for a refusal.
    EXPECT_EQ(analysis::ComplexMultiply(V{1}, V{2}, V{3, 0}, V{4}, r, i), Status::LengthMismatch);
}

TEST(ComplexOps, PolarAndBack)
{
    V m, p;
    ASSERT_EQ(analysis::ToPolar(V{3, 0, -1, 0}, V{4, 2, 0, -1}, m, p), Status::Ok);
    // Index 2 is -1 + 0j, whose phase must be pi; an arctangent of im / re alone would give 0.
    EXPECT_EQ(m, (V{5, 2, 1, 1}));
    EXPECT_DOUBLE_EQ(p[0], std::atan(4.0 / 3.0));
    EXPECT_DOUBLE_EQ(p[1], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(p[2], std::numbers::pi);
    EXPECT_DOUBLE_EQ(p[3], -std::numbers::pi / 2);

    V re, im;
    ASSERT_EQ(analysis::ToRect(m, p, re, im), Status::Ok);
    const V wantRe{3, 0, -1, 0}, wantIm{4, 2, 0, -1};
    for (std::size_t k = 0; k < re.size(); ++k) {
        // The cosine of the double nearest pi / 2 is about 6e-17 rather than 0, so the way back
        // needs a tolerance.
        EXPECT_NEAR(re[k], wantRe[k], 1e-15) << k;
        EXPECT_NEAR(im[k], wantIm[k], 1e-15) << k;
    }
}
