/*
 * Draws a window's recorded paint commands through a QPainter in the order Commands() gives them,
 * so a later command covers an earlier one where they overlap. ReplaySurface turns the model's
 * rectangles, colours, fonts and alignment bits into Qt's, and fetches images through LoadBitmap.
 * LoadBitmap keeps what it has loaded in QPixmapCache, which the whole process shares, and goes to
 * disk through ReadBitmap on a miss.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>

#include "qtshell/color.h"
#include "qtshell/text.h"
#include "qtshell/widgets.h"

namespace qtshell {

namespace {

QPixmap ReadBitmap(const ui::BitmapInfo& info)
{
    if (!info.file.empty()) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(info.file));
        QPixmap p(file);
        // A relative path is tried against the current directory first and then against the
        // program's own, so a program started from elsewhere still finds its images.
        if (p.isNull() && QFileInfo(file).isRelative())
            p = QPixmap(QDir(QCoreApplication::applicationDirPath()).filePath(file));
        if (!p.isNull())
            return p;
    }
    // Numbered resources ("#131") look for "131.bmp"; '#' is awkward in file names.
    QString base = QFile::decodeName(QByteArray::fromStdString(info.name));
    if (base.startsWith(QLatin1Char('#')))
        base.remove(0, 1);
    const QDir dir(QCoreApplication::applicationDirPath());
    for (const char* ext : {".bmp", ".png"}) {
        QPixmap p(dir.filePath(base + QLatin1String(ext)));
        if (!p.isNull())
            return p;
    }
    return {};
}

}  // namespace

QPixmap LoadBitmap(const std::string& name)
{
    const std::optional<ui::BitmapInfo> info = ui::FindBitmap(name);
    if (!info)
        return {};
    // File and size are part of the key: a name registered again with another file or size misses
    // the old entry and is read afresh.
    const QString key = QStringLiteral("qpx-bitmap:%1|%2|%3x%4")
                            .arg(QString::fromStdString(info->name), QString::fromStdString(info->file))
                            .arg(info->width)
                            .arg(info->height);
    QPixmap p;
    if (QPixmapCache::find(key, &p))
        return p;
    p = ReadBitmap(*info);
    // A failed read is not cached, so each repaint looks on disk again and a file that turns up
    // later is shown.
    if (!p.isNull())
        QPixmapCache::insert(key, p);
    return p;
}

// Vertical bits count only with SingleLine: Center|VCenter alone gives
// AlignHCenter|AlignTop|TextWordWrap. When both bits of a pair are set, Center wins over Right and
// VCenter over Bottom.
int ToQtTextFlags(std::uint32_t align)
{
    int flags = 0;
    if ((align & ui::textalign::Center) != 0)
        flags |= Qt::AlignHCenter;
    else if ((align & ui::textalign::Right) != 0)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if ((align & ui::textalign::SingleLine) != 0) {
        flags |= Qt::TextSingleLine;
        if ((align & ui::textalign::VCenter) != 0)
            flags |= Qt::AlignVCenter;
        else if ((align & ui::textalign::Bottom) != 0)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    }
    return flags;
}

void ReplaySurface(QPainter& painter, const ui::PaintSurface& surface, const QPalette& palette)
{
    for (const ui::PaintCommand& c : surface.Commands()) {
        const QRect r(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
        switch (c.kind) {
        case ui::PaintCommand::Fill: painter.fillRect(r, ToQColor(c.color)); break;
        case ui::PaintCommand::Text: {
            // The clip, font and pen set here must not leak into the next command.
            painter.save();
            painter.setClipRect(r);
            painter.setFont(ToQFont(c.font));
            const int flags = ToQtTextFlags(c.align);
            const QString text = FromCp1252Lines(c.text);
            // The back colour fills just the measured text, not all of r. Measuring uses the
            // painter's font, so setFont has to come before it, and the fill before drawText.
            if (c.opaque)
                painter.fillRect(painter.boundingRect(r, flags, text).intersected(r), ToQColor(c.backColor));
            painter.setPen(ToQColor(c.color));
            painter.drawText(r, flags, text);
            painter.restore();
            break;
        }
        case ui::PaintCommand::Bitmap: {
            const QPixmap p = LoadBitmap(c.bitmap);
            if (!p.isNull()) {
                // The source has the size of r, so the image is cut and not scaled: with sourceX
                // 32 and a 16 wide r, columns 32 to 47 of a strip are drawn.
                painter.drawPixmap(r.topLeft(), p, QRect(c.sourceX, c.sourceY, r.width(), r.height()));
                break;
            }
            // An unregistered name draws nothing; only a registered bitmap whose image could not
            // be read gets the face below.
            if (!ui::FindBitmap(c.bitmap))
                break;
            // No image: a raised face of the bitmap's place.
            painter.fillRect(r, palette.color(QPalette::Button));
            painter.setPen(palette.color(QPalette::Light));
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(palette.color(QPalette::Dark));
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
            break;
        }
        }
    }
}

}  // namespace qtshell
