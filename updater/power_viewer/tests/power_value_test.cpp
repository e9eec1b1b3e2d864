// The power viewer's pieces on their own: the reading's conversions and W display, the refresh
// rate dialog's limits, the measurement simulation's readings, and the status window in its
// error-queue and sensor-status modes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mfc/dialogs.h"
#include "ui/control.h"
#include "power_viewer/meas_simulation_dlg.h"
#include "power_viewer/power_value.h"
#include "power_viewer/refresh_rate_dlg.h"
#include "power_viewer/sensor_status_dlg.h"
#include "qpx_test/window_fixture.h"

namespace {

using updater::CPowerValue;
using qpx_test::Item;

// Show pads the number with blanks on the right to at least eight characters; removing them lets
// the tables hold just the digits.
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Readings in W: the prefix keeps the number below 200, the resolution index r gives
// max(0, min(5, r + 1 - digits before the point)) decimals, rounded half away from zero.
TEST(PowerValueTest, WattsShowWithPrefixAndResolution)
{
    struct Case {
        double watts;
        std::uint32_t resolution;
        char sign;
        const char* number;
        const char* prefix;
    };
    // At index 4, 123.456 has three digits before the point and gets 4 + 1 - 3 = 2 decimals; at
    // index 1 the result is -1, so none are shown. A number below 1 counts as having no digits
    // before the point, which is why 0.5 at index 4 gets five decimals.
    const Case cases[] = {
        {1.234567e-3, 4, ' ', "1.2346", "m"},
        {1.234567e-3, 3, ' ', "1.235", "m"},
        {1.234567e-3, 2, ' ', "1.23", "m"},
        {1.234567e-3, 1, ' ', "1.2", "m"},
        {123.456e-6, 4, ' ', "123.46", "\xB5"},
        {123.456e-6, 1, ' ', "123", "\xB5"},
        {45.678e-9, 3, ' ', "45.68", "n"},
        {1.5e-15, 4, ' ', "0.00150", "p"},
        {0.5, 4, ' ', "0.50000", ""},
        {1.25, 1, ' ', "1.3", ""},  // half away from zero, not to even
        {2.5e3, 2, ' ', "2.50", "k"},
        {7.0e6, 4, ' ', "7.0000", "M"},
        {5.0e12, 4, ' ', "5000.00", "G"},  // the largest prefix takes any size
        {199.9996e-3, 4, ' ', "0.20000", ""},  // rounds up to 200 mW: the next prefix
        {0.0, 4, ' ', "0.00000", ""},
        {-2.5e-3, 4, '-', "2.5000", "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.watts << " W at resolution " << c.resolution);
        CPowerValue value;
        // A fresh object for each case keeps settings from carrying over. The unit mode is left
        // untouched, so these cases also check that W is the default.
        value.resolution = c.resolution;
        value.lastValue = c.watts;
        const CPowerValue::Shown shown = value.Show();
        EXPECT_EQ(shown.sign, c.sign);
        EXPECT_EQ(Trimmed(shown.number), c.number);
        EXPECT_GE(shown.number.size(), 8u);  // "%-8.Nf"
        EXPECT_EQ(shown.prefix, c.prefix);
        EXPECT_EQ(shown.unit, "W");
    }
}

// dBm, dB relative and percent, with 0 and negative readings and references.
TEST(PowerValueTest, LogarithmicAndRelativeUnits)
{
    struct Case {
        std::uint32_t unit;
        double reference;
        double watts;
        std::uint32_t resolution;
        const char* shown;  // sign and number
        const char* unitText;
    };
    // Decibels are 10 * log10(reading / reference), with 1 mW as the reference for dBm: 1 W gives
    // 30. A reading or reference of 0 counts as 1e-100 W, hence 10 * log10(1e-100 / 1e-3) = -970.
    // Percent is the deviation from the reference, so 3 mW against 2 mW gives 50, and a reference
    // of 0 gives 100. The decimals here are the resolution index minus 1, however many digits
    // stand before the point.
    const Case cases[] = {
        {CPowerValue::kDbm, 1.0, 1e-3, 4, " 0.000", "dBm"},
        {CPowerValue::kDbm, 1.0, 1.0, 4, " 30.000", "dBm"},
        {CPowerValue::kDbm, 1.0, 2e-3, 2, " 3.0", "dBm"},
        {CPowerValue::kDbm, 1.0, 1e-6, 1, "-30", "dBm"},
        {CPowerValue::kDbm, 1.0, 0.0, 4, "-970.000", "dBm"},   // 1e-100 W
        {CPowerValue::kDbm, 1.0, -1.0, 4, "-970.000", "dBm"},  // no NaN
        {CPowerValue::kDbRelative, 1e-3, 1e-2, 4, " 10.000", "dB"},
        {CPowerValue::kDbRelative, 1e-3, 1e-3, 3, " 0.00", "dB"},
        {CPowerValue::kDbRelative, 0.0, 1e-3, 4, " 970.000", "dB"},
        {CPowerValue::kDbRelative, 1e-3, 0.0, 4, "-970.000", "dB"},
        {CPowerValue::kPercent, 2e-3, 3e-3, 4, " 50.000", "%"},
        {CPowerValue::kPercent, 2e-3, 2e-3, 4, " 0.000", "%"},
        {CPowerValue::kPercent, 2e-3, 1e-3, 2, "-50.0", "%"},
        {CPowerValue::kPercent, 0.0, 5e-3, 4, " 100.000", "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << ", reference " << c.reference << ", " << c.watts << " W");
        CPowerValue value;
        value.unitMode = c.unit;
        value.reference = c.reference;
        value.resolution = c.resolution;
        value.lastValue = c.watts;
        const CPowerValue::Shown shown = value.Show();
        // The sign is a separate character and is a blank for results that are not negative, so
        // the expected texts start with a blank or a minus.
        EXPECT_EQ(shown.sign + Trimmed(shown.number), c.shown);
        EXPECT_EQ(shown.prefix, "");
        EXPECT_EQ(shown.unit, c.unitText);
    }
}

TEST(PowerValueTest, SetReferenceTakesTheLastReadingForZero)
{
    CPowerValue value;
    EXPECT_EQ(value.reference, 1.0);
    value.lastValue = 4e-3;
    // Zero means "use the last reading", so lastValue has to be set before this call; any other
    // number, as below, is taken as it is.
    value.SetReference(0.0);
    EXPECT_EQ(value.reference, 4e-3);
    value.SetReference(2e-3);
    EXPECT_EQ(value.reference, 2e-3);
    value.unitMode = CPowerValue::kPercent;
    // 4 mW against the 2 mW reference is (4 / 2 - 1) * 100 = 100 percent. Convert also sets the
    // positive flag, so the flag is checked right after each conversion, before the next one
    // overwrites it.
    EXPECT_DOUBLE_EQ(value.Convert(4e-3), 100.0);
    EXPECT_TRUE(value.positive);
    EXPECT_DOUBLE_EQ(value.Convert(1e-3), -50.0);
    EXPECT_FALSE(value.positive);
}

// ---------------------------------------------------------------- refresh rate dialog

class PowerViewerPartsTest : public qpx_test::WindowTest {
protected:
    // Declared before the scoped object that refers to it, so it is constructed first and
    // destroyed last.
    mfc::ScriptedDialogService service_;
    mfc::ScopedDialogService scopedService_{service_};
};

TEST_F(PowerViewerPartsTest, RefreshRateRefusesValuesOutsideFortyToFiveThousand)
{
    struct Case {
        const char* typed;
        const char* message;  // nullptr: taken
    };
    // Both limits are tested from each side: 39 and 5001 are refused, while 40 and 5000 themselves
    // are accepted.
    const Case cases[] = {{"39", "Minimum: 40 ms"}, {"5001", "Maximum: 5000 ms"}, {"40", nullptr}, {"5000", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        service_.messages.clear();
        updater::CRefreshRateDlg dialog(200);
        bool stillOpen = false;
        // DoModal does not return until the dialog closes, so the hook plays the user from inside
        // it. After a refused value it also presses Cancel, or the modal loop would never end;
        // that is why a refusal is expected to return IDCANCEL.
        loop_->SetModalHook([&](ui::Window&) {
            EXPECT_EQ(Item<ui::TextBox>(dialog, updater::CRefreshRateDlg::IDC_PERIOD).Text(), "200");
            Item<ui::TextBox>(dialog, updater::CRefreshRateDlg::IDC_PERIOD).UserSetText(c.typed);
            Item<ui::CommandButton>(dialog, mfc::IDOK).UserClick();
            stillOpen = dialog.HasWindow() && dialog.IsModal();
            if (stillOpen)
                Item<ui::CommandButton>(dialog, mfc::IDCANCEL).UserClick();
        });
        const int result = dialog.DoModal();
        if (c.message != nullptr) {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(result, mfc::IDCANCEL);
            ASSERT_EQ(service_.messages.size(), 1u);
            EXPECT_EQ(service_.messages[0].text, c.message);
            // The refused number had already been read into the period, so this proves that OnOK
            // put the old one back.
            EXPECT_EQ(dialog.period, 200u);
        } else {
            EXPECT_EQ(result, mfc::IDOK);
            EXPECT_TRUE(service_.messages.empty());
            EXPECT_EQ(dialog.period, static_cast<std::uint32_t>(std::stoul(c.typed)));
        }
    }
}

// ---------------------------------------------------------------- measurement simulation

TEST_F(PowerViewerPartsTest, SimulatedReadingsAlternate)
{
    updater::CMeasSimulationDlg simulation;
    // No window is created here, so the settings come from the object's initial texts.
    simulation.ReadValues();
    std::vector<double> readings;
    for (int i = 0; i < 4; ++i)
        readings.push_back(simulation.GetNextValue());
    // The second value comes first: readings start with 3.0, then 2.0, and repeat.
    EXPECT_EQ(readings, (std::vector<double>{3.0, 2.0, 3.0, 2.0}));

    simulation.jitterOn = 1;
    // Resets the alternation so that the jitter readings start at a known phase. With jitter on,
    // the second value is not used: the readings are the first value, 2.0, minus and plus 0.1.
    simulation.toggle = 0;
    readings.clear();
    for (int i = 0; i < 4; ++i)
        readings.push_back(simulation.GetNextValue());
    ASSERT_EQ(readings.size(), 4u);
    EXPECT_DOUBLE_EQ(readings[0], 1.9);
    EXPECT_DOUBLE_EQ(readings[1], 2.1);
    EXPECT_DOUBLE_EQ(readings[2], 1.9);
    EXPECT_DOUBLE_EQ(readings[3], 2.1);
}

TEST_F(PowerViewerPartsTest, SimulationInDbmConvertsToWatts)
{
    updater::CMeasSimulationDlg simulation;
    int calls = 0;
    // The context pointer carries the counter, so each time the settings are applied adds one to
    // calls.
    simulation.SetCallback([](mfc::CDialog*, void* context) { ++*static_cast<int*>(context); }, &calls);
    ASSERT_TRUE(simulation.Create(updater::CMeasSimulationDlg::IDD));
    EXPECT_EQ(calls, 1);  // opening applies the settings
    EXPECT_EQ(simulation.GetDlgItem(updater::CMeasSimulationDlg::IDC_UNIT1)->GetWindowText(), "W");
    EXPECT_FALSE(simulation.GetDlgItem(updater::CMeasSimulationDlg::IDC_JITTER)->IsWindowEnabled());
    EXPECT_TRUE(simulation.GetDlgItem(updater::CMeasSimulationDlg::IDC_VALUE2)->IsWindowEnabled());

    // 30 dBm is 1000 mW, or 1 W, and 0 dBm is 1 mW, or 0.001 W. The second value is again read
    // first, so 0.001 is expected before 1.0.
    Item<ui::TextBox>(simulation, updater::CMeasSimulationDlg::IDC_VALUE1).UserSetText("30");
    Item<ui::TextBox>(simulation, updater::CMeasSimulationDlg::IDC_VALUE2).UserSetText("0");
    Item<ui::CheckBox>(simulation, updater::CMeasSimulationDlg::IDC_IN_DBM).UserClick();
    Item<ui::CommandButton>(simulation, updater::CMeasSimulationDlg::IDC_APPLY).UserClick();
    EXPECT_EQ(calls, 2);
    for (std::int32_t id : {updater::CMeasSimulationDlg::IDC_UNIT1, updater::CMeasSimulationDlg::IDC_UNIT2,
                            updater::CMeasSimulationDlg::IDC_UNIT_JITTER})
        EXPECT_EQ(simulation.GetDlgItem(id)->GetWindowText(), "dBm");
    EXPECT_DOUBLE_EQ(simulation.GetNextValue(), 0.001);
    EXPECT_DOUBLE_EQ(simulation.GetNextValue(), 1.0);

    Item<ui::CheckBox>(simulation, updater::CMeasSimulationDlg::IDC_JITTER_ON).UserClick();
    Item<ui::CommandButton>(simulation, updater::CMeasSimulationDlg::IDC_APPLY).UserClick();
    // Jitter replaces the second value, so the two edit boxes swap their enabled state compared
    // with the checks after opening.
    EXPECT_TRUE(simulation.GetDlgItem(updater::CMeasSimulationDlg::IDC_JITTER)->IsWindowEnabled());
    EXPECT_FALSE(simulation.GetDlgItem(updater::CMeasSimulationDlg::IDC_VALUE2)->IsWindowEnabled());
}

TEST_F(PowerViewerPartsTest, SimulationValuesThatAreNoNumbersReadAsTheParserReadsThem)
{
    updater::CMeasSimulationDlg simulation;
    // Text without a leading number reads as 0, and anything after a valid number is ignored, so
    // "1.5e-3 W" gives 0.0015.
    simulation.value1Text.SetText("abc");
    simulation.value2Text.SetText("1.5e-3 W");
    simulation.ReadValues();
    EXPECT_EQ(simulation.value1, 0.0);
    EXPECT_EQ(simulation.value2, 1.5e-3);
}

// ---------------------------------------------------------------- status window

class RecordingOwner : public updater::ISensorStatusOwner {
public:
    void SetErrorShown(bool shown) override { errorShown.push_back(shown); }
    void QueueSensorCommand(const std::string& command) override { queued.push_back(command); }
    // Stores how many commands were queued at the time of each flush, so the list shows both the
    // number of flushes and whether they came after the queueing.
    void FlushSensorCommands() override { flushedAfter.push_back(queued.size()); }
    void SetMeasureState(std::uint32_t state) override { states.push_back(state); }
    std::vector<bool> errorShown;
    std::vector<std::string> queued;
    std::vector<std::size_t> flushedAfter;
    std::vector<std::uint32_t> states;
};

TEST_F(PowerViewerPartsTest, ErrorQueueShowsEveryCodeSinceClearWhenReopened)
{
    RecordingOwner owner;
    updater::CSensorStatusDlg queue;
    queue.SetViewer(&owner);
    queue.SetMode(updater::CSensorStatusDlg::kErrorQueue);
    // Codes that come while the window is closed are kept, not shown.
    queue.AddError(129);
    ASSERT_TRUE(queue.Create(updater::CSensorStatusDlg::IDD));
    queue.AddError(134);
    const std::string both = std::string(fenwold::ErrorName(129)) + "\r\n" + fenwold::ErrorName(134) + "\r\n";
    EXPECT_EQ(queue.Text(), both);
    queue.DestroyWindow();
    queue.AddError(7);
    ASSERT_TRUE(queue.Create(updater::CSensorStatusDlg::IDD));
    // Reopening prints the stored codes in the order they came, each once: 129, 134, then 7. A
    // code put back without being taken out first would appear twice here.
    EXPECT_EQ(queue.Text(), both + fenwold::ErrorName(7) + "\r\n");
    EXPECT_TRUE(owner.errorShown.back());

    Item<ui::CommandButton>(queue, updater::CSensorStatusDlg::IDC_CLEAR).UserClick();
    EXPECT_EQ(queue.Text(), "");
    EXPECT_FALSE(owner.errorShown.back());
    // Closing and reopening after Clear proves that the stored codes are gone and not just the
    // visible text.
    queue.DestroyWindow();
    ASSERT_TRUE(queue.Create(updater::CSensorStatusDlg::IDD));
    EXPECT_EQ(queue.Text(), "");
    EXPECT_EQ(queue.ErrorCount(), 0u);
    // In error-queue mode, opening the window must not send queries to the sensor.
    EXPECT_TRUE(owner.queued.empty());
}

TEST_F(PowerViewerPartsTest, SensorStatusAsksItsFourteenQueriesInOneWrite)
{
    RecordingOwner owner;
    updater::CSensorStatusDlg status;
    status.SetViewer(&owner);
    status.SetMode(updater::CSensorStatusDlg::kSensorStatus);
    status.Printf("%s", "dropped while closed\r\n");
    ASSERT_TRUE(status.Create(updater::CSensorStatusDlg::IDD));
    const std::vector<std::string> expected = {
        "sens:freq?", "sens:pow:avg:aper?", "sens:pow:avg:buff:stat?", "sens:corr:offs?", "sens:corr:offs:stat?",
        "sens:aver:stat?", "sens:aver:coun?", "sens:aver:tcon?", "sens:aver:count:auto?", "sens:aver:count:auto:res?",
        "sens:aver:count:auto:type?", "sens:rang:auto?", "trig:sour?", "trig:slop?"};
    EXPECT_EQ(owner.queued, expected);
    // A single entry of 14 means one flush, made after the last query was queued.
    EXPECT_EQ(owner.flushedAfter, (std::vector<std::size_t>{14}));
    EXPECT_EQ(owner.states, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(status.Text(), "");
    // The query has 15 characters and is padded to 30, so the colons line up when several answers
    // are printed below each other.
    status.Printf("%-30s : %d\r\n", "sens:aver:coun?", 16);
    EXPECT_EQ(status.Text(), "sens:aver:coun?                : 16\r\n");
    // Clearing the status window says nothing about errors.
    Item<ui::CommandButton>(status, updater::CSensorStatusDlg::IDC_CLEAR).UserClick();
    EXPECT_TRUE(owner.errorShown.empty());
}

}  // namespace
