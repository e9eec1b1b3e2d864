// Detection members: threshold span, first crossing, peaks, block detectors, cross-correlation,
// complementary distribution of a histogram and I/Q step lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// Both ends of Long serve as lower bounds or block lengths, so an index one step further can no
// longer be represented.
constexpr Long kLongMin = std::numeric_limits<Long>::min();
constexpr Long kLongMax = std::numeric_limits<Long>::max();

// The expected spans follow from a threshold of min + fraction * (max - min). The walk down starts
// one before the last sample and the walk up one after the first. Each stops at a sample above the
// threshold and reports the index one further inwards.
TEST(ThresholdSpan, InnerBoundsOfTheSpanAboveTheThreshold)
{
    struct Case {
        std::vector<double> x;
        Long lower;
        Variant fraction;
        Long first, last;
    };
    // Row {2, 8, 3, 9, 1, 7, 2} with 0.6 puts the threshold at 1 + 0.6 * 8 = 5.8. The walk down
    // stops at the 7 (index 5) and gives 4, the walk up stops at the 8 (index 1) and gives 2. With
    // a lower bound of 10 or -3 the same record gives indices moved by that bound. In the last row
    // both walks stop at their first sample, so first ends up above last.
    const Case cases[] = {
        {{0, 0, 5, 5, 5, 0, 0}, 0, Variant(0.5), 3, 3},
        {{0, 0, 5, 5, 5, 0, 0}, 10, Variant(0.5), 13, 13},
        {{0, 0, 5, 5, 5, 0, 0}, -3, Variant("0.5"), 0, 0},
        // threshold 4.5: 5 to 9 above; the walk down starts at 8, so 9 is never tested
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, Variant(0.5), 6, 7},
        // fraction 0: everything above the minimum, ends untested: one inside each end
        {{1, 2, 2, 2, 1}, 1, Variant(Integer{0}), 3, 3},
        {{2, 8, 3, 9, 1, 7, 2}, 0, Variant(0.6), 2, 4},
        // a negative fraction puts the threshold below the minimum
        {{4, 4, 5, 4}, 0, Variant(-1.0), 2, 1},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lower " << c.lower << " first " << c.first);
        // No row expects -99, so an output that was not written shows up as a mismatch.
        Long first = -99, last = -99;
        ASSERT_EQ(mc.SignalSchwellDetect(Arr(c.x, c.lower), c.fraction, first, last), kOk);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(ThresholdSpan, FailuresWhenTheWalkLeavesTheRecord)
{
    struct Case {
        std::vector<double> x;
        Long lower;
        Variant fraction;
        MathStatus want;
        Long first, last;  // as left behind
    };
    // The outputs tell how far the call got. last is stored before the walk up begins, so {5, 0,
    // 0} fails with last already at 0 - 1 = -1 while first keeps -99. With a lower bound of
    // kLongMin that same last would be kLongMin - 1, hence Overflow and nothing stored. In the
    // 1e308 row it is the range max - min = 2e308 that exceeds a double.
    const Case cases[] = {
        // nothing above the threshold: the walk down passes the lower bound
        {{3, 3, 3}, 0, Variant(0.5), MathStatus::SubscriptOutOfRange, -99, -99},
        {{3}, 0, Variant(0.0), MathStatus::SubscriptOutOfRange, -99, -99},
        // only the first sample is above: last is found (one before it), the walk up fails
        {{5, 0, 0}, 0, Variant(0.5), MathStatus::SubscriptOutOfRange, -99, -1},
        // last would lie below a Long
        {{5, 0, 0}, kLongMin, Variant(0.5), MathStatus::Overflow, -99, -99},
        {{}, 0, Variant(0.5), MathStatus::InvalidCall, -99, -99},
        {{1, 2, 3}, 0, Variant("half"), MathStatus::TypeMismatch, -99, -99},
        {{1, NAN, 3}, 0, Variant(0.5), MathStatus::InvalidCall, -99, -99},
        {{-1e308, 1e308, 0}, 0, Variant(0.5), MathStatus::Overflow, -99, -99},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.x.size() << " samples, lower " << c.lower);
        Long first = -99, last = -99;
        EXPECT_EQ(mc.SignalSchwellDetect(Arr(c.x, c.lower), c.fraction, first, last), c.want);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    // A plain number in place of the record is refused by type, even though the fraction is valid.
    Long first = 0, last = 0;
    EXPECT_EQ(mc.SignalSchwellDetect(Variant(1.0), Variant(0.5), first, last), MathStatus::TypeMismatch);
}

// The walk goes up from 0 in steps of 0.001 until the polynomial reaches the target, then adds a
// step of each finer size, 1e-4 down to 1e-8. As it does not step back first, the result lies up
// to about 0.0011 past the true crossing.
TEST(FindFirst, RefiningWalkWithoutStepBack)
{
    struct Case {
        std::vector<double> coefficients;
        double target;
        bool found;
        double lo, hi;  // where the result lies
    };
    // For target 0.0105 the walk stops at 0.011, and 0.0001 + 0.00001 + 0.000001 + 0.0000001 +
    // 0.00000001 brings it to 0.01111111. The constant 2 is already over its target at the first
    // grid point, so it ends at 0.00111111 just like the line through 0. Where rounding decides
    // whether the grid point itself counts as reached, as for x^2 = 1, the row gives a range
    // instead of one value.
    const Case cases[] = {
        // reached at the first grid point: each finer level still adds one step
        {{0, 1}, 0.001, true, 0.00111111, 0.00111111},
        {{2}, 1, true, 0.00111111, 0.00111111},
        // negative at once: the walk stops there, and a negative end is not found
        {{-0.5, 1}, 10, false, 0, 0},
        // 0.0105 is passed at 0.011, then one step of each finer size
        {{0, 1}, 0.0105, true, 0.01111111, 0.01111111},
        // x^2 = 1 near 1: found, just past it
        {{0, 0, 1}, 1, true, 1, 1 + 0.00111112},
        // far along the coarsest grid, still within the walk's limit
        {{0, 1}, 50, true, 50, 50 + 0.00111112},
        // goes negative after 0.5: 1 - 2x
        {{1, -2}, 5, false, 0, 0},
        // a parabola that turns below zero before the target
        {{0, 1, -1}, 0.3, false, 0, 0},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " degree " << c.coefficients.size() - 1);
        // Starting from the opposite flag and from a negative r, which lies outside every expected
        // range, proves that both outputs are written, also when nothing is found.
        bool found = !c.found;
        double r = -1;
        // The coefficient array starts at 3, yet its first element is still the constant term:
        // powers count from the array's own lower bound.
        ASSERT_EQ(mc.SignalFindFirst(Arr(c.coefficients, 3), c.target, found, r), kOk);
        EXPECT_EQ(found, c.found);
        // The slack of 1e-12 covers the rounding that builds up when many small steps are added.
        EXPECT_GE(r, c.lo - 1e-12);
        EXPECT_LE(r, c.hi + 1e-12);
    }
}

