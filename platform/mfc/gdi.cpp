/*
 * Drawing contexts that record commands instead of painting pixels. A memory context records into
 * its selected bitmap, any other into its own list, and the latter also forwards each command to a
 * mirror surface if it has one. BitBlt joins the two by replaying a bitmap's commands, shifted,
 * into the target. Bitmaps loaded by name take their size from a table guarded by a mutex, which
 * must be filled before LoadBitmap can succeed.
 */
#include "mfc/gdi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "ui/paint.h"

namespace mfc {

namespace {

struct BitmapSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

std::mutex g_bitmapMutex;
std::map<std::string, BitmapSize> g_bitmaps;

// Commands returns a reference to this for a memory context without a bitmap, so it must stay
// empty.
std::vector<DrawCommand> g_empty;

// Edges become origin and size: left 10, top 20, right 110, bottom 50 gives 10, 20, 100, 30.
ui::Rect ToUiRect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

runtime::FontSpec SpecOf(const LOGFONT& font)
{
    runtime::FontSpec spec;
    // Bounded, because a face name that fills the array has no terminator.
    const std::size_t length = strnlen(font.faceName, sizeof font.faceName);
    if (length > 0)
        spec.name.assign(font.faceName, length);
    // The sign of the height is ignored: both -16 and 16 give 12 points. Zero leaves the default
    // size of the spec.
    const double pixels = std::abs(static_cast<double>(font.height));
    if (pixels > 0)
        spec.size = pixels * 72.0 / 96.0;  // character height in pixels at 96 per inch
    spec.bold = font.weight >= 600;
    spec.italic = font.italic != 0;
    spec.underline = font.underline != 0;
    return spec;
}

}  // namespace

// Numbered resources share the table with named ones under a text key, so id 7 is found as "#7".
std::string BitmapResourceName(std::uint32_t id)
{
    std::string name = "#";
    name += std::to_string(id);
    return name;
}

void RegisterBitmapResource(const std::string& name, std::int32_t width, std::int32_t height)
{
    {
        // The inner block releases the lock before the call into the ui layer. Registering a name
        // again replaces its size.
        std::lock_guard lock(g_bitmapMutex);
        g_bitmaps[name] = {width, height};
    }
    // Shells find the picture by the same name.
    ui::RegisterBitmap(name, width, height);
}

void RegisterBitmapResource(std::uint32_t id, std::int32_t width, std::int32_t height)
{
    RegisterBitmapResource(BitmapResourceName(id), width, height);
}

// Bitmaps already loaded keep their copied name and size; only later loads by name fail.
void ClearBitmapResources()
{
    {
        std::lock_guard lock(g_bitmapMutex);
        g_bitmaps.clear();
    }
    ui::ClearBitmaps();
}

// Every check comes before the assignment, so a refused font leaves the former one in place.
bool CFont::CreateFontIndirect(const LOGFONT& font)
{
    const std::size_t faceLength = strnlen(font.faceName, sizeof font.faceName);
    // A length equal to the array size means no terminator was found, which is refused like an
    // empty name.
    if (faceLength == 0 || faceLength == sizeof font.faceName)
        return false;
    if (font.height < -16384 || font.height > 16384 || font.width < -16384 || font.width > 16384)
        return false;
    if (font.weight < 0 || font.weight > 1000)
        return false;
    font_ = font;
    made_ = true;
    return true;
}

// An unknown name leaves the bitmap as it was. A successful load also drops commands drawn into
// the former picture.
bool CBitmap::LoadBitmap(const std::string& name)
{
    std::lock_guard lock(g_bitmapMutex);
    const auto it = g_bitmaps.find(name);
    if (it == g_bitmaps.end())
        return false;
    loaded_ = true;
    name_ = name;
    width_ = it->second.width;
    height_ = it->second.height;
    contents.clear();
    return true;
}

bool CBitmap::LoadBitmap(std::uint32_t id)
{
    return LoadBitmap(BitmapResourceName(id));
}

bool CBitmap::CreateCompatibleBitmap(std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    loaded_ = true;
    // The empty name marks a bitmap without a registered picture; Mirror skips the Blit of such a
    // bitmap.
    name_.clear();
    width_ = width;
    height_ = height;
    contents.clear();
    return true;
}

void CBitmap::DeleteObject()
{
    loaded_ = false;
    name_.clear();
    width_ = height_ = 0;
    contents.clear();
}

bool CDC::CreateCompatibleDC(CDC*)
{
    memory_ = true;
    // Until SelectObject supplies a bitmap, whatever is drawn into the new memory context is
    // dropped.
    bitmap_ = nullptr;
    own_.clear();
    return true;
}

void CDC::DeleteDC()
{
    memory_ = false;
    // Only the pointer is dropped; the bitmap keeps its recorded commands.
    bitmap_ = nullptr;
}

COLORREF CDC::SetTextColor(COLORREF colour)
{
    const COLORREF previous = textColour_;
    textColour_ = colour;
    textSet_ = true;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF colour)
{
    const COLORREF previous = backColour_;
    backColour_ = colour;
    backSet_ = true;
    return previous;
}

int CDC::SetBkMode(int mode)
{
    const int previous = backMode_;
    backMode_ = mode;
    return previous;
}

LOGFONT CDC::SelectFont(const LOGFONT& font)
{
    const LOGFONT previous = font_;
    font_ = font;
    return previous;
}

// The context does not own the bitmap, and Record writes through this pointer, so the bitmap must
// outlive its selection. Passing back the returned pointer restores the former one.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    CBitmap* previous = bitmap_;
    bitmap_ = bitmap;
    return previous;
}

