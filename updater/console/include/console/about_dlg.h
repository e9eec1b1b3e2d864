#pragma once
// The updater's About box.

#include <cstdint>
#include <string>

#include "mfc/animate.h"
#include "mfc/wnd.h"

namespace updater {

// The About box: icon, the animation and the two fixed texts.
class CAboutDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 100;
    static constexpr std::int32_t IDC_ANIMATION = 1006;
    static constexpr std::int32_t IDC_DATE = 1022;
    static constexpr std::int32_t IDC_VERSION = 1089;
    static constexpr std::int32_t IDC_ICON = 1000;

    explicit CAboutDlg(mfc::CWnd* parent = nullptr);
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;

    mfc::CAnimateCtrl& Animation() { return animation; }

private:
    mfc::CAnimateCtrl animation;
    std::string date = "Last update: Feb 26 2004";
    std::string version = "Version 1.1.3 Build 62";
};

}  // namespace updater
