#pragma once
// The Qt shell: shows the windows of the headless layer on a real screen.
//
//   int main(int argc, char** argv)
//   {
//       return qtshell::Run(argc, argv, [] { mainWindow->Show(); });
//   }
//
// An Application installs the peer factory, the Qt-driven event loop, the metrics provider of
// the real screen and the dialog service of real Qt dialogs, and takes them out again when it
// ends. Run() calls the start function inside the loop, then runs Qt's event loop until the
// program quits (ui::Quit) or no window of the layer is loaded any more.

#include <functional>
#include <memory>
#include <string>

class QApplication;

namespace qtshell {

class QtLoop;

class Application {
public:
    // Uses the QApplication that exists, or makes one from argc/argv.
    Application(int& argc, char** argv);
    // Needs a QApplication to exist already.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The exit code: ui::Quit's, or 0 when the windows ran out (1 when the start function
    // failed without showing a window).
    int Run(const std::function<void()>& start);
    // Whether Qt's event loop is running under Run().
    bool Running() const { return running_; }

    QtLoop& EventLoop();
    static Application* Instance();

private:
    void Install();
    struct Parts;
    std::unique_ptr<QApplication> ownedApp_;
    std::unique_ptr<Parts> parts_;
    bool running_ = false;
};

int Run(int& argc, char** argv, const std::function<void()>& start);

// Every call from Qt into the layer goes through Guard: ui::QuitLoop ends Qt's loop with its
// exit code (outside Run's loop only the layer's loop unwinds), any other exception goes to
// the error handler (the program keeps running), and afterwards the loop's timer is re-armed
// and, once no window is loaded, the program ends.
void Guard(const std::function<void()>& call);
// Default: the message goes to stderr.
void SetErrorHandler(std::function<void(const std::string& message)> handler);

}  // namespace qtshell