void CDC::Record(DrawCommand command, std::int32_t sx, std::int32_t sy)
{
    std::vector<DrawCommand>* target = &own_;
    if (memory_) {
        // A memory context without a bitmap has nowhere to draw.
        if (bitmap_ == nullptr)
            return;
        target = &bitmap_->contents;
    }
    // Drops the oldest commands to make room for one more, so the list never exceeds kMaxCommands
    // after the push. A list exactly at the limit loses one.
    if (target->size() >= kMaxCommands)
        target->erase(target->begin(), target->begin() + static_cast<std::ptrdiff_t>(target->size() - kMaxCommands + 1));
    // Must come before the push, which moves the command away. Drawing in a memory context reaches
    // the screen only once it is blitted to a context with a mirror.
    if (!memory_ && mirror_ != nullptr)
        Mirror(command, sx, sy);
    target->push_back(std::move(command));
}

void CDC::Mirror(const DrawCommand& c, std::int32_t sx, std::int32_t sy)
{
    switch (c.kind) {
    case DrawCommand::Fill:
        mirror_->Fill(ToUiRect(c.rect), c.backColour & 0xFFFFFFu);
        break;
    case DrawCommand::Text: {
        // Only the alignment flags are passed on; the recorded command keeps the full set.
        const std::uint32_t align = c.flags & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_SINGLELINE);
        // Left empty unless the mode is OPAQUE, so transparent text is drawn without a background.
        std::optional<ui::Color> back;
        if (c.backMode == OPAQUE)
            back = c.backColour & 0xFFFFFFu;
        mirror_->DrawText(c.text, ToUiRect(c.rect), align, c.textColour & 0xFFFFFFu, SpecOf(c.font), back);
        break;
    }
    case DrawCommand::Blit:
        // An unnamed bitmap shows only what was drawn into it, which follows as commands.
        if (!c.bitmap.empty())
            mirror_->DrawBitmap(c.bitmap, ToUiRect(c.rect), sx, sy);
        break;
    }
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    DrawCommand c;
    c.kind = DrawCommand::Fill;
    c.rect = rect;
    // The colour travels in the command alone; the one set by SetBkColor is unchanged.
    c.backColour = colour;
    Record(std::move(c));
}

int CDC::DrawText(const std::string& text, const RECT& rect, std::uint32_t flags)
{
    DrawCommand c;
    c.kind = DrawCommand::Text;
    c.rect = rect;
    c.text = text;
    c.flags = flags;
    // Colours, mode and font are copied as they are now, so later changes to the context do not
    // alter recorded text.
    c.textColour = textColour_;
    c.backColour = backColour_;
    c.backMode = backMode_;
    c.font = font_;
    Record(std::move(c));
    // This is the height of the rectangle, not a measured text height.
    return rect.bottom - rect.top;
}

bool CDC::BitBlt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, CDC* source,
                 std::int32_t sx, std::int32_t sy)
{
    if (source == nullptr)
        return false;
    DrawCommand c;
    c.kind = DrawCommand::Blit;
    c.rect = {x, y, x + width, y + height};
    // A source that is no memory context, or has no bitmap, still leaves a Blit without a name and
    // returns true.
    const CBitmap* bitmap = source->memory_ ? source->bitmap_ : nullptr;
    if (bitmap != nullptr)
        c.bitmap = bitmap->Name();
    // Recorded before the bitmap's own commands, so these are drawn over its picture.
    Record(std::move(c), sx, sy);
    if (bitmap == nullptr)
        return true;
    // Recording into the same bitmap would grow or trim the list during the loop, so the loop runs
    // over a copy.
    const std::vector<DrawCommand> moved = bitmap->contents;  // source and target may be one
    for (DrawCommand m : moved) {
        // Moves from source to target coordinates: with x = 100 and sx = 10, a left edge of 15
        // becomes 105.
        m.rect.left += x - sx;
        m.rect.right += x - sx;
        m.rect.top += y - sy;
        m.rect.bottom += y - sy;
        Record(std::move(m));
    }
    return true;
}

// The reference is to the live list, so later drawing changes what it shows.
const std::vector<DrawCommand>& CDC::Commands() const
{
    if (memory_)
        return bitmap_ != nullptr ? bitmap_->contents : g_empty;
    return own_;
}

// Clears the list Commands would return; nothing is sent to the mirror.
void CDC::ClearCommands()
{
    if (memory_) {
        if (bitmap_ != nullptr)
            bitmap_->contents.clear();
        return;
    }
    own_.clear();
}

}  // namespace mfc
