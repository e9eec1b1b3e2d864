// Drawing: memory contexts, bitmaps and blits, registered bitmaps and bounded surfaces.

#include <gtest/gtest.h>

#include "mfc/gdi.h"

// Checks that mfc::CDC records drawing as a list of commands. A memory context has nowhere to
// record until a bitmap is selected, then its commands collect in that bitmap's contents and
// BitBlt replays them on the target. Bitmaps load by id from a registry shared between CBitmap
// objects, so an id must be registered first.
TEST(Gdi, MemoryContextDrawsIntoItsBitmapAndBlitMovesIt)
{
    mfc::CDC screen;
    mfc::CDC memory;
    memory.CreateCompatibleDC(&screen);
    mfc::CBitmap offscreen;
    ASSERT_TRUE(offscreen.CreateCompatibleBitmap(100, 20));
    memory.DrawText("lost", {0, 0, 10, 10}, 0);  // no bitmap selected: nowhere to draw
    EXPECT_EQ(memory.SelectObject(&offscreen), nullptr);
    memory.SetTextColor(0x0000FF);
    memory.FillSolidRect({0, 0, 100, 20}, 0xE1FFFF);
    memory.DrawText("42.0 dBm", {0, 0, 100, 20}, mfc::DT_RIGHT | mfc::DT_SINGLELINE);
    EXPECT_TRUE(screen.Commands().empty());
    ASSERT_EQ(offscreen.contents.size(), 2u);

    ASSERT_TRUE(screen.BitBlt(30, 40, 100, 20, &memory, 0, 0));
    // The blit adds its own command and then the bitmap's two, shifted to the destination: {0, 0,
    // 100, 20} at (30, 40) becomes {30, 40, 130, 60}.
    const auto& drawn = screen.Commands();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].kind, mfc::DrawCommand::Blit);
    EXPECT_EQ(drawn[0].rect, (mfc::RECT{30, 40, 130, 60}));
    EXPECT_EQ(drawn[2].kind, mfc::DrawCommand::Text);
    EXPECT_EQ(drawn[2].text, "42.0 dBm");
    EXPECT_EQ(drawn[2].rect, (mfc::RECT{30, 40, 130, 60}));
    EXPECT_EQ(drawn[2].flags, mfc::DT_RIGHT | mfc::DT_SINGLELINE);
    EXPECT_EQ(drawn[2].textColour, 0x0000FFu);
}

TEST(Gdi, BitmapsLoadOnlyWhenRegisteredAndSurfacesStayBounded)
{
    mfc::CBitmap b;
    EXPECT_FALSE(b.LoadBitmap(131));
    mfc::RegisterBitmapResource(131, 40, 24);
    ASSERT_TRUE(b.LoadBitmap(131));
    EXPECT_EQ(b.Name(), "#131");
    EXPECT_EQ(b.Width(), 40);
    mfc::ClearBitmapResources();
    EXPECT_FALSE(mfc::CBitmap().LoadBitmap(131));

    mfc::CDC dc;
    for (std::size_t i = 0; i < mfc::CDC::kMaxCommands + 10; ++i)
        dc.FillSolidRect({0, 0, 1, 1}, static_cast<mfc::COLORREF>(i));
    // The list is capped, yet the newest fill, colour kMaxCommands + 9, is at its back: overflow
    // drops older commands and keeps new ones.
    EXPECT_EQ(dc.Commands().size(), mfc::CDC::kMaxCommands);
    EXPECT_EQ(dc.Commands().back().backColour, mfc::CDC::kMaxCommands + 9);
}
