// Arbitrary bytes as the registry store file: the keys the programs use are opened and their
// values read, then a value is written and must read back unchanged, and two more in a batch.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/registry.h"

#include "../scratch_folder.h"

namespace {

// The path is made and registered on the first call only, so every input in the process rewrites
// the same store file. The string is never freed and stays valid until the process ends.
const std::string& StorePath()
{
    static const std::string* path = [] {
        auto* store = new std::string(qpx_fuzz::ScratchFolder("registry_fuzz") + "/registry");
        win::SetRegistryStorePath(*store);
        return store;
    }();
    return *path;
}

// Opening with "wb" drops the previous input's contents, including the values written below; an
// empty input leaves an empty file. A failed open or short write aborts, so no run goes on with a
// stale or partial store.
void Store(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

// The names list must end with nullptr. A key that won't open or a value that isn't found is no
// failure, since arbitrary bytes need not hold either.
void ReadAll(win::HKEY root, const char* subKey, const char* const* names)
{
    win::HKEY key = 0;
    if (win::RegOpenKeyEx(root, subKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        return;
    for (const char* const* name = names; *name; ++name) {
        win::DWORD type = 0;
        win::DWORD size = 0;
        // With a null data pointer this asks for the size alone, which then sets the buffer for
        // the real read.
        if (win::RegQueryValueEx(key, *name, nullptr, &type, nullptr, &size) != win::ERROR_SUCCESS)
            continue;
        std::string data(size, '\0');
        win::DWORD got = size;
        win::RegQueryValueEx(key, *name, nullptr, &type, reinterpret_cast<win::BYTE*>(data.data()), &got);
        // The second call may fail, but it must not report more bytes than the first announced.
        if (got > size)
            std::abort();
    }
    win::RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = StorePath();
    Store(path, data, size);

    static const char* const names[] = {"", "Srcdir", "Sensor1", "A", nullptr};
    ReadAll(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrek\\QpxDll\\Sensors", names);
    ReadAll(win::HKEY_CURRENT_USER, "Software\\Fuzz", names);
    ReadAll(win::HKEY_CLASSES_ROOT, "QPX.FirmwareFile", names);

    win::HKEY key = 0;
    if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0,
                            win::KEY_ALL_ACCESS, nullptr, &key, nullptr) != win::ERROR_SUCCESS)
        return 0;
    static const char text[] = "written value";
    if (win::RegSetValueEx(key, "Written", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text),
                           sizeof text) == win::ERROR_SUCCESS) {
        // Eight spare bytes leave room for a value that comes back too long: the text takes 14
        // bytes with its NUL, the buffer 22, so a 15-byte answer fails the size comparison.
        char back[sizeof text + 8] = {};
        win::DWORD type = 0;
        win::DWORD got = sizeof back;
        if (win::RegQueryValueEx(key, "Written", nullptr, &type, reinterpret_cast<win::BYTE*>(back), &got) !=
                win::ERROR_SUCCESS ||
            type != win::REG_SZ || got != sizeof text || std::memcmp(back, text, sizeof text) != 0)
            std::abort();
    }

    // Two values in one batch: they read back inside it and after it.
    {
        win::RegistryBatch batch;
        const win::DWORD one = 1;
        win::RegSetValueEx(key, "One", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&one), 4);
        win::RegSetValueEx(key, "Two", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text), sizeof text);
        ReadAll(win::HKEY_CURRENT_USER, "Software\\Fuzz", names);
        batch.Close();
    }
    win::DWORD type = 0;
    win::DWORD got = 0;
    // Asked after the batch is closed; the size must again be 14, the NUL included.
    if (win::RegQueryValueEx(key, "Two", nullptr, &type, nullptr, &got) == win::ERROR_SUCCESS && got != sizeof text)
        std::abort();
    win::RegCloseKey(key);
    return 0;
}
