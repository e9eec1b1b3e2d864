// The FFT against the direct sum for every length, its sign and scale, bad input, shared tables.

#include "analysis/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using analysis::Status;
using V = std::vector<double>;
using LC = std::complex<long double>;

namespace {

// Reference: the defining sum in long double, angles reduced exactly.
std::vector<LC> DirectDft(const V& re, const V& im, int sign)
{
    // The result is not scaled for either sign, so a caller comparing with the inverse divides by
    // n itself. The cost is n * n terms.
    const std::size_t n = re.size();
    std::vector<LC> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        LC acc = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // Taking k * t modulo n drops whole turns before any rounding. With n = 1024 and k = t
            // = 1023 the product 1046529 reduces to 1, so the angle is one 1024th of a turn
            // instead of about 1022 turns.
            const long double a = sign * 2.0L * std::numbers::pi_v<long double> *
                                  static_cast<long double>((k * t) % n) / static_cast<long double>(n);
            acc += LC(re[t], im[t]) * LC(std::cos(a), std::sin(a));
        }
        out[k] = acc;
    }
    return out;
}

void RandomFill(std::size_t n, unsigned seed, V& re, V& im)
{
    // A fixed seed makes each run use the same numbers, so a failure can be repeated. Real and
    // imaginary parts are drawn in turn from one generator.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    re.resize(n);
    im.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        re[k] = u(rng);
        im[k] = u(rng);
    }
}

// Rounding grows with the input's size and with the number of stages.
double Tolerance(std::size_t n) { return 1e-13 * std::sqrt(static_cast<double>(n)) * (1 + std::log2(n + 1.0)); }

}  // namespace

TEST(Fft, MatchesTheDirectSumForEveryLength)
{
    std::vector<std::size_t> lengths;
    // Lengths 1 to 64 bring in primes, powers of two and mixed products. The longer ones are 1000
    // = 2^3 * 5^3, 1023 = 3 * 11 * 31 and 1024 = 2^10.
    for (std::size_t n = 1; n <= 64; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {1000, 1023, 1024});
    for (std::size_t n : lengths) {
        V re, im;
        RandomFill(n, n, re, im);
        const auto forward = DirectDft(re, im, -1);
        const auto backward = DirectDft(re, im, +1);
        // Both transforms overwrite their arguments, so each direction gets its own copy of the
        // input.
        V fr = re, fi = im, br = re, bi = im;
        ASSERT_EQ(analysis::Fft(fr, fi), Status::Ok) << n;
        ASSERT_EQ(analysis::InverseFft(br, bi), Status::Ok) << n;
        double worstF = 0, worstB = 0;
        for (std::size_t k = 0; k < n; ++k) {
            worstF = std::max(worstF, static_cast<double>(std::abs(forward[k] - LC(fr[k], fi[k]))));
            worstB = std::max(worstB, static_cast<double>(std::abs(backward[k] / static_cast<long double>(n) -
                                                                   LC(br[k], bi[k]))));
        }
        // At n = 1024 the bound is about 1e-13 * 32 * 11 = 3.5e-11.
        EXPECT_LT(worstF, Tolerance(n)) << "forward, N = " << n;
        // The inverse carries a factor 1 / n, so its permitted error shrinks by the same factor.
        EXPECT_LT(worstB, Tolerance(n) / static_cast<double>(n)) << "inverse, N = " << n;
    }
}

TEST(Fft, LargePrimeLengthRoundTripsAndMatchesDirectBins)
{
    // 65537 is prime, so the length cannot be split into smaller factors. A full direct sum would
    // take about 4.3e9 terms, hence the check of five bins only: both ends, the middle and one in
    // between.
    const std::size_t n = 65537;
    V re, im;
    RandomFill(n, 7, re, im);
    V fr = re, fi = im;
    ASSERT_EQ(analysis::Fft(fr, fi), Status::Ok);
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{12345}, n / 2, n - 1}) {
        LC acc = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // k * t reaches 2^32 at k = t = n - 1, so this reduction needs a size_t wider than 32
            // bits.
            const long double a = -2.0L * std::numbers::pi_v<long double> *
                                  static_cast<long double>((k * t) % n) / static_cast<long double>(n);
            acc += LC(re[t], im[t]) * LC(std::cos(a), std::sin(a));
        }
        EXPECT_LT(std::abs(acc - LC(fr[k], fi[k])), Tolerance(n)) << "bin " << k;
    }
    // The arrays still hold the forward result, so this checks the other bins indirectly: a wrong
    // one would spoil the recovered input.
    ASSERT_EQ(analysis::InverseFft(fr, fi), Status::Ok);
    double worst = 0;
    for (std::size_t k = 0; k < n; ++k) worst = std::max({worst, std::abs(fr[k] - re[k]), std::abs(fi[k] - im[k])});
    EXPECT_LT(worst, 1e-12);
}

