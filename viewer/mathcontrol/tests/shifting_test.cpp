// Resolution and sample shifting members: resolution grid, down-sampling, FFT flip, shifts and slopes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// The 1 sits at a zero-based position, so at must be below n, whatever lower bound Arr later gives
// the array. An impulse has magnitude 1 at every frequency, so a delay changes nothing but the
// phase.
V Impulse(std::size_t n, std::size_t at)
{
    V x(n, 0.0);
    x[at] = 1;
    return x;
}

// The value falls to 1/e one width away from the centre. The centre may lie between two samples,
// which lets a test write down a pulse delayed by a quarter sample without going through
// ShiftSamples.
V Gaussian(std::size_t n, double centre, double width)
{
    V x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::exp(-std::pow((static_cast<double>(i) - centre) / width, 2));
    return x;
}

TEST(SetResolution, RoundsToTheGridOfTheLargestMagnitude)
{
    struct Case {
        V in;
        Integer bits;
        MathStatus status;
        V want;
    };
    // The step is the largest magnitude a divided by 2^(bits - 1), and each value goes to the
    // nearest multiple. With 3 bits and a = 1 the step is 0.25, so 0.3 is 1.2 steps and becomes
    // 0.25. The failing rows list their own input as the wanted result, because a refused call
    // must leave the array alone.
    const Case cases[] = {
        {{0.5, -1}, 2, kOk, {0.5, -1}},                // a = 1, step 0.5
        {{0.5, -1}, 1, kOk, {0, -1}},                  // 0.5 / 1 rounds to 0 (half to even)
        {{0.375, 0.625, -1, 0.3}, 3, kOk, {0.5, 0.5, -1, 0.25}},  // 1.5 and 2.5 both go to 2
        {{-2, 1.4}, 2, kOk, {-2, 1}},                  // a = |lo|
        {{3, 1}, 2, kOk, {3, 1.5}},                    // a = hi, step 1.5
        {{0, 0}, 4, MathStatus::DivisionByZero, {0, 0}},
        {{1, 2}, -32768, MathStatus::DivisionByZero, {1, 2}},  // 2^(bits - 1) underflows to 0
        {{1, 2}, 32767, MathStatus::Overflow, {1, 2}},
        {{}, 4, MathStatus::InvalidCall, {}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        // The lower bound of 3 must survive both success and failure, as the scaling works on the
        // array in place.
        Variant s = Arr(c.in, 3);
        EXPECT_EQ(mc.SetResolution(s, c.bits), c.status) << c.bits;
        EXPECT_TRUE(IsArray(s, c.want, 3)) << c.bits;
    }
    // an untyped array gets Doubles
    Variant u = Untyped({Variant(Integer{1}), Variant(0.3)});
    // The step is 1 / 2 = 0.5, so 0.3 is 0.6 steps and rounds up to 0.5. The Integer 1 keeps its
    // value but comes back as a Double.
    ASSERT_EQ(mc.SetResolution(u, 2), kOk);
    EXPECT_EQ(u, Untyped({Variant(1.0), Variant(0.5)}));
}

TEST(SampleDown, PicksEveryFactorthSample)
{
    const V ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        V in;
        Long lower;
        Integer factor;
        MathStatus status;
        V want;
    };
    // Samples are counted from the lower bound, not from index 0, so a lower bound of -4 picks the
    // same values as 0. A factor of at least the length still picks the first sample.
    const Case cases[] = {
        {ten, 0, 3, kOk, {0, 3, 6, 9}},
        {ten, -4, 3, kOk, {0, 3, 6, 9}},
        {ten, 1, 1, kOk, ten},
        {ten, 0, 4, kOk, {0, 4, 8}},
        {ten, 0, 10, kOk, {0}},
        {ten, 0, 32767, kOk, {0}},
        {ten, 2, -1, kOk, {}},  // picks nothing
        {{}, 0, 2, kOk, {}},
        {ten, 0, 0, MathStatus::InvalidCall, {42}},  // would never end its walk
        {{}, 0, 0, MathStatus::InvalidCall, {42}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        // The 42 at lower bound 7 marks an untouched output. A successful call replaces it and
        // takes the input's lower bound, even when nothing is picked; a refused one must leave
        // both value and bound.
        Variant out = Arr({42}, 7);
        EXPECT_EQ(mc.SampleDown(Arr(c.in, c.lower), out, c.factor), c.status) << c.factor;
        EXPECT_TRUE(IsArray(out, c.want, c.status == kOk ? c.lower : 7)) << c.factor;
    }
}

TEST(FFTFlip, SwapsHalvesAndRefusesOddLengths)
{
    MathControl mc;
    // The two arrays differ in length on purpose: each is split at its own half, 2 for the first
    // and 3 for the second, and keeps its own lower bound.
    Variant re = Arr({1, 2, 3, 4}, 1), im = Arr({5, 6, 7, 8, 9, 10});
    ASSERT_EQ(mc.FFTFlip(re, im), kOk);
    EXPECT_TRUE(IsArray(re, {3, 4, 1, 2}, 1));
    EXPECT_TRUE(IsArray(im, {8, 9, 10, 5, 6, 7}, 0));

    // an odd array leaves both as they were, whichever of the two it is
    for (int odd = 0; odd < 2; ++odd) {
        Variant a = Arr({1, 2, 3, 4}), b = Arr({1, 2, 3, 4, 5});
        // Trying the odd array in both positions shows that both lengths are checked before either
        // array is written. Otherwise the even one could come back flipped next to a failure.
        Variant& first = odd == 0 ? b : a;
        Variant& second = odd == 0 ? a : b;
        EXPECT_EQ(mc.FFTFlip(first, second), MathStatus::SubscriptOutOfRange);
        EXPECT_TRUE(IsArray(a, {1, 2, 3, 4}, 0));
        EXPECT_TRUE(IsArray(b, {1, 2, 3, 4, 5}, 0));
    }
    // A length of zero counts as even, so empty arrays succeed.
    Variant e1 = Arr({}), e2 = Arr({});
    EXPECT_EQ(mc.FFTFlip(e1, e2), kOk);
    Variant scalar(1.0);
    EXPECT_EQ(mc.FFTFlip(scalar, e2), MathStatus::TypeMismatch);
}

TEST(ShiftSamples, DelaysTheRecord)
{
    MathControl mc;
    // integer shifts rotate exactly (up to rounding), later in time for a positive shift
    struct Case {
        std::size_t at;
        double shift;
        std::size_t want;
    };
    // Positions wrap around the 16 samples: 1 - 3 = -2 lands on 14, 14 + 3 = 17 lands on 1, and a
    // shift of 16 is a full turn.
    const Case cases[] = {{5, 2, 7}, {5, 0, 5}, {1, -3, 14}, {14, 3, 1}, {0, 16, 0}};
    for (const auto& c : cases) {
        Variant re = Arr(Impulse(16, c.at), 1), im = Arr(V(16, 0.0), 1);
        ASSERT_EQ(mc.ShiftSamples(re, im, c.shift), kOk);
        EXPECT_TRUE(IsArray(re, Impulse(16, c.want), 1, 1e-13)) << c.at << " by " << c.shift;
        EXPECT_TRUE(IsArray(im, V(16, 0.0), 1, 1e-13));
    }

    // a fraction: a complex tone e^(j 2 pi f n) delayed by d is e^(j 2 pi f (n - d))
    const std::size_t n = 32;
    // With f = 5 / 32 the tone makes exactly five turns in the record, so the circular shift meets
    // no jump at the ends and the formula holds for every sample. The delay of 0.25 turns each
    // sample back by about 0.245 radians.
    const double f = 5.0 / n, d = 0.25;
    V tr(n), ti(n), wr(n), wi(n);
    for (std::size_t k = 0; k < n; ++k) {
        tr[k] = std::cos(2 * std::numbers::pi * f * static_cast<double>(k));
        ti[k] = std::sin(2 * std::numbers::pi * f * static_cast<double>(k));
        wr[k] = std::cos(2 * std::numbers::pi * f * (static_cast<double>(k) - d));
        wi[k] = std::sin(2 * std::numbers::pi * f * (static_cast<double>(k) - d));
    }
    Variant re = Arr(tr), im = Untyped(std::vector<Variant>(ti.begin(), ti.end()));
    ASSERT_EQ(mc.ShiftSamples(re, im, d), kOk);
    EXPECT_TRUE(IsArray(re, wr, 0, 1e-12));
    ASSERT_NE(im.AsVariantArray(), nullptr);  // the caller's untyped array stays untyped
    for (std::size_t k = 0; k < n; ++k) EXPECT_NEAR(*im.AsVariantArray()->values[k].AsDouble(), wi[k], 1e-12);
}

TEST(ShiftSamples, BadRecordsChangeNothing)
{
    MathControl mc;
    struct Case {
        V re, im;
        MathStatus status;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, MathStatus::SubscriptOutOfRange},
        {{1, 2, 3}, {0, 0, 0}, MathStatus::SubscriptOutOfRange},
        {{1, 2, 3, 4}, {0, 0}, MathStatus::InvalidCall},
        {{1, std::nan(""), 3, 4}, {0, 0, 0, 0}, MathStatus::InvalidCall},
    };
    for (const auto& c : cases) {
        Variant re = Arr(c.re), im = Arr(c.im);
        EXPECT_EQ(mc.ShiftSamples(re, im, 0.5), c.status);
        // Only the count is compared here, since one record holds a NaN, which never equals itself
        // and would fail a comparison of values.
        EXPECT_EQ(Values(re).size(), c.re.size());
        EXPECT_EQ(Values(im), c.im);
        Variant m = Arr({9}), p = Arr({9});
        // The measuring calls must refuse the same records with the same status, and the 9 and the
        // 42 show that their results are not written on failure.
        EXPECT_EQ(mc.ShiftService(Arr(c.re), Arr(c.im), Arr(c.re), Arr(c.im), m, p), c.status);
        EXPECT_TRUE(IsArray(m, {9}, 0));
        double r = 42;
        EXPECT_EQ(mc.GetSampleShift(Arr(c.re), Arr(c.im), Arr(c.re), Arr(c.im), r), c.status);
        EXPECT_EQ(r, 42);
    }
}

