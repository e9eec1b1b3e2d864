// Extrema, circular cross-correlation and window shapes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/correlation.h"
#include "analysis/extrema.h"
#include "analysis/window.h"

using analysis::Status;
using V = std::vector<double>;

TEST(FindExtrema, FirstPositionOfEachExtreme)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        V x;
        Status status;
        double max, min;
        std::size_t maxIndex, minIndex;
    };
    // The second row has ties for both extremes, at 1 and 3 and at 2 and 4, and expects the
    // earlier index each time. The rows that fail expect 9 everywhere, the value the result held
    // before the call.
    const Case cases[] = {
        {{3}, Status::Ok, 3, 3, 0, 0},
        {{1, 5, -2, 5, -2}, Status::Ok, 5, -2, 1, 2},
        {{-1, -1, -1}, Status::Ok, -1, -1, 0, 0},
        {{0, -0.0, 7, -7}, Status::Ok, 7, -7, 2, 3},
        {{}, Status::EmptyInput, 9, 9, 9, 9},
        {{1, nan, 2}, Status::InvalidArgument, 9, 9, 9, 9},
    };
    for (const auto& c : cases) {
        analysis::Extrema e{9, 9, 9, 9};
        EXPECT_EQ(analysis::FindExtrema(c.x, e), c.status);
        EXPECT_EQ(e.max, c.max);
        EXPECT_EQ(e.min, c.min);
        EXPECT_EQ(e.maxIndex, c.maxIndex);
        EXPECT_EQ(e.minIndex, c.minIndex);
    }
}

TEST(CircularCrossCorrelation, MatchesTheDirectSum)
{
    // Lengths on both sides of the switch to the transform, primes and 2-3-5 lengths.
    for (std::size_t n : {1, 2, 5, 47, 48, 49, 64, 97, 100, 1000, 1023}) {
        // Seeding with the length gives each length its own repeatable data.
        std::mt19937_64 rng(n);
        std::normal_distribution<double> g;
        V a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = g(rng);
            // The offset gives b a clear non-zero mean, so the constant part of the correlation is
            // tested too and not just the fluctuation around zero.
            b[i] = g(rng) + 3;
        }
        V r;
        ASSERT_EQ(analysis::CircularCrossCorrelation(a, b, r), Status::Ok) << n;
        ASSERT_EQ(r.size(), n);
        for (std::size_t m = 0; m < n; ++m) {
            long double s = 0;
            // Lag m pairs a[i] with the element m places later in b, wrapping at the end, and the
            // sum is divided by n. For n = 5 and m = 2, a[4] meets b[1].
            for (std::size_t i = 0; i < n; ++i) s += static_cast<long double>(a[i]) * b[(i + m) % n];
            EXPECT_NEAR(r[m], static_cast<double>(s / n), 1e-12) << "n " << n << " m " << m;
        }
    }
}

TEST(CircularCrossCorrelation, PeaksAtTheDelayAndRefusesBadInput)
{
    const std::size_t n = 256, delay = 37;
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g;
    V a(n), b(n);
    for (double& v : a) v = g(rng);
    // b is a moved later by 37 places around the circle, so a[250] lands at b[31]. At lag 37 each
    // product is a square, which makes the sum its largest; a negated lag convention would put the
    // peak at 219.
    for (std::size_t i = 0; i < n; ++i) b[(i + delay) % n] = a[i];
    V r;
    ASSERT_EQ(analysis::CircularCrossCorrelation(a, b, r), Status::Ok);
    std::size_t best = 0;
    for (std::size_t m = 1; m < n; ++m)
        if (r[m] > r[best]) best = m;
    EXPECT_EQ(best, delay);

    // The marker must survive both refusals, while the later empty call succeeds and has to clear
    // it.
    V keep{42};
    EXPECT_EQ(analysis::CircularCrossCorrelation(V{1, 2}, V{1}, keep), Status::LengthMismatch);
    EXPECT_EQ(analysis::CircularCrossCorrelation(V{1, std::numeric_limits<double>::infinity()}, V{1, 2}, keep),
              Status::InvalidArgument);
    EXPECT_EQ(keep, V{42});
    ASSERT_EQ(analysis::CircularCrossCorrelation(V{}, V{}, keep), Status::Ok);
    EXPECT_TRUE(keep.empty());
}

TEST(ApplyWindow, PeriodicShapesAndNoiseBandwidth)
{
    using analysis::WindowType;
    struct Case {
        WindowType type;
        V eight;      // the window of length 8
        double enbw;  // bins, n sum(w^2) / sum(w)^2 at n = 1024
    };
    // This is cos(pi / 4), the cosine one step into a window of length 8. Three steps in, and for
    // the third harmonic at step one, the cosine is -r, which is why the Blackman-Harris row
    // contains -r.
    const double r = std::sqrt(0.5);
    // The shapes are periodic: the step is 1 / 8 of a turn, the peak of 1 sits at index 4, and the
    // starting value is not repeated at the end. The bandwidth of Hann follows from a mean of 0.5
    // and a mean square of 0.375: 0.375 / 0.25 = 1.5.
    const Case cases[] = {
        {WindowType::Triangular, {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25}, 4.0 / 3},
        {WindowType::Hann, {0, 0.5 - 0.5 * r, 0.5, 0.5 + 0.5 * r, 1, 0.5 + 0.5 * r, 0.5, 0.5 - 0.5 * r}, 1.5},
        {WindowType::Hamming, {0.08, 0.54 - 0.46 * r, 0.54, 0.54 + 0.46 * r, 1, 0.54 + 0.46 * r, 0.54, 0.54 - 0.46 * r},
         1.3628},
        {WindowType::BlackmanHarris,
         {0.00006, 0.35875 - 0.48829 * r - 0.01168 * -r, 0.35875 - 0.14128, 0.35875 + 0.48829 * r + 0.01168 * -r,
          1.0, 0.35875 + 0.48829 * r + 0.01168 * -r, 0.35875 - 0.14128, 0.35875 - 0.48829 * r - 0.01168 * -r},
         2.0044},
    };
    for (const auto& c : cases) {
        // Applying the window to ones leaves the window's own values in the array.
        V w(8, 1.0);
        ASSERT_EQ(analysis::ApplyWindow(w, c.type), Status::Ok);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(w[i], c.eight[i], 1e-12) << static_cast<int>(c.type) << " " << i;
        V big(1024, 1.0);
        ASSERT_EQ(analysis::ApplyWindow(big, c.type), Status::Ok);
        double s = 0, s2 = 0;
        for (double v : big) {
            s += v;
            s2 += v * v;
        }
        EXPECT_NEAR(1024 * s2 / (s * s), c.enbw, 1e-3) << static_cast<int>(c.type);
    }
    V bad{1, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_EQ(analysis::ApplyWindow(bad, WindowType::Hann), Status::InvalidArgument);
    // Hann is 0 at index 0, so a 1 here shows that the NaN was found before any element was
    // scaled.
    EXPECT_EQ(bad[0], 1);
}
