// Noise members (time-domain noise, noise spectrum) and the pseudo-noise shift register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "mathcontrol/math_control.h"
#include "runtime/basic.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// The random source made repeatable, as the noise member does it.
void Reseed(double seed)
{
    // The negative argument first puts the generator into a fixed state. Randomize mixes its seed
    // into whatever state it finds, so without this line equal seeds would give different
    // sequences.
    runtime::Rnd(-1);
    runtime::Randomize(seed);
}

// Clocks the register once and returns what it reads. It uses EXPECT because an ASSERT cannot
// stand in a function that returns a value; v starts at -1, which no register value equals, so a
// call that writes nothing shows up in the caller's comparison.
Long Next(MathControl& mc, std::optional<bool> bitOnly = std::nullopt)
{
    Long v = -1;
    EXPECT_EQ(mc.PNGetNext(bitOnly, v), kOk);
    return v;
}

// A register of length L must run through the values 1 to 2^L - 1 without a repeat. For L = 3 that
// is 7 clocks giving 1 to 7 in some order. The range check and the no-repeat check over exactly
// that many clocks together prove that no value is left out.
TEST(PseudoNoise, EveryNonZeroValueOncePerPeriod)
{
    for (Integer length = 1; length <= 20; ++length) {
        SCOPED_TRACE(length);
        Reseed(length);
        MathControl mc;
        ASSERT_EQ(mc.PNInit(length), kOk);
        const std::int64_t period = (std::int64_t{1} << length) - 1;
        // One slot more than the period lets a value index the table directly; slot 0 stays
        // unused, since 0 would fail the range check first.
        std::vector<char> seen(static_cast<std::size_t>(period + 1), 0);
        const Long firstValue = Next(mc);
        Long v = firstValue;
        for (std::int64_t k = 0; k < period; ++k) {
            // The first value was drawn before the loop, so clock 0 checks that one instead of
            // drawing again. After the loop exactly `period` values have been drawn, and the next
            // draw has to be the first value again.
            if (k > 0) v = Next(mc);
            ASSERT_GE(v, 1);
            ASSERT_LE(v, period);
            ASSERT_EQ(seen[static_cast<std::size_t>(v)], 0) << "value " << v << " twice, clock " << k;
            seen[static_cast<std::size_t>(v)] = 1;
        }
        EXPECT_EQ(Next(mc), firstValue) << "the sequence repeats after 2^L - 1 clocks";
    }
}

// Two objects share one random source. Register b is first started with length 5 and clocked 9
// times, so anything carried over from that run would make it differ from a.
TEST(PseudoNoise, StartDependsOnlyOnTheRandomSource)
{
    // Lengths 21 to 24 are too long to walk a period in a test; their start still comes from the
    // random source and never from the previous register.
    for (Integer length : {Integer{3}, Integer{12}, Integer{24}}) {
        SCOPED_TRACE(length);
        MathControl a, b;
        Reseed(7);
        ASSERT_EQ(a.PNInit(length), kOk);
        ASSERT_EQ(b.PNInit(5), kOk);
        for (int k = 0; k < 9; ++k) Next(b);
        // The reseed has to come right before the second PNInit, because starting b with length 5
        // may already have moved the shared source on.
        Reseed(7);
        ASSERT_EQ(b.PNInit(length), kOk);
        for (int k = 0; k < 50; ++k) {
            // The clocks of a and b alternate, so a PNGetNext that drew from the shared random
            // source would make the two sequences drift apart.
            const Long v = Next(a);
            ASSERT_EQ(v, Next(b));
            ASSERT_GT(v, 0);
            ASSERT_LT(v, Long{1} << length);
        }
    }
}

