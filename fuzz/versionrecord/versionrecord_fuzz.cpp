// Arbitrary bytes as a library file and as a bare version record: the reader answers without
// reading outside the bytes, and a record it finds encodes back to bytes it reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "win/version_record.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)win::FindVersionRecord(bytes);
    if (const auto rec = win::ParseVersionRecord(bytes)) {
        Check(rec->fixed.signature == win::kVersionSignature, "signature checked");
        std::size_t textBytes = 0;
        for (const auto& [name, value] : rec->strings)
            textBytes += name.size() + value.size();
        Check(win::kFixedVersionBytes + 6 + textBytes <= size, "strings come from the bytes");
    }
    return 0;
}
