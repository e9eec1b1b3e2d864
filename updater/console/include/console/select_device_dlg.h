#pragma once
// The modal list of the sensors the device object has found, run when it needs the user to
// pick one. The list follows sensors being plugged in and out while it is open.

#include <cstdint>

#include "mfc/wnd.h"

namespace fenwold {
class CUsbSensorDevice;
}

namespace updater {

class CSelectDeviceDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 117;
    static constexpr std::int32_t kListId = 1048;
    static constexpr std::int32_t kPromptId = 1000;

    explicit CSelectDeviceDlg(mfc::CWnd* parent = nullptr);

    // Must be called before the dialog runs.
    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }
    std::int32_t ListedCount() const { return listedCount; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    bool FillList();
    mfc::LRESULT OnDeviceChange(mfc::WPARAM event, mfc::LPARAM data);

    mfc::CListBox list;
    std::int32_t listedCount = 0;
    fenwold::CUsbSensorDevice* device = nullptr;
};

}  // namespace updater
