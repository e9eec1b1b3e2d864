// Fitting and solving members: weighted lines, polynomials, matrix solving, complex products, S-parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// The third array holds deviations, not weights: each point counts with 1 / value^2, so 0.5 gives
// the weight 4.
TEST(RegressLinW, FitsWeightedLines)
{
    MathControl mc;
    double slope = 0, intercept = 0;
    ASSERT_EQ(mc.RegressLinW(Arr({0, 1, 2}), Arr({1, 3, 5}), Arr({1, 1, 1}), slope, intercept), kOk);
    EXPECT_DOUBLE_EQ(slope, 2);
    EXPECT_DOUBLE_EQ(intercept, 1);

    // w = (1, 1, 4): S = 6, Sx = 9, Sxx = 17, Sy = 14, Sxy = 26, D = 21
    ASSERT_EQ(mc.RegressLinW(Arr({0, 1, 2}, 1), Arr({0, 2, 3}), Arr({1, 1, 0.5}), slope, intercept), kOk);
    // The slope is (S * Sxy - Sx * Sy) / D = (156 - 126) / 21 and the intercept (Sxx * Sy - Sx *
    // Sxy) / D = (238 - 234) / 21. The x array starts at 1 and the others at 0, so points are
    // paired by position.
    EXPECT_DOUBLE_EQ(slope, 30.0 / 21);
    EXPECT_DOUBLE_EQ(intercept, 4.0 / 21);
}

TEST(RegressLinW, Failures)
{
    MathControl mc;
    double slope = 7, intercept = 8;
    // With all x equal to 1 the determinant is 3 * 3 - 3 * 3 = 0; no line can be told from a
    // vertical one.
    EXPECT_EQ(mc.RegressLinW(Arr({1, 1, 1}), Arr({1, 2, 3}), Arr({1, 1, 1}), slope, intercept),
              MathStatus::DivisionByZero);
    // A deviation of 0 would need the weight 1 / 0, so it fails even though the x values differ.
    EXPECT_EQ(mc.RegressLinW(Arr({0, 1}), Arr({1, 2}), Arr({1, 0}), slope, intercept), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.RegressLinW(Arr({0, 1}), Arr({1, 2, 3}), Arr({1, 1}), slope, intercept), MathStatus::InvalidCall);
    EXPECT_EQ(mc.RegressLinW(Arr({0, 1}), Variant(2.0), Arr({1, 1}), slope, intercept), MathStatus::TypeMismatch);
    EXPECT_EQ(slope, 7);
    EXPECT_EQ(intercept, 8);
}

// An order n fit returns n + 1 coefficients, the constant term first and starting at index 0
// whatever the bounds of x and y. For the noisy points the slope is 4.5 / 5 = 0.9 and the constant
// 1.25 - 0.9 * 1.5 = -0.1.
TEST(RegressPoly, RecoversPolynomialsOfOrderZeroToThree)
{
    struct Case {
        Long order;
        std::vector<double> x, y, want;
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4}, {2, 4, 4, 6}, {4}},                             // the mean of y
        {1, {0, 1, 2, 3}, {1, 3, 5, 7}, {1, 2}},                          // y = 1 + 2x
        {2, {-2, -1, 0, 1, 2, 3}, {7, 3.5, 1, -0.5, -1, -0.5}, {1, -2, 0.5}},  // 1 - 2x + x^2/2
        {3, {-2, -1, 0, 1, 2, 3}, {-6, 0, 0, 0, 6, 24}, {0, -1, 0, 1}},   // x^3 - x
        // a line through noisy points: the least-squares fit of (0,0) (1,1) (2,1) (3,3)
        {1, {0, 1, 2, 3}, {0, 1, 1, 3}, {-0.1, 0.9}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        Variant x = Arr(c.x, 1), y = Arr(c.y, 1), coef;
        ASSERT_EQ(mc.RegressPoly(x, y, c.order, coef), kOk) << c.order;
        // The tolerance is wider than elsewhere because the coefficients come out of an equation
        // system and carry its rounding.
        EXPECT_TRUE(IsArray(coef, c.want, 0, 1e-9)) << c.order;
    }
}

