#pragma once
// A text panel's font, text colour and background colour, with the font-size arithmetic of
// panels that scale with their dialog, and the drawing decisions of text elements and
// bitmap font buttons. The window classes hold one of these.

#include <cstdint>
#include <string>

#include "mfc/archive.h"
#include "mfc/types.h"

namespace updater {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

class PanelStyle {
public:
    static constexpr COLORREF kDefaultBackColour = 0xE1FFFF;  // pale yellow
    static constexpr COLORREF kDefaultTextColour = 0x0000FF;  // red
    static constexpr std::uint32_t kRecordSize = 76;

    // Courier New, 10 points, weight 400, character set 255; with controlFont, that font.
    void InitPanel(const mfc::LOGFONT* controlFont = nullptr);

    // Height = -(points * 100 / 72, rounded); -1 keeps the current size.
    void SetFontSize(std::int32_t points);
    void SetFontHeight(std::int32_t height);
    void SetFontWidth(std::int32_t width);
    void SetWeight(std::int32_t weight) { logFont.weight = weight; }
    void SetItalic(bool on) { logFont.italic = on ? 1 : 0; }
    void SetUnderline(bool on) { logFont.underline = on ? 1 : 0; }
    void SetStrikeOut(bool on) { logFont.strikeOut = on ? 1 : 0; }
    void SetFaceName(const std::string& face);
    void SetTextColor(COLORREF colour) { textColour = colour; }
    void SetBackColor(COLORREF colour) { backColour = colour; }
    // What a font dialog answered: the font and the text colour.
    void TakeChosenFont(const mfc::LOGFONT& font, COLORREF colour);

    void SetReferenceSize(std::int32_t width, std::int32_t height);
    // The font's height and width in proportion to the dialog's size against the reference
    // size (truncated); a zero reference dimension leaves that field alone.
    void ScaleFont(std::int32_t width, std::int32_t height);

    // 76 bytes: back colour, text colour, font width, font height, then the font record.
    // A load takes nothing unless the whole record was read.
    void SerializePanel(mfc::CArchive& ar);

    COLORREF backColour = kDefaultBackColour;
    COLORREF textColour = kDefaultTextColour;
    std::int32_t referenceWidth = 0;
    std::int32_t referenceHeight = 0;
    mfc::LOGFONT logFont{};
    std::int32_t fontWidth = 0;
    std::int32_t fontHeight = 0;
    std::int32_t fontPoints = 0;

    friend bool operator==(const PanelStyle&, const PanelStyle&) = default;
};

// Static control styles a placeholder may have, and text drawing flags.
enum : std::uint32_t {
    SS_CENTER = 0x0001,
    SS_RIGHT = 0x0002,
    SS_CENTERIMAGE = 0x0200,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_SINGLELINE = 0x0020,
};

// Single line; centred vertically for a centre-image placeholder; right-aligned or centred
// as the placeholder is.
std::uint32_t TextDrawFlags(std::uint32_t placeholderStyle);

// Owner-draw item states.
enum : std::uint32_t {
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_FOCUS = 0x0010,
    ODS_DEFAULT = 0x0020,
};

// 0 normal, 1 pushed, 2 focused, 3 pushed and focused, 4 disabled.
std::int32_t FontButtonState(std::uint32_t itemState, bool pushedLook, bool checkedLook);
// The bitmap resource of a state (0..4) in a variant (0 or 1); 0 for anything else.
std::uint32_t FontButtonBitmap(std::int32_t variant, std::int32_t state);

}  // namespace updater
