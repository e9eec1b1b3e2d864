/*
 * Draws a picture per button state with QPainter, saves it as NAME.png and registers the name
 * twice: with mfc by size, with ui by size and file path. Drawing text needs a running Qt
 * application, so the demo calls this inside qtshell::Run. The first failed save returns false,
 * leaving earlier states registered.
 */
#pragma once
// Writes the font button's state bitmaps (up, down, disabled) as PNG files into a folder and
// registers them under the names the dialog loads.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include "mfc/gdi.h"
#include "ui/paint.h"

namespace mfcdemo {

inline constexpr int kFontButtonWidth = 64;
inline constexpr int kFontButtonHeight = 22;

inline bool MakeStateBitmaps(const QString& folder)
{
    struct State {
        const char* name;
        bool down;
        QColor text;
    } states[] = {{"IDB_FONTU", false, Qt::black}, {"IDB_FONTD", true, Qt::black}, {"IDB_FONTX", false, Qt::gray}};
    for (const State& s : states) {
        QImage image(kFontButtonWidth, kFontButtonHeight, QImage::Format_RGB32);
        image.fill(QColor(0xD4, 0xD0, 0xC8));
        QPainter p(&image);
        // The light comes from the upper left: a raised button has white top and left edges, and a
        // pressed one swaps the two colours to look sunken.
        const QColor light = s.down ? QColor(0x40, 0x40, 0x40) : Qt::white;
        const QColor dark = s.down ? Qt::white : QColor(0x40, 0x40, 0x40);
        p.setPen(light);
        p.drawLine(0, 0, kFontButtonWidth - 1, 0);
        p.drawLine(0, 0, 0, kFontButtonHeight - 1);
        p.setPen(dark);
        p.drawLine(0, kFontButtonHeight - 1, kFontButtonWidth - 1, kFontButtonHeight - 1);
        p.drawLine(kFontButtonWidth - 1, 0, kFontButtonWidth - 1, kFontButtonHeight - 1);
        QFont f(QStringLiteral("DejaVu Serif"));
        f.setPixelSize(14);
        f.setBold(true);
        f.setItalic(true);
        p.setFont(f);
        p.setPen(s.text);
        // The pressed label moves one pixel right and down, following the sunken edge.
        const int shift = s.down ? 1 : 0;
        p.drawText(QRect(shift, shift, kFontButtonWidth, kFontButtonHeight), Qt::AlignCenter, QStringLiteral("Font"));
        // Painting has to be finished before the image is saved.
        p.end();
        const QString file = QDir(folder).filePath(QString::fromLatin1(s.name) + QStringLiteral(".png"));
        if (!image.save(file))
            return false;
        mfc::RegisterBitmapResource(s.name, kFontButtonWidth, kFontButtonHeight);
        ui::RegisterBitmap(s.name, kFontButtonWidth, kFontButtonHeight, QDir::toNativeSeparators(file).toStdString());
    }
    return true;
}

}  // namespace mfcdemo
