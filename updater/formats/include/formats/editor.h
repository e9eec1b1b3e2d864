#pragma once
// Starting the text editor on a file, behind one replaceable function.

#include <cstdint>
#include <functional>
#include <string>

namespace updater {

struct EditorRequest {
    std::string path;  // absolute
    std::int32_t x = 10;
    std::int32_t y = 10;
    std::int32_t width = 400;
    std::int32_t height = 400;
};

// 0 when the editor started; otherwise the system error number. Nothing waits for the
// editor to end.
using EditorLauncher = std::function<std::int32_t(const EditorRequest&)>;

std::int32_t LaunchEditor(const EditorRequest& request);
// An empty launcher restores the default, which opens the file with the desktop's editor.
void SetEditorLauncher(EditorLauncher launcher);

class ScopedEditorLauncher {
public:
    explicit ScopedEditorLauncher(EditorLauncher launcher);
    ~ScopedEditorLauncher();
    ScopedEditorLauncher(const ScopedEditorLauncher&) = delete;
    ScopedEditorLauncher& operator=(const ScopedEditorLauncher&) = delete;

private:
    EditorLauncher previous_;
};

}  // namespace updater