// Giving up is a normal outcome: the status is kOk, found is false and r is 0. Only a failing
// polynomial leaves the outputs as they were, which the next test checks.
TEST(FindFirst, GivesUpWhenTheTargetIsNeverReached)
{
    struct Case {
        std::vector<double> coefficients;
        double target;
    };
    // (x = 150 lies beyond the 100 000 steps of 0.001 the walk may take)
    const Case cases[] = {{{0}, 1}, {{0.5, 0, 0}, 1}, {{0, 1e-9}, 1e9}, {{}, 1}, {{0, 1}, NAN}, {{0, 1}, 150}};
    MathControl mc;
    for (const auto& c : cases) {
        // The count is printed here, not the degree, because one row has no coefficients and
        // size() - 1 would wrap round.
        SCOPED_TRACE(testing::Message() << "target " << c.target << " with " << c.coefficients.size() << " coefficients");
        bool found = true;
        double r = 5;
        ASSERT_EQ(mc.SignalFindFirst(Arr(c.coefficients), c.target, found, r), kOk);
        EXPECT_FALSE(found);
        EXPECT_EQ(r, 0);
    }
}

TEST(FindFirst, PolynomialFailuresPassThroughAndLeaveResults)
{
    MathControl mc;
    bool found = true;
    double r = 5;
    EXPECT_EQ(mc.SignalFindFirst(Untyped({Variant(1.0), Variant("x")}), 9, found, r), MathStatus::TypeMismatch);
    // 1e308 * (1 + x) passes the largest double, about 1.798e308, near x = 0.798. The target is
    // that largest double, so the walk cannot stop on a crossing before the sum overflows.
    EXPECT_EQ(mc.SignalFindFirst(Arr({1e308, 1e308}), std::numeric_limits<double>::max(), found, r),
              MathStatus::Overflow);
    EXPECT_EQ(mc.SignalFindFirst(Variant(2.0), 1, found, r), MathStatus::TypeMismatch);
    // Neither failure above touched the outputs; on giving up they would be false and 0.
    EXPECT_TRUE(found);
    EXPECT_EQ(r, 5);
}