// Two registers started from the same seed run in step, one read as value and one as bit. The bit
// is the value divided by 2^L and rounded: for L = 3, 5 / 8 = 0.625 gives 1, while 4 / 8 = 0.5 and
// 3 / 8 give 0.
TEST(PseudoNoise, BitIsSetWhenCellOneAndAnotherAreSet)
{
    for (Integer length : {Integer{1}, Integer{2}, Integer{3}, Integer{8}, Integer{16}}) {
        SCOPED_TRACE(length);
        MathControl values, bits;
        Reseed(11);
        ASSERT_EQ(values.PNInit(length), kOk);
        Reseed(11);
        ASSERT_EQ(bits.PNInit(length), kOk);
        const Long half = Long{1} << (length - 1);
        int ones = 0;
        for (int k = 0; k < 300; ++k) {
            const Long v = Next(values);
            // Reading a bit must advance the register by one clock just as reading a value does,
            // or the two would fall out of step here.
            const Long bit = Next(bits, true);
            // cell 1 alone is exactly one half, which rounds to the even 0
            ASSERT_EQ(bit, v > half ? 1 : 0) << "value " << v;
            ones += bit;
        }
        // With length 1 the value is 1 at every clock, which is exactly half of 2, so the bit
        // stays 0. For the longer registers the count proves that the run really met values above
        // the half.
        if (length == 1) EXPECT_EQ(ones, 0);
        else EXPECT_GT(ones, 0);
    }
    // bitOnly False or missing gives the value
    MathControl a, b;
    Reseed(3);
    a.PNInit(4);
    Reseed(3);
    b.PNInit(4);
    for (int k = 0; k < 20; ++k) ASSERT_EQ(Next(a, false), Next(b));
}

// Covers a register that was never started, lengths that are refused and lengths that leave it
// empty. In each case the calls still return kOk, so the result has to be judged by the values
// read.
TEST(PseudoNoise, UnusableOrRefusedLengths)
{
    MathControl fresh;
    EXPECT_EQ(Next(fresh), 0);
    EXPECT_EQ(Next(fresh, true), 0);
    double f = 99;
    ASSERT_EQ(fresh.PNGetNextFloat(-2, 3, f), kOk);
    // A register reading 0 maps to the lower end of the range, here -2.
    EXPECT_EQ(f, -2);

    // A length above 24 changes nothing: neither the fresh state nor a running register.
    ASSERT_EQ(fresh.PNInit(25), kOk);
    EXPECT_EQ(Next(fresh), 0);
    MathControl a, b;
    Reseed(5);
    a.PNInit(6);
    Reseed(5);
    b.PNInit(6);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(Next(a), Next(b));
    // The refused lengths reach b in the middle of its run, after 4 clocks, while a is left alone.
    // 32767 is the largest value an Integer holds.
    ASSERT_EQ(b.PNInit(25), kOk);
    ASSERT_EQ(b.PNInit(32767), kOk);
    // Length 6 has a period of 63, so 70 clocks compare the whole cycle and its wrap.
    for (int k = 0; k < 70; ++k) ASSERT_EQ(Next(a), Next(b));

    // A length below 1 is taken but fills nothing: the register reads 0.
    for (Integer length : {Integer{0}, Integer{-3}, Integer{-32768}}) {
        SCOPED_TRACE(length);
        // Register a was still running with length 6, so reading 0 now also shows that the old
        // contents are gone, unlike after a length above 24.
        ASSERT_EQ(a.PNInit(length), kOk);
        EXPECT_EQ(Next(a), 0);
        EXPECT_EQ(Next(a, true), 0);
        ASSERT_EQ(a.PNGetNextFloat(1.5, 9, f), kOk);
        EXPECT_EQ(f, 1.5);
    }
}

TEST(PseudoNoise, FloatMapsTheValueIntoTheRange)
{
    MathControl values, floats;
    Reseed(21);
    values.PNInit(5);
    Reseed(21);
    floats.PNInit(5);
    for (int k = 0; k < 40; ++k) {
        const Long v = Next(values);
        double f = 0;
        ASSERT_EQ(floats.PNGetNextFloat(-1, 3, f), kOk);
        // The value is divided by 2^5 and stretched over the width 4 from -1 up. Values 1 to 31
        // give -0.875 to 2.875, so neither end of the range is reached.
        EXPECT_DOUBLE_EQ(f, v / 32.0 * 4 - 1);
        EXPECT_GE(f, -1);
        EXPECT_LT(f, 3);
    }
    double f = 7;
    // Both ends fit a Double but their distance, 2e308, does not. The call fails and f keeps its
    // 7.
    EXPECT_EQ(floats.PNGetNextFloat(-1e308, 1e308, f), MathStatus::Overflow);
    EXPECT_EQ(f, 7);
}

