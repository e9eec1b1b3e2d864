// Evaluation speed of the two formulas the main window starts with, with new variable values
// for every evaluation (as in a measurement cycle), against muParser on the same expressions
// in its own spelling. Compare the items_per_second columns of each pair.
#include <benchmark/benchmark.h>

#include <muParser.h>

#include <string>

#include "session/math_parser.h"

namespace {

struct Formula {
    const char* ours;
    const char* muparser;
};

constexpr Formula kDiff{"ABS(X1dB-X2dB)", "abs(X1dB-X2dB)"};
constexpr Formula kSwr{"(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))", "(1+sqrt(X1W/X2W))/(1-sqrt(X1W/X2W))"};

// Changing readings: a reflected power that sweeps below the forward power.
double First(std::size_t i) { return 0.01 + 0.5 * static_cast<double>(i % 97) / 97.0; }
double Second(std::size_t i) { return 1.0 + 0.25 * static_cast<double>(i % 13) / 13.0; }

void Ours(benchmark::State& state, const Formula& f)
{
    sentavo::MathParser parser;
    if (!parser.StoreExpression(f.ours)) {
        state.SkipWithError(parser.ErrorDescription().c_str());
        return;
    }
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        parser.VarValue(1, First(i));
        parser.VarValue(2, Second(i));
        sum += parser.Eval();
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void MuParser(benchmark::State& state, const Formula& f, const char* first, const char* second)
{
    double a = 0, b = 0;
    mu::Parser parser;
    try {
        parser.DefineVar(first, &a);
        parser.DefineVar(second, &b);
        parser.SetExpr(f.muparser);
        parser.Eval();
    } catch (const mu::Parser::exception_type& e) {
        state.SkipWithError(e.GetMsg().c_str());
        return;
    }
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        a = First(i);
        b = Second(i);
        sum += parser.Eval();
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Diff_MathParser(benchmark::State& s) { Ours(s, kDiff); }
void BM_Diff_muParser(benchmark::State& s) { MuParser(s, kDiff, "X1dB", "X2dB"); }
void BM_Swr_MathParser(benchmark::State& s) { Ours(s, kSwr); }
void BM_Swr_muParser(benchmark::State& s) { MuParser(s, kSwr, "X1W", "X2W"); }

// Compiling the text once per measurement cycle, as the main window does.
void BM_Swr_StoreAndEval_MathParser(benchmark::State& state)
{
    sentavo::MathParser parser;
    std::size_t i = 0;
    for (auto _ : state) {
        parser.StoreExpression(kSwr.ours);
        parser.VarValue(1, First(i));
        parser.VarValue(2, Second(i));
        benchmark::DoNotOptimize(parser.Eval());
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_Diff_MathParser);
BENCHMARK(BM_Diff_muParser);
BENCHMARK(BM_Swr_MathParser);
BENCHMARK(BM_Swr_muParser);
BENCHMARK(BM_Swr_StoreAndEval_MathParser);

BENCHMARK_MAIN();
