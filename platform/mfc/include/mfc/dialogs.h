#pragma once
// Message boxes and file, font and colour choice go through one replaceable service. Unless
// one is installed here, every call goes on to the window layer's dialog service
// (ui::Dialogs()), so the program has one service: the shell's real dialogs, or a test's
// scripted ui::ScriptedDialogs. Tests of this layer alone may install a
// ScriptedDialogService instead. Nothing here ever blocks.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "mfc/types.h"

namespace mfc {

enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// File dialog flags.
enum : unsigned {
    OFN_OVERWRITEPROMPT = 0x0002,
    OFN_HIDEREADONLY = 0x0004,
    OFN_CREATEPROMPT = 0x2000,
};

struct FileDialogRequest {
    bool open = true;             // false: a save dialog
    std::string title;            // empty: the dialog's own
    std::string filter;           // "Text (*.txt)|*.txt|All Files (*.*)|*.*|"
    std::string defaultExtension;
    std::string fileName;         // proposed file
    std::string initialFolder;    // empty: the dialog's own choice
    unsigned flags = 0;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Returns the button pressed (IDOK, IDCANCEL, ...).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
    // Screen fonts with effects, started from font and colour; OK changes both. The
    // defaults ask the window layer's service.
    virtual bool ChooseFont(LOGFONT& font, std::uint32_t& colour);
    virtual bool ChooseColor(std::uint32_t& colour);
};

// The installed service; without one, the window layer's.
DialogService& CurrentDialogService();
// Installs service (nullptr restores the default). The caller keeps ownership.
void SetDialogService(DialogService* service);

int MessageBox(const std::string& text, const std::string& caption, unsigned type);
std::optional<std::string> ChooseFile(const FileDialogRequest& request);
bool ChooseFont(LOGFONT& font, std::uint32_t& colour);
bool ChooseColor(std::uint32_t& colour);

// The window layer's filter list from the framework's ("Text (*.txt)|*.txt|All|*.*|"): the
// closing "|" and empty pairs dropped, a description without patterns left out.
std::string NormaliseFilter(const std::string& filter);

class ScopedDialogService {
public:
    explicit ScopedDialogService(DialogService& service);
    ~ScopedDialogService();
    ScopedDialogService(const ScopedDialogService&) = delete;
    ScopedDialogService& operator=(const ScopedDialogService&) = delete;

private:
    DialogService* previous_;
};

// Answers from queues; an empty queue answers IDOK and cancels file choices.
class ScriptedDialogService : public DialogService {
public:
    struct Message {
        std::string text;
        std::string caption;
        unsigned type = 0;
    };

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;

    std::deque<int> messageAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<Message> messages;
    std::vector<FileDialogRequest> fileRequests;
};

}  // namespace mfc
