/*
 * Decides what message boxes and file dialogs offer and accept, and provides a dialog service that
 * answers from queues instead of showing anything. MsgBox and InputBox go to the service returned
 * by Dialogs(), which is the installed one or else the built-in scripted one. The scripted service
 * records a request first and then looks for an answer, so the record includes requests that end
 * in an exception. File answers also pass the extension and existence rules before they are
 * accepted.
 */
#include "ui/dialogs.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "runtime/app.h"

namespace ui {

std::vector<int> MessageBoxButtons(int style)
{
    // Only the low four bits choose the button set; the rest of the style carries other flags,
    // such as the default button. Unlisted values give a single OK.
    switch (style & 0xF) {
    case kMbOkCancel:
        return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore:
        return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel:
        return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo:
        return {kIdYes, kIdNo};
    case kMbRetryCancel:
        return {kIdRetry, kIdCancel};
    default:
        return {kIdOk};
    }
}

int MessageBoxDefault(int style)
{
    std::vector<int> buttons = MessageBoxButtons(style);
    std::size_t which = (style & kMbDefButton3) ? 2 : (style & kMbDefButton2) ? 1 : 0;
    // A default beyond the last button falls back to the last one: asking for the third button of
    // a Yes/No box gives index 1, which is No.
    return buttons[std::min(which, buttons.size() - 1)];
}

// Splits "description|pattern" pairs: "Text|*.txt|All|*.*" gives two filters. Empty input gives no
// filters, and an odd number of parts throws.
std::vector<FileFilter> ParseFileFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    if (filter.empty())
        return {};
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // A trailing "|" (as in "Text|*.txt|") ends the list.
    if (parts.size() % 2 == 1 && parts.back().empty())
        parts.pop_back();
    if (parts.size() % 2 != 0)
        throw std::invalid_argument("file filter \"" + filter + "\" needs description|pattern pairs");
    std::vector<FileFilter> out;
    for (std::size_t i = 0; i < parts.size(); i += 2)
        out.push_back({parts[i], parts[i + 1]});
    return out;
}

std::string WithDefaultExtension(const FileDialogRequest& request, const std::string& path)
{
    if (request.defaultExt.empty() || path.empty())
        return path;
    std::filesystem::path p(path);
    // A name that has an extension is kept, and so is a path ending in a separator, which names no
    // file. The leading dot of the default is optional: "report" with "txt" or ".txt" gives
    // "report.txt".
    if (p.has_extension() || p.filename().empty())
        return path;
    std::string ext = request.defaultExt;
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    return path + "." + ext;
}

FileCheck CheckFileChoice(const FileDialogRequest& request, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    // A status that can't be read counts as a missing file rather than an error, because the
    // error_code overload reports failure without throwing.
    bool exists = !ec && fs::exists(st);
    if (exists && request.noReadOnly) {
        auto perms = st.permissions();
        // Read-only means that no write bit is set for anyone; it doesn't test whether this
        // process may write. This comes before the overwrite question, so a read-only file is
        // refused without asking.
        bool writable = (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) !=
                        fs::perms::none;
        if (!writable)
            return FileCheck::RefuseReadOnly;
    }
    if (request.save)
        return exists && request.overwritePrompt ? FileCheck::AskOverwrite : FileCheck::Accept;
    // Both rules apply to opening only, since a save has returned by now. With both flags set, a
    // missing file is refused and the create question isn't reached.
    if (!exists && request.fileMustExist)
        return FileCheck::RefuseMissing;
    if (!exists && request.createPrompt)
        return FileCheck::AskCreate;
    return FileCheck::Accept;
}

// ---------------------------------------------------------------- scripted service

void ScriptedDialogs::Unscripted(const std::string& what) const
{
    throw std::logic_error("unscripted " + what);
}

// Answers are tried in a fixed order: the queue, then the handler, then an exception in strict
// mode, and last the style's default button. InputBox follows the same order but ends as
// cancelled.
int ScriptedDialogs::MessageBox(const MessageBoxRequest& request)
{
    messageBoxes.push_back(request);
    if (!msgAnswers_.empty()) {
        int a = msgAnswers_.front();
        msgAnswers_.pop_front();
        return a;
    }
    if (OnMessageBox)
        return OnMessageBox(request);
    if (strict_)
        Unscripted("message box \"" + request.text + "\"");
    return MessageBoxDefault(request.style);
}

