#pragma once
// Drawing without a screen: a device context records what is drawn into it as a list of
// commands (fills, texts into rectangles, bitmap copies), so owner-drawn buttons and text
// drawn onto a dialog can be checked by tests and replayed by a shell. Bitmaps are named
// resources with a size; a memory context with a bitmap selected records into that bitmap,
// and copying it to another context replays its commands there. A dialog's own context also
// draws onto its window's paint surface, which the screen shell shows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mfc/types.h"

namespace ui {
class PaintSurface;
}

namespace mfc {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

// DrawText flags.
enum : std::uint32_t {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_SINGLELINE = 0x0020,
};

// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };

// Bitmap resources: the application registers each by name or number with its size; a
// bitmap that was never registered cannot be loaded.
void RegisterBitmapResource(const std::string& name, std::int32_t width, std::int32_t height);
void RegisterBitmapResource(std::uint32_t id, std::int32_t width, std::int32_t height);
void ClearBitmapResources();
// The name a numbered resource goes by ("#131").
std::string BitmapResourceName(std::uint32_t id);

struct DrawCommand {
    enum Kind { Fill, Text, Blit };
    Kind kind = Fill;
    RECT rect;
    std::string text;          // Text
    std::uint32_t flags = 0;   // Text: DT_ flags
    COLORREF textColour = 0;   // Text
    COLORREF backColour = 0;   // Fill; Text when opaque
    int backMode = OPAQUE;     // Text
    LOGFONT font;              // Text
    std::string bitmap;        // Blit: the source bitmap's name (empty: unnamed)
};

// A font made from its description. It cannot be made without a face name, with a height
// or width beyond 16384 pixels or a weight outside 0..1000; the font made before stays.
class CFont {
public:
    bool CreateFontIndirect(const LOGFONT& font);
    void DeleteObject() { made_ = false; }
    bool IsMade() const { return made_; }
    const LOGFONT& Description() const { return font_; }

private:
    bool made_ = false;
    LOGFONT font_{};
};

class CBitmap {
public:
    bool LoadBitmap(const std::string& name);
    bool LoadBitmap(std::uint32_t id);
    // An unnamed off-screen bitmap.
    bool CreateCompatibleBitmap(std::int32_t width, std::int32_t height);
    void DeleteObject();
    bool IsLoaded() const { return loaded_; }
    const std::string& Name() const { return name_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // What was drawn into it (through a memory context).
    std::vector<DrawCommand> contents;

private:
    bool loaded_ = false;
    std::string name_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

class CDC {
public:
    static constexpr std::size_t kMaxCommands = 4096;

    // A context on a surface of its own (a dialog's surface).
    CDC() = default;
    // A memory context compatible with other; it draws into the bitmap selected into it.
    bool CreateCompatibleDC(CDC* other);
    void DeleteDC();
    bool IsMemoryDC() const { return memory_; }

    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    int SetBkMode(int mode);
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF GetBkColor() const { return backColour_; }
    int GetBkMode() const { return backMode_; }
    bool TextColourSet() const { return textSet_; }
    bool BackColourSet() const { return backSet_; }
    // Returns the font selected before.
    LOGFONT SelectFont(const LOGFONT& font);
    const LOGFONT& GetFont() const { return font_; }
    // Returns the bitmap selected before (nullptr: none).
    CBitmap* SelectObject(CBitmap* bitmap);
    CBitmap* GetSelectedBitmap() const { return bitmap_; }

    void FillSolidRect(const RECT& rect, COLORREF colour);
    int DrawText(const std::string& text, const RECT& rect, std::uint32_t flags);
    // Copies width x height of source from (sx, sy) to (x, y): a Blit command, then the
    // source bitmap's drawing moved to its new place.
    bool BitBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, CDC* source,
                std::int32_t sx, std::int32_t sy);

    // Device units are pixels here: both leave the rectangle as it is.
    void LPtoDP(RECT&) const {}
    void DPtoLP(RECT&) const {}

    // What was drawn onto this context's surface (the last kMaxCommands).
    const std::vector<DrawCommand>& Commands() const;
    void ClearCommands();
    // A context on a surface of its own also draws onto a window's paint surface from now on
    // (nullptr: no more), so a shell shows it.
    void MirrorTo(ui::PaintSurface* surface) { mirror_ = surface; }

private:
    // sx, sy: where in the source bitmap a copy starts.
    void Record(DrawCommand command, std::int32_t sx = 0, std::int32_t sy = 0);
    void Mirror(const DrawCommand& command, std::int32_t sx, std::int32_t sy);

    bool memory_ = false;
    CBitmap* bitmap_ = nullptr;
    std::vector<DrawCommand> own_;
    COLORREF textColour_ = 0;
    COLORREF backColour_ = 0xFFFFFF;
    int backMode_ = OPAQUE;
    bool textSet_ = false;
    bool backSet_ = false;
    LOGFONT font_{};
    ui::PaintSurface* mirror_ = nullptr;
};

}  // namespace mfc
