#pragma once
// Message boxes and file choice go through one replaceable service: the program installs
// the one of its window layer, tests install a ScriptedDialogService that answers from a
// script and records what was asked. Nothing here ever blocks.

#include <deque>
#include <optional>
#include <string>
#include <vector>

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
    bool open = true;             // FALSE: a save dialog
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
};

// The installed service; without one, messages go to stderr and every choice is cancelled.
DialogService& CurrentDialogService();
// Installs service (nullptr restores the default). The caller keeps ownership.
void SetDialogService(DialogService* service);

int MessageBox(const std::string& text, const std::string& caption, unsigned type);
std::optional<std::string> ChooseFile(const FileDialogRequest& request);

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
