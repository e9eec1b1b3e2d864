/*
 * Opens a file through a replaceable launcher, falling back to xdg-open when none is set.
 * g_launcher is shared and guarded by g_mutex; ScopedEditorLauncher replaces it for its own
 * lifetime and then restores the previous one.
 */
#include "formats/editor.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace updater {

namespace {

std::int32_t DefaultLaunch(const EditorRequest& request)
{
    const char* program = "xdg-open";
    std::string path = request.path;
    char* argv[] = {const_cast<char*>(program), path.data(), nullptr};
    pid_t pid = 0;
    // Returns the error number itself; zero means the program started, not that it opened the
    // file.
    const int error = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0)
        return error;
    // Reap the child when it ends; nothing waits for it here.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

std::mutex g_mutex;
EditorLauncher g_launcher;

EditorLauncher Current()
{
    std::lock_guard lock(g_mutex);
    return g_launcher;
}

}  // namespace

std::int32_t LaunchEditor(const EditorRequest& request)
{
    // Working on a copy lets the launcher run without the lock, so it may itself call
    // SetEditorLauncher.
    const EditorLauncher launcher = Current();
    return launcher ? launcher(request) : DefaultLaunch(request);
}

void SetEditorLauncher(EditorLauncher launcher)
{
    std::lock_guard lock(g_mutex);
    g_launcher = std::move(launcher);
}

ScopedEditorLauncher::ScopedEditorLauncher(EditorLauncher launcher) : previous_(Current())
{
    SetEditorLauncher(std::move(launcher));
}

// Nested scopes must end in reverse order to restore the right launcher.
ScopedEditorLauncher::~ScopedEditorLauncher()
{
    SetEditorLauncher(std::move(previous_));
}

}  // namespace updater