std::optional<std::string> ScriptedDialogs::InputBox(const InputBoxRequest& request)
{
    inputBoxes.push_back(request);
    if (!inputAnswers_.empty()) {
        auto a = std::move(inputAnswers_.front());
        inputAnswers_.pop_front();
        return a;
    }
    if (OnInputBox)
        return OnInputBox(request);
    if (strict_)
        Unscripted("input box \"" + request.prompt + "\"");
    return std::nullopt;
}

std::optional<FileDialogResult> ScriptedDialogs::ChooseFile(const FileDialogRequest& request)
{
    fileDialogs.push_back(request);
    // Strict mode objects only when no answer is queued at the start. If every queued answer is
    // turned down, the dialog ends as cancelled instead.
    if (fileAnswers_.empty() && strict_)
        Unscripted("file dialog \"" + request.title + "\"");
    // The dialog stays open through refused answers, as a real one would.
    while (!fileAnswers_.empty()) {
        std::optional<FileAnswer> a = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
        // A queued answer without a value stands for the user cancelling, and the answers behind
        // it stay for the next dialog.
        if (!a)
            return std::nullopt;
        std::string path = WithDefaultExtension(request, a->path);
        switch (CheckFileChoice(request, path)) {
        case FileCheck::Accept:
            // An answer with filter index 0 keeps the filter that the request came with.
            return FileDialogResult{path, a->filterIndex ? a->filterIndex : request.filterIndex};
        case FileCheck::AskOverwrite:
            fileQuestions.push_back("overwrite " + path);
            // Declining the question moves on to the next queued answer, just as a refused file
            // does.
            if (a->confirm)
                return FileDialogResult{path, a->filterIndex ? a->filterIndex : request.filterIndex};
            break;
        case FileCheck::AskCreate:
            fileQuestions.push_back("create " + path);
            if (a->confirm)
                return FileDialogResult{path, a->filterIndex ? a->filterIndex : request.filterIndex};
            break;
        case FileCheck::RefuseMissing:
            fileQuestions.push_back("missing " + path);
            break;
        case FileCheck::RefuseReadOnly:
            fileQuestions.push_back("read-only " + path);
            break;
        }
    }
    return std::nullopt;
}

std::optional<FontChoice> ScriptedDialogs::ChooseFont(const FontChoice& initial)
{
    fontDialogs.push_back(initial);
    if (!fontAnswers_.empty()) {
        auto a = std::move(fontAnswers_.front());
        fontAnswers_.pop_front();
        return a;
    }
    if (strict_)
        Unscripted("font dialog");
    return std::nullopt;
}

std::optional<Color> ScriptedDialogs::ChooseColor(Color initial)
{
    colorDialogs.push_back(initial);
    if (!colorAnswers_.empty()) {
        auto a = colorAnswers_.front();
        colorAnswers_.pop_front();
        return a;
    }
    if (strict_)
        Unscripted("colour dialog");
    return std::nullopt;
}

void ScriptedDialogs::SetScreenPointer(std::int16_t pointer)
{
    pointer_ = pointer;
    pointerChanges.push_back(pointer);
}

// ---------------------------------------------------------------- installed service

namespace {
DialogService* g_dialogs = nullptr;
ScriptedDialogs& BuiltIn()
{
    // Made on first use and never deleted, so it can still be used while other static objects are
    // being destroyed.
    static auto* d = new ScriptedDialogs;
    return *d;
}
}  // namespace

DialogService& Dialogs() { return g_dialogs ? *g_dialogs : BuiltIn(); }
// The pointer is stored without taking ownership, so the service must outlive its use. Null brings
// back the built-in one.
void SetDialogs(DialogService* service) { g_dialogs = service; }

int MsgBox(const std::string& text, int style, const std::string& caption)
{
    return Dialogs().MessageBox({text, caption.empty() ? runtime::App().Title : caption, style});
}

std::optional<std::string> InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText)
{
    return Dialogs().InputBox({prompt, title.empty() ? runtime::App().Title : title, defaultText});
}

}  // namespace ui
