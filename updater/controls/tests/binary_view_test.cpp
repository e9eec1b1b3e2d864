// The binary view's hex dump, built from the view's own copy of the bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "controls/binary_view.h"

namespace {

std::string Dump17()
{
    return "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 7F   |   ABCDEFGHIJKLMNO.\r\n"
           "5A  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .   |   Z...............";
}

}  // namespace

TEST(HexDump, LinesOfBytesAndCharacters)
{
    const std::string bytes17 = "ABCDEFGHIJKLMNO\x7FZ";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes17.data());
    EXPECT_EQ(updater::HexDump(data, 17, 16), Dump17());
    // A full last line ends without a line break.
    EXPECT_EQ(updater::HexDump(data, 2, 2), "41 42   |   AB");
    EXPECT_EQ(updater::HexDump(data, 3, 2), "41 42   |   AB\r\n43  .   |   C.");
    const std::uint8_t controls[] = {0x00, 0x1F, 0x20, 0x7E, 0x80, 0xFF};
    EXPECT_EQ(updater::HexDump(controls, 6, 6), "00 1F 20 7E 80 FF   |   .. ~..");
    EXPECT_EQ(updater::HexDump(data, 0, 16), "");
    EXPECT_EQ(updater::HexDump(data, 2, 0), "41   |   A\r\n42   |   B");  // 0 is taken as 1
}

TEST(BinaryView, KeepsItsOwnCopyForALaterRebuild)
{
    updater::BinaryView view;
    {
        auto* bytes = new std::uint8_t[17];
        const std::string source = "ABCDEFGHIJKLMNO\x7FZ";
        std::copy(source.begin(), source.end(), bytes);
        view.ShowHex(bytes, 17);
        delete[] bytes;  // the caller frees its block at once
    }
    EXPECT_EQ(view.dumpEdit.text, Dump17());
    view.SetBytesPerLine(8);
    view.ShowHex();
    EXPECT_EQ(view.dumpEdit.text,
              "41 42 43 44 45 46 47 48   |   ABCDEFGH\r\n"
              "49 4A 4B 4C 4D 4E 4F 7F   |   IJKLMNO.\r\n"
              "5A  .  .  .  .  .  .  .   |   Z.......");
    view.ShowHex(nullptr, 0);  // nothing given: the same bytes
    EXPECT_EQ(view.Data().size(), 17u);
    view.ShowBytes({});
    EXPECT_EQ(view.dumpEdit.text, "");

    view.SetBytesPerLine(0xFFFFFFFFu);  // as from a damaged settings file
    view.ShowBytes({0x41});
    EXPECT_EQ(view.GetBytesPerLine(), updater::BinaryView::kMaxBytesPerLine);
}
