// Powers with a whole exponent against an exact reference: for every exponent from -4 to 8 the
// result is never further from the exact power than std::pow's, and known squares where pow is
// off by one unit in the last place now give the correctly rounded value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "formula/formula_functions.h"
#include "formula/whole_power.h"
#include "whole_power_products.h"
#ifdef QPX_FMA_BUILD
#include "whole_power_fma.h"
#endif

namespace sentavo {
namespace {

using Quad = __float128;

// x^n with 113 bits: at most 7 roundings of 2^-113 for these exponents, far below the
// distances compared.
Quad ExactPower(double x, int n)
{
    Quad power = 1;
    for (int i = 0; i < (n < 0 ? -n : n); ++i)
        power *= static_cast<Quad>(x);
    return n < 0 ? 1 / power : power;
}

Quad Distance(double value, Quad exact)
{
    const Quad d = static_cast<Quad>(value) - exact;
    return d < 0 ? -d : d;
}

// Inputs of every kind a formula meets: readings over the whole double range (results near
// both ends included), negative bases, and squares that fall exactly halfway between two
// doubles (x = m / 2^27 with odd m of 27 bits).
double Input(std::mt19937_64& random, std::uint64_t i)
{
    switch (i % 4) {
    case 0: {
        const double mantissa = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
        const int exponent = static_cast<int>(random() % 2100) - 1050;
        return std::ldexp(random() % 2 == 0 ? mantissa : -mantissa, exponent);
    }
    case 1: {
        const std::uint64_t m = ((random() >> 37) | (std::uint64_t{1} << 26)) | 1U;
        return std::ldexp(static_cast<double>(m), -27);
    }
    default: {
        const double mantissa = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
        return std::ldexp(mantissa, static_cast<int>(random() % 80) - 40);
    }
    }
}

TEST(WholePower, NeverFurtherFromTheExactPowerThanPow)
{
    constexpr std::uint64_t kInputsPerExponent = 1'000'000;
    for (int n = -4; n <= 8; ++n) {
        SCOPED_TRACE("exponent " + std::to_string(n));
        std::mt19937_64 random(static_cast<std::uint64_t>(n + 100));
        std::uint64_t closer = 0;
        for (std::uint64_t i = 0; i < kInputsPerExponent; ++i) {
            const double x = Input(random, i);
            const double ours = WholePower(x, n);
            const double pow = std::pow(x, static_cast<double>(n));
            if (!std::isfinite(pow) || !std::isfinite(ours) || pow == 0 || ours == 0) {
                // Overflow and underflow: both leave the range the same way.
                ASSERT_EQ(std::isfinite(ours), std::isfinite(pow)) << std::hexfloat << x;
                ASSERT_EQ(ours == 0, pow == 0) << std::hexfloat << x;
                continue;
            }
            const Quad exact = ExactPower(x, n);
            ASSERT_LE(Distance(ours, exact), Distance(pow, exact))
                << std::hexfloat << "x " << x << " ours " << ours << " pow " << pow;
            closer += ours != pow ? 1 : 0;
        }
        // Exponents below 2 are pow's own.
        if (n < 2) {
            EXPECT_EQ(closer, 0u);
        }
    }
}

// The program picks the FMA-instruction build where the processor has it; a processor without
// it runs the library-fma build, which must give the same bits.
TEST(WholePower, ProductsWithAndWithoutFmaInstructionsAgree)
{
#ifdef QPX_FMA_BUILD
    if (!__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no FMA instructions here";
    std::mt19937_64 random(7);
    for (unsigned n = kFirstProductExponent; n <= kLastProductExponent; ++n) {
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            const double x = Input(random, i);
            const double library = ProductPowerInRange(x, n);
            const double instructions = ProductPowerWithFma(x, n);
            ASSERT_TRUE(library == instructions || (std::isnan(library) && std::isnan(instructions)))
                << std::hexfloat << x << "^" << n;
        }
    }
#else
    GTEST_SKIP() << "one build only";
#endif
}

TEST(WholePower, SquaresAreCorrectlyRoundedWherePowIsOneUnitOff)
{
    // Exact squares rounded by hand (ties to even for the halfway cases).
    struct Case {
        double x;
        double square;
        double cube;  // 0: not checked
    };
    const Case cases[] = {
        {0x1.35428e5a7219ap-3, 0x1.7599bcf40d3d2p-6, 0x1.c353b2749045ep-9},
        {0x1.a3a7f145a7e36p+4, 0x1.57f796fb57ebcp+9, 0x1.19edf16745a7dp+14},
        {0x1.bbc82e99ddb61p+10, 0x1.80a736e8af1d2p+21, 0x1.4d67125664dfep+32},
        {0x1.23235922d7e42p+14, 0x1.4b196186b560ep+28, 0x1.788b919d59182p+42},
        {101251881 * 0x1p-27, 0x1.2360b4a7cb648p-1, 0},
        {127413051 * 0x1p-27, 0x1.cd6684bae6fccp-1, 0},
        {111739343 * 0x1p-27, 0x1.62dd48ba8a2b0p-1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
        EXPECT_EQ(PowerOf(c.x, 2), c.square);
        EXPECT_EQ(PowerOf(-c.x, 2), c.square);
        if (c.cube != 0) {
            EXPECT_EQ(PowerOf(c.x, 3), c.cube);
        }
    }
}

TEST(WholePower, DomainAndRangeFaultsStayAsTheyWere)
{
    EXPECT_THROW(PowerOf(-2, 0.5), FormulaFault);
    EXPECT_THROW(PowerOf(0, -1), FormulaFault);
    EXPECT_THROW(PowerOf(1e200, 2), FormulaFault);
    EXPECT_THROW(PowerOf(1e100, 4), FormulaFault);
    EXPECT_THROW(PowerOf(-1e103, 3), FormulaFault);
    EXPECT_EQ(PowerOf(-2, 3), -8);
    EXPECT_EQ(PowerOf(0, 2), 0);
    EXPECT_EQ(PowerOf(0, 3), 0);
    EXPECT_EQ(PowerOf(1e-200, 2), 0);
    EXPECT_EQ(PowerOf(2, -2), 0.25);
}

}  // namespace
}  // namespace sentavo
