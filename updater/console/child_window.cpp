/*
 * Forwards size changes to the layout and keeps track of the device connected to this window, so
 * that closing releases the same device that was connected.
 */
#include "console/child_window.h"

#include "usb/sensor_device.h"

namespace updater {

CChildWindow::CChildWindow(std::uint32_t templateId) : mfc::CDialog(templateId) { layout.SetParentWnd(this); }

void CChildWindow::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
}

void CChildWindow::ConnectDevice(fenwold::CSensorDeviceBase* device)
{
    if (device == nullptr)
        return;
    device->Connect(GetSafeHwnd(), true);
    connectedDevice = device;
}

// Forgets the device after disconnecting, so a second call does nothing.
void CChildWindow::DisconnectDevice(bool dropCallback)
{
    if (connectedDevice != nullptr)
        connectedDevice->Disconnect(dropCallback);
    connectedDevice = nullptr;
}

}  // namespace updater
