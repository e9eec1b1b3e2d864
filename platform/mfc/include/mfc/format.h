#pragma once
// printf-style formatting with the updater's type sizes: its `long` is 32 bits, so %ld, %li,
// %lu, %lx, %lX and %lo take 32-bit arguments (int32_t / uint32_t), not the host's 64-bit
// long. %lld stays 64-bit. Everything else follows the C library.
//
// The bounded forms never write past the buffer: at most size - 1 characters and a
// terminating zero; a longer result is cut.

#include <cstdarg>
#include <cstddef>
#include <string>

namespace mfc {

// Formats into buffer (size bytes including the terminator); returns the length written,
// which is below size. A size of 0 writes nothing.
std::size_t Format(char* buffer, std::size_t size, const char* format, ...);
std::size_t FormatV(char* buffer, std::size_t size, const char* format, std::va_list args);

// The whole result, however long.
std::string FormatString(const char* format, ...);
std::string FormatStringV(const char* format, std::va_list args);

// The format with every single `l` length modifier removed, so 32-bit arguments match.
std::string TranslateFormat(const char* format);

}  // namespace mfc