// Both lists are indexed by bin. They stay empty when an output was not a Double array, which the
// size checks in the tests then catch.
struct Spectrum {
    std::vector<double> magnitude, phase;
};

Spectrum NoiseSpectrum(MathControl& mc, double bandwidth, double fs, Long n, float seed)
{
    Variant m, p;
    EXPECT_EQ(mc.SignalNoiseFDom(bandwidth, fs, n, seed, m, p), kOk);
    Spectrum s;
    if (m.AsDoubleArray() && p.AsDoubleArray()) {
        EXPECT_EQ(m.AsDoubleArray()->lower, 0);
        EXPECT_EQ(p.AsDoubleArray()->lower, 0);
        s.magnitude = m.AsDoubleArray()->values;
        s.phase = p.AsDoubleArray()->values;
    }
    return s;
}

// A bin has magnitude 1 when it lies from n/2 - k to n/2 + k, with k = round(bandwidth / fs / 2 *
// n), and 0 otherwise. The expected lists follow from this rule alone; the seed affects the
// phases, not the magnitudes.
TEST(NoiseSpectrum, BandAroundTheMiddleBin)
{
    struct Case {
        double bandwidth, fs;
        Long n;
        std::vector<double> magnitude;
    };
    // Zero frequency sits at n/2, not at index 0. A negative bandwidth turns the limits round: -2
    // at fs 8 and n 8 gives k = -1, so the band would run from 5 to 3 and holds no bin.
    const Case cases[] = {
        // k = round(2 / 8 / 2 * 8) = 1: bins n/2 - 1 to n/2 + 1
        {2, 8, 8, {0, 0, 0, 1, 1, 1, 0, 0}},
        // k = round(0.5) = 0 (half to even): the middle bin only
        {1, 8, 8, {0, 0, 0, 0, 1, 0, 0, 0}},
        // k = round(1.5) = 2 and round(2.5) = 2
        {3, 8, 8, {0, 0, 1, 1, 1, 1, 1, 0}},
        {5, 8, 8, {0, 0, 1, 1, 1, 1, 1, 0}},
        // an odd count: n / 2 = 3.5 is not rounded, so 2.5 to 4.5 holds bins 3 and 4
        {2, 7, 7, {0, 0, 0, 1, 1, 0, 0}},
        // bandwidth 0 on an odd count: no bin lies exactly at 3.5
        {0, 7, 7, {0, 0, 0, 0, 0, 0, 0}},
        // wider than fs: every bin
        {100, 1, 4, {1, 1, 1, 1}},
        {-2, 8, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0, 1, 1, {0}},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandwidth << " / " << c.fs << " n " << c.n);
        const Spectrum s = NoiseSpectrum(mc, c.bandwidth, c.fs, c.n, 1);
        EXPECT_EQ(s.magnitude, c.magnitude);
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(s.phase.size(), c.magnitude.size());
        for (std::size_t i = 0; i < s.phase.size(); ++i) {
            if (c.magnitude[i] == 0) {
                EXPECT_EQ(s.phase[i], 0);
            } else {
                // A phase is (r - 0.5) * 360 with r from 0 up to but not including 1, so -180 can
                // occur and 180 cannot.
                EXPECT_GE(s.phase[i], -180);
                EXPECT_LT(s.phase[i], 180);
            }
        }
    }
}

