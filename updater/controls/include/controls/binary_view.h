#pragma once
// A byte block shown as a hexadecimal dump, with the dump window's stored state (bytes per
// line, layout and panel). The view keeps its own copy of the bytes, so a later rebuild with
// another line length never reads memory its caller has freed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/pane_layout.h"
#include "controls/panel_style.h"
#include "mfc/archive.h"
#include "text/output_buffer.h"

namespace updater {

// One line per bytesPerLine bytes: "%02X " per byte (" . " past the end), "  |   ", the
// printable characters ("." for others and past the end); CR LF between lines.
std::string HexDump(const std::uint8_t* data, std::size_t length, std::uint32_t bytesPerLine);

class BinaryView {
public:
    static constexpr std::uint32_t kMaxBytesPerLine = 4096;

    BinaryView();
    BinaryView(const BinaryView&) = delete;  // output writes into this object's own edit
    BinaryView& operator=(const BinaryView&) = delete;

    // New bytes when data is given and length is not 0; then the dump is rebuilt into the
    // output buffer and flushed. A line length of 0 is taken as 1, one above
    // kMaxBytesPerLine as that.
    void ShowHex(const std::uint8_t* data = nullptr, std::size_t length = 0);
    // These bytes, even none, then the dump.
    void ShowBytes(std::vector<std::uint8_t> bytes);
    void SetBytesPerLine(std::uint32_t count) { bytesPerLine = count; }
    std::uint32_t GetBytesPerLine() const { return bytesPerLine; }
    const std::vector<std::uint8_t>& Data() const { return data; }

    // bytesPerLine (32 bits), the layout (120 bytes), the panel (76 bytes).
    void Serialize(mfc::CArchive& ar);

    MemoryEdit dumpEdit;
    COutputBuffer output;
    PaneLayoutState layout;
    PanelStyle panel;
    std::string caption;

private:
    std::uint32_t bytesPerLine = 16;
    std::vector<std::uint8_t> data;
};

}  // namespace updater
