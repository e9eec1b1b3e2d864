/*
 * Turns bytes into a hex and text listing and shows it in an output panel. ShowBytes and ShowHex
 * replace the kept data and redraw it through HexDump, while Serialize stores the line length and
 * the panel's layout but not the data.
 */
#include "controls/binary_view.h"

#include "mfc/format.h"

namespace updater {

// Pads a short last line so its text column stays aligned: bytes 41 00 at four per line give "41
// 00  .  .   |   A...". Lines are separated, not ended, by CR LF.
std::string HexDump(const std::uint8_t* data, std::size_t length, std::uint32_t bytesPerLine)
{
    if (bytesPerLine == 0)
        bytesPerLine = 1;
    std::string out;
    if (data == nullptr)
        return out;
    for (std::size_t p = 0; p < length; p += bytesPerLine) {
        for (std::size_t i = p; i < p + bytesPerLine; ++i) {
            if (i < length) {
                char hex[4];
                mfc::Format(hex, sizeof hex, "%02X ", data[i]);
                out += hex;
            } else {
                out += " . ";
            }
        }
        out += "  |   ";
        for (std::size_t i = p; i < p + bytesPerLine; ++i) {
            const std::uint8_t c = i < length ? data[i] : '.';
            out += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
        }
        if (p + bytesPerLine < length)
            out += "\r\n";
    }
    return out;
}

BinaryView::BinaryView() : output(&dumpEdit)
{
    panel.InitPanel();
    panel.SetFontSize(8);
}

void BinaryView::ShowHex(const std::uint8_t* newData, std::size_t length)
{
    // Null or zero length keeps the present data and just redraws it, which ShowBytes relies on.
    if (newData != nullptr && length != 0)
        data.assign(newData, newData + length);
    if (bytesPerLine == 0)
        bytesPerLine = 1;
    // A line length far beyond any screen would only pad lines with millions of " . ".
    if (bytesPerLine > kMaxBytesPerLine)
        bytesPerLine = kMaxBytesPerLine;
    output.Clear(false);
    output.Append(HexDump(data.data(), data.size(), bytesPerLine));
    output.Flush(true);
}

void BinaryView::ShowBytes(std::vector<std::uint8_t> bytes)
{
    data = std::move(bytes);
    ShowHex();
}

void BinaryView::Serialize(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << bytesPerLine;
        layout.Serialize(ar);
        panel.SerializePanel(ar);
        return;
    }
    std::uint32_t perLine = 0;
    ar >> perLine;
    // Captured by value, as perLine is a local. ShowHex later limits whatever was loaded.
    ar.Commit([this, perLine] { bytesPerLine = perLine; });
    layout.Serialize(ar);
    panel.SerializePanel(ar);
}

}  // namespace updater