TEST(ShiftService, CentredCrossSpectrumInPolarForm)
{
    // signal 1 an impulse at 0 (flat spectrum), signal 2 one at 1: the cross spectrum is the
    // delay's e^(+j 2 pi f), f = -0.5 + i / n after the flip
    MathControl mc;
    const std::size_t n = 8;
    Variant m, p;
    // The lower bound of -2 on the first signal is the one the magnitudes must carry; the other
    // three arrays start at 0.
    ASSERT_EQ(mc.ShiftService(Arr(Impulse(n, 0), -2), Arr(V(n, 0.0)), Arr(Impulse(n, 1)), Arr(V(n, 0.0)), m, p), kOk);
    EXPECT_TRUE(IsArray(m, V(n, 1.0), -2, 1e-15));
    const V phase = Values(p);
    // Bin 0 is f = -0.5, where the phase is pi or -pi depending on rounding, so only its size is
    // checked. The later bins are unambiguous: bin 4 gives 0 and bin 6 gives pi / 2.
    EXPECT_NEAR(std::fabs(phase[0]), std::numbers::pi, 1e-12);
    for (std::size_t i = 1; i < n; ++i)
        EXPECT_NEAR(phase[i], 2 * std::numbers::pi * (-0.5 + static_cast<double>(i) / n), 1e-12) << i;
}

