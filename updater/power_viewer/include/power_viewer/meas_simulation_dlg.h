#pragma once
// Simulated readings for the power viewer: two values that alternate (or one value with plus and
// minus a jitter), in W or in dBm, at an interval. Applying the settings tells the viewer, which
// then reads GetNextValue on its own timer instead of the sensor.

#include <cstdint>
#include <string>

#include "controls/user_resize.h"
#include "mfc/archive.h"
#include "mfc/wnd.h"
#include "text/token_parser.h"

namespace updater {

class CMeasSimulationDlg : public mfc::CDialog {
public:
    static constexpr std::uint32_t IDD = 114;
    using Callback = void (*)(mfc::CDialog* owner, void* context);
    enum : std::int32_t {
        IDC_ACTIVE = 1000,
        IDC_APPLY = 1003,
        IDC_JITTER_ON = 1018,
        IDC_INTERVAL = 1045,
        IDC_IN_DBM = 1046,
        IDC_JITTER = 1047,
        IDC_VALUE1 = 1049,
        IDC_VALUE2 = 1050,
        IDC_OPEN_ON_STARTUP = 1054,
        IDC_UNIT1 = 1073,
        IDC_UNIT2 = 1074,
        IDC_UNIT_JITTER = 1075,
    };
    static constexpr std::uint32_t kDefaultInterval = 200;

    CMeasSimulationDlg();
    ~CMeasSimulationDlg() override;

    void SetCallback(Callback routine, void* context)
    {
        callback = routine;
        callbackContext = context;
    }
    void SetOwner(mfc::CDialog* viewer) { owner = viewer; }

    double GetNextValue();
    void ReadValues();
    // Reads the controls, converts the values, sets the labels and calls the callback.
    void Apply();

    void Serialize(mfc::CArchive& ar) override;

    int OnCreate() override;
    bool OnInitDialog() override;
    void DoDataExchange(mfc::CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }
    void OnSize(mfc::UINT type, std::int32_t width, std::int32_t height) override;
    void OnMove(std::int32_t x, std::int32_t y) override;

    bool IsActive() const { return active != 0; }
    bool OpensOnStartup() const { return openOnStartup != 0; }
    std::uint32_t Interval() const { return interval; }

    // The settings, public for the viewer and for tests as the dialog's members.
    std::int32_t active = 0;
    std::int32_t jitterOn = 0;
    std::int32_t openOnStartup = 0;
    double value1 = 2.0;
    double value2 = 3.0;
    double jitter = 0.1;
    CTokenParser value1Text{"2.0"};
    CTokenParser value2Text{"3.0"};
    CTokenParser jitterText{"0.1"};
    std::uint32_t interval = kDefaultInterval;
    std::int32_t inDbm = 0;
    std::int32_t toggle = 0;

private:
    void ShowUnits();

    Callback callback = nullptr;
    void* callbackContext = nullptr;
    CUserResize layout;
    mfc::CDialog* owner = nullptr;
};

}  // namespace updater