TEST(RegressPoly, ReportsProgressAndMatchesLengthsInPlace)
{
    MathControl mc;
    std::vector<std::string> messages;
    mc.SetMathMessageHandler([&](const std::string& t) { messages.push_back(t); });
    Variant x = Arr({-2, -1, 0, 1, 2, 3}), y = Arr({-6, 0, 0, 0, 6, 24}), coef;
    ASSERT_EQ(mc.RegressPoly(x, y, 3, coef), kOk);
    const std::vector<std::string> want{"calculating regression 3-th order, please wait...",
                                        "moment must be calculated slow", "solving equation system",
                                        "equation system solved"};
    // The texts and their order are both checked, so rewording a message or moving a step in the
    // fit breaks this test.
    EXPECT_EQ(messages, want);

    // x is grown with zeros to y's bounds; the mean of y is the order-0 fit
    x = Arr({1, 2});
    y = Arr({3, 5, 7}, 2);
    ASSERT_EQ(mc.RegressPoly(x, y, 0, coef), kOk);
    // The caller's x itself is changed: it now has a third element and starts at 2 like y. The
    // added zero does not disturb the fit, because an order 0 fit does not depend on x.
    EXPECT_TRUE(IsArray(x, {1, 2, 0}, 2));
    EXPECT_TRUE(IsArray(coef, {5}, 0, 1e-12));
}

TEST(RegressPoly, Failures)
{
    MathControl mc;
    std::vector<std::string> messages;
    mc.SetMathMessageHandler([&](const std::string& t) { messages.push_back(t); });
    const Variant kept = Variant("kept");

    // all x equal: the normal matrix is singular and its second pivot is 0
    Variant x = Arr({1, 1, 1}), y = Arr({1, 2, 3}), coef = kept;
    // Three points at x = 1 give the matrix rows (3, 3) and (3, 3). Eliminating the first column
    // leaves 3 - 3 = 0 as the second pivot.
    EXPECT_EQ(mc.RegressPoly(x, y, 1, coef), MathStatus::DivisionByZero);
    EXPECT_EQ(coef, kept);
    // The fourth message, that the system is solved, must be missing, because the failure happens
    // during the solving. The size is asserted first since the lines below index into the list.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "calculating regression 1-th order, please wait...");
    EXPECT_EQ(messages[2], "solving equation system");

    messages.clear();
    EXPECT_EQ(mc.RegressPoly(x, y, -1, coef), MathStatus::SubscriptOutOfRange);
    // The start message goes out before the order is checked, so a refused order is still
    // announced, but no later step is reported.
    EXPECT_EQ(messages, std::vector<std::string>{"calculating regression -1-th order, please wait..."});
    EXPECT_EQ(mc.RegressPoly(x, y, 20000, coef), MathStatus::Overflow);
    EXPECT_EQ(mc.RegressPoly(x, y, 5000, coef), MathStatus::OutOfMemory);
    Variant untyped = Untyped({Variant(1.0)});
    // The one element is a valid number, so it is not the content that is refused here. The next
    // case has the matching length and fails because of its text.
    EXPECT_EQ(mc.RegressPoly(untyped, y, 1, coef), MathStatus::TypeMismatch);
    Variant text = Untyped({Variant("a"), Variant(1.0), Variant(2.0)});
    EXPECT_EQ(mc.RegressPoly(text, y, 1, coef), MathStatus::TypeMismatch);
    EXPECT_EQ(coef, kept);
}