TEST(GetSampleShift, MeasuresTheDelayOfTheSecondSignal)
{
    MathControl mc;
    double r = 0;
    // a Gaussian pulse and its copy delayed by a quarter sample, both written out directly
    const V zero(64, 0.0);
    ASSERT_EQ(mc.GetSampleShift(Arr(Gaussian(64, 30, 3)), Arr(zero), Arr(Gaussian(64, 30.25, 3)), Arr(zero), r), kOk);
    EXPECT_NEAR(r, 0.25, 1e-6);
    // Swapping the signals must flip the sign: the result is positive when the second signal is
    // the later one.
    ASSERT_EQ(mc.GetSampleShift(Arr(Gaussian(64, 30.25, 3)), Arr(zero), Arr(Gaussian(64, 30, 3)), Arr(zero), r), kOk);
    EXPECT_NEAR(r, -0.25, 1e-6);

    // x against ShiftSamples(x, d)
    std::mt19937_64 rng(3);
    std::normal_distribution<double> g;
    V nr(256), ni(256);
    for (std::size_t k = 0; k < 256; ++k) {
        nr[k] = g(rng);
        ni[k] = g(rng);
    }
    struct Case {
        V re, im;
        double d, tol;
    };
    // Shifts below one sample keep the phase inside pi over the whole band; 0.7 reaches 0.7 pi at
    // f = 0.5. A shift of 3 passes pi at f = 1/6, where the pulse has little energy left, and that
    // row gets a wider tolerance.
    const Case cases[] = {
        {nr, ni, 0.3, 1e-9},
        {nr, ni, -0.7, 1e-9},
        {nr, ni, 0, 1e-12},
        {Gaussian(128, 60, 3), V(128, 0.0), 3, 0.01},
    };
    for (const auto& c : cases) {
        Variant sr = Arr(c.re), si = Arr(c.im);
        ASSERT_EQ(mc.ShiftSamples(sr, si, c.d), kOk);
        ASSERT_EQ(mc.GetSampleShift(Arr(c.re), Arr(c.im), sr, si, r), kOk);
        EXPECT_NEAR(r, c.d, c.tol);
    }
}

