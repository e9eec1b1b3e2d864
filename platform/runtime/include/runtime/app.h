#pragma once
// The application object: the program's version information, its folder and executable name,
// and the program file's date. A program sets Title, EXEName, ProductName and the other texts
// once at start; Major/Minor/Revision come from the CMake project version.

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace runtime {

struct AppObject {
    std::string Title;            // message boxes without a title use it
    std::string ProductName;
    std::string Comments;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string CompanyName;
    std::string FileDescription;
    int Major = 0;                // PROJECT_VERSION_MAJOR
    int Minor = 0;                // PROJECT_VERSION_MINOR
    int Revision = 0;             // PROJECT_VERSION_PATCH
    std::string Path;             // program folder: folder of the running executable, no
                                  // trailing separator (a POSIX path)
    std::string EXEName;          // executable name without folder and extension
    std::string HelpFile;
};

// The program-wide application object. On first use: Title and EXEName are the running
// executable's file name (without a ".exe"/".EXE" ending), ProductName the Title, Path its
// folder, Major/Minor/Revision the project version; the texts are empty. A program
// overwrites what it needs at start (App().Title = "Sentavo"; App().EXEName = "Sentavo").
AppObject& App();

// Sets Title, EXEName and ProductName in one call (all three to name).
void SetProgramName(std::string_view name);

// The real path of the running executable (/proc/self/exe); "" when it cannot be read.
// Path mapping (platform/win) resolves App().Path + "\" + App().EXEName + ".EXE" to it.
std::string ProgramFilePath();
// The folder of the running executable (no trailing "/"); "" when unknown.
std::string ProgramFolder();

// Last-modified local date and time of a file; nullopt when it does not exist.
std::optional<platform::DateTime> FileModifiedDate(const std::string& posixPath);
// Last-modified local date and time of the running executable (FileDateTime of the program
// file); the current date when it cannot be read.
platform::DateTime ProgramFileDate();

}  // namespace runtime
