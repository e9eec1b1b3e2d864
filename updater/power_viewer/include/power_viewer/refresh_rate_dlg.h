#pragma once
// The power viewer's display refresh period: one edit in ms, accepted only from 40 to 5000.

#include <cstdint>

#include "mfc/wnd.h"

namespace updater {

class CRefreshRateDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 120;
    static constexpr std::int32_t IDC_PERIOD = 1058;
    static constexpr std::uint32_t kMinimumMs = 40;
    static constexpr std::uint32_t kMaximumMs = 5000;

    explicit CRefreshRateDlg(std::uint32_t periodMs, mfc::CWnd* parent = nullptr);

    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnOK() override;

    std::uint32_t period;
};

}  // namespace updater
