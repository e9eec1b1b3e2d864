#include "qtshell/shell.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <stdexcept>

#include "qtshell/loop.h"
#include "qtshell/services.h"
#include "qtshell/widgets.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/window.h"

namespace qtshell {

namespace {
Application* g_app = nullptr;
int g_guardDepth = 0;
int g_errors = 0;

std::function<void(const std::string&)>& ErrorHandler()
{
    static std::function<void(const std::string&)> handler;
    return handler;
}

constexpr const char* kInHandler = "unhandled error in an event handler";
constexpr const char* kInStart = "the program could not start";

void ReportError(const std::string& message, const char* where)
{
    ++g_errors;
    if (ErrorHandler())
        ErrorHandler()(message);
    else
        std::fprintf(stderr, "%s: %s\n", where, message.c_str());
}

// Ends Qt's loop for a quit. Qt's exit called while its application loop is not running
// stays pending until that loop starts, and every dialog opened meanwhile would close at
// once, unseen: outside Run's loop the request stays with the layer's loop alone, which
// unwinds to the caller.
void EndQtLoop(int exitCode)
{
    if (g_app && g_app->Running())
        QCoreApplication::exit(exitCode);
}

void GuardIn(const std::function<void()>& call, const char* where);
}  // namespace

void SetErrorHandler(std::function<void(const std::string& message)> handler) { ErrorHandler() = std::move(handler); }

void Guard(const std::function<void()>& call) { GuardIn(call, kInHandler); }

namespace {

void GuardIn(const std::function<void()>& call, const char* where)
{
    ++g_guardDepth;
    struct Depth {
        ~Depth() { --g_guardDepth; }
    } depth;
    try {
        call();
    } catch (const ui::QuitLoop& q) {
        EndQtLoop(q.exitCode);
    } catch (const std::exception& e) {
        ReportError(e.what(), where);
    } catch (...) {
        ReportError("unknown exception", where);
    }
    if (auto* loop = dynamic_cast<QtLoop*>(&ui::Loop()))
        loop->Rearm();
    // The program ends with its last window, as the layer's own Run does.
    if (g_guardDepth == 1 && g_app && g_app->Running() && ui::LoadedWindows().empty())
        QCoreApplication::exit(ui::Loop().QuitRequested() ? ui::Loop().ExitCode() : 0);
}

}  // namespace

struct Application::Parts {
    QtLoop loop;
    PeerFactory factory;
    QtMetrics metrics;
    QtDialogs dialogs;
    ui::PeerFactory* previousFactory = nullptr;
};

Application::Application(int& argc, char** argv)
{
    if (!QApplication::instance())
        ownedApp_ = std::make_unique<QApplication>(argc, argv);
    Install();
}

Application::Application()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::logic_error("qtshell::Application() needs a QApplication");
    Install();
}

void Application::Install()
{
    if (g_app)
        throw std::logic_error("only one qtshell::Application at a time");
    parts_ = std::make_unique<Parts>();
    parts_->previousFactory = ui::GetPeerFactory();
    ui::SetLoop(&parts_->loop);
    ui::SetPeerFactory(&parts_->factory);
    runtime::SetMetrics(&parts_->metrics);
    ui::SetDialogs(&parts_->dialogs);
    // Qt took the user's locale when its application object was made; printf-style formats
    // and number reading must not write or read "0,5" under a decimal-comma locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);  // hidden windows of the layer still count
    g_app = this;
}

Application::~Application()
{
    // Windows go while their peers can still reach Qt.
    ui::ResetForms();
    for (ui::Window* w : ui::LoadedWindows())
        w->Unload(ui::kUnloadAppQuit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::SetDialogs(nullptr);
    runtime::SetMetrics(nullptr);
    ui::SetPeerFactory(parts_->previousFactory);
    ui::SetLoop(nullptr);
    g_app = nullptr;
    parts_.reset();
}

Application* Application::Instance() { return g_app; }

QtLoop& Application::EventLoop() { return parts_->loop; }

int Application::Run(const std::function<void()>& start)
{
    QtLoop& loop = parts_->loop;
    loop.ResetQuit();
    const int errorsBefore = g_errors;
    bool startFailed = false;
    GuardIn(
        [&] {
            try {
                start();
            } catch (const ui::QuitLoop&) {
                throw;
            } catch (...) {
                startFailed = true;
                throw;
            }
        },
        kInStart);
    if (loop.QuitRequested())
        return loop.ExitCode();
    // A start that threw is no success, even when it left windows loaded but never shown: the
    // program ends rather than live on without a window.
    if (startFailed)
        return 1;
    if (ui::LoadedWindows().empty())
        return g_errors != errorsBefore ? 1 : 0;
    running_ = true;
    int code = QApplication::exec();
    running_ = false;
    return loop.QuitRequested() ? loop.ExitCode() : code;
}

int Run(int& argc, char** argv, const std::function<void()>& start)
{
    Application app(argc, argv);
    return app.Run(start);
}

}  // namespace qtshell
