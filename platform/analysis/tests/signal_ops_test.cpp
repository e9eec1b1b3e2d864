// Ramps, phase unwrapping and curve reading.

#include "analysis/signal_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using analysis::Status;
using V = std::vector<double>;

TEST(Ramp, StepExcludesTheLastValue)
{
    V out;
    // Four values from 0 to 1 are spaced (1 - 0) / 4 apart, so the end value 1 is never reached.
    ASSERT_EQ(analysis::Ramp(4, 0, 1, out), Status::Ok);
    EXPECT_EQ(out, (V{0, 0.25, 0.5, 0.75}));
    ASSERT_EQ(analysis::Ramp(3, 1, 1, out), Status::Ok);
    EXPECT_EQ(out, (V{1, 1, 1}));
    // A count of zero succeeds and empties what the previous call left in out, whereas a negative
    // count is refused.
    ASSERT_EQ(analysis::Ramp(0, 1, 1, out), Status::Ok);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(analysis::Ramp(-1, 0, 1, out), Status::InvalidArgument);
}

TEST(UnwrapPhase, RemovesWholeTurns)
{
    constexpr double pi = std::numbers::pi;
    struct Case {
        V in, want;
    };
    // A step larger than pi is brought back by whole turns, and the correction stays for later
    // elements. From 3.0 to -3.0 the step is -6, so 2 pi is added there and also to the -2.5 that
    // follows.
    const Case cases[] = {
        {{}, {}},
        {{0.5}, {0.5}},
        // a rising phase wrapped at pi
        {{2.5, 3.0, -3.0, -2.5}, {2.5, 3.0, 2 * pi - 3.0, 2 * pi - 2.5}},
        // a falling one
        {{-3.0, 3.0}, {-3.0, 3.0 - 2 * pi}},
        // a jump of two turns at once
        {{0, 4 * pi + 0.1}, {0, 0.1}},
        // steps up to pi stay
        {{0, 3.0, 0}, {0, 3.0, 0}},
    };
    for (const auto& c : cases) {
        V out;
        ASSERT_EQ(analysis::UnwrapPhase(c.in, out), Status::Ok);
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-12) << i;
    }
}

TEST(ReadCurve, LinearBetweenElementsHeldBeyondTheEnds)
{
    const V curve{10, 20, 40};
    struct Case {
        V positions, want;
    };
    // Position 1.25 lies a quarter of the way from 20 to 40 and reads 25; 1.999 reads 20 + 0.999 *
    // 20 = 39.98. Positions -3 and 7.5 take the end values.
    const Case cases[] = {
        {{0, 1, 2}, {10, 20, 40}},
        {{0.5, 1.25, 1.999}, {15, 25, 39.98}},
        {{-3, 2, 7.5}, {10, 40, 40}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        V out;
        ASSERT_EQ(analysis::ReadCurve(curve, c.positions, out), Status::Ok);
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-12);
    }
    V one;
    // A single element has no neighbour to interpolate with, so every position reads it.
    ASSERT_EQ(analysis::ReadCurve(V{5}, V{-1, 0, 0.5, 3}, one), Status::Ok);
    EXPECT_EQ(one, (V{5, 5, 5, 5}));
    V keep{1};
    EXPECT_EQ(analysis::ReadCurve(V{}, V{0}, keep), Status::EmptyInput);
    EXPECT_EQ(analysis::ReadCurve(curve, V{std::nan("")}, keep), Status::InvalidArgument);
    // Neither the empty curve nor the NaN position may change the output.
    EXPECT_EQ(keep, V{1});
}
