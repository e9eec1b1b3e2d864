/*
 * Routes message boxes and file, font and colour choices through one replaceable dialog service,
 * keeps the table of cursor handles, and edits menu items. The free dialog functions look up the
 * current service on each call: the installed one, or the built-in one that goes on to the ui
 * layer. The installed-service pointer has no lock, while the cursor table, handle counter and
 * current cursor share one mutex, which is released before the ui layer is called. Menu edits act
 * on the first item with a matching id and then tell the callback, if one is set.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "mfc/archive.h"
#include "mfc/cursor.h"
#include "mfc/dialogs.h"
#include "mfc/menu.h"
#include "mfc/object.h"
#include "runtime/metrics.h"
#include "ui/dialogs.h"

namespace mfc {

void CObject::Serialize(CArchive&) {}

// ---- dialogs ----

namespace {

// Empty parts are kept, because NormaliseFilter pairs parts by position: "a||b" gives "a", "",
// "b". A start equal to the size is still searched, so "a|" ends with an empty part and empty text
// gives one empty part.
std::vector<std::string> SplitBars(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

// Every call goes on to the window layer's service.
class UiDialogService final : public DialogService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        return ui::MsgBox(text, static_cast<int>(type), caption);
    }

    std::optional<std::string> ChooseFile(const FileDialogRequest& request) override
    {
        ui::FileDialogRequest r;
        r.save = !request.open;
        r.title = request.title;
        r.filter = NormaliseFilter(request.filter);
        r.initialName = request.fileName;
        r.initialDir = request.initialFolder;
        // Both "*.txt" and ".txt" come out as "txt". "*.*" is cut to "*", which the wildcard test
        // then leaves out.
        std::string ext = request.defaultExtension;
        if (ext.rfind("*.", 0) == 0)
            ext.erase(0, 2);
        if (!ext.empty() && ext[0] == '.')
            ext.erase(0, 1);
        // A wildcard is no extension to add.
        if (ext.find_first_of("*?") == std::string::npos)
            r.defaultExt = ext;
        r.overwritePrompt = (request.flags & OFN_OVERWRITEPROMPT) != 0;
        r.createPrompt = (request.flags & OFN_CREATEPROMPT) != 0;
        const std::optional<ui::FileDialogResult> chosen = ui::Dialogs().ChooseFile(r);
        // An empty path counts as a cancelled dialog, so a returned path has at least one
        // character.
        if (!chosen || chosen->path.empty())
            return std::nullopt;
        return chosen->path;
    }
};

UiDialogService g_uiService;
// Null selects g_uiService. The pointer does not own the service, which must stay alive for as
// long as it is installed.
DialogService* g_service = nullptr;

// Turns a height at 96 units per inch into points and drops its sign: -16 becomes 16 * 72 / 96 =
// 12. A height of 0 keeps the default size of FontSpec. The name is measured with a bound, since
// it may fill the array without a terminator.
runtime::FontSpec ToSpec(const LOGFONT& font)
{
    runtime::FontSpec spec;
    spec.name.assign(font.faceName, strnlen(font.faceName, sizeof font.faceName));
    if (font.height != 0)
        spec.size = std::abs(static_cast<double>(font.height)) * 72.0 / 96.0;
    spec.bold = font.weight >= 600;
    spec.italic = font.italic != 0;
    spec.underline = font.underline != 0;
    return spec;
}

}  // namespace

// Rebuilds the filter from complete label and pattern pairs. "Text|*.txt||*.log|" becomes
// "Text|*.txt|*.log|*.log": a missing label is replaced by its pattern, and the odd part at the
// end is dropped. A pair without a pattern is left out.
std::string NormaliseFilter(const std::string& filter)
{
    const std::vector<std::string> parts = SplitBars(filter);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            continue;
        if (parts[i + 1].empty())
            continue;
        if (!out.empty())
            out += '|';
        out += (parts[i].empty() ? parts[i + 1] : parts[i]) + '|' + parts[i + 1];
    }
    return out;
}

// Both arguments serve as the initial choice and are written only once a choice was made, so a
// cancelled dialog leaves them as they were.
bool DialogService::ChooseFont(LOGFONT& font, std::uint32_t& colour)
{
    ui::FontChoice initial;
    initial.font = ToSpec(font);
    initial.color = colour;
    // A weight outside 1 to 1000 goes in as 0, the same value that means "no exact weight" in the
    // answer below.
    initial.weight = font.weight > 0 && font.weight <= 1000 ? font.weight : 0;
    initial.strikeOut = font.strikeOut != 0;
    initial.charSet = font.charSet;
    const std::optional<ui::FontChoice> chosen = ui::Dialogs().ChooseFont(initial);
    if (!chosen)
        return false;
    // Starting from a copy keeps the fields that the dialog does not return.
    LOGFONT result = font;
    std::memset(result.faceName, 0, sizeof result.faceName);
    // At most one byte less than the array is copied, so the zeros set above still terminate a
    // long name.
    std::memcpy(result.faceName, chosen->font.name.data(),
                std::min(chosen->font.name.size(), sizeof result.faceName - 1));
    // The reverse of ToSpec, rounded and stored as a negative height: 10 points give 13.33, hence
    // -13.
    result.height = -static_cast<std::int32_t>(std::lround(chosen->font.size * 96.0 / 72.0));
    if (chosen->weight != 0)
        result.weight = chosen->weight;
    else if (chosen->font.bold != (font.weight >= 600))
        result.weight = chosen->font.bold ? 700 : 400;
    result.italic = chosen->font.italic ? 1 : 0;
    result.underline = chosen->font.underline ? 1 : 0;
    result.strikeOut = chosen->strikeOut ? 1 : 0;
    if (chosen->charSet)
        result.charSet = *chosen->charSet;
    font = result;
    colour = chosen->color & 0xFFFFFFu;
    return true;
}

bool DialogService::ChooseColor(std::uint32_t& colour)
{
    const std::optional<ui::Color> chosen = ui::Dialogs().ChooseColor(colour);
    if (!chosen)
        return false;
    colour = ui::ResolveColor(*chosen) & 0xFFFFFFu;
    return true;
}

DialogService& CurrentDialogService()
{
    return g_service != nullptr ? *g_service : g_uiService;
}

void SetDialogService(DialogService* service)
{
    g_service = service;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return CurrentDialogService().MessageBox(text, caption, type);
}

std::optional<std::string> ChooseFile(const FileDialogRequest& request)
{
    return CurrentDialogService().ChooseFile(request);
}

bool ChooseFont(LOGFONT& font, std::uint32_t& colour)
{
    return CurrentDialogService().ChooseFont(font, colour);
}

bool ChooseColor(std::uint32_t& colour)
{
    return CurrentDialogService().ChooseColor(colour);
}

// Remembers the service installed before, null included, so scopes can nest. They must end in
// reverse order, or a destructor puts back the wrong pointer.
ScopedDialogService::ScopedDialogService(DialogService& service) : previous_(g_service)
{
    g_service = &service;
}

ScopedDialogService::~ScopedDialogService()
{
    g_service = previous_;
}

// Records the call before answering it. Answers are used up from the front, and an empty queue
// answers IDOK.
int ScriptedDialogService::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    messages.push_back({text, caption, type});
    if (messageAnswers.empty())
        return IDOK;
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

// Once the queued answers are used up, a request is recorded and then treated as cancelled.
std::optional<std::string> ScriptedDialogService::ChooseFile(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return std::nullopt;
    std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

// ---- cursors ----

namespace {

constexpr HCURSOR kSharedBase = 0x10000;  // system cursors: kSharedBase + id

std::mutex g_cursorMutex;
std::map<HCURSOR, std::uint32_t> g_loaded;  // application cursors: handle -> resource id
HCURSOR g_nextCursor = 1;
HCURSOR g_current = 0;

}  // namespace

HCURSOR LoadCursor(std::uint32_t resourceId)
{
    std::lock_guard lock(g_cursorMutex);
    // Application handles stay between 1 and kSharedBase - 1. Zero is not handed out, and
    // CursorResourceId can tell the two kinds apart by range.
    const HCURSOR h = g_nextCursor++;
    if (g_nextCursor >= kSharedBase)
        g_nextCursor = 1;
    g_loaded[h] = resourceId;
    return h;
}

HCURSOR LoadStandardCursor(std::uint32_t cursorId)
{
    // The handle carries the id itself and has no table entry, so DestroyCursor returns false for
    // it and LiveCursorCount leaves it out.
    return kSharedBase + cursorId;
}

bool DestroyCursor(HCURSOR cursor)
{
    std::lock_guard lock(g_cursorMutex);
    return g_loaded.erase(cursor) != 0;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // The lock must end with this block: CursorResourceId below takes the same mutex, which a
    // thread may not lock twice.
    HCURSOR previous = 0;
    {
        std::lock_guard lock(g_cursorMutex);
        previous = g_current;
        g_current = cursor;
    }
    // The screen shows the wait cursors (the system's and the application's busy cursor) as
    // the hourglass, the arrow as the normal pointer; other cursors leave it as it is.
    const std::uint32_t id = CursorResourceId(cursor);
    if (id == IDC_WAIT || id == IDC_APP_BUSY)
        ui::Dialogs().SetScreenPointer(ui::kPointerHourglass);
    else if (id == IDC_ARROW)
        ui::Dialogs().SetScreenPointer(ui::kPointerDefault);
    return previous;
}

HCURSOR GetCursor()
{
    std::lock_guard lock(g_cursorMutex);
    return g_current;
}

// Gives 0 for a handle that is not in the table, such as one already destroyed.
std::uint32_t CursorResourceId(HCURSOR cursor)
{
    if (cursor >= kSharedBase)
        return cursor - kSharedBase;
    std::lock_guard lock(g_cursorMutex);
    const auto it = g_loaded.find(cursor);
    return it == g_loaded.end() ? 0 : it->second;
}

std::uint32_t LiveCursorCount()
{
    std::lock_guard lock(g_cursorMutex);
    return static_cast<std::uint32_t>(g_loaded.size());
}

// ---- menus ----

void CMenu::AppendItem(std::uint32_t id, const std::string& text, const std::string& popup)
{
    items_.push_back({id, text, false, popup});
}

// Returns the state before the change as 1 or 0, or -1 when no item has the id.
int CMenu::CheckMenuItem(std::uint32_t id, bool checked)
{
    for (Item& item : items_) {
        if (item.id == id) {
            const int previous = item.checked ? 1 : 0;
            item.checked = checked;
            if (onCheck) {
                // Calling a copy lets the handler replace or clear onCheck without destroying the
                // function that is running. The item is not touched afterwards, so the handler may
                // also change the menu.
                auto tell = onCheck;
                tell(id, checked);
            }
            return previous;
        }
    }
    return -1;
}

bool CMenu::ModifyMenu(std::uint32_t id, std::uint32_t newId, const std::string& text)
{
    for (Item& item : items_) {
        if (item.id != id)
            continue;
        // The check mark and popup stay with the item; only its id and text change.
        item.id = newId;
        item.text = text;
        if (onModify) {
            auto tell = onModify;
            tell(id, newId, text);
        }
        return true;
    }
    return false;
}

int CMenu::GetCheck(std::uint32_t id) const
{
    for (const Item& item : items_)
        if (item.id == id)
            return item.checked ? 1 : 0;
    return -1;
}

}  // namespace mfc
