#include "analysis/statistics.h"

#include <gtest/gtest.h>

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
    EXPECT_DOUBLE_EQ(sd, 2.0);

    double m = 0;
    ASSERT_EQ(analysis::Mean(x, m), Status::Ok);
    EXPECT_DOUBLE_EQ(m, 5.0);
}

TEST(Statistics, SingleElementHasNoSpread)
{
    const std::vector<double> x{-3.5};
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
    const std::vector<double> x{big, big};
    EXPECT_EQ(analysis::Mean(x, mean), Status::Overflow);
    EXPECT_EQ(mean, 42);
    EXPECT_EQ(sd, 43);
}
