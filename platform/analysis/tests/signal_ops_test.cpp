#include "analysis/signal_ops.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

using analysis::Status;
using V = std::vector<double>;

TEST(Ramp, StepExcludesTheLastValue)
{
    V out;
    ASSERT_EQ(analysis::Ramp(4, 0, 1, out), Status::Ok);
    EXPECT_EQ(out, (V{0, 0.25, 0.5, 0.75}));
    ASSERT_EQ(analysis::Ramp(3, 1, 1, out), Status::Ok);
    EXPECT_EQ(out, (V{1, 1, 1}));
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
