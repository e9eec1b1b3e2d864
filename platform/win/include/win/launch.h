#pragma once
// Starting other programs: documents and links go to the desktop's opener ("xdg-open"), and so
// does a file to be shown in a text editor. The program is started directly, never through a
// shell, with the target as its one argument; it runs by itself (it never stays behind as a
// zombie). The caller looks at it for up to two seconds: an opener that ends within them with a
// failure ("no method available") is a failure of the call, with the opener's words as reason;
// one that fails later is told to the reporter.

#include <functional>
#include <string>
#include <string_view>

namespace win {

// Opens a document or link. A target of the form "scheme:..." (two or more letters before the
// ":") is passed unchanged; anything else is a file path, mapped (path.h) and made absolute.
// Returns 0 once the opener runs (or ended well), else the errno of the failure (ENOENT when
// the opener program is missing) or kOpenerFailed; a failure is also told to the reporter.
int ShellOpen(std::string_view target);

// Opens a file in the text editor: the path mapped and made absolute, handed to the opener.
// Same result as ShellOpen.
int OpenInTextEditor(std::string_view path);

// The program started by the two functions above: a name looked up in $PATH or a path.
// "" goes back to "xdg-open".
void SetOpenerProgram(std::string_view program);
std::string OpenerProgram();

// The opener started but ended with a failure.
inline constexpr int kOpenerFailed = -1;

// Told of every target the two functions above could not open: the argument the opener was
// given (a file as its absolute path) and why, in the opener's words or the system's. The
// program shows it to the user; without a reporter a failure shows nothing. An opener that
// fails after the caller stopped looking is told from another thread.
using OpenFailureReporter = std::function<void(const std::string& target, const std::string& reason)>;
void SetOpenFailureReporter(OpenFailureReporter report);

// How long a start is looked at before it counts as running (default 2000 ms; tests use 0).
void SetOpenerWatchTime(int ms);

// Starts program (argv[0] = program) with argument as its one further word, detached from us;
// returns 0 once it runs (or ended well), else the errno of the failed step or kOpenerFailed,
// with the reason (the program's last line on stderr, or the system's text for the errno). When
// it fails only after the watch time, lateFailure (if any) is called with the reason from a
// thread of its own.
using LateFailure = std::function<void(const std::string& reason)>;
int StartDetached(const std::string& program, const std::string& argument, std::string* reason = nullptr,
                  const LateFailure& lateFailure = {});

}  // namespace win