// The peaks as the detector has always searched them: the whole record scanned for its first
// maximum each time, then its neighbourhood set to the record's minimum.
std::vector<double> PeaksByRepeatedSearch(const std::vector<double>& x, Long lower, int count, Long width,
                                          std::optional<Long> first, std::optional<Long> last)
{
    // x must hold at least one sample, because min_element of an empty record has nothing to point
    // to. The random test calls this with 1 to 40 samples.
    const Long upper = lower + static_cast<Long>(x.size()) - 1;
    const double m = *std::min_element(x.begin(), x.end());
    std::vector<double> work = x;
    // Each limit is checked on its own, and one outside the record falls back to that end of the
    // record instead of being clipped or refused.
    const Long from = first && *first >= lower && *first <= upper ? *first : lower;
    const Long to = last && *last >= lower && *last <= upper ? *last : upper;
    // Samples outside the window are set to the minimum, not removed, so positions still match the
    // record's indices. With first 5 and last 2 every sample is outside, the record goes flat and
    // the search lands on the first index.
    for (Long i = lower; i <= upper; ++i)
        if (i < from || i > to) work[static_cast<std::size_t>(i - lower)] = m;
    // A count below 1 still gives an array, with a single 0 that is not an index, whatever the
    // lower bound.
    if (count < 1) return {0};
    std::vector<double> peaks;
    for (int k = 0; k < count; ++k) {
        // Starting at 0 and moving on only for a strictly greater value picks the earliest of
        // equal maxima, and the first sample once the record is flat.
        std::size_t p = 0;
        for (std::size_t i = 1; i < work.size(); ++i)
            if (work[i] > work[p]) p = i;
        // The minimum survives every blanking, since blanked samples receive that same value. A
        // blanked sample can therefore tie with the lowest one but not beat a remaining peak.
        const double lowest = *std::min_element(work.begin(), work.end());
        peaks.push_back(static_cast<double>(lower) + static_cast<double>(p));
        // The neighbourhood is cut at both ends of the record. A width of -1 runs from p + 1 to p
        // - 1, so nothing is blanked and the next round finds the same peak.
        for (Long i = static_cast<Long>(p) - width; i <= static_cast<Long>(p) + width; ++i)
            if (i >= 0 && i < static_cast<Long>(work.size())) work[static_cast<std::size_t>(i)] = lowest;
    }
    return peaks;
}

