// Arbitrary text as a two-port's Touchstone file. What is taken must hold points with strictly
// ascending finite frequencies; what is refused must say so with a FileError.
#include "sparamcalc/touchstone.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const sparamcalc::TwoPort t = sparamcalc::ReadTouchstone(text, "fuzz.s2p");
        if (t.points.empty())
            __builtin_trap();
        for (std::size_t i = 0; i < t.points.size(); ++i) {
            const float f = t.points[i].frequencyHz;
            if (!std::isfinite(f) || (i > 0 && !(f > t.points[i - 1].frequencyHz)))
                __builtin_trap();
        }
    } catch (const sparamcalc::FileError& e) {
        if (std::string_view(e.what()).rfind("fuzz.s2p", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