TEST(NoiseSpectrum, SeedMixesIntoTheStateWithoutReset)
{
    MathControl mc;
    runtime::Rnd(-1);
    // Bandwidth 64 at fs 64 gives k = 32 around bin 32, so each of the 64 bins gets a random phase
    // to compare.
    const Spectrum a = NoiseSpectrum(mc, 64, 64, 64, 4);
    runtime::Rnd(-1);
    const Spectrum b = NoiseSpectrum(mc, 64, 64, 64, 4);
    // No Rnd(-1) comes before this call, unlike the two above. The same seed is mixed into the
    // state that the second call left behind, so the phases differ.
    const Spectrum c = NoiseSpectrum(mc, 64, 64, 64, 4);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_NE(a.phase, c.phase) << "seeding alone must not restart the sequence";
    // the phases spread over the whole range
    double lo = 0, hi = 0;
    for (double p : a.phase) {
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    // Each tail beyond 120 degrees is a sixth of the range, so 64 phases spread evenly would put
    // about ten into each.
    EXPECT_LT(lo, -120);
    EXPECT_GT(hi, 120);
}

struct Record {
    std::vector<double> i, q;
};

Record Noise(MathControl& mc, double bandwidth, double fs, Long n, float seed, bool removeMean)
{
    Variant i, q;
    EXPECT_EQ(mc.SignalNoise(bandwidth, fs, n, seed, removeMean, i, q), kOk);
    Record r;
    if (i.AsDoubleArray() && q.AsDoubleArray()) {
        EXPECT_EQ(i.AsDoubleArray()->lower, 0);
        EXPECT_EQ(q.AsDoubleArray()->lower, 0);
        r.i = i.AsDoubleArray()->values;
        r.q = q.AsDoubleArray()->values;
    }
    return r;
}

// The noise built by hand: unit bins k - n/2 = -k .. k around the middle with phases
// (r - 0.5) * 360 taken as radians, the spectrum's halves swapped, the e^(-j) transform with 1/N,
// then scaled to a largest magnitude of 1.
std::vector<std::complex<double>> NoiseByHand(double seed, Long n, Long k)
{
    runtime::Rnd(-1);
    runtime::Randomize(seed);
    std::vector<std::complex<long double>> spectrum(static_cast<std::size_t>(n));
    for (Long c = 0; c < n; ++c) {
        // Bins outside the band are skipped before a number is drawn. Drawing for them too would
        // shift the phases of the bins that follow. For n = 16 and k = 3 there are 7 draws, for
        // bins 5 to 11 in rising order.
        if (c < n / 2 - k || c > n / 2 + k) continue;
        const long double phase = (static_cast<long double>(runtime::Rnd()) - 0.5L) * 360;
        // The index shift moves zero frequency from the middle to index 0. With n = 16, bin 8 goes
        // to 0, bin 11 to 3 and bin 5 to 13, which stands for -3.
        spectrum[static_cast<std::size_t>((c + n / 2) % n)] = std::polar(1.0L, phase);
    }
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    double peak = 0;
    for (Long t = 0; t < n; ++t) {
        std::complex<long double> s = 0;
        for (Long f = 0; f < n; ++f)
            s += spectrum[static_cast<std::size_t>(f)] *
                 std::polar(1.0L, -2 * 3.14159265358979323846264L * f * t / n);
        // The factor 1/N cancels again when the samples are divided by the peak, so it does not
        // influence the comparison.
        x[static_cast<std::size_t>(t)] = std::complex<double>(s / static_cast<long double>(n));
        peak = std::max(peak, std::abs(x[static_cast<std::size_t>(t)]));
    }
    for (auto& v : x) v /= peak;
    return x;
}

// Magnitude of each frequency of the record, -n/2 .. n/2 - 1 from index 0.
std::vector<double> CentredMagnitudes(const Record& r)
{
    const std::size_t n = r.i.size();
    std::vector<double> m(n);
    for (std::size_t f = 0; f < n; ++f) {
        std::complex<long double> s = 0;
        for (std::size_t t = 0; t < n; ++t)
            s += std::complex<long double>(r.i[t], r.q[t]) *
                 std::polar(1.0L, 2 * 3.14159265358979323846264L * static_cast<long double>(f * t) / n);
        // The plus sign in the exponent undoes the minus sign the noise was built with, so each
        // frequency returns to its own bin. The sum is not divided by n; callers may compare these
        // magnitudes with each other but not with 1.
        m[(f + n / 2) % n] = static_cast<double>(std::abs(s));
    }
    return m;
}

TEST(Noise, SamplesAsBuiltByHand)
{
    struct Case {
        double bandwidth, fs;
        Long n, k;
        float seed;
    };
    // k is what the band formula gives: 0.3 / 1 / 2 * 30 = 4.5 goes to the even 4. For bandwidth
    // 100 the formula gives 300, but 3 already covers the 6 bins. Several lengths are not powers
    // of two.
    const Case cases[] = {
        {6, 16, 16, 3, 5}, {1, 8, 8, 0, 2}, {100, 1, 6, 3, -1.5f}, {2, 14, 14, 1, 9}, {0.3, 1, 30, 4, 0.25f},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k);
        runtime::Rnd();  // whatever was drawn before does not matter
        const Record r = Noise(mc, c.bandwidth, c.fs, c.n, c.seed, false);
        const auto want = NoiseByHand(c.seed, c.n, c.k);
        ASSERT_EQ(r.i.size(), want.size());
        for (std::size_t t = 0; t < want.size(); ++t) {
            EXPECT_NEAR(r.i[t], want[t].real(), 1e-12) << t;
            EXPECT_NEAR(r.q[t], want[t].imag(), 1e-12) << t;
        }
    }
}

