// Block validation, parsing and writing of the largest storable data set, next to a plain byte
// copy and byte sum of the same size; linearisation and delinearisation calls per second.
#include "tessolin/tessolin.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Capacity in bytes, 131072. It sizes each buffer given to WriteBuffer and is also the limit
// passed with it, so the two have to change together.
constexpr std::uint32_t kBufferSize = 0x20000;

std::int32_t Fixed(double x) { return tessolin::ConvertToFixedPoint(x, false); }

// Three channels, 40 frequencies by 80 levels, 100 linearity points of order 2 and 200
// S-parameter points: just under the file buffer size.
CTessolin LargestSet()
{
    CTessolin d;
    d.SetChannelNumber(3);
    d.SetSensorName("QPX bench");
    d.SetIntPolyDescr(0x0201);
    d.SetAbsoReflCalPointNumber(40, 80);
    for (std::uint32_t f = 0; f < 40; ++f)
        d.SetAbsoReflFreq(f, 1e8f * float(f + 1));
    // The cast to a signed type comes before the subtraction, since with unsigned l the levels
    // below index 40 would wrap instead of going negative. They run from -40000 to 39000.
    for (std::uint32_t l = 0; l < 80; ++l)
        d.SetAbsoReflLevel(l, std::int32_t(l) * 1000 - 40000);
    for (std::uint32_t f = 0; f < 40; ++f)
        for (std::uint32_t l = 0; l < 80; ++l)
            for (std::uint32_t c = 0; c < 3; ++c) {
                d.SetAbsoCFMagn(f, l, c, Fixed(1.0 - 0.001 * f + 0.0001 * l));
                d.SetAbsoCFSigma(f, l, c, 0.01f);
            }
    d.SetLinCalPointNumber(100);
    for (std::uint32_t p = 0; p < 100; ++p) {
        // Levels run from 0 to 1.881 in steps of 0.019, which covers all inputs of BM_Linearize.
        d.SetLinLevel(p, Fixed(0.019 * p));
        d.SetLinCoeff(p, 0, Fixed(0.001));
        d.SetLinCoeff(p, 1, Fixed(0.95));
        d.SetLinCoeff(p, 2, Fixed(0.02));
    }
    d.SetSParaCalPointNumber(200);
    for (std::uint32_t p = 0; p < 200; ++p)
        d.SetSParaFreq(p, 1e7f * float(p + 1));
    return d;
}

struct Fixture {
    CTessolin set = LargestSet();
    std::vector<char> block;
    Fixture()
    {
        // Full capacity for the write, then cut to the count WriteBuffer returns, so that the
        // benchmarks work on the written bytes alone.
        block.resize(kBufferSize);
        block.resize(set.WriteBuffer(block.data(), kBufferSize));
    }
};

// Built on the first call and shared from then on. Each benchmark calls it before its timing loop,
// so the building is not timed.
Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Call it after the timing loop, when iterations() covers the whole run; each iteration counts as
// one block.
void Bytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Data().block.size()));
    state.counters["block_bytes"] = double(Data().block.size());
}

void BM_ByteCopy(benchmark::State& state)
{
    const std::vector<char>& block = Data().block;
    std::vector<char> out(block.size());
    for (auto _ : state) {
        std::memcpy(out.data(), block.data(), block.size());
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void BM_ByteSum(benchmark::State& state)
{
    const std::vector<char>& block = Data().block;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        // The cast keeps bytes above 127 from counting as negative. Even 131072 bytes of 255 add
        // up to only 33423360, which fits the 32-bit sum.
        for (char c : block)
            sum += static_cast<unsigned char>(c);
        benchmark::DoNotOptimize(sum);
    }
    Bytes(state);
}

void BM_Validate(benchmark::State& state)
{
    const std::vector<char>& block = Data().block;
    CTessolin set;
    for (auto _ : state)
        set.ValidateBuffer(block.data(), std::uint32_t(block.size()));
    Bytes(state);
}

void BM_Parse(benchmark::State& state)
{
    const std::vector<char>& block = Data().block;
    // Reused by every iteration: the first parse fills a new set, later ones a set already parsed
    // into.
    CTessolin set;
    for (auto _ : state) {
        set.ParseBuffer(block.data(), std::uint32_t(block.size()));
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void BM_Write(benchmark::State& state)
{
    // A copy, made once outside the timing, so the writes work on an object separate from the
    // shared set.
    CTessolin set = Data().set;
    std::vector<char> out(kBufferSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.WriteBuffer(out.data(), kBufferSize));
        benchmark::ClobberMemory();
    }
    Bytes(state);
}

void BM_Linearize(benchmark::State& state)
{
    const CTessolin& set = Data().set;
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessolin::KVTGetLinearized(set, x, true));
        // The step is smaller than the 0.019 between levels, so the calls sweep the whole table;
        // after 1.8084 x starts again at 0.
        x = x < 1.8 ? x + 0.0137 : 0.0;
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

void BM_Delinearize(benchmark::State& state)
{
    const CTessolin& set = Data().set;
    // Below the constant term the inverse would have to be negative, which the iteration never
    // reaches; start above it.
    double y = 0.05;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessolin::KVTGetDelinearized(set, y, true));
        y = y < 1.8 ? y + 0.0137 : 0.05;
    }
    // One item is one call, so the item rate reads as calls per second.
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ByteCopy);
BENCHMARK(BM_ByteSum);
BENCHMARK(BM_Validate);
BENCHMARK(BM_Parse);
BENCHMARK(BM_Write);
BENCHMARK(BM_Linearize);
BENCHMARK(BM_Delinearize);

BENCHMARK_MAIN();
