// Draws the viewer's small pictures into the folder given: the four action buttons in their
// enabled and disabled look, the trigger-now button, the scope's zoom button, the eight steps of the busy indicator
// and the program's icon, each named after its key.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 24;

QImage Blank()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Zero: a ring; zero all: two rings; self test: a tick; information: an "i".
void DrawAction(QPainter& p, int which, const QColor& ink)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 2.5);
    p.setPen(pen);
    switch (which) {
    case 0: p.drawEllipse(QRectF(5, 5, 14, 14)); break;
    case 1:
        p.drawEllipse(QRectF(2, 6, 12, 12));
        p.drawEllipse(QRectF(10, 6, 12, 12));
        break;
    case 2: {
        QPainterPath tick;
        tick.moveTo(4, 13);
        tick.lineTo(10, 19);
        tick.lineTo(20, 5);
        p.drawPath(tick);
        break;
    }
    default:
        p.setBrush(ink);
        p.drawEllipse(QRectF(10.5, 3, 3, 3));
        p.drawLine(QPointF(12, 9), QPointF(12, 21));
        break;
    }
}

bool Save(const QImage& image, const QString& folder, const char* key)
{
    const QString file = folder + "/" + key + ".png";
    if (image.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", file.toLocal8Bit().constData());
    return false;
}

// The four command buttons, each enabled (blue) and disabled (grey).
bool SaveActions(const QString& folder)
{
    const char* enabled[] = {"zeroSensPic", "zeroSensAllPic", "selfTestPic", "sensInfoPic"};
    const char* disabled[] = {"zeroSensDisPic", "zeroSensAllDisPic", "selfTestDisPic", "sensInfoDisPic"};
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
        for (bool on : {true, false}) {
            QImage image = Blank();
            QPainter p(&image);
            DrawAction(p, i, on ? QColor(0, 90, 200) : QColor(150, 150, 150));
            p.end();
            ok = Save(image, folder, on ? enabled[i] : disabled[i]) && ok;
        }
    }
    return ok;
}

// Trigger now: a rising edge with a flash.
bool SaveTriggerNow(const QString& folder)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 90, 200), 2.5));
    QPainterPath edge;
    edge.moveTo(2, 20);
    edge.lineTo(9, 20);
    edge.lineTo(9, 5);
    edge.lineTo(14, 5);
    p.drawPath(edge);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 160, 0));
    QPainterPath flash;
    flash.moveTo(19, 3);
    flash.lineTo(14, 13);
    flash.lineTo(18, 13);
    flash.lineTo(16, 22);
    flash.lineTo(22, 10);
    flash.lineTo(18, 10);
    flash.closeSubpath();
    p.drawPath(flash);
    p.end();
    return Save(image, folder, "trigNowPic");
}

// Zoom: a magnifier, with a minus while zoomed (picture 1: back out) and a plus while not.
bool SaveZoom(const QString& folder)
{
    bool ok = true;
    for (bool zoomed : {true, false}) {
        QImage image = Blank();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 90, 200), 2.5));
        p.drawEllipse(QRectF(3, 3, 13, 13));
        p.setPen(QPen(QColor(90, 60, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        p.setPen(QPen(QColor(0, 90, 200), 2));
        p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
        if (!zoomed)
            p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
        p.end();
        ok = Save(image, folder, zoomed ? "zoomOffPic" : "zoomOnPic") && ok;
    }
    return ok;
}

// Busy indicator: eight dots on a circle, the lit one moving on by one per step.
bool SaveBusy(const QString& folder)
{
    bool ok = true;
    for (int step = 1; step <= 8; ++step) {
        QImage image = Blank();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int dot = 0; dot < 8; ++dot) {
            const double angle = dot * M_PI / 4 - M_PI / 2;
            p.setBrush(dot == step - 1 ? QColor(0, 220, 0) : QColor(0, 90, 0));
            p.drawEllipse(QPointF(12 + 8 * std::cos(angle), 12 + 8 * std::sin(angle)), 2.5, 2.5);
        }
        p.end();
        const QByteArray key = "busy" + QByteArray::number(step);
        ok = Save(image, folder, key.constData()) && ok;
    }
    return ok;
}

// Start recording: a red dot in a ring.
bool SaveRecord(const QString& folder)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    p.drawEllipse(QRectF(6, 6, 12, 12));
    p.end();
    return Save(image, folder, "SubmitTimeButton");
}

// Reset statistics: an arrow turning back on itself.
bool SaveResetStat(const QString& folder)
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 90, 200);
    p.setPen(QPen(ink, 2.5));
    p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 270 * 16);
    QPainterPath head;
    head.moveTo(12, 0.5);
    head.lineTo(17.5, 4);
    head.lineTo(12, 7.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
    p.end();
    return Save(image, folder, "ResetStat");
}

// The program's icon: a power meter's dial, its needle well up the scale, on a blue tile.
bool SaveProgramIcon(const QString& folder)
{
    constexpr int kIconSize = 32;
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 60, 170));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(5, 7, 22, 22), 20 * 16, 140 * 16);
    p.setPen(QPen(QColor(255, 200, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 21), QPointF(23, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 21), 2.5, 2.5);
    p.end();
    return Save(image, folder, "SentavoIcon");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (auto save : {SaveActions, SaveTriggerNow, SaveZoom, SaveBusy, SaveRecord, SaveResetStat, SaveProgramIcon})
        ok = save(folder) && ok;
    return ok ? 0 : 1;
}