TEST(Noise, EqualSeedsGiveEqualNoiseInTheBand)
{
    MathControl mc;
    const Record a = Noise(mc, 10, 64, 64, 3, false);
    // Moves the generator on between two calls with the same seed. Equal results then show that
    // SignalNoise resets the generator itself, which SignalNoiseFDom does not do.
    runtime::Rnd();
    const Record b = Noise(mc, 10, 64, 64, 3, false);
    const Record c = Noise(mc, 10, 64, 64, 4, false);
    EXPECT_EQ(a.i, b.i);
    EXPECT_EQ(a.q, b.q);
    EXPECT_NE(a.i, c.i);

    // k = round(10 / 64 / 2 * 64) = 5: equal power in the bins -5 .. 5, none outside; the largest
    // magnitude is 1
    const auto m = CentredMagnitudes(a);
    double peak = 0;
    for (std::size_t t = 0; t < a.i.size(); ++t) peak = std::max(peak, std::hypot(a.i[t], a.q[t]));
    EXPECT_NEAR(peak, 1, 1e-12);
    for (std::size_t f = 0; f < m.size(); ++f) {
        // Index 32 is zero frequency for n = 64, so 27 to 37 are the bins -5 to 5. Bin 32 serves
        // as the reference because scaling to the peak leaves the common height unknown.
        if (f >= 27 && f <= 37) EXPECT_NEAR(m[f], m[32], 1e-9) << f;
        else EXPECT_NEAR(m[f], 0, 1e-9) << f;
    }
}

// The mean must be taken out before the scaling. In the other order the mean would still be 0, but
// the largest magnitude would in general no longer be 1.
TEST(Noise, RemovingTheMean)
{
    MathControl mc;
    for (Long n : {Long{8}, Long{14}, Long{1000}}) {
        SCOPED_TRACE(n);
        const Record r = Noise(mc, 0.4, 1, n, 6, true);
        double si = 0, sq = 0, peak = 0;
        for (std::size_t t = 0; t < r.i.size(); ++t) {
            si += r.i[t];
            sq += r.q[t];
            peak = std::max(peak, std::hypot(r.i[t], r.q[t]));
        }
        EXPECT_NEAR(si / n, 0, 1e-12);
        EXPECT_NEAR(sq / n, 0, 1e-12);
        EXPECT_NEAR(peak, 1, 1e-12);
        // the other bins as without the removal
        const auto with = CentredMagnitudes(r);
        const auto without = CentredMagnitudes(Noise(mc, 0.4, 1, n, 6, false));
        // Removing the mean changes the peak and with it the common scale. The scale is read from
        // the bin next to the middle, which is in the band for each n here: k is 2, 3 and 200.
        const double scale = with[static_cast<std::size_t>(n / 2 + 1)] / without[static_cast<std::size_t>(n / 2 + 1)];
        for (std::size_t f = 0; f < with.size(); ++f) {
            // The middle bin is zero frequency, that is the mean itself, so it is the one bin that
            // has to differ.
            if (f == static_cast<std::size_t>(n / 2)) continue;
            EXPECT_NEAR(with[f], without[f] * scale, 1e-9) << f;
        }
    }
}

