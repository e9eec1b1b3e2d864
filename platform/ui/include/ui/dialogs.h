#pragma once
// Dialog services behind one interface: message box, input box, file choice, font and colour
// choice, clipboard text and the screen-wide wait cursor. The Qt shell installs one that shows
// real dialogs; headless runs and tests use ScriptedDialogs, which answers from a script and
// records every question, so nothing modal ever blocks.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/metrics.h"
#include "ui/types.h"

namespace ui {

// Message box style bits (buttons | icon | default button) and answers.
constexpr int kMbOk = 0x0;
constexpr int kMbOkCancel = 0x1;
constexpr int kMbAbortRetryIgnore = 0x2;
constexpr int kMbYesNoCancel = 0x3;
constexpr int kMbYesNo = 0x4;
constexpr int kMbRetryCancel = 0x5;
constexpr int kMbIconError = 0x10;
constexpr int kMbIconQuestion = 0x20;
constexpr int kMbIconExclamation = 0x30;
constexpr int kMbIconInformation = 0x40;
constexpr int kMbDefButton2 = 0x100;
constexpr int kMbDefButton3 = 0x200;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// The answers a message box of this style offers, in button order.
std::vector<int> MessageBoxButtons(int style);
// The answer of its default button.
int MessageBoxDefault(int style);

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    int style = kMbOk;
};

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

struct FileFilter {
    std::string description;
    std::string patterns;  // "*.txt" or "*.s2p;*.S2P"
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
// "Text|*.txt|All|*.*" -> {Text, *.txt}, {All, *.*}. An odd number of parts throws
// std::invalid_argument; an empty text gives no filters.
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filter;           // "Text|*.txt|All|*.*"
    int filterIndex = 1;          // preselected filter, 1-based
    std::string initialName;
    std::string initialDir;
    std::string defaultExt;       // without the dot; added to a name without extension
    bool overwritePrompt = false; // save: ask before replacing an existing file
    bool createPrompt = false;    // open: ask before naming a file that does not exist
    bool fileMustExist = false;   // open: refuse a missing file
    bool noReadOnly = false;      // refuse read-only files
};

struct FileDialogResult {
    std::string path;
    int filterIndex = 1;
};

// What a chosen path needs before the dialog may close with it.
enum class FileCheck {
    Accept,
    AskOverwrite,    // the file exists and overwritePrompt is set
    AskCreate,       // the file is missing and createPrompt is set
    RefuseMissing,   // the file is missing and must exist
    RefuseReadOnly,  // the file is read-only and noReadOnly is set
};
// The path with the default extension added when its name has none.
std::string WithDefaultExtension(const FileDialogRequest& request, const std::string& path);
// Checks a path (already completed by WithDefaultExtension) against the file system.
FileCheck CheckFileChoice(const FileDialogRequest& request, const std::string& path);

struct FontChoice {
    runtime::FontSpec font;
    Color color = 0;
    // 100..900 (400 normal, 700 bold); 0: from font.bold. A dialog answers with both set.
    int weight = 0;
    bool strikeOut = false;
    // 0 ANSI, 1 the system's default, 2 symbol...; none: not chosen (the caller keeps its own).
    std::optional<std::uint8_t> charSet = std::nullopt;
    // The weight in force: the set one, or what font.bold says.
    int EffectiveWeight() const { return weight != 0 ? weight : (font.bold ? 700 : 400); }
    friend bool operator==(const FontChoice& a, const FontChoice& b)
    {
        return a.font.name == b.font.name && a.font.size == b.font.size && a.font.bold == b.font.bold &&
               a.font.italic == b.font.italic && a.font.underline == b.font.underline && a.color == b.color &&
               a.EffectiveWeight() == b.EffectiveWeight() && a.strikeOut == b.strikeOut && a.charSet == b.charSet;
    }
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Returns one of the kId... answers.
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // nullopt when cancelled (an empty text is an answer).
    virtual std::optional<std::string> InputBox(const InputBoxRequest& request) = 0;
    virtual std::optional<FileDialogResult> ChooseFile(const FileDialogRequest& request) = 0;
    virtual std::optional<FontChoice> ChooseFont(const FontChoice& initial) = 0;
    virtual std::optional<Color> ChooseColor(Color initial) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string ClipboardText() = 0;
    // The screen-wide pointer: kPointerHourglass shows the wait cursor everywhere.
    virtual void SetScreenPointer(std::int16_t pointer) = 0;
    virtual std::int16_t ScreenPointer() const = 0;
};

