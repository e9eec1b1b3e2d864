/*
 * Reads and writes single registry values, opening and closing the key within each call. A read
 * first asks for type and size, then fetches the data and decodes it as text or as a 32-bit
 * number. A write settles number or text before it touches the registry, then stores the value
 * inside a batch. Both leave their result code in one module variable, which the next call
 * overwrites.
 */
#include "settings/reg_access.h"

#include "conversions/string_op.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace sentavo::RegAccess {

namespace {

win::LONG lastResult = 0;

// A decimal number with optional sign, fraction and exponent, blanks around it allowed.
bool IsNumericText(std::string_view raw)
{
    std::string_view t = raw;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // One sign at most is taken off, after the outer blanks; what remains must pass IsPlainNumber,
    // so "--5" is left with a sign for it to judge.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    return StringOp::IsPlainNumber(t);
}

}  // namespace

RegValue RegReadValue(win::HKEY root, std::string_view key, std::string_view valueName)
{
    RegValue result = std::string();
    const std::string keyText(key), nameText(valueName);
    win::HKEY handle = 0;
    lastResult = win::RegOpenKeyEx(root, keyText.c_str(), 0, win::KEY_READ, &handle);
    if (lastResult != win::ERROR_SUCCESS) return result;

    win::DWORD type = 0;
    win::DWORD size = 0;
    // Without a data buffer this call only fetches the type and the byte count that size the
    // buffer below.
    lastResult = win::RegQueryValueEx(handle, nameText.c_str(), nullptr, &type, nullptr, &size);
    if (type == win::REG_SZ) {
        std::vector<win::BYTE> buffer(size, ' ');
        lastResult = win::RegQueryValueEx(handle, nameText.c_str(), nullptr, &type, buffer.data(), &size);
        if (lastResult == win::ERROR_SUCCESS) {
            // The text ends at the first NUL, so bytes after it are ignored; data without any NUL
            // leaves the result "".
            const auto nul = std::find(buffer.begin(), buffer.end(), 0);
            if (nul != buffer.end()) result = std::string(buffer.begin(), nul);
        }
    } else if (type == win::REG_DWORD) {
        win::BYTE data[4] = {};
        size = 4;
        lastResult = win::RegQueryValueEx(handle, nameText.c_str(), nullptr, &type, data, &size);
        if (lastResult == win::ERROR_SUCCESS) {
            // The bytes are stored lowest first: 0x10 0x27 0 0 gives 0x2710 = 10000. Widening each
            // byte to unsigned before the shift keeps a high top byte out of the sign bit of an
            // int.
            const std::uint32_t v = static_cast<std::uint32_t>(data[0]) |
                                    (static_cast<std::uint32_t>(data[1]) << 8) |
                                    (static_cast<std::uint32_t>(data[2]) << 16) |
                                    (static_cast<std::uint32_t>(data[3]) << 24);
            result = static_cast<runtime::Long>(v);
        }
    }
    // Once the key was opened, the code that stays after a read is that of the close; a failed
    // query shows as "".
    lastResult = win::RegCloseKey(handle);
    return result;
}

// The stored type follows from the value: 2.5 goes in as the number 2, the text " 12 " as the
// number 12, while "abc" and 3000000000 go in as text. An existing value may thus change its type.
void RegWriteValue(win::HKEY root, std::string_view key, std::string_view valueName,
                   const RegInput& value)
{
    std::optional<double> number;
    std::string text;
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
        text = runtime::StrTrim(*d);
    } else {
        text = std::get<std::string>(value);
        if (IsNumericText(text)) number = runtime::Val(text);
    }
    // a number that does not fit 32 bits keeps its digits as text instead of overflowing
    const std::optional<runtime::Long> whole = number ? runtime::ToLong(*number) : std::nullopt;

    const std::string keyText(key), nameText(valueName);
    // Creating a new key and setting its value would otherwise rewrite the store twice.
    win::RegistryBatch batch;
    win::HKEY handle = 0;
    win::DWORD disposition = 0;
    lastResult = win::RegCreateKeyEx(root, keyText.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                     win::KEY_WRITE, nullptr, &handle, &disposition);
    if (lastResult != win::ERROR_SUCCESS) return;
    if (whole) {
        const std::uint32_t v = static_cast<std::uint32_t>(*whole);
        const win::BYTE data[4] = {static_cast<win::BYTE>(v), static_cast<win::BYTE>(v >> 8),
                                   static_cast<win::BYTE>(v >> 16), static_cast<win::BYTE>(v >> 24)};
        lastResult = win::RegSetValueEx(handle, nameText.c_str(), 0, win::REG_DWORD, data, 4);
    } else {
        std::string data = runtime::Trim(text);
        // The terminator is part of the data and of its size, so "abc" is stored as 4 bytes;
        // RegReadValue relies on finding it.
        data.push_back('\0');
        lastResult = win::RegSetValueEx(handle, nameText.c_str(), 0, win::REG_SZ,
                                        reinterpret_cast<const win::BYTE*>(data.data()),
                                        static_cast<win::DWORD>(data.size()));
    }
    const win::LONG closed = win::RegCloseKey(handle);
    // The first failure is kept: closing the key and the batch report their codes only when every
    // step before them succeeded.
    if (lastResult == win::ERROR_SUCCESS) lastResult = closed;
    // The batch is closed explicitly, after the key, to obtain the result of writing the store.
    const win::LONG written = batch.Close();
    if (lastResult == win::ERROR_SUCCESS) lastResult = written;
}

win::LONG LastResult() { return lastResult; }

}  // namespace sentavo::RegAccess
