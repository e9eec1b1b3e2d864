#pragma once
// The low-level USB window: shows every line the device object logs and offers single USB
// operations on the sensor from its menu (scan, descriptors, driver and pipe information, reset,
// open and close, the flash-up's status requests one by one, hardware information, boot loader
// and application start). A modeless window beside whatever child of the console is open.
//
// The device posts WM_DEVICE_LOG from whichever thread logs; the window takes the text on its
// own thread with TakeLogText, so lines arrive whole and in order.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/output_window.h"
#include "controls/panel_element.h"
#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/output_buffer.h"
#include "usb/sensor_device.h"

namespace updater {

class CDebugWindowDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 102;
    static constexpr std::uint32_t kMenuId = 108;
    static constexpr const char* kUsbMenu = "&USB functions";
    static constexpr const char* kOptionsMenu = "&Options";

    enum : std::int32_t { IDC_LOG = 1055 };
    enum : std::uint32_t {
        ID_CONFIGURATION_DESCRIPTOR = 32781,
        ID_DEVICE_DESCRIPTOR = 32782,
        ID_FONT = 32783,
        ID_PIPE_INFOS = 32787,
        ID_READ_DRIVER_INFO = 32788,
        ID_RESET_DEVICE = 32789,
        ID_SCAN = 32790,
        ID_START_APPLICATION = 32791,
        ID_START_BOOTLOADER = 32792,
        ID_DOWNLOAD_STATUS_DL = 32795,
        ID_DOWNLOAD_STATUS_CS = 32796,
        ID_MANIFESTATION_ERASE = 32806,
        ID_MANIFESTATION_PROGRAM = 32807,
        ID_MANIFESTATION_MANIFEST = 32808,
        ID_MANIFESTATION_PROGRESS = 32809,
        ID_HW_VERSION = 32811,
        ID_CLEAR_WINDOW = 32813,
        ID_BACK_COLOR = 32814,
        ID_RESET_ALL_REQUEST = 32816,
        ID_SET_DEVICE_CLEAR = 32818,
        ID_OPEN_DEVICE = 32821,
        ID_CLOSE_DEVICE = 32822,
        ID_GET_CONFIGURATION = 32833,
    };

    static constexpr std::int32_t kFontPoints = 8;
    static constexpr COLORREF kBackColour = 0xFFFFFF;
    static constexpr COLORREF kTextColour = 0x808000;
    static constexpr std::uint32_t kStatusBytes = 8;

    CDebugWindowDlg();
    ~CDebugWindowDlg() override;

    void SetDevice(fenwold::CUsbSensorDevice* newDevice) { device = newDevice; }

    // The log panel's colours and font, then the layout.
    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;
    mfc::HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd* control, mfc::UINT kind) override;

    // What the log shows, including what has not reached the edit yet.
    std::string LogText() const { return log.FullText() + log.Pending(); }
    CPanelElement& LogPanel() { return *logPanel; }
    const CUserResize& Layout() const { return layout; }

private:
    void Scan();
    void DumpConfigurationDescriptor();
    // These need the device. An 8-byte status answer as "%02X, " each, after its label.
    void StatusRequest(std::uint8_t request, std::uint16_t index, const std::string& label);
    void GetConfiguration();
    void GetHardwareVersion();
    void ClearWindow();
    void TakeDeviceLog();
    void Log(const std::string& text);
    bool HasOwnerWindow() const;

    fenwold::CUsbSensorDevice* device = nullptr;
    mfc::CEdit logEdit;
    CEditOutput editOutput{logEdit};
    COutputBuffer log;
    std::unique_ptr<CPanelElement> logPanel;
    CUserResize layout;
};

}  // namespace updater
