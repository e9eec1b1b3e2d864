/*
 * Supplies the viewer with made-up readings in watts from settings the user edits as text. Control
 * contents go through DoDataExchange into the text members, ReadValues turns those into numbers,
 * and GetNextValue computes from the numbers alone. A text that changes without a following
 * ReadValues therefore has no effect yet. Apply runs this chain and then calls the callback, and
 * it also runs when the dialog opens.
 */
#include "power_viewer/meas_simulation_dlg.h"

#include <cmath>

namespace updater {

CMeasSimulationDlg::CMeasSimulationDlg() : mfc::CDialog(IDD)
{
    using mfc::DialogItem;
    mfc::DialogTemplate& t = Template();
    t.caption = "Measurement Simulation";
    t.clientWidth = 300;
    t.clientHeight = 236;
    t.items = {
        {DialogItem::CheckBox, IDC_ACTIVE, "Activate", {12, 10, 140, 30}},
        {DialogItem::CheckBox, IDC_JITTER_ON, "Jitter", {150, 10, 240, 30}},
        {DialogItem::Static, 0, "Measurement Value 1:", {12, 44, 150, 64}},
        {DialogItem::Edit, IDC_VALUE1, "", {154, 42, 240, 64}},
        {DialogItem::Static, IDC_UNIT1, "W", {246, 44, 290, 64}},
        {DialogItem::Static, 0, "Measurement Value 2:", {12, 74, 150, 94}},
        {DialogItem::Edit, IDC_VALUE2, "", {154, 72, 240, 94}},
        {DialogItem::Static, IDC_UNIT2, "W", {246, 74, 290, 94}},
        {DialogItem::Static, 0, "Jitter:", {12, 104, 150, 124}},
        {DialogItem::Edit, IDC_JITTER, "", {154, 102, 240, 124}},
        {DialogItem::Static, IDC_UNIT_JITTER, "W", {246, 104, 290, 124}},
        {DialogItem::Static, 0, "Interval:", {12, 134, 150, 154}},
        {DialogItem::Edit, IDC_INTERVAL, "", {154, 132, 240, 154}},
        {DialogItem::Static, 0, "ms", {246, 134, 290, 154}},
        {DialogItem::CheckBox, IDC_IN_DBM, "In dBm", {12, 164, 140, 184}},
        {DialogItem::CheckBox, IDC_OPEN_ON_STARTUP, "&Open on Startup", {150, 164, 290, 184}},
        {DialogItem::Button, IDC_APPLY, "&Apply", {12, 200, 92, 226}},
        {DialogItem::Button, mfc::IDCANCEL, "&Exit", {210, 200, 290, 226}},
    };
    OnCommandId(IDC_APPLY, [this] { Apply(); });
    layout.SetParentWnd(this);
}

CMeasSimulationDlg::~CMeasSimulationDlg()
{
    // The window has to go here, while the members its handlers use still exist.
    if (HasWindow())
        DestroyWindow();
}

double CMeasSimulationDlg::GetNextValue()
{
    // The toggle starts with the lower jitter value or with value 2 and flips at every call. With
    // the default numbers the readings run 3, 2, 3, 2, or with jitter 1.9, 2.1, 1.9.
    double reading = 0.0;
    if (jitterOn != 0)
        reading = toggle == 0 ? value1 - jitter : value1 + jitter;
    else
        reading = toggle == 0 ? value2 : value1;
    toggle = toggle == 0 ? 1 : 0;
    // The jitter was applied in dB before this conversion: 10 dBm with a jitter of 3 gives 7 and
    // 13 dBm, about 0.005 W and 0.02 W, which is not symmetric in watts.
    if (inDbm != 0)
        reading = std::pow(10.0, reading * 0.1) * 0.001;
    return reading;
}

void CMeasSimulationDlg::ReadValues()
{
    value1 = value1Text.ToDouble();
    value2 = value2Text.ToDouble();
    jitter = jitterText.ToDouble();
}

void CMeasSimulationDlg::ShowUnits()
{
    if (!HasWindow())
        return;
    const char* unit = inDbm != 0 ? "dBm" : "W";
    for (std::int32_t id : {IDC_UNIT1, IDC_UNIT2, IDC_UNIT_JITTER})
        GetDlgItem(id)->SetWindowText(unit);
    // With jitter on, GetNextValue leaves value 2 out, so just one of these two edits is enabled.
    GetDlgItem(IDC_JITTER)->EnableWindow(jitterOn != 0);
    GetDlgItem(IDC_VALUE2)->EnableWindow(jitterOn == 0);
}

void CMeasSimulationDlg::Apply()
{
    // Without a window the stored texts are used as they are.
    if (HasWindow())
        UpdateData(true);
    ReadValues();
    ShowUnits();
    // Called last, so the receiver finds the new numbers.
    if (callback != nullptr)
        callback(owner, callbackContext);
}

void CMeasSimulationDlg::OnOK()
{
    // The base OnOK is not called, so Enter applies the settings and leaves the dialog open.
    Apply();
}

void CMeasSimulationDlg::DoDataExchange(mfc::CDataExchange* dx)
{
    mfc::DDX_Check(dx, IDC_ACTIVE, active);
    mfc::DDX_Check(dx, IDC_JITTER_ON, jitterOn);
    mfc::DDX_Check(dx, IDC_OPEN_ON_STARTUP, openOnStartup);
    mfc::DDX_Check(dx, IDC_IN_DBM, inDbm);
    std::string one = value1Text.GetText();
    std::string two = value2Text.GetText();
    std::string spread = jitterText.GetText();
    mfc::DDX_Text(dx, IDC_VALUE1, one);
    mfc::DDX_Text(dx, IDC_VALUE2, two);
    mfc::DDX_Text(dx, IDC_JITTER, spread);
    mfc::DDX_Text(dx, IDC_INTERVAL, interval);
    if (dx->m_bSaveAndValidate) {
        value1Text.SetText(one);
        value2Text.SetText(two);
        jitterText.SetText(spread);
    }
}

int CMeasSimulationDlg::OnCreate()
{
    // The dialog can be opened again, and its panes would otherwise be added twice.
    layout.DeleteAllPanes();
    layout.AddMoveY(IDC_APPLY);
    layout.AddMoveXY(mfc::IDCANCEL);
    layout.BeginLayout();
    return 0;
}

bool CMeasSimulationDlg::OnInitDialog()
{
    // The base class must fill the controls before Apply reads them back.
    mfc::CDialog::OnInitDialog();
    layout.EndLayout();
    Apply();
    return true;
}

void CMeasSimulationDlg::OnSize(mfc::UINT type, std::int32_t width, std::int32_t height)
{
    layout.OnSize(type, width, height);
}

void CMeasSimulationDlg::OnMove(std::int32_t, std::int32_t)
{
    layout.SaveParentRect();
}

void CMeasSimulationDlg::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::uint32_t>(active) << static_cast<std::uint32_t>(jitterOn)
           << static_cast<std::uint32_t>(openOnStartup);
        ar << jitterText.GetText() << value1Text.GetText() << value2Text.GetText();
        ar << interval << static_cast<std::uint32_t>(inDbm);
    } else {
        std::uint32_t on = 0, jitterFlag = 0, startup = 0, period = 0, dbm = 0;
        std::string spread, one, two;
        // The order must match the storing branch: flags, jitter, the two values, interval, unit.
        ar >> on >> jitterFlag >> startup >> spread >> one >> two >> period >> dbm;
        // Members change only inside the committed function, which holds copies of what was read.
        ar.Commit([this, on, jitterFlag, startup, spread, one, two, period, dbm] {
            active = on != 0;
            jitterOn = jitterFlag != 0;
            openOnStartup = startup != 0;
            jitterText.SetText(spread);
            value1Text.SetText(one);
            value2Text.SetText(two);
            interval = period;
            inDbm = dbm != 0;
            ReadValues();
        });
    }
    layout.Serialize(ar);
}

}  // namespace updater