// Residuals are y minus the fitted value, with their sign, so the plain error is a mean in which
// opposite residuals cancel. The RMS form squares them first: (0, 1, 0) gives 1/3 and the root of
// 1/3.
TEST(RegressError, MeanAndRmsResiduals)
{
    MathControl mc;
    // p = 1 + 2x gives (1, 3, 5); residuals (0, 1, 0)
    const Variant x = Arr({0, 1, 2}, 1), y = Arr({1, 4, 5}, 1), c = Arr({1, 2});
    double e = 0, rms = 0, eFalse = 0, rmsFalse = 0;
    ASSERT_EQ(mc.RegressError(x, y, c, std::nullopt, e), kOk);
    ASSERT_EQ(mc.RegressErrorRMS(x, y, c, std::nullopt, rms), kOk);
    EXPECT_DOUBLE_EQ(e, 1.0 / 3);
    EXPECT_DOUBLE_EQ(rms, std::sqrt(1.0 / 3));
    // Passing false must give exactly what leaving the argument out gives.
    ASSERT_EQ(mc.RegressError(x, y, c, false, eFalse), kOk);
    ASSERT_EQ(mc.RegressErrorRMS(x, y, c, false, rmsFalse), kOk);
    EXPECT_EQ(e, eFalse);
    EXPECT_EQ(rms, rmsFalse);

    // in dB against the constant 10: 20 dB - 20 dB and 40 dB - 20 dB
    ASSERT_EQ(mc.RegressError(Arr({0, 1}), Arr({10, 100}), Arr({10}), true, e), kOk);
    // The residuals are 0 and 20 dB: their mean is 10, and the RMS is the root of (0 + 400) / 2 =
    // 200.
    ASSERT_EQ(mc.RegressErrorRMS(Arr({0, 1}), Arr({10, 100}), Arr({10}), true, rms), kOk);
    EXPECT_NEAR(e, 10, 1e-12);
    EXPECT_NEAR(rms, std::sqrt(200.0), 1e-12);
    // a zero level counts as -1000 dB instead of failing
    ASSERT_EQ(mc.RegressError(Arr({5}), Arr({0}), Arr({1}), true, e), kOk);
    EXPECT_EQ(e, -1000);
    // Here the fitted value is the zero level, so the sign turns: 0 dB - (-1000 dB) = 1000.
    ASSERT_EQ(mc.RegressError(Arr({5}), Arr({1}), Arr({0}), true, e), kOk);
    EXPECT_EQ(e, 1000);

    e = 3;
    EXPECT_EQ(mc.RegressError(Arr({0, 1}), Arr({1}), c, std::nullopt, e), MathStatus::SubscriptOutOfRange);
    // With no points the mean would be a division by the count 0.
    EXPECT_EQ(mc.RegressErrorRMS(Arr({}), Arr({}), c, std::nullopt, e), MathStatus::DivisionByZero);
    EXPECT_EQ(e, 3);
}

TEST(MatrixSolve, EliminatesWithoutPivoting)
{
    MathControl mc;
    Variant r;
    ASSERT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{2, 0}, {0, 4}})), Arr({2, 8}), r), kOk);
    EXPECT_TRUE(IsArray(r, {1, 2}, 0));

    // solution (1, 2, 3); the last row only becomes usable after elimination
    const Variant a = Variant(DoubleMatrix(1, 1, {{2, 1, 1}, {1, 3, 2}, {1, 0, 0}}));
    const Variant b = Arr({7, 13, 1}, 1);
    // The last diagonal element starts as 0. After the first column is cleared it is -0.5, after
    // the second -0.2, with -0.6 on the right side, which gives 3. Substituting back gives 2 and
    // 1.
    ASSERT_EQ(mc.MatrixSolve(a, b, r), kOk);
    // The result takes the lower bound 1 of the inputs.
    EXPECT_TRUE(IsArray(r, {1, 2, 3}, 1, 1e-12));
    // the caller's arrays are untouched
    EXPECT_EQ(a, Variant(DoubleMatrix(1, 1, {{2, 1, 1}, {1, 3, 2}, {1, 0, 0}})));
    EXPECT_EQ(b, Arr({7, 13, 1}, 1));

    ASSERT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{4}})), Arr({2}), r), kOk);
    EXPECT_TRUE(IsArray(r, {0.5}, 0));
}

