#pragma once
// The atomic file replacement behind the profile functions, the registry store and the
// updater's settings archive, and its seam for tests: count replacements and make any one step
// fail as a full disk or a lost folder would.

#include <functional>
#include <string>
#include <string_view>

namespace win {

// Replaces path by a file holding bytes: a new temporary file beside it (O_CREAT | O_EXCL, a
// random name, so nothing planted in a shared folder is followed), flushed, then renamed over
// path. An existing file keeps its permissions; a symbolic link is written through. A file
// without any write permission bit (read-only, as the user marked it) or one we may not write
// is left alone: EACCES. Returns 0 or the errno of the failed step (path untouched then). When
// the folder does not let us create the temporary file but previous (the file's current bytes)
// is given, the file is rewritten in place and previous is put back if that fails.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes, const std::string* previous = nullptr);

// The steps of one replacement, in the order they run: a temporary file beside the target is
// created, given the target's permissions, filled, flushed to disk, closed and renamed over it.
enum class ReplaceStep { CreateTemporary, CopyPermissions, WriteBytes, Flush, Close, Rename };

// Called before each step with the target's path; a non-zero errno makes that step fail with
// it. An empty hook (the default) removes it. Not for use while other threads write files.
using ReplaceHook = std::function<int(const std::string& path, ReplaceStep step)>;
void SetReplaceHook(ReplaceHook hook);

}  // namespace win
