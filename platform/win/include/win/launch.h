#pragma once
// Starting other programs: documents and links go to the desktop's opener ("xdg-open"), and so
// does a file to be shown in a text editor. The program is started directly, never through a
// shell, with the target as its one argument; it runs by itself (nothing waits for it, and it
// never stays behind as a zombie).

#include <string>
#include <string_view>

namespace win {

// Opens a document or link. A target of the form "scheme:..." (two or more letters before the
// ":") is passed unchanged; anything else is a file path, mapped (path.h) and made absolute.
// Returns 0 once the opener runs, else the errno of the failure (ENOENT when the opener
// program is missing).
int ShellOpen(std::string_view target);

// Opens a file in the text editor: the path mapped and made absolute, handed to the opener.
// Same result as ShellOpen.
int OpenInTextEditor(std::string_view path);

// The program started by the two functions above: a name looked up in $PATH or a path.
// "" goes back to "xdg-open".
void SetOpenerProgram(std::string_view program);
std::string OpenerProgram();

// Starts program (argv[0] = program) with argument as its one further word, detached from us;
// returns 0 once it runs, else the errno of the failed step.
int StartDetached(const std::string& program, const std::string& argument);

}  // namespace win
