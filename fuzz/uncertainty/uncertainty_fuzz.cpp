// Arbitrary text as the uncertainty file of a fixed three-point two-port (MHz). What is taken
// must give one row of non-negative sigmas per frequency.
#include "sparamcalc/touchstone.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const sparamcalc::TwoPort twoPort = sparamcalc::ReadTouchstone(
        "# MHz S RI R 50\n10 0 0 1 0 1 0 0 0\n100 0 0 1 0 1 0 0 0\n1000 0 0 1 0 1 0 0 0\n", "fixed.s2p");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto sigmas = sparamcalc::ReadUncertainties(text, "fuzz.txt", twoPort);
        if (sigmas.size() != twoPort.points.size())
            __builtin_trap();
        for (const auto& row : sigmas)
            for (const float s : row)
                if (!(s >= 0))
                    __builtin_trap();
    } catch (const sparamcalc::FileError& e) {
        if (std::string_view(e.what()).rfind("fuzz.txt", 0) != 0)
            __builtin_trap();
    }
    return 0;
}
