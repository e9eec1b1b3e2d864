/*
 * Runs the program from start to exit code: it takes the single-instance lock, shows the console
 * dialog modally and releases the lock at the end. While the dialog lives, console points to it,
 * so that the help command can reach it.
 */
#include "console/fenwold_app.h"

#include "console/fenwold_dlg.h"
#include "controls/panel_element.h"
#include "mfc/dialogs.h"
#include "mfc/wnd.h"

namespace updater {

int CFenwoldApp::InitInstance(const std::string& commandLine)
{
    // Both refusals return exit code 1 before any window or setting is touched.
    switch (lock.Acquire()) {
    case CSingleInstanceLock::Result::Acquired: break;
    case CSingleInstanceLock::Result::HeldElsewhere:
        mfc::MessageBox("Cannot start more than one instance of Fenwold.", "Fenwold", mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        return 1;
    case CSingleInstanceLock::Result::Failed:
        // Not another copy: the lock itself cannot be had, and the user needs to know where and why.
        mfc::MessageBox("Cannot make the single-instance lock of Fenwold:\r\n" + lock.Error(), "Fenwold",
                        mfc::MB_OK | mfc::MB_ICONERROR);
        return 1;
    }
    instance = this;
    // The panels' font and colour buttons show these pictures.
    RegisterPanelBitmaps();
    int code = 0;
    {
        // The inner block destroys the dialog, and with it the device and the child windows,
        // before the lock is released and another copy can start.
        CFenwoldDlg dialog(commandLine);
        console = &dialog;
        mfc::AfxSetMainWnd(&dialog);
        dialog.DoModal();
        // Read before the block ends, since the code is kept in the dialog.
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
    // In this mode help leads to the About box, by way of the same command the menu item sends.
    if (console->Options().IsSmu())
        console->PostMessage(mfc::WM_COMMAND, CFenwoldDlg::ID_APP_ABOUT, 0);
    else
        console->HelpContents();
}

}  // namespace updater
