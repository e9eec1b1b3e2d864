// Arbitrary bytes as an INI file: every section and key is read through the profile functions,
// and a copy of the file is written to (replace, append, new section, delete). A value just
// written must read back unchanged, and the same writes in a batch must leave the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/profile.h"

#include "../scratch_folder.h"

namespace {

const std::string& Folder()
{
    return qpx_fuzz::ScratchFolder("ini_fuzz");
}

// Replaces whatever the path held with exactly these bytes. A failed open or a short write ends
// the run, because the later checks compare whole files.
void Store(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // An empty input skips the write but still leaves an empty file behind for the profile
    // functions to read.
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// The NUL-separated names a list call returns.
std::vector<std::string> Names(const std::vector<char>& buffer, win::DWORD length)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // Each NUL closes one name. For "a", NUL, "b", NUL and length 4, start moves from 0 to 2 to 4
    // and the result is "a" and "b". Two NULs in a row give an empty name, which callers must
    // expect.
    for (std::size_t i = 0; i < length; ++i)
        if (buffer[i] == '\0') {
            names.emplace_back(buffer.data() + start, i - start);
            start = i + 1;
        }
    return names;
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void ReadBack(const std::string& file, const std::string& section, const std::string& key, const char* value)
{
    char buffer[750];
    const win::DWORD n = win::GetPrivateProfileString(section.c_str(), key.c_str(), "<none>", buffer,
                                                      sizeof buffer, file.c_str());
    Check(std::string(buffer, n) == value, "a written value reads back");
}

// Runs the same fixed sequence on whichever file it is given: replace, add, new section, delete
// key, delete section. Only a write that reports success is read back; a refused one is passed
// over. The order matters, since the deletes act on what the earlier writes left.
void Writes(const std::string& file, const std::vector<std::string>& sections, const std::string& someSection,
            const std::string& someKey)
{
    const char* value = "fuzz value";
    if (!someKey.empty() &&
        win::WritePrivateProfileString(someSection.c_str(), someKey.c_str(), value, file.c_str()))
        ReadBack(file, someSection, someKey, value);
    if (!sections.empty() &&
        win::WritePrivateProfileString(sections.front().c_str(), "FuzzAdded", value, file.c_str()))
        ReadBack(file, sections.front(), "FuzzAdded", value);
    // Needs nothing from the input, so even an empty file gets one write.
    if (win::WritePrivateProfileString("Fuzz;New_MODE", "Mode", "3", file.c_str()))
        ReadBack(file, "Fuzz;New_MODE", "Mode", "3");
    if (!someKey.empty() && win::WritePrivateProfileString(someSection.c_str(), someKey.c_str(), nullptr, file.c_str()))
        ReadBack(file, someSection, someKey, "<none>");
    // A null key deletes the whole section. With a single section, front and back are the same, so
    // this read shows that the key added above went with it.
    if (!sections.empty() && win::WritePrivateProfileString(sections.back().c_str(), nullptr, nullptr, file.c_str()))
        ReadBack(file, sections.back(), "FuzzAdded", "<none>");
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in = Folder() + "/in.ini";
    const std::string copy = Folder() + "/copy.ini";
    Store(in, data, size);

    // The list holds each name plus a NUL, and the extra 16 keep the buffer usable for an empty
    // input.
    std::vector<char> list(size + 16);  // room for every name the file can hold
    const win::DWORD sectionLength =
        win::GetPrivateProfileString(nullptr, nullptr, "", list.data(), static_cast<win::DWORD>(list.size()), in.c_str());
    // The length is tested first, which keeps the index in the second half inside the vector.
    Check(sectionLength < list.size() - 1 && list[sectionLength] == '\0', "section list ends in NUL");
    // The names are copied out here because the loop below reuses list for the keys of each
    // section.
    const std::vector<std::string> sections = Names(list, sectionLength);

    std::string someSection;
    std::string someKey;
    for (const std::string& section : sections) {
        const win::DWORD keyLength = win::GetPrivateProfileString(
            section.c_str(), nullptr, "", list.data(), static_cast<win::DWORD>(list.size()), in.c_str());
        Check(keyLength < list.size() - 1, "key list fits");
        for (const std::string& key : Names(list, keyLength)) {
            char value[750];
            const win::DWORD n =
                win::GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, in.c_str());
            Check(n < sizeof value && value[n] == '\0', "value ends in NUL within the buffer");
            char small[3];
            // Only two characters and the NUL fit, so "hello" must come back as "he".
            const win::DWORD m =
                win::GetPrivateProfileString(section.c_str(), key.c_str(), "", small, sizeof small, in.c_str());
            Check(m <= 2 && std::memcmp(small, value, m) == 0, "a cut value is the start of the whole one");
            (void)win::GetPrivateProfileInt(section.c_str(), key.c_str(), 0, in.c_str());
            // Keeps the first key that has a name, with its section, as the target for the replace
            // and delete in Writes.
            if (someKey.empty() && !key.empty()) {
                someSection = section;
                someKey = key;
            }
        }
    }

    // Writes go to a copy; each one that is accepted must read back. The same writes gathered
    // in a batch must leave the same bytes.
    Store(copy, data, size);
    Writes(copy, sections, someSection, someKey);
    const std::string batched = Folder() + "/batched.ini";
    Store(batched, data, size);
    {
        // ReadBack also runs while the batch is open, so an accepted write must be visible to
        // reads before Close. Close comes before the files are compared.
        win::ProfileBatch batch(batched);
        Writes(batched, sections, someSection, someKey);
        Check(batch.Close() == win::TRUE, "a batch closes");
    }
    Check(ReadFile(batched) == ReadFile(copy), "a batch leaves the bytes of single writes");
    return 0;
}
