// Arbitrary formula text through the parser and the evaluator: every input must end in a
// value or an error text, never in a crash, a hang or undefined behaviour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formula/math_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    sentavo::MathParser parser;
    const bool ok = parser.StoreExpression(text);
    if (ok != parser.ParsedOk()) std::abort();
    if (!ok && parser.ErrorDescription().empty()) std::abort();

    const double values[] = {0.0, -1.5, 2.0, 1e300, -1e-300};
    for (double v : values) {
        for (sentavo::Long i = 0; i <= parser.VarTop() + 1; ++i) {
            parser.VarValue(i, v);
            (void)parser.VarName(i);
            (void)parser.VarValue(i);
        }
        const double r = parser.Eval();
        if (!std::isfinite(r)) std::abort();
        const double r1 = parser.Eval1(v);
        if (!std::isfinite(r1)) std::abort();
    }
    parser.ET_Dump();
    return 0;
}