TEST(Noise, BandwidthZeroKeepsTheMiddleBin)
{
    MathControl mc;
    for (Long n : {Long{2}, Long{8}, Long{14}, Long{1024}}) {
        SCOPED_TRACE(n);
        // a single bin at zero frequency: a constant sample of magnitude 1
        const Record r = Noise(mc, 0, 1, n, 1, false);
        ASSERT_EQ(r.i.size(), static_cast<std::size_t>(n));
        for (std::size_t t = 0; t < r.i.size(); ++t) {
            EXPECT_NEAR(r.i[t], r.i[0], 1e-12);
            EXPECT_NEAR(r.q[t], r.q[0], 1e-12);
            EXPECT_NEAR(std::hypot(r.i[t], r.q[t]), 1, 1e-12);
        }
        // with the mean removed nothing is left to normalise
        Variant i = Arr({7}), q;
        EXPECT_EQ(mc.SignalNoise(0, 1, n, 1, true, i, q), MathStatus::DivisionByZero);
        // The failure appears only after the samples have been computed, yet neither output may
        // have been touched by then.
        EXPECT_EQ(i, Arr({7}));
        EXPECT_TRUE(q.IsEmpty());
    }
}

TEST(NoiseAndSpectrum, BadArgumentsLeaveOutputsAlone)
{
    struct Case {
        double bandwidth, fs;
        Long n;
        MathStatus noise, spectrum;  // an odd length has a spectrum but no halves to swap
    };
    // 2^24 + 1 is odd as well as too large, and it reports OutOfMemory, so the size limit takes
    // precedence over the check for an odd length.
    const Case cases[] = {
        {1, 8, 7, MathStatus::SubscriptOutOfRange, kOk},
        {1, 8, 1, MathStatus::SubscriptOutOfRange, kOk},
        {1, 8, 0, MathStatus::SubscriptOutOfRange, MathStatus::SubscriptOutOfRange},
        {1, 8, -4, MathStatus::SubscriptOutOfRange, MathStatus::SubscriptOutOfRange},
        {1, 8, (Long{1} << 24) + 1, MathStatus::OutOfMemory, MathStatus::OutOfMemory},
        {1, 8, (Long{1} << 24) + 2, MathStatus::OutOfMemory, MathStatus::OutOfMemory},
        {1, 8, 2147483647, MathStatus::OutOfMemory, MathStatus::OutOfMemory},
        {1, 0, 8, MathStatus::DivisionByZero, MathStatus::DivisionByZero},
        {NAN, 8, 8, MathStatus::InvalidCall, MathStatus::InvalidCall},
        {1e308, 1e-308, 8, MathStatus::Overflow, MathStatus::Overflow},
    };
    MathControl mc;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bandwidth << " / " << c.fs << " n " << c.n);
        // The outputs start as an array and a scalar, so a partly written result would show in
        // either one.
        Variant i = Arr({7}), q = Variant(3.0);
        EXPECT_EQ(mc.SignalNoise(c.bandwidth, c.fs, c.n, 1, false, i, q), c.noise);
        if (c.noise != kOk) {
            EXPECT_EQ(i, Arr({7}));
            EXPECT_EQ(q, Variant(3.0));
        }
        Variant m = Arr({7}), p = Variant(3.0);
        EXPECT_EQ(mc.SignalNoiseFDom(c.bandwidth, c.fs, c.n, 1, m, p), c.spectrum);
        if (c.spectrum != kOk) {
            EXPECT_EQ(m, Arr({7}));
            EXPECT_EQ(p, Variant(3.0));
        }
    }
}

}  // namespace
