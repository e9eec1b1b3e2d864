#include "qtshell/fonts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>

#include "qtshell/text.h"
#include "platform/ascii.h"

namespace qtshell {

namespace {

constexpr double kPixelsPerInch = 96;  // 1440 twips an inch at 15 twips a pixel
constexpr double kPointsPerInch = 72;
constexpr std::string_view kDialogFace = "MS Sans Serif";

// Faces the programs name, and faces with the same advance widths that desktops install
// (Debian: fonts-liberation2, fonts-croscore). fontconfig finds each by name; without any of
// them the family's style hint lets it pick a face of the same kind.
struct FaceRow {
    std::string_view windows;
    const char* compatible;
    const char* alternative;
    QFont::StyleHint hint;
};
constexpr FaceRow kFaces[] = {
    // The face all forms and dialogs use unless they name another; its widths are the common
    // sans face's to within a pixel at the sizes the designs use.
    {"MS Sans Serif", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"Microsoft Sans Serif", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"MS Shell Dlg", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"MS Shell Dlg 2", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"Tahoma", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"Verdana", "Liberation Sans", "Arimo", QFont::SansSerif},
    {"Arial", "Liberation Sans", "Arimo", QFont::SansSerif},
    // Fixed-pitch faces line up columns of reports and terminals.
    {"Courier New", "Liberation Mono", "Cousine", QFont::Monospace},
    {"Courier", "Liberation Mono", "Cousine", QFont::Monospace},
    {"Lucida Console", "Liberation Mono", "Cousine", QFont::Monospace},
    {"Fixedsys", "Liberation Mono", "Cousine", QFont::Monospace},
    {"Times New Roman", "Liberation Serif", "Tinos", QFont::Serif},
    {"MS Serif", "Liberation Serif", "Tinos", QFont::Serif},
};

const FaceRow* RowOf(std::string_view windowsFace)
{
    const auto* row = std::find_if(std::begin(kFaces), std::end(kFaces),
                                   [&](const FaceRow& r) { return platform::AsciiEqualNoCase(r.windows, windowsFace); });
    return row == std::end(kFaces) ? nullptr : row;
}

std::string_view FaceOf(const runtime::FontSpec& spec)
{
    return spec.name.empty() ? kDialogFace : std::string_view(spec.name);
}

}  // namespace

QStringList FacesFor(std::string_view windowsFace)
{
    const QString own = FromCp1252(windowsFace);
    const FaceRow* row = RowOf(windowsFace);
    if (!row)
        return {own};
    return {QString::fromLatin1(row->compatible), QString::fromLatin1(row->alternative), own};
}

int FontPixels(double points)
{
    if (!(points > 0) || !std::isfinite(points))
        return 1;
    const double pixels = std::round(points * kPixelsPerInch / kPointsPerInch);
    return static_cast<int>(std::clamp(pixels, 1.0, 4096.0));
}

QFont ToQFont(const runtime::FontSpec& spec)
{
    const std::string_view face = FaceOf(spec);
    QFont f;
    f.setFamilies(FacesFor(face));
    if (const FaceRow* row = RowOf(face))
        f.setStyleHint(row->hint);
    // Whole pixels, as the designs' fonts were made: a size in points would follow the
    // screen's resolution while the designs' widths stay at 15 twips a pixel.
    f.setPixelSize(FontPixels(spec.size > 0 ? spec.size : 8.25));
    // Whole-pixel advances: the compatible faces' hinting gives the widths the designs were
    // measured with; unhinted fractions add up beyond a cell's width.
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    return f;
}

}  // namespace qtshell
