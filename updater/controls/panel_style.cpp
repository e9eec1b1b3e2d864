/*
 * Holds a panel's font and colours, rescales the font with the panel, stores it all in the
 * settings archive, and picks draw flags and button bitmaps for owner-drawn controls. fontHeight
 * and fontWidth are the unscaled base, while logFont carries the values in effect. ScaleFont works
 * from the base each time, so repeated resizing does not pile up rounding errors. It needs
 * SetReferenceSize first. FontButtonState yields the column that FontButtonBitmap looks up.
 */
#include "controls/panel_style.h"

#include <algorithm>
#include <cstring>

namespace updater {

void PanelStyle::InitPanel(const mfc::LOGFONT* controlFont)
{
    logFont = mfc::LOGFONT{};
    SetFaceName("Courier New");
    SetFontWidth(0);
    SetFontSize(10);
    logFont.weight = 400;
    logFont.underline = 0;
    logFont.strikeOut = 0;
    logFont.charSet = 255;
    logFont.italic = 0;
    if (controlFont != nullptr) {
        logFont = *controlFont;
        logFont.faceName[sizeof logFont.faceName - 1] = '\0';
    }
}

void PanelStyle::SetFontSize(std::int32_t points)
{
    if (points != -1)
        fontPoints = points;
    // A negative height asks for character height, not cell height. At 100 units per inch, 10
    // points give 1000 / 72, rounded to 14, so -14. Passing -1 as points recomputes this from the
    // kept size.
    fontHeight = -mfc::MulDiv(fontPoints, 100, 72);
    logFont.height = fontHeight;
}

void PanelStyle::SetFontHeight(std::int32_t height)
{
    fontHeight = height;
    logFont.height = height;
}

void PanelStyle::SetFontWidth(std::int32_t width)
{
    fontWidth = width;
    logFont.width = width;
}

void PanelStyle::SetFaceName(const std::string& face)
{
    // Clearing first and copying at most one byte less than the array keeps the name terminated
    // and leaves no tail of a longer one.
    std::memset(logFont.faceName, 0, sizeof logFont.faceName);
    std::memcpy(logFont.faceName, face.data(), std::min(face.size(), sizeof logFont.faceName - 1));
}

void PanelStyle::TakeChosenFont(const mfc::LOGFONT& font, COLORREF colour)
{
    logFont = font;
    logFont.faceName[sizeof logFont.faceName - 1] = '\0';
    textColour = colour;
    fontHeight = logFont.height;
}

void PanelStyle::SetReferenceSize(std::int32_t width, std::int32_t height)
{
    referenceWidth = width;
    referenceHeight = height;
}

void PanelStyle::ScaleFont(std::int32_t width, std::int32_t height)
{
    // The product is taken in 64 bits so it cannot overflow. Base -14, reference 200 and height
    // 310 give -4340 / 200, cut to -21. A zero reference leaves that dimension alone.
    if (referenceHeight != 0)
        logFont.height = static_cast<std::int32_t>(static_cast<std::int64_t>(fontHeight) * height / referenceHeight);
    if (referenceWidth != 0)
        logFont.width = static_cast<std::int32_t>(static_cast<std::int64_t>(fontWidth) * width / referenceWidth);
}

void PanelStyle::SerializePanel(mfc::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << backColour << textColour << fontWidth << fontHeight;
        mfc::SerializeFont(ar, logFont);
        return;
    }
    COLORREF back = 0, textCol = 0;
    std::int32_t width = 0, height = 0;
    mfc::LOGFONT font = logFont;
    ar >> back >> textCol >> width >> height;
    mfc::SerializeFont(ar, font);
    // Members change only in the commit step, so an archive that fails later leaves the panel as
    // it was.
    ar.Commit([this, back, textCol, width, height, font] {
        backColour = back;
        textColour = textCol;
        fontWidth = width;
        fontHeight = height;
        logFont = font;
    });
}

std::uint32_t TextDrawFlags(std::uint32_t placeholderStyle)
{
    std::uint32_t flags = DT_SINGLELINE;
    if (placeholderStyle & SS_CENTERIMAGE)
        flags |= DT_VCENTER;
    // SS_CENTER and SS_RIGHT are values of a two-bit field, not independent bits.
    const std::uint32_t align = placeholderStyle & 0x3;
    // The field's remaining value, 3, matches neither test and stays left-aligned like 0.
    if (align == SS_RIGHT)
        flags |= DT_RIGHT;
    else if (align == SS_CENTER)
        flags |= DT_CENTER;
    return flags;
}

std::int32_t FontButtonState(std::uint32_t itemState, bool pushedLook, bool checkedLook)
{
    if (itemState & (ODS_DISABLED | ODS_GRAYED))
        return 4;
    const bool focus = (itemState & ODS_FOCUS) != 0;
    // checkedLook forces the pressed picture and pushedLook suppresses the one from ODS_SELECTED:
    // selected with focus gives 3, but 2 with pushedLook.
    if (((itemState & ODS_SELECTED) && !pushedLook) || checkedLook)
        return (focus || (itemState & ODS_DEFAULT)) ? 3 : 1;
    return focus ? 2 : 0;
}

std::uint32_t FontButtonBitmap(std::int32_t variant, std::int32_t state)
{
    static const std::uint32_t bitmaps[2][5] = {{131, 127, 129, 144, 125}, {132, 128, 130, 145, 126}};
    // Both indexes are checked before the lookup, and 0 means no bitmap. Variant 1 with state 3
    // gives 145.
    if (variant < 0 || variant > 1 || state < 0 || state > 4)
        return 0;
    return bitmaps[variant][state];
}

}  // namespace updater