TEST(PeakDetect, StrongestPeaksEachBlankingItsNeighbourhood)
{
    struct Case {
        std::vector<double> x;
        Long lower;
        Integer count;
        std::optional<Long> width, first, last;
        std::vector<double> peaks;
    };
    const std::vector<double> x{1, 5, 2, 7, 6, 4, 0};
    // With width 1 the 7 at index 3 blanks 2 to 4, which hides the 6. The 5 at index 1 comes next
    // and blanks 0 to 2, leaving the 4 at index 5, hence 3, 1, 5. Without a width only the peak
    // itself is blanked, so the 6 beside it is second.
    const Case cases[] = {
        {x, 0, 3, std::nullopt, std::nullopt, std::nullopt, {3, 4, 1}},
        {x, 0, 3, 1, std::nullopt, std::nullopt, {3, 1, 5}},
        {x, 10, 3, 1, std::nullopt, std::nullopt, {13, 11, 15}},
        // first and last restrict the search; a value outside the bounds is ignored
        {x, 0, 2, 0, 2, 4, {3, 4}},
        {x, 0, 2, 0, -1, 100, {3, 4}},
        {x, 0, 2, 0, 5, 2, {0, 0}},
        // equal maxima: the first one first
        {{3, 9, 1, 9, 9}, 0, 3, 0, std::nullopt, std::nullopt, {1, 3, 4}},
        // more peaks than samples: once all is flat, the first index
        {{1, 5, 2}, 0, 5, 0, std::nullopt, std::nullopt, {1, 2, 0, 0, 0}},
        {{1, 5, 2}, -4, 4, 99, std::nullopt, std::nullopt, {-3, -4, -4, -4}},
        // a negative width blanks nothing: the same peak again
        {x, 0, 2, -1, std::nullopt, std::nullopt, {3, 3}},
        {x, 0, 0, 1, std::nullopt, std::nullopt, {0}},
        {x, 0, -7, 1, std::nullopt, std::nullopt, {0}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " width " << c.width.value_or(0) << " lower " << c.lower);
        Variant peaks;
        ASSERT_EQ(mc.SignalPeakDetect(Arr(c.x, c.lower), c.count, peaks, c.width, c.first, c.last), kOk);
        // The array of peaks starts at 0 whatever the record's bound; only the indices stored in
        // it are shifted by lower.
        EXPECT_TRUE(IsArray(peaks, c.peaks, 0));
    }
}

// Compares the detector with the plain search above on 400 random records. The generator's
// sequence is fixed by the standard and reduced with %, so a failing trial number stands for the
// same data on every run.
TEST(PeakDetect, SameAsRepeatedWholeRecordSearch)
{
    std::mt19937 gen(1234);
    MathControl mc;
    for (int trial = 0; trial < 400; ++trial) {
        const auto n = static_cast<std::size_t>(1 + gen() % 40);
        std::vector<double> x(n);
        // few distinct values, so that ties and flat stretches are common
        for (double& v : x) v = static_cast<double>(static_cast<int>(gen() % 7) - 3);
        const Long lower = static_cast<Long>(gen() % 9) - 4;
        // Counts run from -2 to 47 and records hold at most 40 samples, so both the single 0 and
        // the flat tail after the last real peak occur.
        const int count = static_cast<int>(gen() % 50) - 2;
        // Widths from -1 to 5 include the one that blanks nothing.
        const Long width = static_cast<Long>(gen() % 7) - 1;
        std::optional<Long> first, last;
        // Each limit is left out about half of the time. Otherwise it lies between two before the
        // record and two past it, so ignored limits and windows with first after last are both
        // drawn.
        if (gen() % 2) first = lower + static_cast<Long>(gen() % (n + 4)) - 2;
        if (gen() % 2) last = lower + static_cast<Long>(gen() % (n + 4)) - 2;
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        Variant peaks;
        ASSERT_EQ(mc.SignalPeakDetect(Arr(x, lower), static_cast<Integer>(count), peaks, width, first, last), kOk);
        EXPECT_TRUE(IsArray(peaks, PeaksByRepeatedSearch(x, lower, count, width, first, last), 0));
    }
}

TEST(PeakDetect, FailuresLeaveThePeaksAlone)
{
    MathControl mc;
    Variant peaks = Arr({42});
    EXPECT_EQ(mc.SignalPeakDetect(Arr({}), 2, peaks), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalPeakDetect(Arr({1, NAN}), 2, peaks), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalPeakDetect(Untyped({Variant(1.0), Variant("x")}), 2, peaks), MathStatus::TypeMismatch);
    // an index beyond a Long cannot be handed back
    EXPECT_EQ(mc.SignalPeakDetect(Arr({0, 1, 5}, kLongMax - 1), 1, peaks), MathStatus::Overflow);
    EXPECT_EQ(peaks, Arr({42}));
}