TEST(Fft, SignAndScaleOfAnImpulse)
{
    // An impulse at 1 gives e^(-j 2 pi k / N) forward and e^(+j 2 pi k / N) / N inverse.
    const std::size_t n = 8;
    V re(n, 0.0), im(n, 0.0);
    // An impulse at 0 would give a flat real spectrum and hide the sign of the exponent. At 1, bin
    // 1 is about 0.707 - 0.707j forward, and the inverse has a positive imaginary part.
    re[1] = 1;
    V fr = re, fi = im, br = re, bi = im;
    ASSERT_EQ(analysis::Fft(fr, fi), Status::Ok);
    ASSERT_EQ(analysis::InverseFft(br, bi), Status::Ok);
    for (std::size_t k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * static_cast<double>(k) / n;
        EXPECT_NEAR(fr[k], std::cos(a), 1e-15);
        EXPECT_NEAR(fi[k], -std::sin(a), 1e-15);
        EXPECT_NEAR(br[k], std::cos(a) / n, 1e-15);
        EXPECT_NEAR(bi[k], std::sin(a) / n, 1e-15);
    }
    // A constant transforms to N at bin 0 and nothing else.
    V cr(6, 1.0), ci(6, 0.0);
    ASSERT_EQ(analysis::Fft(cr, ci), Status::Ok);
    // Exact equality is asked for here because a sum of six ones has no rounding.
    EXPECT_EQ(cr[0], 6.0);
    for (std::size_t k = 1; k < 6; ++k) EXPECT_NEAR(std::hypot(cr[k], ci[k]), 0, 1e-15);
}

TEST(Fft, BadInputFailsAndLeavesTheArrays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    struct Case {
        V re, im;
        Status want;
    };
    // The overflow rows use lengths 4 and 7, a power of two and a prime. Every value is finite,
    // but bin 0 sums to 4 or 7 times the largest double. The inverse must report Overflow as well,
    // although its scaled result would fit again.
    const Case cases[] = {
        {{1, 2, 3}, {0, 0}, Status::LengthMismatch},
        {{1, nan, 3}, {0, 0, 0}, Status::InvalidArgument},
        {{1, 2, 3}, {0, 0, nan}, Status::InvalidArgument},
        {{1, 2, std::numeric_limits<double>::infinity()}, {0, 0, 0}, Status::InvalidArgument},
        {{big, big, big, big}, {0, 0, 0, 0}, Status::Overflow},
        {{big, big, big, big, big, big, big}, {0, 0, 0, 0, 0, 0, 0}, Status::Overflow},
    };
    for (const auto& c : cases) {
        for (bool inverse : {false, true}) {
            V re = c.re, im = c.im;
            EXPECT_EQ(inverse ? analysis::InverseFft(re, im) : analysis::Fft(re, im), c.want);
            // NaN never equals itself, so a NaN still in its old place is accepted as unchanged.
            for (std::size_t k = 0; k < re.size(); ++k)
                EXPECT_TRUE(re[k] == c.re[k] || (std::isnan(re[k]) && std::isnan(c.re[k])));
            for (std::size_t k = 0; k < im.size(); ++k)
                EXPECT_TRUE(im[k] == c.im[k] || (std::isnan(im[k]) && std::isnan(c.im[k])));
        }
    }
    V empty;
    // An empty input is a success, and one vector may stand for both parts here.
    EXPECT_EQ(analysis::Fft(empty, empty), Status::Ok);
}

TEST(Fft, ThreadsShareTheTables)
{
    // More lengths than the cache keeps, from several threads at once.
    auto work = [](unsigned seed, bool& ok) {
        ok = true;
        // Each thread walks the same lengths in the same order but gets other data through its
        // seed, so calls for one length are likely to overlap while the expected results differ.
        for (std::size_t n : {12, 17, 30, 64, 97, 100, 127, 128, 243, 250, 257, 300, 360, 384, 400, 1000, 1021}) {
            V re, im;
            RandomFill(n, seed + static_cast<unsigned>(n), re, im);
            V r = re, i = im;
            // A thread only records failure in its own flag; the expectations run on the main
            // thread after the joins.
            if (analysis::Fft(r, i) != Status::Ok || analysis::InverseFft(r, i) != Status::Ok) ok = false;
            for (std::size_t k = 0; k < n; ++k)
                if (std::abs(r[k] - re[k]) > 1e-12 || std::abs(i[k] - im[k]) > 1e-12) ok = false;
        }
    };
    bool ok[4];
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed to let the worker write into the
    // array.
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t, std::ref(ok[t]));
    for (auto& th : threads) th.join();
    for (bool o : ok) EXPECT_TRUE(o);
}
