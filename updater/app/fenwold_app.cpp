/*
 * Guards the program against a second copy with a file lock and runs the console dialog modally in
 * between. The lock is taken before any window is made and given back after the dialog is gone.
 */
#include "updater/fenwold_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "mfc/dialogs.h"
#include "mfc/wnd.h"
#include "updater/fenwold_dlg.h"
#include "updater/panel_element.h"

namespace updater {

CSingleInstanceLock::~CSingleInstanceLock() { Release(); }

std::string CSingleInstanceLock::LockPath()
{
    const std::string name = std::string(CFenwoldDlg::kTitle) + ".lock";
    // An empty variable counts as unset, since it would put the file in the root directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/" + name;
    return "/tmp/" + std::string(CFenwoldDlg::kTitle) + "." + std::to_string(::getuid()) + ".lock";
}

bool CSingleInstanceLock::Acquire()
{
    if (fd >= 0)
        return true;
    // Close-on-exec keeps a started program from inheriting the descriptor, which would hold the
    // lock after this process ends.
    const int file = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    // Non-blocking, so a second copy is told at once and does not wait for the first to end.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    fd = file;
    return true;
}

void CSingleInstanceLock::Release()
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

int CFenwoldApp::InitInstance(const std::string& commandLine)
{
    if (!lock.Acquire()) {
        mfc::MessageBox("Cannot start more than one instance of Fenwold.", "Fenwold", mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        return 1;
    }
    instance = this;
    // The panels' font and colour buttons show these pictures.
    RegisterPanelBitmaps();
    int code = 0;
    {
        // The inner block destroys the dialog before the lock is released, and both pointers to it
        // are cleared while it still exists.
        CFenwoldDlg dialog(commandLine);
        console = &dialog;
        mfc::AfxSetMainWnd(&dialog);
        dialog.DoModal();
        code = dialog.ExitCode();
        mfc::AfxSetMainWnd(nullptr);
        console = nullptr;
    }
    instance = nullptr;
    lock.Release();
    return code;
}

bool CFenwoldApp::OnCommand(mfc::UINT id, mfc::UINT)
{
    if (id != mfc::ID_HELP)
        return false;
    OnHelp();
    return true;
}

void CFenwoldApp::OnHelp()
{
    if (console == nullptr)
        return;
    if (console->Options().IsSmu())
        console->PostMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_APP_ABOUT, 0);
    else
        console->HelpContents();
}

}  // namespace updater
