#pragma once
// One running updater per display, as the console's window title is unique on one desktop: an
// exclusive lock on a file named after that title and the display. The file lies in
// $XDG_RUNTIME_DIR, or else in a folder of the user's own that no one else can write to
// (created 0700 under $XDG_CACHE_HOME or ~/.cache), or, when that cannot be made, in
// "fenwold-<uid>" in $TMPDIR or /tmp, taken only as a real folder of the user's with mode 0700.
// The lock goes with the process, so a crashed copy never blocks the next start.

#include <string>

namespace updater {

class CSingleInstanceLock {
public:
    enum class Result {
        Acquired,
        HeldElsewhere,  // another copy on this display holds it
        Failed,         // the file cannot be made or locked: see Error()
    };

    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    Result Acquire();
    void Release();
    bool Held() const { return fd >= 0; }
    // After a failure: the path and the reason, for the user.
    const std::string& Error() const { return error; }

    // The lock file for this user and display (its folder may not exist yet), in the runtime
    // folder or the cache.
    static std::string LockPath();
    // The file the last Acquire locked or tried: LockPath(), or the temporary folder's.
    const std::string& Path() const { return path; }
    // The display as the name tells it: DISPLAY without its screen number (":18.0" is ":18"),
    // else WAYLAND_DISPLAY, else empty; a "/" in it becomes "_".
    static std::string DisplayKey();

private:
    Result Fail(const std::string& where, const std::string& reason);

    int fd = -1;
    std::string path;
    std::string error;
};

}  // namespace updater
