#pragma once
// A seam into the atomic file replacement behind the profile functions and the registry store,
// for tests: count replacements and make any one step fail as a full disk or a lost folder would.

#include <functional>
#include <string>

namespace win {

// The steps of one replacement, in the order they run: a temporary file beside the target is
// created, given the target's permissions, filled, flushed to disk, closed and renamed over it.
enum class ReplaceStep { CreateTemporary, CopyPermissions, WriteBytes, Flush, Close, Rename };

// Called before each step with the target's path; a non-zero errno makes that step fail with
// it. An empty hook (the default) removes it. Not for use while other threads write files.
using ReplaceHook = std::function<int(const std::string& path, ReplaceStep step)>;
void SetReplaceHook(ReplaceHook hook);

}  // namespace win
