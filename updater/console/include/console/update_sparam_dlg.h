#pragma once
// "Update S-Parameters": reads the sensor's calibration block into a time-stamped backup, has
// the S-parameter calculation library merge a two-port's S-parameters into it and uploads the
// result; "Restore S-Parameters" uploads a backup unchanged.

#include <cstdint>
#include <string>

#include "console/cal_block_dialog.h"
#include "controls/file_combo_window.h"
#include "formats/param_file.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"

namespace updater {

class CCommandLineOptions;

// The sensor's serial number as a file-name part: separators and control characters become
// "_", so a serial number cannot lead a backup out of the folder.
std::string SafeSerial(const std::string& serial);
// "<safe serial>_<yymmddHHMMSS>.bak", with "_2", "_3"... before ".bak" when that file exists.
std::string BackupFileName(const std::string& serial);

class CRestoreSParamDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 140;
    enum : std::int32_t { IDC_FILE = 1035, IDC_BROWSE = 1038 };

    explicit CRestoreSParamDlg(mfc::CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;

    std::string backupFile;

private:
    CFileCombo combo;
};

class CUpdateSParamDlg : public CCalBlockDialog {
public:
    static constexpr std::uint32_t IDD = 123;
    enum : std::int32_t {
        IDC_SPARAM_FILE = 1035,
        IDC_START = 1036,
        IDC_UNCERTAINTY_FILE = 1037,
        IDC_BROWSE_SPARAM = 1038,
        IDC_BROWSE_UNCERTAINTY = 1039,
        IDC_LOWER = 1203,
        IDC_UPPER = 1205,
        IDC_RESTORE = 1207,
        IDC_CORRECTION_DEFAULT = 1208,
        IDC_MNEMONIC = 1210,
        IDC_KEEP_CURRENT = 1212,
    };
    enum class Phase { Idle = 0, Reading = 1, Uploading = 2 };
    static constexpr const char* kScratchFile = "$temp.bin";
    static constexpr std::uint32_t kTimeoutMs = 15000;
    static constexpr std::uint32_t kConfirmationWaitMs = 5000;

    CUpdateSParamDlg();
    ~CUpdateSParamDlg() override;

    void SetConsole(mfc::CDialog* newConsole) { console = newConsole; }
    void SetOptions(const CCommandLineOptions* newOptions) { options = newOptions; }

    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnDestroy() override;
    void OnTimer(mfc::UINT id) override;
    void Serialize(mfc::CArchive& ar) override;

    void OnDownload();
    void OnRestore();
    void OnUpload(mfc::WPARAM restore);
    void EnableControls();

    Phase GetPhase() const { return phase; }
    const std::string& BackupPath() const { return backupFile.GetPath(); }
    bool Succeeded() const { return succeeded; }

    // The fields, as the controls show them.
    std::string sParameterFile;
    std::string uncertaintyFile;
    std::string mnemonic;
    std::int32_t correctionDefault = 0;
    float upperLimit = 0.0f;
    float lowerLimit = 0.0f;
    std::int32_t keepCurrent = 0;

private:
    void OnRecords() override;
    void OnResponse(const fenwold::SensorRecord& record);
    void OnPacing();
    void Fail(const std::string& text);
    void Close() override;
    void ApplyOptions();
    std::string Serial() const;
    std::string MnemonicOf(const std::string& path) const;

    mfc::CDialog* console = nullptr;
    const CCommandLineOptions* options = nullptr;

    CFileCombo sParameterCombo;
    CFileCombo uncertaintyCombo;
    mfc::CButton keepButton;
    CParamFile backupFile;
    CParamFile scratchFile;

    Phase phase = Phase::Idle;
    bool awaitingConfirmation = false;
    bool backupWritten = false;
    bool succeeded = false;
};

}  // namespace updater
