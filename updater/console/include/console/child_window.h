#pragma once
// What the console's resizable child windows share: OK, Cancel and the close box all end in the
// one Close the window defines (which tells the console), the controls follow the window's size
// by the layout's table, and the window's device is connected only while the window is open.

#include <cstdint>

#include "controls/user_resize.h"
#include "mfc/wnd.h"

namespace fenwold {
class CSensorDeviceBase;
}

namespace updater {

class CChildWindow : public mfc::CDialog {
public:
    explicit CChildWindow(std::uint32_t templateId);

    void OnOK() override { Close(); }
    void OnCancel() override { Close(); }
    void OnClose() override { Close(); }
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;

protected:
    // Destroys the window and reports its end to the console.
    virtual void Close() = 0;

    // Connects the window's device, when it has one, for as long as the window is open.
    void ConnectDevice(fenwold::CSensorDeviceBase* device);
    // Disconnects what ConnectDevice connected; a second call does nothing.
    void DisconnectDevice(bool dropCallback);

    CUserResize layout;

private:
    fenwold::CSensorDeviceBase* connectedDevice = nullptr;
};

}  // namespace updater
