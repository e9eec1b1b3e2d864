// Formula speed against muParser on the same expressions in its own spelling, in one run:
//   Eval/<formula>/...        one parse, then evaluations with new variable values every time
//                             (as in a measurement cycle);
//   StoreEval/<formula>/...   the text stored again and evaluated once per cycle, as the main
//                             window does (MathParser keeps the tables of the text it holds);
//   ParseEval/<formula>/...   as StoreEval, but the text changes every cycle (the formula, then
//                             the formula in brackets), so that every store is a whole parse.
// Compare the items_per_second columns of each MathParser/muParser pair; the machine is shared,
// so run with --benchmark_repetitions and --benchmark_enable_random_interleaving.
// Both turn small whole powers into products: muParser x^2, x^3 and x^4 into plain ones,
// MathParser x^2 into x*x (correctly rounded, where pow() is one unit off for about one value in
// 1,200) and x^3 to x^8 into products carried with about 100 bits and rounded once, so that no
// result is further from the exact power than pow()'s.
#include <benchmark/benchmark.h>

#include <muParser.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/math_parser.h"

namespace {

struct Formula {
    const char* name;
    const char* ours;
    const char* muparser;
    std::vector<const char*> vars;  // in the order of Reading's sensor number
};

// The two formulas the main window starts with, then formulas a user writes every day.
const std::vector<Formula>& Formulas()
{
    static const std::vector<Formula> formulas{
        {"Diff", "ABS(X1dB-X2dB)", "abs(X1dB-X2dB)", {"X1dB", "X2dB"}},
        {"Swr", "(1+sqr(X1W/X2W))/(1-sqr(X1W/X2W))", "(1+sqrt(X1W/X2W))/(1-sqrt(X1W/X2W))",
         {"X1W", "X2W"}},
        {"RatioDb", "10*log(X1W/X2W)", "10*log10(X1W/X2W)", {"X1W", "X2W"}},
        {"RootSumSquare", "sqr(X1W^2+X2W^2+X3W^2)", "sqrt(X1W^2+X2W^2+X3W^2)",
         {"X1W", "X2W", "X3W"}},
        {"AbsSpread", "|X1dBm-X2dBm|+abs(X3dBm-X4dBm)", "abs(X1dBm-X2dBm)+abs(X3dBm-X4dBm)",
         {"X1dBm", "X2dBm", "X3dBm", "X4dBm"}},
        {"MaxMin", "max(X1dBm;X2dBm)-min(X3dBm;X4dBm)", "max(X1dBm,X2dBm)-min(X3dBm,X4dBm)",
         {"X1dBm", "X2dBm", "X3dBm", "X4dBm"}},
        {"AverageMw", "(X1mW+X2mW+X3mW+X4mW)/4", "(X1mW+X2mW+X3mW+X4mW)/4",
         {"X1mW", "X2mW", "X3mW", "X4mW"}},
        {"Polynomial", "0.0012*X1dBm^3-0.021*X1dBm^2+1.013*X1dBm+0.27",
         "0.0012*X1dBm^3-0.021*X1dBm^2+1.013*X1dBm+0.27", {"X1dBm"}},
        {"PowerSumDbm", "10*log(10^(X1dBm/10)+10^(X2dBm/10))",
         "10*log10(10^(X1dBm/10)+10^(X2dBm/10))", {"X1dBm", "X2dBm"}},
    };
    return formulas;
}

// Changing readings, worked out before the timing so that only the evaluation is timed;
// sensor 1 always reads below the others (the SWR formula needs X1 < X2).
constexpr std::size_t kReadingSets = 256;

std::array<std::array<double, 4>, kReadingSets> MakeReadings()
{
    constexpr std::array<std::size_t, 4> kPeriod{97, 13, 29, 7};
    std::array<std::array<double, 4>, kReadingSets> t{};
    for (std::size_t n = 0; n < kReadingSets; ++n) {
        for (std::size_t s = 0; s < 4; ++s) {
            const double step = static_cast<double>(n % kPeriod[s]) / static_cast<double>(kPeriod[s]);
            t[n][s] = s == 0 ? 0.01 + 0.5 * step : 1.0 + 0.25 * step + 0.1 * static_cast<double>(s);
        }
    }
    return t;
}

const std::array<std::array<double, 4>, kReadingSets> kReadings = MakeReadings();

double Reading(std::size_t sensor, std::size_t i) { return kReadings[i % kReadingSets][sensor]; }

// The parser's variable index of each of the formula's names.
std::vector<sentavo::Long> OurIndexes(const sentavo::MathParser& parser, const Formula& f)
{
    std::vector<sentavo::Long> indexes;
    for (const char* name : f.vars)
        for (sentavo::Long v = 1; v <= parser.VarTop(); ++v)
            if (parser.VarName(v) == name) indexes.push_back(v);
    return indexes;
}

// Times evaluate(i) for i = 0, 1, 2, ...; each call is one measurement cycle.
template <typename Evaluate>
void Cycles(benchmark::State& state, Evaluate evaluate)
{
    std::size_t i = 0;
    double sum = 0;
    for (auto _ : state) sum += evaluate(i++);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void OursEval(benchmark::State& state, const Formula& f)
{
    sentavo::MathParser parser;
    if (!parser.StoreExpression(f.ours)) {
        state.SkipWithError(parser.ErrorDescription().c_str());
        return;
    }
    const std::vector<sentavo::Long> indexes = OurIndexes(parser, f);
    Cycles(state, [&](std::size_t i) {
        for (std::size_t k = 0; k < indexes.size(); ++k) parser.VarValue(indexes[k], Reading(k, i));
        return parser.Eval();
    });
}

void OursStoreEval(benchmark::State& state, const Formula& f)
{
    sentavo::MathParser parser;
    Cycles(state, [&](std::size_t i) {
        parser.StoreExpression(f.ours);
        // a freshly stored formula numbers its variables in the order they are written
        for (std::size_t k = 0; k < f.vars.size(); ++k)
            parser.VarValue(static_cast<sentavo::Long>(k + 1), Reading(k, i));
        return parser.Eval();
    });
}

// The formula and the formula in brackets, in turn.
struct AlternateTexts {
    std::array<std::string, 2> texts;
    explicit AlternateTexts(const char* text) : texts{text, std::string("(") + text + ")"} {}
    const std::string& operator[](std::size_t i) const { return texts[i % 2]; }
};

void OursParseEval(benchmark::State& state, const Formula& f)
{
    sentavo::MathParser parser;
    const AlternateTexts texts(f.ours);
    Cycles(state, [&](std::size_t i) {
        parser.StoreExpression(texts[i]);
        for (std::size_t k = 0; k < f.vars.size(); ++k)
            parser.VarValue(static_cast<sentavo::Long>(k + 1), Reading(k, i));
        return parser.Eval();
    });
}

struct MuSetup {
    mu::Parser parser;
    std::array<double, 4> values{};
    bool Define(benchmark::State& state, const Formula& f)
    {
        try {
            for (std::size_t k = 0; k < f.vars.size(); ++k) parser.DefineVar(f.vars[k], &values[k]);
            parser.SetExpr(f.muparser);
            parser.Eval();
        } catch (const mu::Parser::exception_type& e) {
            state.SkipWithError(e.GetMsg().c_str());
            return false;
        }
        return true;
    }
};

void MuEval(benchmark::State& state, const Formula& f)
{
    MuSetup mu;
    if (!mu.Define(state, f)) return;
    Cycles(state, [&](std::size_t i) {
        for (std::size_t k = 0; k < f.vars.size(); ++k) mu.values[k] = Reading(k, i);
        return mu.parser.Eval();
    });
}

void MuStoreEval(benchmark::State& state, const Formula& f)
{
    MuSetup mu;
    if (!mu.Define(state, f)) return;
    Cycles(state, [&](std::size_t i) {
        mu.parser.SetExpr(f.muparser);
        for (std::size_t k = 0; k < f.vars.size(); ++k) mu.values[k] = Reading(k, i);
        return mu.parser.Eval();
    });
}

void MuParseEval(benchmark::State& state, const Formula& f)
{
    MuSetup mu;
    if (!mu.Define(state, f)) return;
    const AlternateTexts texts(f.muparser);
    Cycles(state, [&](std::size_t i) {
        mu.parser.SetExpr(texts[i]);
        for (std::size_t k = 0; k < f.vars.size(); ++k) mu.values[k] = Reading(k, i);
        return mu.parser.Eval();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    for (const Formula& f : Formulas()) {
        const std::string name = f.name;
        benchmark::RegisterBenchmark(("Eval/" + name + "/MathParser").c_str(), OursEval, f);
        benchmark::RegisterBenchmark(("Eval/" + name + "/muParser").c_str(), MuEval, f);
    }
    for (const Formula& f : Formulas()) {
        const std::string name = f.name;
        benchmark::RegisterBenchmark(("StoreEval/" + name + "/MathParser").c_str(), OursStoreEval, f);
        benchmark::RegisterBenchmark(("StoreEval/" + name + "/muParser").c_str(), MuStoreEval, f);
    }
    for (const Formula& f : Formulas()) {
        const std::string name = f.name;
        benchmark::RegisterBenchmark(("ParseEval/" + name + "/MathParser").c_str(), OursParseEval, f);
        benchmark::RegisterBenchmark(("ParseEval/" + name + "/muParser").c_str(), MuParseEval, f);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