// Answers from a script, records every question. Unscripted questions get the default
// button of a message box and "cancelled" from every other dialog, unless strict, where they
// throw std::logic_error naming the question.
class ScriptedDialogs : public DialogService {
public:
    // A scripted file answer; confirm answers the overwrite or create question if one comes.
    struct FileAnswer {
        std::string path;
        int filterIndex = 0;  // 0: the request's
        bool confirm = true;
    };

    void SetStrict(bool on) { strict_ = on; }

    // Queued answers, used in order.
    void AnswerMessageBox(int answer) { msgAnswers_.push_back(answer); }
    void AnswerInputBox(std::optional<std::string> answer) { inputAnswers_.push_back(std::move(answer)); }
    void AnswerFile(FileAnswer answer) { fileAnswers_.push_back(std::move(answer)); }
    void CancelFile() { fileAnswers_.push_back(std::nullopt); }
    void AnswerFont(std::optional<FontChoice> answer) { fontAnswers_.push_back(std::move(answer)); }
    void AnswerColor(std::optional<Color> answer) { colorAnswers_.push_back(answer); }
    // Or a handler per kind, asked when no queued answer is left (it may act, e.g. DoEvents).
    std::function<int(const MessageBoxRequest&)> OnMessageBox;
    std::function<std::optional<std::string>(const InputBoxRequest&)> OnInputBox;

    // What was asked, in order.
    std::vector<MessageBoxRequest> messageBoxes;
    std::vector<InputBoxRequest> inputBoxes;
    std::vector<FileDialogRequest> fileDialogs;
    std::vector<FontChoice> fontDialogs;
    std::vector<Color> colorDialogs;
    // Paths a file dialog refused or asked about: "overwrite <path>", "create <path>",
    // "missing <path>", "read-only <path>".
    std::vector<std::string> fileQuestions;
    std::vector<std::int16_t> pointerChanges;

    int MessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> InputBox(const InputBoxRequest& request) override;
    std::optional<FileDialogResult> ChooseFile(const FileDialogRequest& request) override;
    std::optional<FontChoice> ChooseFont(const FontChoice& initial) override;
    std::optional<Color> ChooseColor(Color initial) override;
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }
    std::string ClipboardText() override { return clipboard_; }
    void SetScreenPointer(std::int16_t pointer) override;
    std::int16_t ScreenPointer() const override { return pointer_; }

private:
    [[noreturn]] void Unscripted(const std::string& what) const;
    bool strict_ = false;
    std::deque<int> msgAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::deque<std::optional<FileAnswer>> fileAnswers_;
    std::deque<std::optional<FontChoice>> fontAnswers_;
    std::deque<std::optional<Color>> colorAnswers_;
    std::string clipboard_;
    std::int16_t pointer_ = kPointerDefault;
};

// The installed service (a built-in ScriptedDialogs without script until one is installed).
DialogService& Dialogs();
// The caller keeps ownership; nullptr restores the built-in one.
void SetDialogs(DialogService* service);

// Installs a ScriptedDialogs for a test's scope.
class ScopedDialogs {
public:
    ScopedDialogs() : previous_(&Dialogs()) { SetDialogs(&dialogs_); }
    ~ScopedDialogs() { SetDialogs(previous_); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;
    ScriptedDialogs& operator*() { return dialogs_; }
    ScriptedDialogs* operator->() { return &dialogs_; }

private:
    ScriptedDialogs dialogs_;
    DialogService* previous_;
};

// The classic calls. A message box without a caption takes the program's title
// (runtime::App().Title).
int MsgBox(const std::string& text, int style = kMbOk, const std::string& caption = {});
std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                    const std::string& defaultText = {});

}  // namespace ui
