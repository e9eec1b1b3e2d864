/*
 * Printf-style formatting for format strings written where long has 32 bits. Each call first
 * passes its format through TranslateFormat, then lets vsnprintf do the work. The variadic
 * functions only wrap the va_list ones, which write either into a caller's fixed buffer or into a
 * string of the needed size.
 */
#include "mfc/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace mfc {

// Copies the format and drops a lone l after the flags, width and precision: "%-5ld" becomes
// "%-5d". Otherwise vsnprintf would fetch a 64-bit long where that is the platform's size. A null
// format gives an empty one.
std::string TranslateFormat(const char* format)
{
    std::string out;
    if (format == nullptr)
        return out;
    const std::size_t n = std::strlen(format);
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const char c = format[i];
        out += c;
        ++i;
        if (c != '%')
            continue;
        // Both signs are consumed together, so the second cannot start a conversion: "%%ld" keeps
        // its l.
        if (i < n && format[i] == '%') {
            out += format[i++];
            continue;
        }
        // flags, width, precision
        while (i < n && std::strchr("-+ #0", format[i]) != nullptr)
            out += format[i++];
        while (i < n && (format[i] == '*' || (format[i] >= '0' && format[i] <= '9')))
            out += format[i++];
        if (i < n && format[i] == '.') {
            out += format[i++];
            while (i < n && (format[i] == '*' || (format[i] >= '0' && format[i] <= '9')))
                out += format[i++];
        }
        // A lone `l` means the 32-bit long; `ll` keeps its meaning.
        if (i < n && format[i] == 'l') {
            if (i + 1 < n && format[i + 1] == 'l') {
                out += "ll";
                i += 2;
            } else {
                ++i;
            }
        }
    }
    return out;
}

std::size_t FormatV(char* buffer, std::size_t size, const char* format, std::va_list args)
{
    if (buffer == nullptr || size == 0)
        return 0;
    const std::string translated = TranslateFormat(format);
    const int n = std::vsnprintf(buffer, size, translated.c_str(), args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // Returns the characters stored, not those wanted: "12345" with size 4 stores "123" and
    // returns 3.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

std::size_t Format(char* buffer, std::size_t size, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::size_t n = FormatV(buffer, size, format, args);
    va_end(args);
    return n;
}

std::string FormatStringV(const char* format, std::va_list args)
{
    const std::string translated = TranslateFormat(format);
    std::va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, translated.c_str(), copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // The extra byte holds vsnprintf's terminator, which the returned string leaves out.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), translated.c_str(), args);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::string FormatString(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string s = FormatStringV(format, args);
    va_end(args);
    return s;
}

}  // namespace mfc
