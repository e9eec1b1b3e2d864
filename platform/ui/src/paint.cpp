/*
 * Records drawing as a list of commands instead of putting pixels on a screen, and keeps a table
 * of known bitmaps. Fill, DrawText and DrawBitmap each build a command and pass it to Add, while
 * ReplaceLayer swaps a whole named group in place. Both keep the list within kMaxCommands by
 * dropping from the front, and call onChange after a change. The bitmap table is separate, shared
 * by the whole program and guarded by its own mutex.
 */
#include "ui/paint.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

namespace ui {

void PaintSurface::Fill(const Rect& rect, Color color)
{
    PaintCommand c;
    c.kind = PaintCommand::Fill;
    c.rect = rect;
    c.color = color;
    Add(std::move(c));
}

void PaintSurface::DrawText(const std::string& text, const Rect& rect, std::uint32_t align, Color color,
                            const runtime::FontSpec& font, std::optional<Color> opaqueBack)
{
    PaintCommand c;
    c.kind = PaintCommand::Text;
    c.rect = rect;
    c.text = text;
    c.align = align;
    c.color = color;
    c.font = font;
    // The flag tells "no background" from a background whose colour value is 0, as backColor holds
    // 0 in both cases.
    c.opaque = opaqueBack.has_value();
    c.backColor = opaqueBack.value_or(0);
    Add(std::move(c));
}

void PaintSurface::DrawBitmap(const std::string& name, const Rect& rect, int sourceX, int sourceY)
{
    PaintCommand c;
    c.kind = PaintCommand::Bitmap;
    c.rect = rect;
    // Only the name is stored and no lookup is made, so an unregistered bitmap is accepted here.
    c.bitmap = name;
    c.sourceX = sourceX;
    c.sourceY = sourceY;
    Add(std::move(c));
}

void PaintSurface::Add(PaintCommand command)
{
    // Makes room for one more: a full list loses its first command, so the size is back at
    // kMaxCommands after the push.
    if (commands_.size() >= kMaxCommands)
        commands_.erase(commands_.begin(),
                        commands_.begin() + static_cast<std::ptrdiff_t>(commands_.size() - kMaxCommands + 1));
    commands_.push_back(std::move(command));
    if (onChange)
        onChange();
}

void PaintSurface::ReplaceLayer(const std::string& layer, std::vector<PaintCommand> commands)
{
    const auto first = std::find_if(commands_.begin(), commands_.end(),
                                    [&](const PaintCommand& c) { return c.layer == layer; });
    // The new commands go where the layer first stood, which keeps its order among the others:
    // replacing B in A, B, B, C by one command gives A, B, C. A layer not yet present goes to the
    // end. Removal does not shift this index, since nothing before it belongs to the layer.
    std::size_t at = static_cast<std::size_t>(first - commands_.begin());
    if (commands.empty() && first == commands_.end())
        return;
    std::erase_if(commands_, [&](const PaintCommand& c) { return c.layer == layer; });
    at = std::min(at, commands_.size());
    for (PaintCommand& c : commands)
        c.layer = layer;
    commands_.insert(commands_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(commands.begin()),
                     std::make_move_iterator(commands.end()));
    if (commands_.size() > kMaxCommands)
        commands_.erase(commands_.begin(),
                        commands_.begin() + static_cast<std::ptrdiff_t>(commands_.size() - kMaxCommands));
    // Called once for the whole swap, so a listener does not see the layer half replaced.
    if (onChange)
        onChange();
}

void PaintSurface::Clear()
{
    if (commands_.empty())
        return;
    commands_.clear();
    if (onChange)
        onChange();
}

namespace {
// Never destroyed: bitmaps may be looked up while static objects go away.
std::mutex& BitmapMutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, BitmapInfo>& Bitmaps()
{
    static auto* b = new std::map<std::string, BitmapInfo>;
    return *b;
}
}  // namespace

void RegisterBitmap(const std::string& name, int width, int height, std::string file)
{
    std::lock_guard lock(BitmapMutex());
    // Registering a name again replaces its earlier entry.
    Bitmaps()[name] = BitmapInfo{name, width, height, std::move(file)};
}

std::optional<BitmapInfo> FindBitmap(const std::string& name)
{
    std::lock_guard lock(BitmapMutex());
    auto it = Bitmaps().find(name);
    if (it == Bitmaps().end())
        return std::nullopt;
    // Returns a copy, so the caller can use it after the lock is released and even after
    // ClearBitmaps.
    return it->second;
}

void ClearBitmaps()
{
    std::lock_guard lock(BitmapMutex());
    Bitmaps().clear();
}

}  // namespace ui
