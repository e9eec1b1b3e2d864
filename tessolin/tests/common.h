// Shared fixtures of the library tests: the two reference data sets (the same values the block
// generator in data/ writes), block file access and error matchers.
#pragma once

#include "tessolin/tessolin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tessolin_test {

using Bytes = std::vector<std::uint8_t>;

// A missing file is reported as a non-fatal failure and gives empty bytes, so the calling test
// goes on and its comparison fails as well. The stream iterators read raw bytes and skip no white
// space.
inline Bytes ReadData(const std::string& name)
{
    std::ifstream in(std::string(TESSOLIN_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Scales by 2 to the power of 30, so 1.0 becomes 0x40000000. Adding 0.5 before the cast truncates
// rounds to the nearest integer for values from 0 up: 0.9 gives 966367641.6 and so 966367642. The
// argument must stay below 2 to fit 32 bits.
inline std::int32_t Fixed(double x) { return static_cast<std::int32_t>(x * 1073741824.0 + 0.5); }

// These three casts let the tests run over enum values with plain integer loops.
inline MEAS_T M(int i) { return static_cast<MEAS_T>(i); }
inline CHOPPER_T Ch(int i) { return static_cast<CHOPPER_T>(i); }
inline S_PARA_TYPE_T S(int i) { return static_cast<S_PARA_TYPE_T>(i); }

// 3 channels, 2 frequencies, 3 levels, 3 linearity points of order 2, 2 S-parameter points.
inline void FillFull(CTessolin& d)
{
    // Here and below, each count is set before the values it indexes.
    d.SetChannelNumber(3);
    d.SetSensorName("QPX-18S");
    d.SetStockNumber("1419.0012.02");
    d.SetSerialNumber("101234");
    for (int i = 0; i < 3; ++i) {
        d.SetCalDate(M(i), "2026-01-0" + std::to_string(i + 1));
        d.SetCalLab(M(i), "Lab " + std::to_string(i));
        d.SetCalEng(M(i), "Eng " + std::to_string(i));
    }
    d.SetSpdMnemonic("SPD-7");
    for (int c = 0; c < 3; ++c) {
        // The two values differ in sign and size, for channel 2 they are 201 and -202, so a
        // swapped channel or chopper index shows up.
        d.SetZeroDefault(c, Ch(0), 100 * c + 1);
        d.SetZeroDefault(c, Ch(1), -(100 * c + 2));
        d.SetRNullRef(c, float(1000.0 + c));
        d.SetRSerRef(c, float(10.0 + c));
        d.SetNRef(c, float(1.05 + 0.01 * c));
        d.SetATherm(c, float(0.001 * (c + 1)));
        d.SetBTherm(c, float(-0.002 * (c + 1)));
        d.SetCTherm(c, float(0.5 + c));
        d.SetDTherm(c, float(0.25 * (c + 1)));
        d.SetCJ(c, float(1e-12 * (c + 1)));
    }
    d.SetDitherParameter(7);
    d.SetRefTemperature(float(296.15));
    d.SetRefFrequency(float(50e6));
    d.SetMinPower(float(1e-10));
    d.SetMaxPower(float(0.1));
    d.SetMinPowerPadded(float(5e-11));
    d.SetMaxPowerPadded(float(0.2));
    d.SetIntPolyDescr(0xAB000201u);
    d.SetSParaCorrDef(0xDEADBEEFu);
    d.SetAbsoReflCalPointNumber(2, 3);
    d.SetAbsoReflFreq(0, float(1e9));
    d.SetAbsoReflFreq(1, float(2e9));
    d.SetAbsoReflLevel(0, -1000);
    d.SetAbsoReflLevel(1, 0);
    d.SetAbsoReflLevel(2, 1000);
    for (std::uint32_t f = 0; f < 2; ++f)
        for (std::uint32_t l = 0; l < 3; ++l) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                // Each entry gets its own value close to 1.0 in fixed point: f=1, l=2, c=1 gives
                // 0x40000000 + 1201. Mixed-up indexes therefore change the encoded block.
                d.SetAbsoCFMagn(f, l, c, std::int32_t(0x40000000 + f * 1000 + l * 100 + c));
                d.SetAbsoCFSigma(f, l, c, float(0.01 * (c + 1)));
            }
            // The reflection values have no channel index, so they are set once per frequency and
            // level, outside the channel loop.
            d.SetReflReal(f, l, float(0.1 * f));
            d.SetReflImag(f, l, float(-0.05 * l));
            d.SetReflSigma(f, l, float(0.001));
        }
    d.SetLinCalPointNumber(3);
    const double levels[] = {0.1, 0.5, 0.9};
    for (std::uint32_t p = 0; p < 3; ++p) {
        d.SetLinLevel(p, Fixed(levels[p]));
        d.SetLinCoeff(p, 0, std::int32_t(p * 10));
        d.SetLinCoeff(p, 1, std::int32_t(0x40000000 - p));
        // The cast keeps the product signed, -10 for p=2. With p left unsigned, -5 would first
        // turn into a large positive number.
        d.SetLinCoeff(p, 2, -5 * std::int32_t(p));
        d.SetLinSigma(p, float(0.5 * p));
    }
    d.SetSParaCalPointNumber(2);
    for (std::uint32_t p = 0; p < 2; ++p) {
        d.SetSParaFreq(p, float(1e9 * (p + 1)));
        for (int k = 0; k < 4; ++k) {
            // Point and parameter both enter the value, so p=1, k=3 gives 1.3 and no two entries
            // are equal.
            d.SetSParaReal(p, S(k), float(0.1 * k + p));
            d.SetSParaImag(p, S(k), float(-0.2 * k));
            d.SetSParaSigma(p, S(k), float(0.01));
        }
    }
}

// 1 channel, 1 frequency, no levels, no linearity points, 1 S-parameter point.
inline void FillSmall(CTessolin& d)
{
    // Dates, stock number, ATherm and BTherm are left unset on purpose of size, and the file tests
    // still store this set, so an encoder must not demand them.
    d.SetChannelNumber(1);
    d.SetSensorName("A");
    d.SetZeroDefault(0, Ch(0), -5);
    d.SetZeroDefault(0, Ch(1), 5);
    d.SetDitherParameter(-1);
    d.SetRefTemperature(300.0f);
    d.SetRefFrequency(1e6f);
    d.SetMinPower(1e-9f);
    d.SetMaxPower(1.0f);
    d.SetMinPowerPadded(5e-10f);
    d.SetMaxPowerPadded(2.0f);
    d.SetRNullRef(0, 500.0f);
    d.SetRSerRef(0, 2.0f);
    d.SetNRef(0, 1.0f);
    d.SetCTherm(0, 1.5f);
    d.SetDTherm(0, 2.5f);
    d.SetCJ(0, 3e-13f);
    d.SetIntPolyDescr(0x101);
    d.SetAbsoReflCalPointNumber(1, 0);
    d.SetAbsoReflFreq(0, 1e9f);
    // Level index 0 holds the only entry per frequency although the level count is 0.
    d.SetAbsoCFMagn(0, 0, 0, 0x40000000);
    d.SetAbsoCFSigma(0, 0, 0, 0.5f);
    d.SetReflReal(0, 0, 0.25f);
    d.SetReflImag(0, 0, -0.25f);
    d.SetReflSigma(0, 0, 0.125f);
    d.SetSParaCalPointNumber(1);
    d.SetSParaFreq(0, 2e9f);
    // Powers of two are exact as float, so these values pass through the block without rounding.
    const float sigma[] = {0.5f, 0.25f, 0.125f, 0.0625f};
    for (int k = 0; k < 4; ++k) {
        d.SetSParaReal(0, S(k), float(k + 1));
        d.SetSParaImag(0, S(k), -float(k + 1));
        d.SetSParaSigma(0, S(k), sigma[k]);
    }
}

// Reads four bytes, lowest first: 01 02 00 00 gives 0x201. Each byte is widened to unsigned before
// the shift, so a high byte of 0x80 or more does not reach a sign bit. The caller must ensure that
// at + 4 does not exceed the size.
inline std::uint32_t LoadU32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// Counterpart of LoadU32 with the same byte order. It overwrites four existing bytes and does not
// grow the block.
inline void StoreU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// Rewrites the checksum pair at the offset the header names, after a test edited the block.
inline void Reseal(Bytes& b)
{
    // The header word at 140 must be intact and leave room for eight bytes at the offset it names.
    // It lies in the summed range itself, so edits to it have to come before this call.
    const std::uint32_t at = LoadU32(b, 140);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < at; ++i)
        sum += b[i];
    // The sum covers the bytes before the pair and wraps at 32 bits. The second word is its
    // complement: a sum of 0x10 is followed by 0xFFFFFFEF.
    StoreU32(b, at, sum);
    StoreU32(b, at + 4, ~sum);
}

// The error thrown by f, or nothing when f returned normally.
template <class F>
std::optional<QPXZXXCALCDLL_ERROR_T> Thrown(F&& f)
{
    // Only the library's error record is caught and copied out. An exception of another type
    // passes through to the test framework, which reports it as a failure.
    try {
        f();
    } catch (const QPXZXXCALCDLL_ERROR_T& e) {
        return e;
    }
    return std::nullopt;
}

// For errors that must not carry a path; ExpectFileError in the file tests covers those that do.
// ASSERT_TRUE returns from the enclosing function, so the macro fits only functions returning
// void. A comma in expr outside round parentheses, as in Bytes{1, 2}, would split the macro
// argument.
#define EXPECT_TESSOLIN_ERROR(expr, code)                                          \
    do {                                                                           \
        const auto error_ = ::tessolin_test::Thrown([&] { (void)(expr); });        \
        ASSERT_TRUE(error_.has_value()) << #expr << " did not throw";              \
        EXPECT_EQ(error_->type, (code)) << #expr;                                  \
        EXPECT_FALSE(error_->text.has_value()) << #expr << " carries a path";      \
    } while (0)

}  // namespace tessolin_test
