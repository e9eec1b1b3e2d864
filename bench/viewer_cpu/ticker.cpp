// The reference beside the viewer in viewer_cpu.sh: a window-less Qt program woken by a 1 ms
// timer and doing nothing else, i.e. the cost of waking a Qt program a thousand times a second.
#include <QApplication>
#include <QTimer>

namespace {
constexpr int kTickMs = 1;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [] {});
    ticker.start(kTickMs);
    return QApplication::exec();
}