TEST(GetSampleShiftFDom, NeedsSomeMagnitude)
{
    MathControl mc;
    double r = 42;
    EXPECT_EQ(mc.GetSampleShiftFDom(Arr({0, 0, 0, 0}), Arr({0, 1, 2, 3}), r), MathStatus::DivisionByZero);
    EXPECT_EQ(mc.GetSampleShiftFDom(Arr({}), Arr({}), r), MathStatus::DivisionByZero);
    EXPECT_EQ(r, 42);
    // a phase rising by 2 pi * 0.5 per unit of frequency over four bins
    const double step = 6.28318530717958 * 0.5 / 4;
    ASSERT_EQ(mc.GetSampleShiftFDom(Arr({1, 2, 1, 2}), Arr({0, step, 2 * step, 3 * step}), r), kOk);
    EXPECT_NEAR(r, 0.5, 1e-12);
}

TEST(GetSteigung, ReciprocalOfTheSlope)
{
    MathControl mc;
    double intercept = 0, r = 0;
    // The points follow y = 1 + 2x, so the result is 1 / 2 and the intercept 1.
    ASSERT_EQ(mc.GetSteigung(Arr({0, 1, 2, 3}), Arr({1, 3, 5, 7}), intercept, r), kOk);
    EXPECT_NEAR(r, 0.5, 1e-12);
    EXPECT_NEAR(intercept, 1, 1e-12);
    r = 42;
    EXPECT_EQ(mc.GetSteigung(Arr({0, 1, 2}), Arr({4, 4, 4}), intercept, r), MathStatus::DivisionByZero);
    EXPECT_EQ(r, 42);
    // A flat line has no reciprocal slope, yet the intercept is still delivered. Callers cannot
    // take an unchanged intercept as a sign of failure.
    EXPECT_NEAR(intercept, 4, 1e-12);
}

}  // namespace
