/*
 * Lets the user pick one connected sensor from a list box and stores its number in the device
 * object. FillList asks the device for its sensors and keeps their count in listedCount; OnOK
 * checks the selected row against that count before it selects the sensor. A WM_DEVICECHANGE
 * message rescans and refills the list while the dialog is open.
 */
#include "console/select_device_dlg.h"

#include "mfc/dialogs.h"
#include "mfc/format.h"
#include "usb/sensor_device.h"

namespace updater {

CSelectDeviceDlg::CSelectDeviceDlg(mfc::CWnd* parent) : mfc::CDialog(IDD, parent)
{
    Template() = {.caption = "Select USB device", .clientWidth = 360, .clientHeight = 200, .items = {
        {mfc::DialogItem::Static, kPromptId, "Select a device and click OK", {12, 10, 348, 28}},
        {mfc::DialogItem::ListBox, kListId, "", {12, 32, 348, 150}, mfc::WS_VISIBLE | mfc::WS_VSCROLL},
        {mfc::DialogItem::Button, mfc::IDOK, "&Ok", {264, 162, 348, 188}},
    }};
    OnMessage(fenwold::WM_DEVICECHANGE, [this](mfc::WPARAM event, mfc::LPARAM data) { return OnDeviceChange(event, data); });
}

bool CSelectDeviceDlg::OnInitDialog()
{
    mfc::CDialog::OnInitDialog();
    list.SubclassDlgItem(kListId, this);
    if (device != nullptr)
        device->RegisterNotification(GetSafeHwnd());
    return FillList();
}

void CSelectDeviceDlg::OnDestroy()
{
    if (device != nullptr)
        device->UnregisterNotificationWindow(GetSafeHwnd());
}

bool CSelectDeviceDlg::FillList()
{
    listedCount = device != nullptr ? device->GetDeviceCount() : 0;
    // The "No device found !" line is a real row, yet listedCount stays at 0 or below, so the loop
    // in OnOK cannot match it and the user gets the error box.
    if (listedCount <= 0) {
        list.AddString("No device found !");
        UpdateData(false);
        return false;
    }
    for (std::int32_t n = 0; n < listedCount; ++n) {
        const fenwold::SensorListEntry* entry = device->GetDeviceEntry(n);
        if (entry == nullptr)
            continue;
        list.AddString(mfc::FormatString("Dev#%d ", static_cast<int>(entry->deviceNumber)) + entry->serialNumber + " " +
                       entry->product + " " + entry->manufacturer);
    }
    UpdateData(false);
    return true;
}

mfc::LRESULT CSelectDeviceDlg::OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data)
{
    if (device == nullptr)
        return 0;
    const bool result = device->ForwardDeviceChange(static_cast<std::uint32_t>(event),
                                                    reinterpret_cast<const std::uint8_t*>(data), -1);
    UpdateData(true);
    // FillList only appends rows, so the old ones must go first, and Rescan must run before it for
    // the new count to be read.
    list.ResetContent();
    device->Rescan(true);
    FillList();
    return result ? 1 : 0;
}

void CSelectDeviceDlg::OnOK()
{
    // The last selected line among the listed sensors; a single-selection list has at most one.
    std::int32_t chosen = -1;
    const std::int32_t selected = list.GetCurSel();
    for (std::int32_t n = 0; n < listedCount; ++n)
        if (n == selected)
            chosen = n;
    if (chosen < 0) {
        mfc::MessageBox("No item selected !", "Error", mfc::MB_OK | mfc::MB_ICONERROR);
        return;
    }
    // A row is chosen only when listedCount is above 0, which means device was set when the list
    // was filled; hence no null test here.
    const fenwold::SensorListEntry* entry = device->SelectDevice(chosen);
    if (entry == nullptr) {
        mfc::MessageBox("No item selected !", "Error", mfc::MB_OK | mfc::MB_ICONERROR);
        return;
    }
    device->SetDeviceNumber(static_cast<std::int32_t>(entry->deviceNumber));
    EndDialog(mfc::IDOK);
}

}  // namespace updater
