#pragma once
// The updater application: refuses a second running copy, then runs the console modally; the
// program ends when the console closes.

#include <string>

#include "console/single_instance_lock.h"
#include "mfc/wnd.h"

namespace updater {

class CFenwoldDlg;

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