TEST(HistoToCCDF, ShareOfTheTotalAboveEachBin)
{
    struct Case {
        std::vector<double> histogram;
        Long lower;
        std::vector<double> want;
    };
    // Each bin gets the sum of the bins after it divided by the total, so its own count is left
    // out and the last bin is 0. For {1, 1, 2} that is 3/4, 2/4 and 0. A negative count is simply
    // summed: {2, -1, 1} has total 2 and gives 0/2, 1/2 and 0.
    const Case cases[] = {
        {{1, 1, 2}, 0, {0.75, 0.5, 0}},
        {{1, 1, 2}, 5, {0.75, 0.5, 0}},
        {{0, 4}, -1, {1, 0}},
        {{3}, 0, {0}},
        {{2, -1, 1}, 0, {0, 0.5, 0}},
        {{1, 2, 3, 4}, 1, {0.9, 0.7, 0.4, 0}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.histogram.size() << " bins from " << c.lower);
        Variant out;
        ASSERT_EQ(mc.HistoToCCDF(Arr(c.histogram, c.lower), out), kOk);
        // The result keeps the histogram's lower bound, so a bin and its share have the same
        // index.
        EXPECT_TRUE(IsArray(out, c.want, c.lower, 1e-15));
    }
    Variant out;
    // Elements of mixed whole-number types are converted one by one: 1 and 3 make 4, and 3/4 lies
    // above the first bin.
    ASSERT_EQ(mc.HistoToCCDF(Untyped({Variant(Integer{1}), Variant(Long{3})}, 2), out), kOk);
    EXPECT_TRUE(IsArray(out, {0.75, 0}, 2));
}

TEST(HistoToCCDF, FailuresLeaveTheOutputAlone)
{
    struct Case {
        Variant histogram;
        MathStatus want;
    };
    // It is the total that must not be 0, so {1, -1} fails like an all-zero histogram. An empty
    // one is refused as a subscript error before any division.
    const Case cases[] = {
        {Arr({0, 0, 0}), MathStatus::DivisionByZero},
        {Arr({1, -1}), MathStatus::DivisionByZero},
        {Arr({}), MathStatus::SubscriptOutOfRange},
        {Arr({1e308, 1e308}), MathStatus::Overflow},
        {Arr({1, NAN}), MathStatus::InvalidCall},
        {Untyped({Variant("x")}), MathStatus::TypeMismatch},
        {Variant(3.0), MathStatus::TypeMismatch},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.want));
        Variant out = Arr({9});
        EXPECT_EQ(mc.HistoToCCDF(c.histogram, out), c.want);
        EXPECT_EQ(out, Arr({9}));
    }
}

// r(L + m) = sum over i of a(L + i) * b(L + (i + m) mod n) / n, in long double.
std::vector<double> DirectCrossCorrelation(const std::vector<double>& a, const std::vector<double>& b)
{
    // b must be at least as long as a, because the wrapped index runs over a's length.
    const std::size_t n = a.size();
    std::vector<double> r(n);
    for (std::size_t m = 0; m < n; ++m) {
        long double s = 0;
        // Past the end b starts again at its first element. With n = 4 and m = 3, a[2] meets b[5 %
        // 4] = b[1].
        for (std::size_t i = 0; i < n; ++i) s += static_cast<long double>(a[i]) * b[(i + m) % n];
        r[m] = static_cast<double>(s / n);
    }
    return r;
}

TEST(CrossCorrelation, CircularAgainstADirectSum)
{
    MathControl mc;
    Variant out;
    // an impulse at the start picks b's elements in turn
    ASSERT_EQ(mc.SignalCrossCorr(Arr({1, 0, 0, 0}, 2), Arr({1, 2, 3, 4}, 7), out), kOk);
    EXPECT_TRUE(IsArray(out, {0.25, 0.5, 0.75, 1}, 2));
    // b a copy of a moved on by 2: the peak at lag 2
    ASSERT_EQ(mc.SignalCrossCorr(Arr({0, 1, 0, 0, 0}), Arr({0, 0, 0, 1, 0}), out), kOk);
    EXPECT_TRUE(IsArray(out, {0, 0, 0.2, 0, 0}, 0));

    std::mt19937 gen(99);
    std::normal_distribution<double> noise;
    // The lengths mix powers of two (16, 64), primes (17) and other composites (100, 255, 1000),
    // since a transform may treat them differently while the result must match the direct sum for
    // each. Length 1 leaves just the product of the two samples.
    for (std::size_t n : {1, 2, 3, 5, 16, 17, 64, 100, 255, 1000}) {
        SCOPED_TRACE(n);
        std::vector<double> a(n), b(n);
        for (double& v : a) v = noise(gen);
        for (double& v : b) v = noise(gen);
        ASSERT_EQ(mc.SignalCrossCorr(Arr(a, -3), Arr(b, 4), out), kOk);
        EXPECT_TRUE(IsArray(out, DirectCrossCorrelation(a, b), -3, 1e-12));
    }
}