TEST(MatrixSolve, Failures)
{
    MathControl mc;
    Variant r = Variant("kept");
    // solvable, but the first pivot is 0 and nothing reorders the rows
    EXPECT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{0, 1}, {1, 0}})), Arr({1, 1}), r),
              MathStatus::DivisionByZero);
    // The second row is twice the first, so the second pivot becomes 4 - 2 * 2 = 0 and the system
    // has no unique solution.
    EXPECT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{1, 2}, {2, 4}})), Arr({1, 1}), r),
              MathStatus::DivisionByZero);
    EXPECT_EQ(mc.MatrixSolve(Arr({1, 2}), Arr({1, 1}), r), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{1, 0}, {0, 1}})), Arr({1}), r),
              MathStatus::SubscriptOutOfRange);
    // Two rows with one column are not square, so the second column is missing.
    EXPECT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 0, {{1}, {1}})), Arr({1, 1}), r),
              MathStatus::SubscriptOutOfRange);
    // The matrix is square, but its columns start at 5 and its rows at 0. Both dimensions have to
    // use the same bounds.
    EXPECT_EQ(mc.MatrixSolve(Variant(DoubleMatrix(0, 5, {{1, 0}, {0, 1}})), Arr({1, 1}), r),
              MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(r, Variant("kept"));
}

// The first element is the constant term whatever its index: 1 + 2 * 2 + 3 * 4 = 17 for lower
// bound 0 as well as 5. An empty array gives 0, and the text "2" counts as a number, so 1 + 2 * 10
// = 21.
TEST(PolyCalc, EvaluatesFromTheConstantTermUp)
{
    MathControl mc;
    struct Case {
        Variant c;
        double x, want;
    };
    const Case cases[] = {
        {Arr({1, 2, 3}), 2, 17}, {Arr({1, 2, 3}, 5), 2, 17}, {Arr({1, 2, 3}), 0, 1},
        {Arr({1, 2, 3}), -1, 2}, {Arr({}), 3, 0},            {Untyped({Variant(1.0), Variant("2")}), 10, 21},
    };
    for (const auto& c : cases) {
        double r = -1;
        ASSERT_EQ(mc.PolyCalc(c.c, c.x, r), kOk) << c.want;
        EXPECT_EQ(r, c.want);
    }
    double r = 0;
    EXPECT_EQ(mc.PolyCalc(Untyped({Variant("c")}), 1, r), MathStatus::TypeMismatch);
    // The square of 1e200 does not fit a Double.
    EXPECT_EQ(mc.PolyCalc(Arr({0, 0, 1}), 1e200, r), MathStatus::Overflow);
    EXPECT_EQ(mc.PolyCalc(Variant(1.0), 1, r), MathStatus::TypeMismatch);
}

