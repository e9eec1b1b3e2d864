// Array members: reshaping, shifting, bins, parts, moments, derivative, scaling and sums.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

TEST(ArrayAdjustIndex, GrowsTheShorterToTheLongersBounds)
{
    MathControl mc;
    // Starts as a number so that the IsEmpty check below proves the call cleared it.
    Variant r = Variant(1.0);

    // The second argument of Arr is the lower bound, 0 by default. b's only element sits at index
    // 1 and must move to index 0, because values are kept by position and not by index.
    Variant a = Arr({1, 2, 3}), b = Arr({5}, 1);
    ASSERT_EQ(mc.ArrayAdjustIndex(a, b, r), kOk);
    EXPECT_TRUE(IsArray(a, {1, 2, 3}, 0));
    EXPECT_TRUE(IsArray(b, {5, 0, 0}, 0));
    EXPECT_TRUE(r.IsEmpty());

    // Here the longer array is the second one, so a moves from -2 up to 4 and is padded with one
    // zero.
    a = Arr({7}, -2);
    b = Arr({1, 2}, 4);
    ASSERT_EQ(mc.ArrayAdjustIndex(a, b, r), kOk);
    EXPECT_TRUE(IsArray(a, {7, 0}, 4));
    EXPECT_TRUE(IsArray(b, {1, 2}, 4));

    // equal counts: b takes a's bounds, values kept
    a = Arr({1, 2});
    b = Arr({7, 8}, 3);
    ASSERT_EQ(mc.ArrayAdjustIndex(a, b, r), kOk);
    EXPECT_TRUE(IsArray(b, {7, 8}, 0));
}

TEST(ArrayAdjustIndex, OnlyDoubleArraysAreReshaped)
{
    MathControl mc;
    Variant r;
    // b is the shorter array and would have to grow, which an untyped array cannot do; the check
    // after the call makes sure its element is still the Integer it was.
    Variant a = Arr({1, 2, 3}), b = Untyped({Variant(Integer{1})});
    EXPECT_EQ(mc.ArrayAdjustIndex(a, b, r), MathStatus::TypeMismatch);
    EXPECT_EQ(b, Untyped({Variant(Integer{1})}));
    // same bounds: nothing to reshape, so untyped arrays pass
    Variant c = Untyped({Variant(1.0), Variant("x")}), d = Untyped({Variant(2.0), Variant(3.0)});
    EXPECT_EQ(mc.ArrayAdjustIndex(c, d, r), kOk);
    // A scalar is refused in either argument position.
    Variant s = Variant(3.0);
    EXPECT_EQ(mc.ArrayAdjustIndex(a, s, r), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ArrayAdjustIndex(s, a, r), MathStatus::TypeMismatch);
}

TEST(ArraySetDim, ShapesTheTargetLikeTheSource)
{
    MathControl mc;
    Variant r;
    Variant t;
    // An Empty target becomes a fresh zero array; the source's nines are not copied, only its
    // bounds 2 .. 4.
    ASSERT_EQ(mc.ArraySetDim(Arr({9, 9, 9}, 2), t, r), kOk);
    EXPECT_TRUE(IsArray(t, {0, 0, 0}, 2));

    t = Arr({4, 5, 6, 7});
    // Shrinking keeps the leading values by position: 4 and 5 move from indices 0 and 1 to 1 and
    // 2, while 6 and 7 are dropped.
    ASSERT_EQ(mc.ArraySetDim(Arr({0, 0}, 1), t, r), kOk);
    EXPECT_TRUE(IsArray(t, {4, 5}, 1));

    t = Arr({4});
    // The source's elements do not matter here, so an untyped array of texts serves as a shape as
    // well as a Double array does.
    ASSERT_EQ(mc.ArraySetDim(Untyped({Variant("a"), Variant("b")}, 3), t, r), kOk);
    EXPECT_TRUE(IsArray(t, {4, 0}, 3));

    // The target must be a Double array or Empty, even when, as here, its count already equals the
    // source's.
    Variant untyped = Untyped({Variant(1.0)});
    EXPECT_EQ(mc.ArraySetDim(Arr({1}), untyped, r), MathStatus::TypeMismatch);
    Variant scalar = Variant(2.0);
    EXPECT_EQ(mc.ArraySetDim(Arr({1}), scalar, r), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ArraySetDim(Variant(1.0), t, r), MathStatus::TypeMismatch);
}