TEST(CrossCorrelation, UnequalLengthsOnlyRaiseTheMessage)
{
    MathControl mc;
    std::vector<std::string> messages;
    mc.SetMathMessageHandler([&](const std::string& t) { messages.push_back(t); });
    Variant out = Arr({9});
    // Different lengths are reported through the message handler and not through the status, so a
    // caller that looks at kOk alone cannot tell that out was left unwritten.
    ASSERT_EQ(mc.SignalCrossCorr(Arr({1, 2, 3, 4}), Arr({1, 2, 3, 4, 5}), out), kOk);
    EXPECT_EQ(messages, std::vector<std::string>{"not equal field length!!!"});
    EXPECT_EQ(out, Arr({9}));

    // These pairs have equal lengths, so they get past the length check and fail with a status of
    // their own. Two empty arrays count as equal too.
    EXPECT_EQ(mc.SignalCrossCorr(Arr({}), Arr({}), out), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.SignalCrossCorr(Arr({1, NAN}), Arr({1, 2}), out), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalCrossCorr(Arr({1e300, 1e300}), Arr({1e300, 1e300}), out), MathStatus::Overflow);
    EXPECT_EQ(mc.SignalCrossCorr(Untyped({Variant("x")}), Arr({1}), out), MathStatus::TypeMismatch);
    EXPECT_EQ(out, Arr({9}));
    // Still the one message from the unequal pair: the failures with a status raise none.
    EXPECT_EQ(messages.size(), 1u);
}

TEST(AnalogIQ, DistanceBetweenConsecutivePoints)
{
    struct Case {
        std::vector<double> i, q;
        Long lower;
        std::vector<double> want;
    };
    // Each value is sqrt(di^2 + dq^2) between neighbours: from (2, -2) to (-1, 2) the steps are -3
    // and 4, length 5. n points give n - 1 values, so a single point gives an empty array that
    // still carries the lower bound.
    const Case cases[] = {
        {{0, 3}, {0, 4}, 0, {5}},
        {{0, 3}, {0, 4}, 5, {5}},
        {{0, 1, 1, 0, 0}, {0, 0, 1, 1, 0}, -2, {1, 1, 1, 1}},
        {{2, -1}, {-2, 2}, 0, {5}},
        {{7}, {1}, 3, {}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.i.size() << " points from " << c.lower);
        Variant out;
        ASSERT_EQ(mc.SignalAnalogIQ(Arr(c.i, c.lower), Arr(c.q, c.lower), out), kOk);
        EXPECT_TRUE(IsArray(out, c.want, c.lower));
    }

    struct Bad {
        Variant i, q;
        MathStatus want;
    };
    const Bad bad[] = {
        {Arr({}), Arr({}), MathStatus::SubscriptOutOfRange},
        {Arr({0, 1, 2}), Arr({0, 1}), MathStatus::SubscriptOutOfRange},
        {Arr({0, 1}, 0), Arr({0, 1}, 1), MathStatus::SubscriptOutOfRange},
        {Arr({-1e308, 1e308}), Arr({0, 0}), MathStatus::Overflow},
        {Arr({0, 1e200}), Arr({0, 0}), MathStatus::Overflow},
        {Arr({0, NAN}), Arr({0, 0}), MathStatus::InvalidCall},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(static_cast<int>(c.want));
        Variant out = Arr({9});
        EXPECT_EQ(mc.SignalAnalogIQ(c.i, c.q, out), c.want);
        EXPECT_EQ(out, Arr({9}));
    }
}

