#pragma once
// The one QApplication of a Qt test program (offscreen under QT_QPA_PLATFORM=offscreen). Qt
// allows a single instance per process, so every fixture of a program asks here for it.

#include <QApplication>

namespace qpx_test {

inline QApplication& TheQtApp()
{
    static int argc = 1;
    static char name[] = "qpx_qt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
    return *app;
}

}  // namespace qpx_test
