#pragma once
// A QApplication for the whole test program (offscreen), a virtual clock and the shell.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "qpx_test/qt_app.h"
#include "qtshell/loop.h"
#include "qtshell/shell.h"
#include "qtshell/widgets.h"

namespace qttest {

inline QApplication& TheApp() { return qpx_test::TheQtApp(); }

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
    {
        qtshell::SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
    }
    ~ShellTest() override
    {
        qtshell::SetErrorHandler(nullptr);
    }

    // Lets Qt deliver what is queued (layout, paint, posted events); never waits.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Press at from, move through the steps, release at to.
    static void Drag(QWidget* w, QPointF from, QPointF to, int steps = 4)
    {
        Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i)
            Mouse(w, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    struct AppInit {
        AppInit() { TheApp(); }
    } init_;
    platform::VirtualClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    qtshell::Application shell;
    std::vector<std::string> errors;
};

}  // namespace qttest