TEST(ArrayShift, RotatesBothWays)
{
    struct Case {
        bool left;
        Long shift;
        std::vector<double> want;
    };
    // A left shift by s puts the element at position (i + s) mod 5 into position i, and a right
    // shift is a left shift by -s. So left 7 acts as left 2, left -7 as left 3, and right 12 as
    // right 2.
    const Case cases[] = {
        {true, 2, {3, 4, 5, 1, 2}},  {true, -2, {4, 5, 1, 2, 3}}, {true, 7, {3, 4, 5, 1, 2}},
        {true, 0, {1, 2, 3, 4, 5}},  {true, 5, {1, 2, 3, 4, 5}},  {true, -7, {4, 5, 1, 2, 3}},
        {false, 2, {4, 5, 1, 2, 3}}, {false, -2, {3, 4, 5, 1, 2}}, {false, 12, {4, 5, 1, 2, 3}},
        {false, 1, {5, 1, 2, 3, 4}},
        // the extremes of a Long reduce without overflow: -2147483648 = -3, 2147483647 = 2 (mod 5)
        {true, std::numeric_limits<Long>::min(), {3, 4, 5, 1, 2}},
        {false, std::numeric_limits<Long>::max(), {4, 5, 1, 2, 3}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        Variant out;
        // A lower bound of 1 shows that the rotation works on positions and that the output takes
        // over the input's bounds.
        const Variant in = Arr({1, 2, 3, 4, 5}, 1);
        ASSERT_EQ(c.left ? mc.ArrayShiftLeft(in, out, c.shift) : mc.ArrayShiftRight(in, out, c.shift), kOk);
        EXPECT_TRUE(IsArray(out, c.want, 1)) << (c.left ? "left " : "right ") << c.shift;
    }
}

TEST(ArrayShift, EmptyAndSingleArrays)
{
    MathControl mc;
    Variant out = Variant(1.0);
    // The shift is reduced modulo the count, so a nonzero shift of an empty array divides by zero,
    // and the output must keep its old value.
    EXPECT_EQ(mc.ArrayShiftLeft(Arr({}), out, 1), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.ArrayShiftRight(Arr({}), out, -3), MathStatus::DivisionByZero);
    EXPECT_EQ(out, Variant(1.0));
    // A zero shift needs no reduction, so even an empty array passes and hands on its lower bound.
    ASSERT_EQ(mc.ArrayShiftLeft(Arr({}, 2), out, 0), kOk);
    EXPECT_TRUE(IsArray(out, {}, 2));
    // Any shift modulo a count of 1 is 0, so the single element stays where it is.
    ASSERT_EQ(mc.ArrayShiftRight(Arr({8}), out, 123456), kOk);
    EXPECT_TRUE(IsArray(out, {8}, 0));
    EXPECT_EQ(mc.ArrayShiftLeft(Untyped({Variant(1.0), Variant("x")}), out, 1), MathStatus::TypeMismatch);
}

TEST(ArrayBins, GetDiscMapsFrequencyToBin)
{
    struct Case {
        Long lower;
        double fs, f;
        Long want;
    };
    // With eight elements the bin is f / fs * 8 + 4 + lower, so frequency 0 falls on the middle.
    // For fs = 16 and f = 2 that is 1 + 4 = 5; for lower = 3, fs = 8 and f = -4 it is -4 + 4 + 3 =
    // 3.
    const Case cases[] = {
        {0, 8, 0, 4}, {0, 8, -4, 0}, {3, 8, 0, 7}, {3, 8, -4, 3},
        {0, 8, 0.5, 4},  // 4.5 rounds to the even 4
        {0, 8, 1.5, 6},  // 5.5 rounds to 6
        {0, 16, 2, 5},
    };
    MathControl mc;
    for (const auto& c : cases) {
        Long bin = -99;
        ASSERT_EQ(mc.ArrayGetDisc(Arr(std::vector<double>(8, 0.0), c.lower), c.fs, c.f, bin), kOk);
        EXPECT_EQ(bin, c.want) << c.lower << " " << c.fs << " " << c.f;
    }
    // The failing calls below must leave this 7 in place.
    Long bin = 7;
    EXPECT_EQ(mc.ArrayGetDisc(Arr({0, 0}), 0, 1, bin), MathStatus::DivisionByZero);
    // The bin would be near 2e12, far beyond the range of a Long.
    EXPECT_EQ(mc.ArrayGetDisc(Arr({0, 0}), 1, 1e12, bin), MathStatus::Overflow);
    EXPECT_EQ(mc.ArrayGetDisc(Variant(1.0), 1, 1, bin), MathStatus::TypeMismatch);
    EXPECT_EQ(bin, 7);
}

TEST(ArrayBins, GetContSpansAQuarterOfTheSpanEachWay)
{
    MathControl mc;
    const Variant s = Arr({0, 0, 0, 0, 0});
    double r = 0;
    struct Case {
        Long index;
        double want;
    };
    // The result is (index - lower) / (count - 1) * fs / 2 - fs / 4. With five elements and fs =
    // 8, index 1 gives 1 / 4 * 4 - 2 = -1, and the two ends give -2 and 2.
    for (auto c : {Case{4, 2}, Case{0, -2}, Case{2, 0}, Case{1, -1}}) {
        ASSERT_EQ(mc.ArrayGetCont(s, 8, c.index, r), kOk);
        EXPECT_DOUBLE_EQ(r, c.want) << c.index;
    }
    // The index counts from the lower bound: 12 is the last of 10 .. 12, so the result is fs / 4 =
    // 1.
    ASSERT_EQ(mc.ArrayGetCont(Arr({0, 0, 0}, 10), 4, 12, r), kOk);
    EXPECT_DOUBLE_EQ(r, 1);
    // A single element leaves count - 1 = 0 as the divisor.
    EXPECT_EQ(mc.ArrayGetCont(Arr({0}), 8, 0, r), MathStatus::DivisionByZero);
}

TEST(ArrayGetPart, CutsElementsFirstToLast)
{
    MathControl mc;
    const Variant in = Arr({10, 20, 30, 40, 50}, 1);
    Variant out;
    // Both ends are included, and the result starts at 1 whatever the first index is.
    ASSERT_EQ(mc.ArrayGetPart(in, out, 2, 4), kOk);
    EXPECT_TRUE(IsArray(out, {20, 30, 40}, 1));
    ASSERT_EQ(mc.ArrayGetPart(in, out, 5, 5), kOk);
    EXPECT_TRUE(IsArray(out, {50}, 1));
    ASSERT_EQ(mc.ArrayGetPart(in, out, 1, 5), kOk);
    EXPECT_TRUE(IsArray(out, {10, 20, 30, 40, 50}, 1));

    out = Variant(1.0);
    // One end below the bounds, one end above them, and a reversed range, which is an error and
    // not an empty result.
    EXPECT_EQ(mc.ArrayGetPart(in, out, 0, 2), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayGetPart(in, out, 4, 6), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayGetPart(in, out, 4, 3), MathStatus::SubscriptOutOfRange);
    // The length of this range is 2^32, which a Long cannot hold, so the bounds must be rejected
    // without relying on a Long difference.
    EXPECT_EQ(mc.ArrayGetPart(in, out, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max()),
              MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(out, Variant(1.0));
}

TEST(ArrayMoment, PlainAndWeighted)
{
    MathControl mc;
    const Variant x = Arr({1, 2, 3}, 1);
    Variant r;
    // Without weights the result is the bare sum of powers, 1 + 4 + 9 = 14, not divided by the
    // count.
    ASSERT_EQ(mc.ArrayMoment(x, Variant(2.0), nullptr, r), kOk);
    EXPECT_EQ(r, Variant(14.0));
    // Power 0 turns each element into 1, so the sum is the count; the exponent may be any numeric
    // Variant, here an Integer.
    ASSERT_EQ(mc.ArrayMoment(x, Variant(Integer{0}), nullptr, r), kOk);
    EXPECT_EQ(r, Variant(3.0));
    // sum(w * x^k) / sum(w) = (1 + 2 + 6) / 4
    const Variant w = Arr({1, 1, 2}, 1);
    ASSERT_EQ(mc.ArrayMoment(x, Variant(1.0), &w, r), kOk);
    EXPECT_EQ(r, Variant(2.25));
    // (1 + 4 + 18) / 4
    ASSERT_EQ(mc.ArrayMoment(x, Variant(2.0), &w, r), kOk);
    EXPECT_EQ(r, Variant(5.75));
}

TEST(ArrayMoment, Failures)
{
    MathControl mc;
    Variant r = Variant(-1.0);
    const Variant zeros = Arr({0, 0});
    // Weights that add up to 0 leave nothing to divide by.
    EXPECT_EQ(mc.ArrayMoment(Arr({1, 2}), Variant(1.0), &zeros, r), MathStatus::DivisionByZero);
    // The next three follow the power operator: a negative base with a fractional exponent, 0 to a
    // negative power, and 1e400, which is beyond the largest double.
    EXPECT_EQ(mc.ArrayMoment(Arr({-4}), Variant(0.5), nullptr, r), MathStatus::InvalidCall);
    EXPECT_EQ(mc.ArrayMoment(Arr({1, 0}), Variant(-1.0), nullptr, r), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.ArrayMoment(Arr({1e200}), Variant(2.0), nullptr, r), MathStatus::Overflow);
    EXPECT_EQ(mc.ArrayMoment(Arr({1}), Variant("k"), nullptr, r), MathStatus::TypeMismatch);
    // Weights are read at the indices of x, so a shorter weight array runs out at index 1.
    const Variant shortW = Arr({1});
    EXPECT_EQ(mc.ArrayMoment(Arr({1, 2}), Variant(1.0), &shortW, r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(r, Variant(-1.0));
}

TEST(ArrayMoments, CountThenPowerSums)
{
    MathControl mc;
    // The output starts as an untyped array holding text, to show that whatever it held is
    // replaced.
    Variant out = Untyped({Variant("old")}), r = Variant(1.0);
    // Element k of the output is the sum of x^k for k = 0 .. 2, so the output starts at 0 although
    // the input starts at 7: 3, 1 + 2 + 3 and 1 + 4 + 9.
    ASSERT_EQ(mc.ArrayMoments(Arr({1, 2, 3}, 7), out, 2, r), kOk);
    EXPECT_TRUE(IsArray(out, {3, 6, 14}, 0));
    EXPECT_TRUE(r.IsEmpty());
    ASSERT_EQ(mc.ArrayMoments(Arr({1, 2, 3}), out, 0, r), kOk);
    EXPECT_TRUE(IsArray(out, {3}, 0));
    // Odd powers keep the sign: 2 - 1 = 1 and 8 - 1 = 7, while the squares add up to 5.
    ASSERT_EQ(mc.ArrayMoments(Arr({2, -1}), out, 3, r), kOk);
    EXPECT_TRUE(IsArray(out, {2, 1, 5, 7}, 0));
    // An empty input still gives one element per power, all zero.
    ASSERT_EQ(mc.ArrayMoments(Arr({}), out, 2, r), kOk);
    EXPECT_TRUE(IsArray(out, {0, 0, 0}, 0));

    // Order -1 leaves no valid upper bound for the output. Neither failure may disturb the zeros
    // stored by the call before.
    EXPECT_EQ(mc.ArrayMoments(Arr({1}), out, -1, r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.ArrayMoments(Arr({1e200}), out, 2, r), MathStatus::Overflow);
    EXPECT_TRUE(IsArray(out, {0, 0, 0}, 0));
}

TEST(ArrayMixMoment, SumsProductsOfPowers)
{
    struct Case {
        double ka, kb, want;
    };
    // Each sum runs over a^ka * b^kb with a = 1, 2, 3 and b = 4, 5, 6. Both 1.5 and 2.5 round to 2
    // and give 4 + 20 + 54 = 78, while 0.5 rounds to 0, which leaves the plain sum of b, 15.
    const Case cases[] = {
        {1, 1, 4 + 10 + 18},
        {2, 1, 4 + 20 + 54},
        {1.5, 1, 78},  // exponents are rounded, halves to even
        {2.5, 1, 78},
        {0.5, 1, 15},
        {-3, 1, 15},   // below 1 counts as no factor at all
        {0, 0, 3},
    };
    MathControl mc;
    for (const auto& c : cases) {
        // The inputs are rebuilt for each case because the call takes them by reference and may
        // reshape them.
        Variant a = Arr({1, 2, 3}), b = Arr({4, 5, 6}), r;
        ASSERT_EQ(mc.ArrayMixMoment(a, b, Variant(c.ka), Variant(c.kb), r), kOk) << c.ka << " " << c.kb;
        EXPECT_EQ(r, Variant(c.want)) << c.ka << " " << c.kb;
    }
}

TEST(ArrayMixMoment, MatchesLengthsInPlaceAndHandlesHugeExponents)
{
    MathControl mc;
    // a is shorter, so the call itself grows it to b's bounds 1 .. 5 with two zeros. At exponent 0
    // these padded zeros count as 1 each, hence the sum of 5.
    Variant a = Arr({1, 2, 3}), b = Arr({1, 1, 1, 1, 1}, 1), r;
    ASSERT_EQ(mc.ArrayMixMoment(a, b, Variant(0.0), Variant(0.0), r), kOk);
    EXPECT_EQ(r, Variant(5.0));  // the count of the longer array
    EXPECT_TRUE(IsArray(a, {1, 2, 3, 0, 0}, 1));

    // A huge exponent finishes at once: |x| < 1 vanishes, |x| = 1 stays, larger overflows.
    a = Arr({1, -1, 0.5});
    b = Arr({1, 1, 1});
    // The terms are 1, 1 (an even power of -1) and 0.5^1000000, which underflows to 0.
    ASSERT_EQ(mc.ArrayMixMoment(a, b, Variant(1e6), Variant(0.0), r), kOk);
    EXPECT_EQ(r, Variant(2.0));
    a = Arr({2});
    b = Arr({1});
    EXPECT_EQ(mc.ArrayMixMoment(a, b, Variant(1e9), Variant(0.0), r), MathStatus::Overflow);
    // 2^2000 is already beyond the largest double, just below 2^1024.
    EXPECT_EQ(mc.ArrayMixMoment(a, b, Variant(2000.0), Variant(0.0), r), MathStatus::Overflow);
    EXPECT_EQ(mc.ArrayMixMoment(a, b, Variant("two"), Variant(0.0), r), MathStatus::TypeMismatch);
    // The untyped array is the shorter one and would have to grow, so the call fails as
    // ArrayAdjustIndex does.
    Variant untyped = Untyped({Variant(1.0)});
    Variant longer = Arr({1, 2});
    EXPECT_EQ(mc.ArrayMixMoment(untyped, longer, Variant(1.0), Variant(1.0), r), MathStatus::TypeMismatch);
}

TEST(NumDDT, FirstDifferences)
{
    MathControl mc;
    Variant out;
    // Element i is x(i) - x(i - 1). The first has no predecessor and is not written, so it shows
    // the 0 of a freshly made array.
    ASSERT_EQ(mc.NumDDT(Arr({1, 4, 9}), out), kOk);
    EXPECT_TRUE(IsArray(out, {0, 3, 5}, 0));

    // output(LBound) keeps what it held; the shape follows the input
    out = Arr({7, 7, 7, 7});
    ASSERT_EQ(mc.NumDDT(Arr({1, 4, 9}, 2), out), kOk);
    EXPECT_TRUE(IsArray(out, {7, 3, 5}, 2));

    // differencing in place reads the original values throughout
    Variant x = Arr({1, 4, 9, 16});
    // Reading values already overwritten would give 9 - 3 = 6 at the third place instead of 9 - 4
    // = 5.
    ASSERT_EQ(mc.NumDDT(x, x), kOk);
    EXPECT_TRUE(IsArray(x, {1, 3, 5, 7}, 0));

    // out still holds 7, 3, 5 from the call above; cut to one element, it keeps just the 7 that is
    // never written.
    ASSERT_EQ(mc.NumDDT(Arr({5}), out), kOk);
    EXPECT_TRUE(IsArray(out, {7}, 0));

    Variant untyped = Untyped({Variant(1.0)});
    EXPECT_EQ(mc.NumDDT(Arr({1, 2}), untyped), MathStatus::TypeMismatch);
}

TEST(ArrayScaling, DivideNormalizeAndNegate)
{
    MathControl mc;
    Variant a = Arr({2, -4, 0}, 3);
    ASSERT_EQ(mc.ArrayDivide(a, 2), kOk);
    EXPECT_TRUE(IsArray(a, {1, -2, 0}, 3));
    // A failed division must leave the array as the last successful call left it, with no element
    // half done.
    EXPECT_EQ(mc.ArrayDivide(a, 0), MathStatus::DivisionByZero);
    EXPECT_TRUE(IsArray(a, {1, -2, 0}, 3));
    // 1 / 1e-320 would be about 1e320, past the largest double.
    EXPECT_EQ(mc.ArrayDivide(a, 1e-320), MathStatus::Overflow);
    EXPECT_TRUE(IsArray(a, {1, -2, 0}, 3));

    Variant u = Untyped({Variant(Integer{3}), Variant("4")});
    // Numeric text is divided like a number. The array stays untyped, but its elements come back
    // as Doubles.
    ASSERT_EQ(mc.ArrayDivide(u, 2), kOk);
    EXPECT_EQ(u, Untyped({Variant(1.5), Variant(2.0)}));
    Variant bad = Untyped({Variant(1.0), Variant("x")});
    // The first element can be divided and the second cannot, yet the first must not have been
    // changed.
    EXPECT_EQ(mc.ArrayDivide(bad, 2), MathStatus::TypeMismatch);
    EXPECT_EQ(bad, Untyped({Variant(1.0), Variant("x")}));
    // Elements are divided in order: a zero divisor fails on the first element, before a later
    // text is reached, and an empty array has no element to fail on.
    EXPECT_EQ(mc.ArrayDivide(bad, 0), MathStatus::DivisionByZero);
    Variant textFirst = Untyped({Variant("x"), Variant(1.0)});
    EXPECT_EQ(mc.ArrayDivide(textFirst, 0), MathStatus::TypeMismatch);
    Variant none = Arr({}, 4);
    ASSERT_EQ(mc.ArrayDivide(none, 0), kOk);
    EXPECT_TRUE(IsArray(none, {}, 4));

    Variant out;
    // The largest magnitude, 4, is scaled to 2, so each element is multiplied by 2 / 4 and keeps
    // its sign.
    ASSERT_EQ(mc.ArrayNormalize(Arr({1, -4, 2}, 1), out, 2), kOk);
    EXPECT_TRUE(IsArray(out, {0.5, -2, 1}, 1));
    // An all-zero array has a peak of 0 to divide by, while an empty one has no element to take a
    // peak from, hence the two different statuses.
    EXPECT_EQ(mc.ArrayNormalize(Arr({0, 0}), out, 1), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.ArrayNormalize(Arr({}), out, 1), MathStatus::SubscriptOutOfRange);
    EXPECT_TRUE(IsArray(out, {0.5, -2, 1}, 1));

    Variant n = Arr({1, -2, 0});
    ASSERT_EQ(mc.ArrayNegative(n), kOk);
    EXPECT_TRUE(IsArray(n, {-1, 2, 0}, 0));
    // Plain negation of 0 would give -0, which compares equal to 0, so the sign bit has to be
    // checked on its own.
    EXPECT_FALSE(std::signbit(n.AsDoubleArray()->values[2]));
    EXPECT_EQ(mc.ArrayNegative(bad), MathStatus::TypeMismatch);
}

TEST(ArrayFunctionSum, SumsNumericArraysOnly)
{
    MathControl mc;
    Variant r;
    ASSERT_EQ(mc.ArrayFunctionSum(Arr({1, 2, 3.5}), r), kOk);
    EXPECT_EQ(r, Variant(6.5));
    // in index order: 1e16 swallows each later 1 on its own
    ASSERT_EQ(mc.ArrayFunctionSum(Arr({1e16, 1, 1}), r), kOk);
    EXPECT_EQ(r, Variant(1e16));
    ASSERT_EQ(mc.ArrayFunctionSum(Untyped({Variant(Integer{2}), Variant(Long{3}), Variant("4.5")}), r), kOk);
    EXPECT_EQ(r, Variant(9.5));

    // These inputs are not errors: the call succeeds and leaves the result Empty. An untyped array
    // belongs here when its first element is text that is no number.
    for (const Variant& notSummed : {Untyped({Variant("a"), Variant(1.0)}), Variant(5.0), Arr({}), Variant()}) {
        r = Variant(1.0);
        ASSERT_EQ(mc.ArrayFunctionSum(notSummed, r), kOk);
        EXPECT_TRUE(r.IsEmpty());
    }
    // With a number first the array is summed, so the same text in a later place becomes an error.
    EXPECT_EQ(mc.ArrayFunctionSum(Untyped({Variant(1.0), Variant("a")}), r), MathStatus::TypeMismatch);
    EXPECT_EQ(mc.ArrayFunctionSum(Arr({1e308, 1e308}), r), MathStatus::Overflow);
}

}  // namespace
