#pragma once
// Helpers shared by the profile functions, the registry store and the launcher.

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace win::detail {

// Windows-1252 case-insensitive equality.
bool EqualNoCase(std::string_view a, std::string_view b);
// Windows-1252 upper-case form, for map keys.
std::string FoldCase(std::string_view text);
// Without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

// Whole file contents; nullopt with errno set when it cannot be read (ENOENT when missing,
// kNotRegularFile or EISDIR when it is no regular file: see regular_file.h).
// info, when given, receives the file's status as it was opened.
std::optional<std::string> ReadWholeFile(const std::string& path, struct stat* info = nullptr);
// The user's home folder ($HOME, else the password database; "/" when both fail).
std::string HomeFolder();
// The real path of the running executable; "" when unknown.
std::string ExecutablePath();

}  // namespace win::detail
