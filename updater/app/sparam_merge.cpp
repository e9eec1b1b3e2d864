/*
 * Supplies a merge object whose merges all fail, and turns a status into text by asking for the
 * size first and the characters second.
 */
#include "updater/sparam_merge.h"

#include <vector>

namespace updater {

namespace {

// Until the calculation library is linked in, every merge fails with a clear text.
class MissingMerge final : public ISParamMerge {
public:
    std::uint64_t Merge(const char*, const char*, const char*, const char*, float, float, int, const char*) override
    {
        // The low 32 bits are not zero, which marks a failure.
        return 1;
    }
    std::uint32_t ErrorText(std::uint32_t, std::uint32_t, char* buffer, std::uint32_t size) override
    {
        static constexpr char kText[] = "The S-parameter calculation library is not available.";
        if (buffer != nullptr && size > 0) {
            std::uint32_t i = 0;
            // One place stays free for the terminator: a size of 4 yields "The".
            for (; i + 1 < size && kText[i] != '\0'; ++i)
                buffer[i] = kText[i];
            buffer[i] = '\0';
        }
        return sizeof kText;
    }
};

}  // namespace

ISParamMerge& DefaultSParamMerge()
{
    static MissingMerge merge;
    return merge;
}

std::string MergeErrorText(ISParamMerge& merge, std::uint64_t status)
{
    const auto low = static_cast<std::uint32_t>(status & 0xFFFFFFFFu);
    const auto high = static_cast<std::uint32_t>(status >> 32);
    const std::uint32_t size = merge.ErrorText(low, high, nullptr, 0);
    // Returning here also keeps back() from being called on an empty vector.
    if (size == 0)
        return {};
    std::vector<char> text(size, '\0');
    merge.ErrorText(low, high, text.data(), size);
    // Guarantees an end inside the buffer, whatever the second call wrote.
    text.back() = '\0';
    return text.data();
}

}  // namespace updater
