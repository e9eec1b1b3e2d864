/*
 * Fills a name list and a value list, row for row, from the information headers of one channel. It
 * asks the driver for the count, then for each header in turn, and splits the text at its first
 * colon. The presets of count and buffer decide what a failed call shows.
 */
#include "driver/sensor_info.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/sensordriver/tvqpxz.h"
#include "trace/debug_if.h"
#include "driver/sensor_driver.h"
#include "settings/sentavo_global.h"

namespace sentavo {

namespace {
constexpr std::int32_t kHeaderBufferSize = 256;
}  // namespace

void ReadSensorInfo(runtime::Integer position, ui::ListControl& names, ui::ListControl& values)
{
    names.Clear();
    values.Clear();
    const auto& driver = Tvqpxz();
    DebugIf& trace = DebugTrace();
    // Positions count from 0 and driver channels from 1; the sum is formed in 32 bits, so the
    // highest position cannot overflow.
    const std::int32_t channel = position + 1;
    const std::string handleAndChannel = runtime::StrTrim(InstrumentHandle) + ", " + runtime::StrTrim(channel);

    std::int32_t count = 0;
    trace.OutputDebug("tvqpxz_chan_infosCount( " + handleAndChannel + " ) STARTING");
    driver.tvqpxz_chan_infosCount(InstrumentHandle, channel, &count);
    trace.OutputDebug("tvqpxz_chan_infosCount -> FINISHED");

    // The header index is a 16-bit number: a count beyond it reads only what it can reach.
    const std::int32_t last = std::min<std::int32_t>(count, std::numeric_limits<runtime::Integer>::max());
    std::array<char, kHeaderBufferSize> buffer;
    for (std::int32_t i = 0; i < last; ++i) {
        // Refilled on each round so that a call which writes nothing leaves 256 blanks, not the
        // header before it.
        buffer.fill(' ');
        trace.OutputDebug("tvqpxz_chan_infoHeader( " + handleAndChannel + ", " + runtime::StrTrim(i) + ", 256" + ", " +
                          std::string(buffer.data(), buffer.size()) + " ) STARTING");
        driver.tvqpxz_chan_infoHeader(InstrumentHandle, channel, i, kHeaderBufferSize, buffer.data());
        trace.OutputDebug("tvqpxz_chan_infoHeader -> FINISHED");

        const std::string header = DriverReportText(buffer.data(), buffer.size());
        const std::size_t first = header.find(':');
        if (first == std::string::npos) {
            names.AddItem(header);
            values.AddItem("");
            continue;
        }
        const std::size_t second = header.find(':', first + 1);
        names.AddItem(header.substr(0, first));
        // "Device Name:a:b:c" has colons at 11 and 13, so one character is taken and the value is
        // "a"; without a second colon the rest is the value.
        values.AddItem(header.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    }
}

}  // namespace sentavo
