// Arbitrary text through the number reader, and whatever it reads through the number writers:
// a text box or an INI file can hold anything.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/basic.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = runtime::Val(text);
    if (std::isnan(value))
        std::abort();  // the reader never makes a NaN out of text

    runtime::Str(value);
    runtime::StrSingle(static_cast<float>(value));
    runtime::ToInteger(value);
    runtime::ToLong(value);
    runtime::Hex(static_cast<std::int64_t>(std::fmax(std::fmin(value, 9.2e18), -9.2e18)));
    for (const char* pattern : {"", "0.0000E+00", "0.000", ".000", "0", "00,000,000.000"})
        runtime::Format(value, pattern);

    // A value written as text reads back as itself to 15 significant digits.
    if (std::isfinite(value)) {
        const double back = runtime::Val(runtime::Str(value));
        if (std::fabs(back - value) > std::fabs(value) * 1e-14)
            std::abort();
    }
    return 0;
}
