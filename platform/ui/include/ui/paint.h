#pragma once
// Painting without a screen: a window's paint surface is a list of drawing commands (fills,
// texts in rectangles, bitmap copies) in pixels of its client area. Programs that draw for
// themselves (owner-drawn buttons, text panels) add to it; a shell replays it beneath the
// window's controls, in order, each time the window is drawn. Bitmaps are named resources
// registered with their size and, where there is one, the image file that shows them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/metrics.h"
#include "ui/types.h"

namespace ui {

// Text placement in its rectangle (bits; the default is left, top, wrapped at words).
namespace textalign {
constexpr std::uint32_t Left = 0x0000;
constexpr std::uint32_t Center = 0x0001;
constexpr std::uint32_t Right = 0x0002;
constexpr std::uint32_t VCenter = 0x0004;  // single line only
constexpr std::uint32_t Bottom = 0x0008;   // single line only
constexpr std::uint32_t SingleLine = 0x0020;
}  // namespace textalign

struct PaintCommand {
    enum Kind { Fill, Text, Bitmap };
    Kind kind = Fill;
    Rect rect;                  // where, in client pixels
    Color color = 0;            // Fill: the colour; Text: the text colour
    Color backColor = 0;        // Text: behind the text when opaque
    bool opaque = false;        // Text
    std::string text;           // Text
    std::uint32_t align = 0;    // Text: textalign bits
    runtime::FontSpec font;     // Text
    std::string bitmap;         // Bitmap: a registered name
    int sourceX = 0;            // Bitmap: the part of the bitmap copied starts here
    int sourceY = 0;
    std::string layer;          // empty, or the layer a redrawn picture replaces as a whole
};

class PaintSurface {
public:
    // Older commands are dropped beyond this many: a surface drawn on for hours stays small.
    static constexpr std::size_t kMaxCommands = 4096;

    void Fill(const Rect& rect, Color color);
    void DrawText(const std::string& text, const Rect& rect, std::uint32_t align, Color color,
                  const runtime::FontSpec& font, std::optional<Color> opaqueBack = std::nullopt);
    void DrawBitmap(const std::string& name, const Rect& rect, int sourceX = 0, int sourceY = 0);
    void Add(PaintCommand command);
    // Replaces every command of the layer with commands (all given that layer), where the
    // layer's first command stood (at the end when it had none): a picture redrawn many
    // times a second, such as an animation, keeps its place and never piles up.
    void ReplaceLayer(const std::string& layer, std::vector<PaintCommand> commands);
    void Clear();
    const std::vector<PaintCommand>& Commands() const { return commands_; }

    // Told after every change (the window passes it on to its peer).
    std::function<void()> onChange;

private:
    std::vector<PaintCommand> commands_;
};

struct BitmapInfo {
    std::string name;
    int width = 0;
    int height = 0;
    std::string file;  // empty: the shell looks for <name>.bmp or <name>.png next to the program
};

// Any thread. Registering a name again replaces it.
void RegisterBitmap(const std::string& name, int width, int height, std::string file = {});
std::optional<BitmapInfo> FindBitmap(const std::string& name);
void ClearBitmaps();

}  // namespace ui
