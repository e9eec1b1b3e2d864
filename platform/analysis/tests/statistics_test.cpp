// Mean, population deviation and root mean square, and inputs they refuse.

#include "analysis/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using analysis::Status;

TEST(Statistics, MeanAndPopulationDeviation)
{
    // 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squared deviations sum to 32, 32 / 8 = 4.
    const std::vector<double> x{2, 4, 4, 4, 5, 5, 7, 9};
    double mean = 0, sd = 0;
    ASSERT_EQ(analysis::MeanAndStdDev(x, mean, sd), Status::Ok);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    // The divisor is the full count of 8; dividing by 7 would give about 2.14.
    EXPECT_DOUBLE_EQ(sd, 2.0);

    double m = 0;
    ASSERT_EQ(analysis::Mean(x, m), Status::Ok);
    EXPECT_DOUBLE_EQ(m, 5.0);
}

TEST(Statistics, SingleElementHasNoSpread)
{
    const std::vector<double> x{-3.5};
    // The deviation starts at 1 so that the expected 0 has to be written by the call.
    double mean = 0, sd = 1;
    ASSERT_EQ(analysis::MeanAndStdDev(x, mean, sd), Status::Ok);
    EXPECT_EQ(mean, -3.5);
    EXPECT_EQ(sd, 0.0);
}

TEST(Statistics, EmptyAndOverflowingInputsFailWithoutTouchingResults)
{
    double mean = 42, sd = 43;
    EXPECT_EQ(analysis::MeanAndStdDev({}, mean, sd), Status::EmptyInput);
    EXPECT_EQ(analysis::Mean({}, mean), Status::EmptyInput);
    const double big = std::numeric_limits<double>::max();
    // The true mean of these two values would fit in a double, but their sum does not, and the
    // contract checked here is Overflow.
    const std::vector<double> x{big, big};
    EXPECT_EQ(analysis::Mean(x, mean), Status::Overflow);
    // These still hold the values set at the top after all three failed calls.
    EXPECT_EQ(mean, 42);
    EXPECT_EQ(sd, 43);
}

TEST(Statistics, RootMeanSquare)
{
    struct Case {
        std::vector<double> x;
        double want;
    };
    // The first row is (9 + 16) / 2 = 12.5 under the root, the last 55 / 5 = 11. Rows with
    // negative values show that the sign drops out.
    const Case cases[] = {
        {{3, -4}, std::sqrt(12.5)}, {{2}, 2}, {{-2, -2, -2, -2}, 2}, {{0, 0}, 0}, {{1, 2, 3, 4, 5}, std::sqrt(11.0)},
    };
    for (const auto& c : cases) {
        double r = -1;
        ASSERT_EQ(analysis::Rms(c.x, r), Status::Ok);
        EXPECT_DOUBLE_EQ(r, c.want);
    }
    double r = 42;
    EXPECT_EQ(analysis::Rms({}, r), Status::EmptyInput);
    // Each square would be 1e400, beyond the range of double, although the root mean square itself
    // would be 1e200.
    const std::vector<double> huge{1e200, 1e200};
    EXPECT_EQ(analysis::Rms(huge, r), Status::Overflow);
    EXPECT_EQ(r, 42);
}
