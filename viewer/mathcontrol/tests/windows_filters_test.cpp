// Signal window and filter members: window losses, noise bandwidths, windowing, power, filters, distortion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mathcontrol/math_control.h"
#include "test_util.h"

using namespace mctest::common;

namespace {

// A fixed seed repeats the same record on each run, and different seeds keep signal and taps
// unrelated.
V Noise(std::size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    V x(n);
    for (double& v : x) v = g(rng);
    return x;
}

TEST(SignalWindowCoher, LossOfTheNamedWindow)
{
    struct Case {
        std::string name;
        MathStatus status;
        double want;
    };
    // The loss is -20 log10 of the window's mean value: Hanning averages 0.5, which gives 6.0206
    // dB, and Hamming 0.54, which gives 5.3521. A refused name must leave the 42 in place.
    const Case cases[] = {
        {"none", kOk, 0},
        {"Hanning", kOk, 6.0206},
        {"Triangular", kOk, 6.0206},
        {"Hamming", kOk, 5.3521},
        {"Blackman-Harris", kOk, 7.4685},
        {"Exact Blackman", kOk, 7.3998},
        {"Flat Top", kOk, 13.3279},
        {"Tapered Cosine", kOk, 0.91515},
        {"hanning", MathStatus::InvalidCall, 42},  // names are case-sensitive
        {"", MathStatus::InvalidCall, 42},
    };
    MathControl mc;
    for (const auto& c : cases) {
        float r = 42;
        EXPECT_EQ(mc.SignalWindowCoher(c.name, r), c.status) << c.name;
        EXPECT_NEAR(r, c.want, 1e-4) << c.name;
    }
}

TEST(SignalGetNoiseBW, TableEntriesAndBounds)
{
    MathControl mc;
    const double want[] = {1, 1.33, 1.5, 1.36, 2, 1.22, 1.93};
    // Valid indices run from 0 to 6. The entries are compared exactly, since they are table
    // constants and not computed values.
    for (Long w = 0; w < 7; ++w) {
        double r = 0;
        ASSERT_EQ(mc.SignalGetNoiseBW(w, r), kOk);
        EXPECT_EQ(r, want[w]);
    }
    double r = 42;
    EXPECT_EQ(mc.SignalGetNoiseBW(-1, r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.SignalGetNoiseBW(7, r), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(r, 42);
}

TEST(SignalUseWindow, RootOfTheWindowOnBothParts)
{
    MathControl mc;
    const V i{2, 2, 2, 2, 2, 2, 2, 2}, q{1, 1, 1, 1, 1, 1, 1, 1};
    const double h = std::sqrt(0.5);
    struct Case {
        Integer type;
        V w;  // the window on 8 samples
    };
    // Each sample is multiplied by the root of the window, so that the window itself acts on
    // power. For type 1 the second sample has w = 0.25, which turns I = 2 into 1 and Q = 1 into
    // 0.5. The windows start at 0 and peak at sample 4, so they are not mirrored about the middle
    // of the record.
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {6, {1, 1, 1, 1, 1, 1, 1, 1}},
        {-1, {1, 1, 1, 1, 1, 1, 1, 1}},
        {1, {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25}},
        {2, {0, 0.5 - 0.5 * h, 0.5, 0.5 + 0.5 * h, 1, 0.5 + 0.5 * h, 0.5, 0.5 - 0.5 * h}},
        {5, {0, 0.5, 1, 1, 1, 1, 1, 0.5}},  // h = 4, c = 2
    };
    for (const auto& c : cases) {
        // One output starts empty and the other with ten values at lower bound 5. Both must end up
        // with eight values at the input's lower bound of 1, so old contents and size play no
        // part.
        Variant oi, oq = Arr({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 5);
        ASSERT_EQ(mc.SignalUseWindow(Arr(i, 1), Arr(q, 1), oi, oq, c.type, 0), kOk);
        V wi, wq;
        for (double w : c.w) {
            wi.push_back(2 * std::sqrt(w));
            wq.push_back(std::sqrt(w));
        }
        EXPECT_TRUE(IsArray(oi, wi, 1, 1e-14)) << c.type;
        EXPECT_TRUE(IsArray(oq, wq, 1, 1e-14)) << c.type;
    }
    // Q must hold I's indices
    Variant oi, oq;
    EXPECT_EQ(mc.SignalUseWindow(Arr(i), Arr({1, 1}), oi, oq, 2, 0), MathStatus::SubscriptOutOfRange);
    EXPECT_EQ(mc.SignalUseWindow(Arr(i), Variant(1.0), oi, oq, 2, 0), MathStatus::TypeMismatch);
}

TEST(SignalUseWindow, NoiseBandwidthOfEachTypeMatchesTheTable)
{
    MathControl mc;
    const std::size_t n = 1024;
    for (Integer type = 1; type <= 5; ++type) {
        Variant oi, oq;
        ASSERT_EQ(mc.SignalUseWindow(Arr(V(n, 1.0)), Arr(V(n, 0.0)), oi, oq, type, 0), kOk);
        // the window applies to power: w = out^2
        double s = 0, s2 = 0;
        // With an input of ones the output is the root of the window, so v^2 is w and v^4 is w^2.
        // The bandwidth is n * sum(w^2) / sum(w)^2; for type 2 that is n * (3n / 8) / (n / 2)^2 =
        // 1.5, the table's entry.
        for (double v : Values(oi)) {
            s += v * v;
            s2 += v * v * v * v;
        }
        double want = 0;
        ASSERT_EQ(mc.SignalGetNoiseBW(type, want), kOk);
        EXPECT_NEAR(n * s2 / (s * s), want, 0.01) << type;
    }
}

TEST(SignalPower, BandPowerInDBm)
{
    MathControl mc;
    struct Case {
        V spectrum;
        Long lower;
        double fs, fc, bw;
        Long window;
        MathStatus status;
        double want;
    };
    const V ones(8, 1.0), zeros(8, 0.0);
    // Frequency 0 sits at bin 4 of the eight, one bin per unit when fs is 8, so fc = 2 with bw = 2
    // covers bins 5 to 7. Three bins of 1 V give 10 log10(3 * 1000 / 50) = 17.7815 dBm. Window 2
    // takes off 10 log10(1.5) = 1.7609, and it does so after the floor of -400 for a silent band.
    const Case cases[] = {
        {ones, 0, 8, 0, 2, 0, kOk, 17.7815},  // bins 3 to 5: 3 V^2 over 50 ohms
        {ones, 0, 8, 0, 2, 2, kOk, 16.0206},
        {ones, 5, 8, 0, 2, 0, kOk, 17.7815},
        {ones, 0, 8, 2, 2, 0, kOk, 17.7815},   // bins 5 to 7
        {ones, 0, 8, 0, 100, 0, kOk, 22.0412}, // clamped to all eight
        {V{1, 2, 3, 4, 5, 6, 7, 8}, 0, 8, -3, 0, 0, kOk, 10 * std::log10(4 * 20.0)},  // bin 1 alone: 2 V
        {zeros, 0, 8, 0, 2, 0, kOk, -400},
        {zeros, 0, 8, 0, 2, 2, kOk, -400 - 1.7609},
        {ones, 0, 0, 0, 2, 0, MathStatus::DivisionByZero, 42},
        {ones, 0, 8, 0, 2, 7, MathStatus::SubscriptOutOfRange, 42},
    };
    for (const auto& c : cases) {
        // The 42 must still be there after a refused call, which is what the last two rows expect.
        Variant r(42.0);
        EXPECT_EQ(mc.SignalPower(Arr(c.spectrum, c.lower), c.fs, c.fc, c.bw, c.window, r), c.status);
        EXPECT_NEAR(*r.AsDouble(), c.want, 1e-4) << c.fc << " " << c.bw << " " << c.window;
    }
}

// The defining loops, written out: y(i) += h(k) x(i - k), k from UBound(h) down.
V DirectFilter(const V& x, Long xl, const V& h, Long hl)
{
    // For an empty h the upper bound is one below the lower, so the inner loop never runs and the
    // output stays zero.
    const auto xu = xl + static_cast<Long>(x.size()) - 1, hu = hl + static_cast<Long>(h.size()) - 1;
    V y(x.size(), 0.0);
    for (Long i = xl; i <= xu; ++i)
        for (Long k = hu; k >= hl; --k) {
            // Samples outside the record are skipped, which equals reading them as zero. The order
            // of the additions is part of the contract here, as floating-point sums change in
            // their last bits when reordered.
            const Long j = i - k;
            if (j >= xl && j <= xu) y[static_cast<std::size_t>(i - xl)] += h[static_cast<std::size_t>(k - hl)] * x[static_cast<std::size_t>(j - xl)];
        }
    return y;
}

TEST(SignalFilterReal, SameBitsAsTheDirectLoops)
{
    MathControl mc;
    const V x = Noise(300, 1), h = Noise(17, 2);
    // The tap bounds cover the edges of the overlap. At -16 the 17 taps reach only the present and
    // later samples, at 299 just the first tap meets the record and only for the last output, and
    // at 400 none does, so the output is all zeros. IsArray runs with its default tolerance of 0,
    // so any rounding difference fails.
    for (Long xl : {0, 1, -3})
        for (Long hl : {0, 1, 2, -1, -16, 299, 400}) {
            Variant out;
            ASSERT_EQ(mc.SignalFilterReal(Arr(x, xl), Arr(h, hl), out), kOk);
            EXPECT_TRUE(IsArray(out, DirectFilter(x, xl, h, hl), xl)) << xl << " " << hl;
        }
    // records longer than the filter's working blocks, tap counts on both sides of a multiple of 4
    const V longX = Noise(2500, 7);
    // A lower bound of 2490 leaves 2490 leading zeros and lets only the last ten outputs see any
    // sample, so most of the 64 taps never apply. At -20 a single tap is a pure advance by 20
    // samples.
    for (std::size_t taps : {1, 3, 4, 37, 64})
        for (Long hl : {0, 1, -20, 1030, 2490}) {
            const V longH = Noise(taps, 8);
            Variant out;
            ASSERT_EQ(mc.SignalFilterReal(Arr(longX, 2), Arr(longH, hl), out), kOk);
            EXPECT_TRUE(IsArray(out, DirectFilter(longX, 2, longH, hl), 2)) << taps << " " << hl;
        }
    struct Case {
        V h;
        Long hl;
        V want;
    };
    // With taps at -1 and 0 each output is x(i + 1) + x(i), so 1, 2, 3, 4 becomes 3, 5, 7 and
    // finally 4 alone, as nothing follows the last sample. An empty h is accepted and gives zeros.
    const Case cases[] = {
        {{1}, 0, {1, 2, 3, 4}},
        {{0, 1}, 0, {0, 1, 2, 3}},  // a delay of one sample
        {{1}, 1, {0, 1, 2, 3}},     // a 1-based h delays one more
        {{1, 1}, -1, {3, 5, 7, 4}},
        {{}, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Variant out;
        ASSERT_EQ(mc.SignalFilterReal(Arr({1, 2, 3, 4}, 2), Arr(c.h, c.hl), out), kOk);
        EXPECT_TRUE(IsArray(out, c.want, 2));
    }
    // This one output goes through all three refused calls and must still hold its 9 at the end.
    // In the first call the second sum is twice the largest double, which must be reported instead
    // of stored as an infinity.
    Variant out = Arr({9});
    const double big = std::numeric_limits<double>::max();
    EXPECT_EQ(mc.SignalFilterReal(Arr({big, big}), Arr({1, 1}), out), MathStatus::Overflow);
    EXPECT_EQ(mc.SignalFilterReal(Arr({1, std::nan("")}), Arr({1}), out), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalFilterReal(Variant(1.0), Arr({1}), out), MathStatus::TypeMismatch);
    EXPECT_TRUE(IsArray(out, {9}, 0));
}

TEST(SignalFilterComplex, SameBitsAsTheDirectLoops)
{
    MathControl mc;
    const V xr = Noise(100, 3), xi = Noise(100, 4), hr = Noise(9, 5), hi = Noise(9, 6);
    for (Long hl : {0, 1, -4}) {
        const Long xl = 1;
        V wr(xr.size(), 0.0), wi(xr.size(), 0.0);
        // The bounds are written out for 100 samples and nine taps, so hl + 8 is the last tap.
        // Changing the lengths of the noise records means changing these limits too.
        for (Long i = xl; i < xl + 100; ++i)
            for (Long k = hl + 8; k >= hl; --k) {
                const Long j = i - k;
                if (j < xl || j >= xl + 100) continue;
                const auto p = static_cast<std::size_t>(i - xl), pj = static_cast<std::size_t>(j - xl),
                           pk = static_cast<std::size_t>(k - hl);
                // Both products are combined first and then added to the running sum. Adding them
                // one by one would round differently and break the exact comparison below.
                wr[p] += hr[pk] * xr[pj] - hi[pk] * xi[pj];
                wi[p] += hr[pk] * xi[pj] + hi[pk] * xr[pj];
            }
        Variant outR, outI;
        ASSERT_EQ(mc.SignalFilterComplex(Arr(xr, xl), Arr(xi, xl), Arr(hr, hl), Arr(hi, hl), outR, outI), kOk);
        EXPECT_TRUE(IsArray(outR, wr, xl)) << hl;
        EXPECT_TRUE(IsArray(outI, wi, xl)) << hl;
    }
    // j * j = -1
    Variant outR, outI;
    // The single tap is j and the samples are j and 1, so the output is -1 followed by j.
    ASSERT_EQ(mc.SignalFilterComplex(Arr({0, 1}), Arr({1, 0}), Arr({0}), Arr({1}), outR, outI), kOk);
    EXPECT_TRUE(IsArray(outR, {-1, 0}, 0));
    EXPECT_TRUE(IsArray(outI, {0, 1}, 0));
    // imaginary parts are read at the real parts' indices
    EXPECT_EQ(mc.SignalFilterComplex(Arr({0, 1}), Arr({1}), Arr({0}), Arr({1}), outR, outI),
              MathStatus::SubscriptOutOfRange);
}

TEST(SignalDistore, CurvesInBothOrders)
{
    MathControl mc;
    std::vector<std::string> messages;
    // The handler captures the local list by reference, which is cleared before each call so that
    // exactly one message per call can be checked.
    mc.SetMathMessageHandler([&](const std::string& t) { messages.push_back(t); });
    V identity(11);
    for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<double>(k);
    // Curves are read by position from their first element, so the identity's lower bound of 1
    // does not offset the result: magnitude 3 still gives 3.
    const Variant id = Arr(identity, 1), two = Arr({2, 2, 2}), tenDeg = Arr({10, 10});
    // magnitudes 1, 3 and 12 (beyond the identity curve's end: held at 10), phases 0, 0.5, 2
    const V mags{1, 3, 12}, phases{0, 0.5, 2};
    auto rect = [](const V& m, const V& p, V& i, V& q) {
        i.clear();
        q.clear();
        for (std::size_t k = 0; k < m.size(); ++k) {
            i.push_back(m[k] * std::cos(p[k]));
            q.push_back(m[k] * std::sin(p[k]));
        }
    };
    struct Case {
        const Variant* am;
        const Variant* pm;
        double scale;
        std::optional<bool> amplitudeFirst;
        V wantM, wantP;
    };
    // The scale is applied before the curve is read: at 0.5 the magnitude 12 becomes 6, which is
    // inside the curve, while scaling afterwards would give 10 * 0.5 = 5. With both curves, the
    // third sample's phase gains 2 when amplitude comes first, but 10 from its own magnitude of 12
    // when it does not.
    const Case cases[] = {
        {&id, nullptr, 1, std::nullopt, {1, 3, 10}, phases},
        {&id, nullptr, 1, false, {1, 3, 10}, phases},
        {&id, nullptr, 0.5, true, {0.5, 1.5, 6}, phases},
        {&two, nullptr, 1, true, {2, 2, 2}, phases},
        {nullptr, &tenDeg, 1, true, mags, {10, 10.5, 12}},  // the curve's degrees added to radians
        {nullptr, nullptr, 1, true, mags, phases},
        // the phase curve reads the distorted magnitudes first, the record's own second
        {&two, &id, 1, true, {2, 2, 2}, {2, 2.5, 4}},
        {&two, &id, 1, false, {2, 2, 2}, {1, 3.5, 12}},
    };
    for (const auto& c : cases) {
        V i, q, wi, wq;
        rect(mags, phases, i, q);
        rect(c.wantM, c.wantP, wi, wq);
        Variant vi = Arr(i, 2), vq = Arr(q, 2);
        messages.clear();
        ASSERT_EQ(mc.SignalDistore(vi, vq, c.am, c.pm, c.scale, c.amplitudeFirst), kOk);
        EXPECT_TRUE(IsArray(vi, wi, 2, 1e-12));
        EXPECT_TRUE(IsArray(vq, wq, 2, 1e-12));
        EXPECT_EQ(messages, std::vector<std::string>{"distoring, please wait..."});
    }
    // a bad curve or record leaves the record
    const Variant empty = Arr({}), scalar(1.0);
    // The same record is passed to each refused call and checked once at the end, so none of them
    // may write to it before its curves, lengths and scale have been checked.
    Variant vi = Arr({1, 2}), vq = Arr({0, 0});
    EXPECT_EQ(mc.SignalDistore(vi, vq, &empty, nullptr, 1, true), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalDistore(vi, vq, nullptr, &scalar, 1, true), MathStatus::TypeMismatch);
    Variant shortQ = Arr({0});
    EXPECT_EQ(mc.SignalDistore(vi, shortQ, &id, nullptr, 1, true), MathStatus::InvalidCall);
    EXPECT_EQ(mc.SignalDistore(vi, vq, &id, nullptr, std::nan(""), true), MathStatus::InvalidCall);
    EXPECT_TRUE(IsArray(vi, {1, 2}, 0));
    EXPECT_TRUE(IsArray(vq, {0, 0}, 0));
}

}  // namespace
