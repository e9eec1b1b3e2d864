#pragma once
// The updater application: refuses a second running copy, then runs the console modally; the
// program ends when the console closes.

#include <string>

#include "mfc/wnd.h"

namespace updater {

class CFenwoldDlg;

// An exclusive lock on a file named after the console's title in $XDG_RUNTIME_DIR (or /tmp,
// with the user id in the name), held while the object lives. The lock goes with the process,
// so a crashed copy never blocks the next start.
class CSingleInstanceLock {
public:
    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // false when another process holds it (or the file cannot be made).
    bool Acquire();
    void Release();
    bool Held() const { return fd >= 0; }
    static std::string LockPath();

private:
    int fd = -1;
};

class CFenwoldApp : public mfc::CWinApp {
public:
    // Runs the program on the command-line text; returns its exit code.
    int InitInstance(const std::string& commandLine);
    // ID_HELP (F1): the About box with SMU, else the help contents.
    bool OnCommand(mfc::UINT id, mfc::UINT code) override;
    void OnHelp();

    CFenwoldDlg* Console() const { return console; }
    static CFenwoldApp* Instance() { return instance; }

private:
    CFenwoldDlg* console = nullptr;
    CSingleInstanceLock lock;
    static inline CFenwoldApp* instance = nullptr;
};

}  // namespace updater
