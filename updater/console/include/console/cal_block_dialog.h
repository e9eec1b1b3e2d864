#pragma once
// The part "Calibration" and "Update S-Parameters" share: both read the sensor's calibration
// block and upload one. An upload is paced by a window timer and shown on the progress bar; a
// second timer lets the dialog give up on a sensor that stopped answering.

#include <cstdint>
#include <string>

#include "console/child_window.h"
#include "controls/output_window.h"
#include "formats/cal_block_transfer.h"
#include "mfc/wnd.h"
#include "text/stopwatch.h"

namespace fenwold {
class CUsbSensorDevice;
}

namespace updater {

class CCalBlockDialog : public CChildWindow {
public:
    enum : std::int32_t { IDC_PROGRESS = 1057 };

    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }
    // Binds the progress bar; the dialogs bind their own controls after it.
    void DoDataExchange(mfc::CDataExchange* dx) override;

protected:
    // kDeviceChangeTimer: set by the device after a device change; its expiry restarts the device.
    enum : mfc::UINT { kTimeoutTimer = 0, kUploadTimer = 1, kDeviceChangeTimer = 2 };

    // cancelledText: what a read cancelled by the user reports.
    CCalBlockDialog(std::uint32_t templateId, const char* cancelledText);

    // At the end of the dialog's set-up: the progress bar's range, the device connected and the
    // timeout check running every checkMs.
    void StartTransfers(std::uint32_t checkMs);
    void StopTimers();
    // The records the device queued for the dialog.
    virtual void OnRecords() = 0;
    // The sensor the dialog works with was removed; the device follows once it is back.
    virtual void OnSensorRemoved() {}
    // The device's threads and pipes anew for the sensor there now, after a device change, as
    // the terminal does: a sensor plugged in again is another device for the driver.
    void RestartDevice();

    static void ShowError(const std::string& text);

    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CProgressCtrl progress;
    CStopwatch stopwatch;
    COutputWindowDlg outputSettings;
    CalBlockReceiver receiver;
    CalBlockUploader uploader;
};

}  // namespace updater
