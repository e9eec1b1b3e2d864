// Arbitrary sensor records through the power viewer: the first byte picks the unit and the
// resolution, the rest are 16-byte records handed to the device as its reader hands them over,
// once the viewer measures on the virtual clock. Each record goes through the viewer's record
// handling (readings, settings answers, results and errors); a log line and every unit mode
// then show the last reading, and the viewer runs on for what the records set in motion.
// Whatever the sensor sends, the shown reading is one number with a known unit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "power_viewer/power_viewer_dlg.h"
#include "usb/sensor_records.h"

#include "../console_world.h"
#include "../fuzz_check.h"

namespace {

using qpx_fuzz::Check;
using updater::CPowerValue;

// Long enough for the start timer (2 s) and one state machine pass.
constexpr std::uint32_t kStartMs = 2500;
// A state machine pass and a display refresh after the records.
constexpr std::uint32_t kAfterMs = 600;

void CheckShown(const CPowerValue::Shown& shown)
{
    Check(shown.sign == ' ' || shown.sign == '-', "a sign or a blank");
    Check(!shown.number.empty() && shown.number.find_first_of("\r\n") == std::string::npos, "one number");
    Check(shown.unit == "W" || shown.unit == "dBm" || shown.unit == "dB" || shown.unit == "%", "a known unit");
    Check(shown.unit == "W" || shown.prefix.empty(), "a prefix only on watts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    qpx_fuzz::ConsoleWorld world("powerviewer_fuzz", qpx_fuzz::ConsoleWorld::Child::PowerViewer);
    updater::CPowerViewerDlg& viewer = *world.Console().PowerViewer();
    viewer.SetUnitMode(data[0] & 3);
    viewer.SetResolution(((data[0] >> 2) & 3) + CPowerValue::kMinResolution);
    world.Pass(kStartMs);

    const std::size_t bytes = (size - 1) / fenwold::SensorRecord::kSize * fenwold::SensorRecord::kSize;
    world.Device().OnRecordsArrived(data + 1, static_cast<std::uint32_t>(bytes));
    world.Settle();

    // The sensor's own readings follow soon, so the input's last reading is looked at now.
    if (viewer.HasWindow()) {
        const std::string line = viewer.LogLine();
        Check(line.size() >= 2 && line.compare(line.size() - 2, 2, ")\n") == 0, "a log line ends as it should");
    }
    CPowerValue value = viewer.Value();
    for (std::uint32_t mode = CPowerValue::kWatt; mode <= CPowerValue::kPercent; ++mode) {
        value.unitMode = mode;
        CheckShown(value.Show());
    }
    // What the records set in motion: settings read back, errors shown, the next reading.
    world.Pass(kAfterMs);
    if (viewer.HasWindow())
        Check(viewer.ResultText().find_first_of("\r\n") == std::string::npos, "the result panel shows one line");
    return 0;
}
