#pragma once
// Windows paths on Linux. Both separators are accepted; a drive root ("C:\", any letter) is the
// user's home folder; the program folder is the folder of the running executable, so a path
// built as program folder + "\" + program name + ".EXE" names the running executable itself.

#include <string>
#include <string_view>

namespace win {

// The POSIX path for a Windows (or already POSIX) path: "\" becomes "/", runs of separators
// collapse, "X:" at the start becomes the home folder. "<program folder>\<name>.EXE" whose name
// matches the running executable's file name or runtime::App().EXEName (regardless of case)
// gives the executable's real path. A relative path stays relative.
std::string MapPath(std::string_view windowsPath);

// A path that does not exist as written, looked up part by part ignoring the case of ASCII
// letters (the updater upper-cases its command line, Linux names are mostly lower case). Each
// part that exists as written is kept; otherwise the folder's entries that match it ignoring
// case are taken, the first in byte order among several. From the first part that matches
// nothing, the rest stays as written, so a new file can be created there. A relative path
// is looked up from the working folder and stays relative.
std::string FindPathIgnoringCase(std::string_view path);

// A path as stored in settings files: every "\" written as "/".
std::string StoredPath(std::string_view path);

// Folder of the running executable (no trailing "/"); "" when unknown.
std::string ProgramFolder();

}  // namespace win
