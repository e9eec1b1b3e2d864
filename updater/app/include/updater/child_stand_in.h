#pragma once
// A child window of the console that is not built yet: an empty dialog with the child's class
// and template that only does what the console relies on. It attaches the device while it is
// open and, when the user closes it, reports that to the console with WM_CHILD_CLOSED
// (wParam the AUTOCLOSE flag, lParam 0). Nothing of it goes into the settings file.

#include <cstdint>
#include <string>

#include "mfc/archive.h"
#include "mfc/wnd.h"

namespace fenwold {
class CUsbSensorDevice;
}

namespace updater {

class CCommandLineOptions;

class CStandInChild : public mfc::CDialog {
public:
    CStandInChild(std::uint32_t templateId, const std::string& caption, bool connects);

    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }
    void SetConsole(mfc::CDialog* newConsole) { console = newConsole; }
    void SetAutoClose(bool on) { autoClose = on; }
    void SetOptions(const CCommandLineOptions* newOptions) { options = newOptions; }

    bool OnInitDialog() override;
    void OnOK() override { Close(); }
    void OnCancel() override { Close(); }
    void OnDestroy() override;
    void Serialize(mfc::CArchive&) override {}

    static constexpr std::int32_t kNoteId = 1000;

protected:
    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CDialog* console = nullptr;
    const CCommandLineOptions* options = nullptr;
    bool autoClose = false;

private:
    void Close();
    const bool connects;
    bool connected = false;
};

}  // namespace updater
