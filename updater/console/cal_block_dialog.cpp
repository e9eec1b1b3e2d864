/*
 * Gives calibration dialogs a common base that joins the sensor device, a block receiver, a chunk
 * uploader and a stopwatch. Sensor messages and the uploader's callbacks arrive here and go on to
 * OnRecords, OnSensorRemoved and the window's timers. StartTransfers needs an existing window,
 * since it connects the device to that window and sets a timer on it.
 */
#include "console/cal_block_dialog.h"

#include "mfc/dialogs.h"
#include "usb/sensor_device.h"

namespace updater {

CCalBlockDialog::CCalBlockDialog(std::uint32_t templateId, const char* cancelledText)
    : CChildWindow(templateId),
      receiver(cancelledText),
      uploader(device, stopwatch,
               {[this](std::uint32_t ms) { SetTimer(kUploadTimer, ms); }, [this] { KillTimer(kUploadTimer); },
                [this](int pos) { progress.SetPos(pos); }, [](const std::string& text) { ShowError(text); }})
{
    OnMessage(fenwold::WM_SENSOR_RECORDS, [this](mfc::WPARAM, mfc::LPARAM) {
        OnRecords();
        return 0;
    });
    OnMessage(fenwold::WM_DEVICECHANGE, [this](mfc::WPARAM w, mfc::LPARAM l) {
        if (device == nullptr)
            return 1;
        const auto event = static_cast<std::uint32_t>(w);
        const auto* data = reinterpret_cast<const std::uint8_t*>(l);
        // Asked before the event is forwarded, so the answer describes the device as it was before
        // ForwardDeviceChange acted on it.
        const bool removed = device->IsRemovalOfOpenDevice(event, data);
        device->ForwardDeviceChange(event, data, kDeviceChangeTimer);
        if (removed)
            OnSensorRemoved();
        return 1;
    });
}

void CCalBlockDialog::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Control(dx, IDC_PROGRESS, progress);
}

void CCalBlockDialog::StartTransfers(std::uint32_t checkMs)
{
    progress.SetRange32(0, 100);
    ConnectDevice(device);
    SetTimer(kTimeoutTimer, checkMs);
    stopwatch.Stop();
}

void CCalBlockDialog::StopTimers()
{
    KillTimer(kTimeoutTimer);
    KillTimer(kUploadTimer);
    KillTimer(kDeviceChangeTimer);
}

void CCalBlockDialog::RestartDevice()
{
    // A window timer repeats until killed, so killing it here gives one restart instead of one per
    // tick.
    KillTimer(kDeviceChangeTimer);
    if (device != nullptr)
        device->Restart(true);
}

void CCalBlockDialog::ShowError(const std::string& text)
{
    mfc::MessageBox(text, "Error", mfc::MB_OK | mfc::MB_ICONERROR);
}

}  // namespace updater
