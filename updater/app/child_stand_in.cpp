/*
 * Builds a small note dialog in memory and ties the device attachment to the life of its window,
 * then posts the closing report once the window is destroyed.
 */
#include "updater/child_stand_in.h"

#include "usb/sensor_device.h"

namespace updater {

CStandInChild::CStandInChild(std::uint32_t templateId, const std::string& caption, bool connects)
    : mfc::CDialog(templateId), connects(connects)
{
    mfc::DialogTemplate& t = Template();
    t.caption = caption;
    t.clientWidth = 300;
    t.clientHeight = 96;
    t.items = {
        {mfc::DialogItem::Static, kNoteId, "This window is not part of Fenwold yet.", {16, 16, 284, 36}},
        {mfc::DialogItem::Button, mfc::IDCANCEL, "Close", {200, 56, 284, 80}},
    };
}

bool CStandInChild::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    // The device has to be set before the dialog opens; without one the window still works, and
    // OnDestroy then has nothing to detach.
    if (connects && device != nullptr) {
        connected = true;
        device->Connect(GetSafeHwnd(), true);
    }
    return true;
}

void CStandInChild::OnDestroy()
{
    if (connected && device != nullptr)
        device->Disconnect(true);
    connected = false;
}

void CStandInChild::Close()
{
    // Members are still read after this call, so destroying the window must not delete the object.
    DestroyWindow();
    if (!connects)
        return;
    // A child that was not handed the console reports to the program's main window.
    mfc::CDialog* target = console != nullptr ? console : dynamic_cast<mfc::CDialog*>(mfc::AfxGetMainWnd());
    if (target != nullptr)
        target->PostMessage(fenwold::WM_CHILD_CLOSED, autoClose ? 1 : 0, 0);
}

}  // namespace updater
