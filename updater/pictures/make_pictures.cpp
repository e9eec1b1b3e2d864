// Draws the panel buttons' pictures into the folder given: the font button and the colour
// button, each raised (U), pressed (D) and greyed (X), 20 x 20, named after their keys; and the
// labelled buttons' faces, 64 x 22, one per state (normal, pushed, focused, pushed and focused,
// disabled) of each of their two variants, named after their resource numbers.

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPen>
#include <QSize>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <string>

namespace {

constexpr int kSize = 20;

enum class Look { Up, Down, Greyed };

// A raised face of size filled with face, with a light and a dark edge; pressed swaps them.
void DrawRaisedFace(QPainter& p, QSize size, bool pressed, const QColor& face, const QColor& dark)
{
    const int right = size.width() - 1;
    const int bottom = size.height() - 1;
    p.fillRect(0, 0, size.width(), size.height(), face);
    const QColor light(0xFF, 0xFF, 0xFF);
    p.setPen(pressed ? dark : light);
    p.drawLine(0, 0, right, 0);
    p.drawLine(0, 0, 0, bottom);
    p.setPen(pressed ? light : dark);
    p.drawLine(right, 0, right, bottom);
    p.drawLine(0, bottom, right, bottom);
}

void DrawFace(QPainter& p, Look look)
{
    DrawRaisedFace(p, QSize(kSize, kSize), look == Look::Down, QColor(0xE0, 0xE0, 0xE0), QColor(0x70, 0x70, 0x70));
}

// A serif "A" over a short underline.
void DrawFontGlyph(QPainter& p, Look look, int shift)
{
    const QColor ink = look == Look::Greyed ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x10, 0x10, 0x80);
    QFont font("Serif");
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(shift, shift - 1, kSize, kSize - 3), Qt::AlignCenter, "A");
    p.fillRect(5 + shift, 16 + shift, 10, 2, look == Look::Greyed ? ink : QColor(0xD0, 0x20, 0x20));
}

// Four colour swatches.
void DrawColourGlyph(QPainter& p, Look look, int shift)
{
    const QColor colours[] = {QColor(0xE0, 0x30, 0x30), QColor(0x30, 0xB0, 0x30), QColor(0x30, 0x50, 0xE0),
                              QColor(0xF0, 0xD0, 0x20)};
    for (int i = 0; i < 4; ++i) {
        QColor c = colours[i];
        if (look == Look::Greyed) {
            const int grey = qGray(c.rgb()) / 2 + 0x60;
            c = QColor(grey, grey, grey);
        }
        const int x = 4 + (i % 2) * 6 + shift;
        const int y = 4 + (i / 2) * 6 + shift;
        p.fillRect(x, y, 5, 5, c);
    }
}

// A labelled button's face in one state; the label is drawn over it at run time. Variant 1 is
// the lighter face.
QImage LabelledFace(int variant, int state)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 22;
    const bool pushed = state == 1 || state == 3;
    const bool focused = state == 2 || state == 3;
    const bool disabled = state == 4;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    QPainter p(&image);
    const QColor face = disabled ? QColor(0xD8, 0xD8, 0xD8) : variant == 0 ? QColor(0xC8, 0xD0, 0xE0) : QColor(0xE8, 0xEC, 0xF4);
    const QColor dark = disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x50, 0x50, 0x60);
    DrawRaisedFace(p, QSize(kWidth, kHeight), pushed, face, dark);
    if (focused) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DotLine));
        p.drawRect(3, 3, kWidth - 7, kHeight - 7);
    }
    p.end();
    return image;
}

bool Save(const QImage& image, const QString& folder, const char* key)
{
    const QString file = folder + "/" + key + ".png";
    if (image.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
    struct Picture {
        const char* key;
        bool font;
        Look look;
    };
    const Picture pictures[] = {
        {"IDB_FONTU", true, Look::Up},       {"IDB_FONTD", true, Look::Down},
        {"IDB_FONTX", true, Look::Greyed},   {"IDB_BCKCOLU", false, Look::Up},
        {"IDB_BCKCOLD", false, Look::Down}, {"IDB_BCKCOLX", false, Look::Greyed},
    };
    bool ok = true;
    for (const Picture& picture : pictures) {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        DrawFace(p, picture.look);
        const int shift = picture.look == Look::Down ? 1 : 0;
        if (picture.font)
            DrawFontGlyph(p, picture.look, shift);
        else
            DrawColourGlyph(p, picture.look, shift);
        p.end();
        ok = Save(image, folder, picture.key) && ok;
    }
    // Resource numbers of the labelled buttons' faces by variant and state.
    const int faces[2][5] = {{131, 127, 129, 144, 125}, {132, 128, 130, 145, 126}};
    for (int variant = 0; variant < 2; ++variant)
        for (int state = 0; state < 5; ++state)
            ok = Save(LabelledFace(variant, state), folder, std::to_string(faces[variant][state]).c_str()) && ok;
    return ok ? 0 : 1;
}