// One value per block [s, s + L - 1] cut at the end, every sample in some block.
std::vector<double> BlockValues(const std::vector<double>& x, Long mode, std::size_t length)
{
    std::vector<double> r;
    // length must be at least 1, or s would stand still and the loop would not end.
    for (std::size_t s = 0; s < x.size(); s += length) {
        // The last block is cut at the record's end. For 10 samples in blocks of 3 it starts at 9
        // and holds one sample.
        const std::vector<double> b(x.begin() + static_cast<std::ptrdiff_t>(s),
                                    x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), s + length)));
        long double sum = 0, squares = 0;
        for (double v : b) {
            sum += v;
            squares += static_cast<long double>(v) * v;
        }
        // Modes 0 to 3 give maximum, minimum, mean and root mean square; any other mode gives 0
        // for the block. Mean and root mean square divide by the cut block's own size, so a short
        // last block is not pulled towards 0.
        switch (mode) {
        case 0: r.push_back(*std::max_element(b.begin(), b.end())); break;
        case 1: r.push_back(*std::min_element(b.begin(), b.end())); break;
        case 2: r.push_back(static_cast<double>(sum / b.size())); break;
        case 3: r.push_back(static_cast<double>(std::sqrt(squares / b.size()))); break;
        default: r.push_back(0);
        }
    }
    return r;
}

TEST(Detector, EveryBlockAndEverySampleCounts)
{
    const std::vector<double> data{3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8};
    MathControl mc;
    // Lengths 9 to 12 leave remainders 0, 1, 2 and 0 in blocks of 3, so full and partly filled
    // last blocks are covered.
    for (std::size_t n = 9; n <= 12; ++n) {
        const std::vector<double> x(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        // n + 2 and kLongMax both exceed the record and must give one block. With kLongMax,
        // computing a block's end or rounding the block count up in Long would overflow.
        for (Long length : {Long{1}, Long{3}, static_cast<Long>(n + 2), kLongMax}) {
            for (Long mode : {0, 1, 2, 3, 4, -1}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " block " << length << " mode " << mode);
                Variant out;
                ASSERT_EQ(mc.SignalDetector(Arr(x, 1), out, mode, length), kOk);
                const auto want = BlockValues(x, mode, static_cast<std::size_t>(length));
                // The block count is n / length rounded up, 10 samples in blocks of 3 giving 12 /
                // 3 = 4. It is added in size_t, as n + kLongMax - 1 does not fit a Long.
                EXPECT_EQ(want.size(), (n + static_cast<std::size_t>(length) - 1) / static_cast<std::size_t>(length));
                EXPECT_TRUE(IsArray(out, want, 0, 1e-12));
            }
        }
    }
    // the last sample of 10 in blocks of 3 makes a block of its own
    Variant out;
    ASSERT_EQ(mc.SignalDetector(Arr({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -4), out, 0, 3), kOk);
    EXPECT_TRUE(IsArray(out, {3, 6, 9, 10}, 0));
    // One sample in a block of 2 gives sqrt(16 / 1) = 4; dividing by the nominal length would give
    // about 2.83.
    ASSERT_EQ(mc.SignalDetector(Arr({4}), out, 3, 2), kOk);
    EXPECT_TRUE(IsArray(out, {4}, 0));
}

TEST(Detector, FailuresLeaveTheOutputAlone)
{
    struct Case {
        Variant x;
        Long mode, length;
        MathStatus want;
    };
    // A block length of 0 is reported before the record is looked at, so an empty record with
    // length 0 gives DivisionByZero and with length 4 a subscript error. For mean and root mean
    // square the running sum must fit a double: two samples of 1e308 overflow although their mean
    // would fit.
    const Case cases[] = {
        {Arr({1, 2, 3}), 0, 0, MathStatus::DivisionByZero},
        {Arr({}), 0, 0, MathStatus::DivisionByZero},
        {Arr({1, 2, 3}), 0, -1, MathStatus::SubscriptOutOfRange},
        {Arr({1, 2, 3}), 0, kLongMin, MathStatus::SubscriptOutOfRange},
        {Arr({}), 0, 4, MathStatus::SubscriptOutOfRange},
        {Untyped({Variant(1.0), Variant("x")}), 0, 1, MathStatus::TypeMismatch},
        {Arr({1, NAN}), 0, 1, MathStatus::InvalidCall},
        {Arr({1e308, 1e308}), 2, 2, MathStatus::Overflow},
        {Arr({1e200, 1e200}), 3, 2, MathStatus::Overflow},
        {Variant(2.0), 0, 1, MathStatus::TypeMismatch},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " block " << c.length);
        Variant out = Arr({9});
        EXPECT_EQ(mc.SignalDetector(c.x, out, c.mode, c.length), c.want);
        EXPECT_EQ(out, Arr({9}));
    }
}

}  // namespace