TEST(ComplexProducts, ElementAndArray)
{
    MathControl mc;
    std::vector<std::string> boxes;
    mc.SetMessageBoxHandler([&](const std::string& t) { boxes.push_back(t); });
    Variant re, im;
    // (1 + 2j)(3 + 4j) = -5 + 10j
    ASSERT_EQ(mc.ElementComplexMult(1, 2, 3, 4, re, im), kOk);
    EXPECT_EQ(re, Variant(-5.0));
    EXPECT_EQ(im, Variant(10.0));
    // The scalar form still works but shows a message box on the call; the handler catches it, so
    // the test can check the text.
    EXPECT_EQ(boxes, std::vector<std::string>{"Old Function ElementComplexMult called"});

    // The order is real and imaginary part of the first factor, then of the second. The second
    // elements are j * j = -1. The result takes its lower bound from the first array.
    ASSERT_EQ(mc.ArrayComplexMult(Arr({1, 0}, 3), Arr({2, 1}), Arr({3, 0}), Arr({4, 1}), re, im), kOk);
    EXPECT_TRUE(IsArray(re, {-5, -1}, 3));
    EXPECT_TRUE(IsArray(im, {10, 0}, 3));
    EXPECT_EQ(mc.ArrayComplexMult(Arr({1}), Arr({2}), Arr({3, 0}), Arr({4}), re, im), MathStatus::InvalidCall);
    // The count is still 1, so the array form shows no message box, neither on success nor on
    // failure.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST(SParameter, RatioOfSignalTwoToSignalOne)
{
    using C = std::complex<double>;
    // a phase difference that crosses +-pi between neighbours (3 rad, then -3 rad) is unwrapped
    // on the way; the ratio itself is unaffected
    const std::vector<C> z1{{1, 0}, {2, 2}, {-1, 0}, {1, 0}, {1, 0}};
    // The last two entries have phases 3 and -3 against a phase of 0 in z1, which makes the jump
    // across pi.
    const std::vector<C> z2{{0, 2}, {4, 0}, {0.5, 0.5}, std::polar(2.0, 3.0), std::polar(0.5, -3.0)};
    std::vector<double> re1, im1, re2, im2;
    for (std::size_t k = 0; k < z1.size(); ++k) {
        re1.push_back(z1[k].real());
        im1.push_back(z1[k].imag());
        re2.push_back(z2[k].real());
        im2.push_back(z2[k].imag());
    }
    MathControl mc;
    Variant outRe, outIm;
    ASSERT_EQ(mc.SParameter(Arr(re1, 1), Arr(im1, 1), Arr(re2), Arr(im2), outRe, outIm), kOk);
    std::vector<double> wantRe, wantIm;
    for (std::size_t k = 0; k < z1.size(); ++k) {
        // The expected ratio comes from a direct complex division, for instance 4 / (2 + 2j) = 1 -
        // 1j, and so needs no unwrapping to compare with.
        const C q = z2[k] / z1[k];
        wantRe.push_back(q.real());
        wantIm.push_back(q.imag());
    }
    EXPECT_TRUE(IsArray(outRe, wantRe, 1, 1e-12));
    EXPECT_TRUE(IsArray(outIm, wantIm, 1, 1e-12));

    outRe = Variant();
    // Signal one is 0 here, and the ratio divides by it.
    EXPECT_EQ(mc.SParameter(Arr({0}), Arr({0}), Arr({1}), Arr({1}), outRe, outIm), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.SParameter(Arr({1, 1}), Arr({0, 0}), Arr({1}), Arr({1}), outRe, outIm), MathStatus::InvalidCall);
    Variant untyped = Untyped({Variant(1.0)});
    // The inputs are valid; the call fails because the variable meant for the real part already
    // holds an untyped array.
    EXPECT_EQ(mc.SParameter(Arr({1}), Arr({0}), Arr({1}), Arr({1}), untyped, outIm), MathStatus::TypeMismatch);
}

TEST(ReflImp, ReflectionTerms)
{
    MathControl mc;
    Variant a, b;
    ASSERT_EQ(mc.ReflImp(Arr({0}), Arr({0}), a, b), kOk);
    EXPECT_TRUE(IsArray(a, {0}, 0));
    EXPECT_TRUE(IsArray(b, {-1}, 0));

    ASSERT_EQ(mc.ReflImp(Arr({0, 1, 0.5}, 1), Arr({0, 2, -0.5}, 1), a, b), kOk);
    // The expected numbers follow from a = -2y and b = x^2 + y^2 - 1 for inputs x and y. The pair
    // (1, 2) gives -4 and 1 + 4 - 1 = 4; the pair (0.5, -0.5) gives 1 and -0.5.
    EXPECT_TRUE(IsArray(a, {0, -4, 1}, 1));
    EXPECT_TRUE(IsArray(b, {-1, 4, -0.5}, 1));

    EXPECT_EQ(mc.ReflImp(Arr({0, 1}), Arr({0}), a, b), MathStatus::SubscriptOutOfRange);
    // The square of 1e200 overflows, although the input itself is a valid Double.
    EXPECT_EQ(mc.ReflImp(Arr({1e200}), Arr({0}), a, b), MathStatus::Overflow);
}

}  // namespace
