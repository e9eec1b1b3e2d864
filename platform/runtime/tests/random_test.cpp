// The random source: its sequence, reseeding and repeating, its range, and sharing across threads.

#include "runtime/basic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

using namespace runtime;

namespace {

std::vector<float> Draw(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(Rnd());
    return v;
}

}  // namespace

TEST(Random, NegativeArgumentReseedsAndZeroRepeats)
{
    // The classic first value of the sequence seeded with -1.
    EXPECT_NEAR(Rnd(-1.0f), 0.224007f, 5e-7);
    const float again = Rnd(-1.0f);
    EXPECT_NEAR(again, 0.224007f, 5e-7);
    EXPECT_EQ(Rnd(0.0f), again);
    EXPECT_EQ(Rnd(0.0f), again);
    const float next = Rnd(1.0f);
    EXPECT_NE(next, again);
    EXPECT_EQ(Rnd(0.0f), next);
    EXPECT_NE(Rnd(-2.0f), Rnd(-1.0f));
}

TEST(Random, SequenceOfTheStartState)
{
    // A negative seed whose sequence continues with the start state 0x50000 (worked out
    // from the generator's recurrence); after it come the well-known first three values.
    const float seed = std::bit_cast<float>(std::uint32_t{0xBF76F582});
    EXPECT_EQ(Rnd(seed), 0x50000 / 16777216.0f);
    EXPECT_NEAR(Rnd(), 0.7055475f, 5e-7);
    EXPECT_NEAR(Rnd(), 0.533424f, 5e-7);
    EXPECT_NEAR(Rnd(), 0.5795186f, 5e-7);
}

TEST(Random, ResetThenSeedIsRepeatable)
{
    Rnd(-1.0f);
    Randomize(5);
    const std::vector<float> a = Draw(20);
    Draw(7);  // whatever happened in between
    Rnd(-1.0f);
    Randomize(5);
    EXPECT_EQ(Draw(20), a);
    Rnd(-1.0f);
    Randomize(6);
    EXPECT_NE(Draw(20), a);
    // Seeding alone mixes the seed into the current state: no repetition.
    Randomize(5);
    EXPECT_NE(Draw(20), a);
}

TEST(Random, ValuesLieInTheUnitInterval)
{
    Rnd(-3.0f);
    double sum = 0;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const float r = Rnd();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    Randomize();  // seeds from the timer; must not disturb the range
    EXPECT_LT(Rnd(), 1.0f);
}

TEST(Random, OneSourceSharedByThreads)
{
    Rnd(-7.0f);
    const std::vector<float> expected = Draw(4000);
    Rnd(-7.0f);
    std::vector<float> seen[2];
    std::thread t1([&] { seen[0] = Draw(2000); });
    std::thread t2([&] { seen[1] = Draw(2000); });
    t1.join();
    t2.join();
    // Together the threads drew exactly the values of the one sequence.
    std::vector<float> all = seen[0];
    all.insert(all.end(), seen[1].begin(), seen[1].end());
    std::vector<float> want = expected;
    std::sort(all.begin(), all.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(all, want);
}
