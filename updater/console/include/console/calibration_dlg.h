/*
 * Declares a dialog that reads two kinds of data from the sensor, each into its own file, and
 * uploads a third file to it. The device, the timers and the uploader come from CCalBlockDialog,
 * which hands queued records and a sensor's removal to the overrides here. The three file names
 * are public, each with a private combo beside it.
 */
#pragma once
// "Calibration": the service tool that reads the sensor's calibration block and its target
// descriptor into files and uploads a calibration block file.

#include <cstdint>
#include <string>

#include "console/cal_block_dialog.h"
#include "controls/file_combo_window.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"

namespace updater {

class CCalibrationDlg : public CCalBlockDialog {
public:
    static constexpr std::uint32_t IDD = 101;
    enum : std::int32_t {
        IDC_READ_FILE = 1035,
        IDC_READ = 1036,
        IDC_TDES_FILE = 1037,
        IDC_BROWSE_READ = 1038,
        IDC_BROWSE_TDES = 1039,
        IDC_READ_TDES = 1040,
        IDC_WRITE = 1086,
        IDC_WRITE_FILE = 1087,
        IDC_BROWSE_WRITE = 1088,
    };
    static constexpr std::uint32_t kTimeoutMs = 10000;
    static constexpr const char* kDescriptorCommand = "service:unlock 5817\nservice:tdes?\nservice:unlock 0000";

    CCalibrationDlg();
    ~CCalibrationDlg() override;

    void SetAutoClose(bool on) { autoClose = on; }

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnDestroy() override;
    void OnTimer(mfc::UINT id) override;
    void Serialize(mfc::CArchive& ar) override;

    void OnReadCalibration();
    void OnReadDescriptor();
    void OnWrite();
    // A read is tracked by this class and an upload by the base's uploader, so both must be asked
    // before the dialog counts as free.
    bool Busy() const { return reading || uploader.Active(); }

    std::string readFile = "QpxFreqCalibOut.bin";
    // The same default as readFile, so a block read with the defaults is also the one a write
    // would take.
    std::string writeFile = "QpxFreqCalibOut.bin";
    std::string descriptorFile = "QPX_Tdesc.bin";
    // Kept and saved; nothing shows or changes them.
    std::uint32_t masks[4] = {0, 0, 0, 0};

private:
    void StartRead(CFileCombo& destination, const std::string& command, bool descriptor);
    void OnRecords() override;
    void OnSensorRemoved() override;
    void OnResponse(const fenwold::SensorRecord& record);
    void EndTransfer();
    void EnableControls();
    void Close() override;

    bool autoClose = false;

    CFileCombo readCombo;
    CFileCombo writeCombo;
    CFileCombo descriptorCombo;
    CFileCombo* destination = nullptr;

    bool reading = false;
    bool descriptorMode = false;
    bool blockWritten = false;
    int responseCount = 0;
};

}  // namespace updater
