#pragma once
// A registry of our own: keys under HKEY_CLASSES_ROOT, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// holding text (REG_SZ) and 32-bit (REG_DWORD) values, kept in one file of the user,
// $XDG_CONFIG_HOME/qpx-toolkit/registry (default ~/.config/...). Key and value names match
// regardless of letter case; an empty (or null) value name is the key's default value. Every
// call reads the file; every change rewrites it atomically, so separate programs see each
// other's values.
//
// A damaged store file never stops a reader: the readable entries are used, the problem is
// written once to stderr and kept for RegistryStoreProblem(), and the first change saves the
// damaged file as "registry.damaged" (".damaged.1", ...) before rewriting it. A failed write
// only returns its error code (and is kept for RegistryStoreProblem()); the store is then
// unchanged. Writers of all processes take turns through a lock file beside the store.

#include <string>

#include "win/types.h"

namespace win {

using HKEY = std::uint32_t;
using REGSAM = DWORD;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The functions return ERROR_SUCCESS or a Win32 error code: ERROR_FILE_NOT_FOUND for a missing
// key or value, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_MORE_DATA (the size needed
// is then in *dataSize), or the code of a failed store write. Access rights are not enforced.
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* className,
                    DWORD options, REGSAM access, const void* security, HKEY* result,
                    DWORD* disposition);
LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result);
// data == nullptr asks for the type and size only.
LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
// REG_SZ stores the dataSize bytes as given (callers include the NUL); REG_DWORD needs 4 bytes,
// little-endian.
LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegCloseKey(HKEY key);

// Where the store lives now (follows $XDG_CONFIG_HOME on every call unless a path was set).
std::string RegistryStorePath();
// Puts the store at path from now on (tests, tools); "" goes back to the default place.
void SetRegistryStorePath(const std::string& path);
// The problem found when the store was last read or written; "" when there was none.
std::string RegistryStoreProblem();

// Gathers the changes of several calls into one rewrite of the store. While a batch is open,
// the changes of this process go to a copy in memory (read at the first change, under the
// writers' lock, which other programs' writers then wait for until the close) and the reads of
// this process see them. Closing the outermost batch writes the store once; a batch opened
// inside another joins it. Keep batches short: one group of changes.
class RegistryBatch {
public:
    RegistryBatch();
    // Closes the batch if Close was not called; its result is then lost.
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // ERROR_SUCCESS, or the code of the failed store write (the store is then as it was before
    // the batch, and its changes are gone). A joined batch and a second call give ERROR_SUCCESS.
    LONG Close();

private:
    bool closed_ = false;
};

}  // namespace win
