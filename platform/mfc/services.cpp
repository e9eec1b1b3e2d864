#include <cstdio>
#include <map>
#include <mutex>

#include "mfc/archive.h"
#include "mfc/cursor.h"
#include "mfc/dialogs.h"
#include "mfc/menu.h"
#include "mfc/object.h"

namespace mfc {

void CObject::Serialize(CArchive&) {}

// ---- dialogs ----

namespace {

class HeadlessDialogService final : public DialogService {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
    std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
};

HeadlessDialogService g_headless;
DialogService* g_service = nullptr;

}  // namespace

DialogService& CurrentDialogService()
{
    return g_service != nullptr ? *g_service : g_headless;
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

ScopedDialogService::ScopedDialogService(DialogService& service) : previous_(g_service)
{
    g_service = &service;
}

ScopedDialogService::~ScopedDialogService()
{
    g_service = previous_;
}

int ScriptedDialogService::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    messages.push_back({text, caption, type});
    if (messageAnswers.empty())
        return IDOK;
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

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
    const HCURSOR h = g_nextCursor++;
    if (g_nextCursor >= kSharedBase)
        g_nextCursor = 1;
    g_loaded[h] = resourceId;
    return h;
}

HCURSOR LoadStandardCursor(std::uint32_t cursorId)
{
    return kSharedBase + cursorId;
}

bool DestroyCursor(HCURSOR cursor)
{
    std::lock_guard lock(g_cursorMutex);
    return g_loaded.erase(cursor) != 0;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard lock(g_cursorMutex);
    const HCURSOR previous = g_current;
    g_current = cursor;
    return previous;
}

HCURSOR GetCursor()
{
    std::lock_guard lock(g_cursorMutex);
    return g_current;
}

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

void CMenu::AppendItem(std::uint32_t id, const std::string& text)
{
    items_.push_back({id, text, false});
}

int CMenu::CheckMenuItem(std::uint32_t id, bool checked)
{
    for (Item& item : items_) {
        if (item.id == id) {
            const int previous = item.checked ? 1 : 0;
            item.checked = checked;
            return previous;
        }
    }
    return -1;
}

int CMenu::GetCheck(std::uint32_t id) const
{
    for (const Item& item : items_)
        if (item.id == id)
            return item.checked ? 1 : 0;
    return -1;
}

}  // namespace mfc
