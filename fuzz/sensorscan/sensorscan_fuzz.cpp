// Arbitrary device lists through the viewer's sensor-search tick: after the start-up, each
// round of the input is one device list (its length, then per position a presence value and
// the name, model and serial texts, with or without NUL, up to the buffers' full length) and
// a flag for a measurement running meanwhile. Every tick must end (failures end it silently),
// and the sensor table must stay consistent with the list it was built from.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sensordriver/qpxcontrol2.h"
#include "runtime/app.h"
#include "driver/device_list.h"
#include "settings/sentavo_global.h"
#include "windows/setup_form.h"
#include "windows/viewer_forms.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/loop.h"

#include "../byte_reader.h"
#include "../fuzz_check.h"
#include "../scratch_folder.h"

namespace {

using qpx_fuzz::Check;

struct Position {
    std::int32_t present = 0;
    std::array<std::array<char, QPX_DEVICE_TEXT>, 3> texts{};  // name, model, serial
};

struct List {
    std::int32_t length = 0;
    std::vector<Position> positions;
};

List g_list;

// A text of up to 127 bytes and its NUL, or (length byte >= 128) a full buffer without one.
void ReadText(qpx_fuzz::ByteReader& in, std::array<char, QPX_DEVICE_TEXT>& buffer)
{
    buffer.fill('\0');
    const std::size_t n = std::min<std::size_t>(in.Byte(), QPX_DEVICE_TEXT);
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<char>(in.Byte());
}

std::int32_t Lock() { return 0; }
std::int32_t Length(std::int32_t* length)
{
    *length = g_list.length;
    return 0;
}
std::int32_t Info(std::int32_t position, char* name, char* model, char* serial, std::int32_t* present)
{
    *present = 0;
    if (position < 0 || static_cast<std::size_t>(position) >= g_list.positions.size())
        return QPX_DEVICE_ERROR_ARGUMENT;
    const Position& p = g_list.positions[static_cast<std::size_t>(position)];
    std::memcpy(name, p.texts[0].data(), QPX_DEVICE_TEXT);
    std::memcpy(model, p.texts[1].data(), QPX_DEVICE_TEXT);
    std::memcpy(serial, p.texts[2].data(), QPX_DEVICE_TEXT);
    *present = p.present;
    return 0;
}
std::int32_t Close() { return 0; }

const platform::sensordriver::DeviceListFunctions kTable{&Lock, &Length, &Info, &Close};

void CheckTable(bool scanned)
{
    using namespace sentavo;
    Check(!DeviceList.empty(), "the device list has an element 0");
    if (!scanned)
        return;
    Check(SensorCount >= 1, "a sensor count of at least 1");
    Check(Sensors.size() >= static_cast<std::size_t>(SensorCount), "an entry per counted sensor");
    Check(DeviceList[0].ResourceString.empty() == SimulationMode, "simulation mode exactly without a first sensor");
    const ui::ComboBox& select = SetupForm->SensSelect;
    for (int i = 0; i < select.ListCount(); ++i)
        Check(select.ItemData(i) >= 0 && static_cast<std::size_t>(select.ItemData(i)) < Sensors.size(),
              "the selector names existing entries");
}

const std::string& Folder()
{
    return qpx_fuzz::ScratchFolder("sensorscan_fuzz");
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    runtime::App().Path = Folder();
    // The start-up removes the trace file in the home folder.
    ::setenv("HOME", Folder().c_str(), 1);
    sentavo::UseDeviceListTable(&kTable);
}

// Each input starts as a first start: the settings the last one wrote back would otherwise be
// read (and grow) on every start-up after it.
void ForgetSettings()
{
    std::error_code ignored;
    std::filesystem::remove(Folder() + "/Sentavo.INI", ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    ForgetSettings();
    // Opening a sensor pauses; on the virtual clock that costs nothing.
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock(clock);
    ui::ScopedHeadlessLoop loop;
    ui::ScopedDialogs dialogs;
    sentavo::ResetSentavoGlobal();
    g_list = List{};
    sentavo::StartViewer();
    CheckTable(true);

    qpx_fuzz::ByteReader in(data, size);
    for (int round = 0; round < 8 && !in.Empty(); ++round) {
        const std::uint8_t head = in.Byte();
        // Lengths -2 to 13; the list may report fewer or more positions than it holds.
        g_list.length = static_cast<std::int32_t>(head & 0x0F) - 2;
        const bool running = (head & 0x80) != 0;
        const std::size_t held = in.Byte() % 14;
        g_list.positions.assign(held, Position{});
        for (Position& p : g_list.positions) {
            p.present = static_cast<std::int8_t>(in.Byte());
            for (auto& text : p.texts)
                ReadText(in, text);
        }
        sentavo::MDIMain->MeasurementRunning = running;
        sentavo::MDIMain->SensSearch_Timer();
        CheckTable(!running && g_list.length >= 0);
    }
    sentavo::MDIMain->MeasurementRunning = false;
    ui::Loop().ResetQuit();
    return 0;
}
