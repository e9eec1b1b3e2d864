/*
 * Keeps registry keys and values in one text file, parsed afresh for each lookup unless a batch
 * holds a copy. A call takes the process mutex, turns its handle into a full key path and finds
 * that path, with letter case folded, in a Store. Changes go through ModifyLocked, which adds a
 * lock between processes, loads the store, applies the change and writes the whole file back.
 * Handles stand only for paths, so a key is looked up again at each use. While a RegistryBatch is
 * open, the first change takes the lock and loads the copy, later calls work on it, and the last
 * Close writes it once.
 */
#include "win/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "detail.h"
#include "win/file_replace.h"
#include "win/regular_file.h"

// The store is a text file of our own, pure ASCII:
//   qpx-registry 1
//   K <key path>
//   V <type> <value name> <data>
// Key paths begin with the root's name ("HKEY_LOCAL_MACHINE\SOFTWARE\..."). Paths, names and
// data are written with every byte outside "!".."~" and every "%" as %XX, so an empty name is an
// empty field and fields never hold blanks. Keys keep the spelling they were created with.

namespace win {

namespace {

constexpr std::string_view kHeader = "qpx-registry 1";

// The data is kept as raw bytes whatever the type, with no NUL added or removed. The name is
// stored unfolded because the map in Key is indexed by the folded form, which Serialize does not
// write.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct Key {
    std::string path;                    // as spelled when created
    std::map<std::string, Value> values; // by folded name
};

// A file that does not exist gives an empty Store with readError 0, and that one may be saved. A
// nonzero readError means there is a file whose contents are unknown, so ModifyLocked refuses to
// change it.
struct Store {
    std::map<std::string, Key> keys;     // by folded path
    std::string problem;                 // "" when the file read cleanly
    bool damaged = false;                // the file holds bytes we could not read
    int readError = 0;                   // errno when the file is there but cannot be read
    std::string rawText;                 // the file as read, kept to save a damaged one
};

struct OpenKey {
    std::string path;                    // spelling used to open it
};

// Functions whose names end in Locked expect the caller to hold this mutex and do not take it
// themselves; it is not recursive, so taking it again in one of them would hang.
std::mutex mutex;                        // guards everything below
std::string storeOverride;
std::string lastProblem;
// The last problem printed to stderr. Since each lookup parses the file again, a lasting problem
// would otherwise be printed at every call.
std::string lastReported;
std::map<HKEY, OpenKey> handles;
HKEY nextHandle = 0x1000;

std::string_view RootName(HKEY key)
{
    switch (key) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    default: return {};
    }
}

bool IsRootName(std::string_view name)
{
    return detail::EqualNoCase(name, "HKEY_CLASSES_ROOT") || detail::EqualNoCase(name, "HKEY_CURRENT_USER") ||
           detail::EqualNoCase(name, "HKEY_LOCAL_MACHINE");
}

// Makes a field that SplitFields cannot cut in two: "My App" becomes "My%20App" and "50%" becomes
// "50%25". A backslash lies inside the plain range, so key paths stay readable in the file.
std::string Escape(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

// Returns -1 for anything but a hex digit. Lower case is accepted too, although Escape writes
// upper case only.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The reverse of Escape, and strict: a raw byte that Escape would have encoded, or a "%" without
// two hex digits after it, gives nullopt, so the line counts as damaged instead of being read
// wrongly.
std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            if (c <= 0x20 || c >= 0x7F)
                return std::nullopt;
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "%20" the "%" is at 0 and 0 + 2 is below the
        // size 3, while "%2" fails because 2 is not below 2.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// base followed by the components of subKey, each after a "\" (empty components dropped).
std::string JoinPath(std::string_view base, std::string_view subKey)
{
    std::string out(base);
    std::size_t pos = 0;
    // The loop also runs with pos equal to the size, where it finds an empty component and stops.
    // An empty subKey thus returns base unchanged, which the open and create calls rely on when
    // they compare the result with base. "\Software\\Demo\" adds just "\Software\Demo".
    while (pos <= subKey.size()) {
        std::size_t end = subKey.find('\\', pos);
        if (end == std::string_view::npos)
            end = subKey.size();
        if (end > pos) {
            out += '\\';
            out.append(subKey.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

// Adds a key and every key above it (as the registry has them).
Key& AddKey(Store& store, const std::string& path)
{
    // Each backslash ends the path of one ancestor: for "HKEY_CURRENT_USER\Software\Demo" the loop
    // adds "HKEY_CURRENT_USER" and then "HKEY_CURRENT_USER\Software". try_emplace leaves a key
    // that exists alone, with its values and its spelling.
    for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
        const std::string parent = path.substr(0, cut);
        store.keys.try_emplace(detail::FoldCase(parent), Key{parent, {}});
    }
    // The reference stays valid while other keys are added, because a std::map does not move its
    // elements. ParseLine keeps such a pointer from one line to the next.
    return store.keys.try_emplace(detail::FoldCase(path), Key{path, {}}).first->second;
}

// Empty fields are kept, since an unnamed value is written with two blanks in a row: "V 1  abc"
// gives "V", "1", "" and "abc". There is always at least one field, even for an empty line, so
// callers may look at fields[0].
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', pos);
        fields.push_back(line.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos));
        if (blank == std::string_view::npos)
            break;
        pos = blank + 1;
    }
    return fields;
}

// Reads one line into the store; false when it is damaged.
bool ParseLine(Store& store, std::string_view line, Key*& current)
{
    const auto fields = SplitFields(line);
    if (fields[0] != "V") {
        // Whatever this line was (a damaged key line, perhaps), the values after it do not
        // belong to the key read before it.
        current = nullptr;
        if (fields.size() != 2 || fields[0] != "K")
            return false;
        const auto path = Unescape(fields[1]);
        if (!path || path->empty())
            return false;
        // Without a backslash cut is npos and the whole path must be a root name. Paths under an
        // unknown root are refused because no handle could reach them.
        const std::size_t cut = path->find('\\');
        if (!IsRootName(std::string_view(*path).substr(0, cut)))
            return false;
        // A key line that repeats an earlier key continues it, so the values of both places end up
        // together.
        current = &AddKey(store, *path);
        return true;
    }
    // A damaged value line leaves current as it is, so the good values after it still reach their
    // key. Value lines before the first good key line fail here.
    if (fields.size() == 4 && fields[0] == "V" && current) {
        const std::string_view typeText = fields[1];
        // Ten digits are enough for the largest DWORD, 4294967295, and can't overflow the 64-bit
        // conversion below. A number such as 9999999999 passes this test and is refused by the
        // range check.
        if (typeText.empty() || typeText.size() > 10 || typeText.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const unsigned long long type = std::strtoull(std::string(typeText).c_str(), nullptr, 10);
        const auto name = Unescape(fields[2]);
        const auto data = Unescape(fields[3]);
        if (type > 0xFFFFFFFFull || !name || !data || (type == REG_DWORD && data->size() != 4))
            return false;
        // When a key holds the same name twice, in whatever letter case, the later line wins.
        current->values[detail::FoldCase(*name)] = Value{*name, static_cast<DWORD>(type), *data};
        return true;
    }
    return false;
}

// An override comes first, then XDG_CONFIG_HOME, then ".config" in the home folder. A relative
// XDG_CONFIG_HOME is ignored, as it would make the store depend on the current folder. The path is
// worked out anew at each call, so a change of the environment takes effect at once.
std::string StorePathLocked()
{
    if (!storeOverride.empty())
        return storeOverride;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else
        base = detail::HomeFolder() + "/.config";
    return base + "/qpx-toolkit/registry";
}

void NoteProblemLocked(const std::string& problem, bool report)
{
    lastProblem = problem;
    // Forgetting the printed text once things are well again lets the same problem be printed anew
    // if it comes back.
    if (problem.empty())
        lastReported.clear();
    if (report && !problem.empty() && problem != lastReported) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        lastReported = problem;
    }
}

// Always returns a usable Store: damaged lines are skipped and counted, and what could be read is
// kept. Writers must call it after taking the StoreLock, or another process could change the file
// between this read and their save.
Store LoadLocked(const std::string& path)
{
    Store store;
    auto text = detail::ReadWholeFile(path);
    if (!text) {
        // With no file, or no folder to hold it, the store is simply empty and nothing is
        // reported. Any other error is kept in readError for ModifyLocked.
        if (errno != ENOENT && errno != ENOTDIR) {
            store.readError = errno;
            store.problem = "registry store " + path + " cannot be read: " + FileErrorText(errno);
        }
        NoteProblemLocked(store.problem, true);
        return store;
    }
    store.rawText = std::move(*text);
    const std::string_view all(store.rawText);
    std::size_t lineNumber = 0;
    std::size_t badLines = 0;
    std::size_t firstBad = 0;
    Key* current = nullptr;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // A wrong first line marks the store damaged, but the lines after it are still parsed. An
        // empty file never gets here and counts as an empty store.
        if (lineNumber == 1) {
            if (line != kHeader) {
                ++badLines;
                firstBad = 1;
            }
            continue;
        }
        if (line.empty())
            continue;
        if (!ParseLine(store, line, current)) {
            if (badLines++ == 0)
                firstBad = lineNumber;
        }
    }
    // Serialize ends each line with a line feed, so a last line without one may have lost its tail
    // even if it parses: "V 1 name abcdef" cut to "V 1 name abc" looks valid. The shortened entry
    // is used, but the damage flag makes SaveLocked keep a copy first.
    if (!all.empty() && all.back() != '\n' && badLines == 0) {
        ++badLines;  // cut short while being written by something else
        firstBad = lineNumber;
    }
    if (badLines > 0) {
        store.damaged = true;
        store.problem = "registry store " + path + " is damaged (" + std::to_string(badLines) +
                        " unreadable line" + (badLines == 1 ? "" : "s") + ", first at line " +
                        std::to_string(firstBad) + "); the readable entries are used";
    }
    NoteProblemLocked(store.problem, true);
    return store;
}

// Map order puts keys in the order of their folded paths, so the same content gives the same text.
// Each value line follows its own key line, which is how ParseLine knows where it belongs.
std::string Serialize(const Store& store)
{
    std::string out(kHeader);
    out += '\n';
    for (const auto& [folded, key] : store.keys) {
        out += "K " + Escape(key.path) + '\n';
        for (const auto& [foldedName, value] : key.values)
            out += "V " + std::to_string(value.type) + ' ' + Escape(value.name) + ' ' + Escape(value.data) + '\n';
    }
    return out;
}

// Keeps a copy of a damaged store beside it before it is rewritten.
void SaveDamagedCopy(const std::string& path, const std::string& bytes)
{
    for (int n = 0; n < 1000; ++n) {
        std::string copy = path + ".damaged";
        if (n > 0) {
            copy += '.';
            copy += std::to_string(n);
        }
        // O_EXCL refuses a name that is already taken, so earlier copies are not overwritten; the
        // loop goes on to ".damaged.1", ".damaged.2" and so on. Mode 0600 keeps the copy private
        // to the user.
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        std::size_t done = 0;
        // write may take only part of the bytes, so the rest is offered again from where it
        // stopped.
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += static_cast<std::size_t>(w);
        }
        ::close(fd);
        return;
    }
}

// Serialises writers of all processes for the read-change-write of one store.
class StoreLock {
public:
    // Waits until no other process holds the lock. It is taken on a file beside the store, because
    // the store itself is replaced on every save and a lock on the old file would not hold back
    // those who open the new one.
    explicit StoreLock(const std::string& storePath)
    {
        fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StoreLock()
    {
        // Closing the descriptor gives up the lock. The lock file stays, so that all processes
        // keep locking the same one.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and the lock would end with whichever object
    // went first.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// The store kept in memory while batches are open (see RegistryBatch).
struct Batch {
    int depth = 0;
    std::string path;                    // the store it holds
    std::unique_ptr<StoreLock> lock;     // held from the first change to the close
    std::optional<Store> store;          // read at the first change
    bool changed = false;
};
Batch batch;

// Null until the batch's first change, so lookups before that still read the file and see what
// other processes write. Also null when the store path was changed after the batch opened.
Store* BatchStoreLocked(const std::string& path)
{
    return batch.depth > 0 && batch.store && batch.path == path ? &*batch.store : nullptr;
}

// The store as the calls see it: the batch's copy while one holds it, else the file.
const Store& ReadLocked(const std::string& path, Store& scratch)
{
    // A batch's copy is returned by reference and not copied; otherwise the result refers to
    // scratch, which must therefore live as long as the caller uses the store.
    if (const Store* held = BatchStoreLocked(path))
        return *held;
    scratch = LoadLocked(path);
    return scratch;
}

// Saves store over the file (keeping a damaged one aside first).
LONG SaveLocked(const std::string& path, const Store& store)
{
    if (store.damaged)
        SaveDamagedCopy(path, store.rawText);
    if (const int err = ReplaceFileAtomically(path, Serialize(store)); err != 0) {
        NoteProblemLocked("registry store " + path + " cannot be written: " + std::strerror(err), false);
        return static_cast<LONG>(ErrorFromErrno(err));
    }
    // A save that worked leaves a file without damage, so the noted problem is dropped.
    NoteProblemLocked("", false);
    return static_cast<LONG>(ERROR_SUCCESS);
}

// Applies change to the store under the writers' lock and saves it when change returns true;
// inside a batch the change goes to the batch's copy.
template <typename Change>
LONG ModifyLocked(Change&& change)
{
    const std::string path = StorePathLocked();
    const bool batched = batch.depth > 0 && batch.path == path;
    if (!batched || !batch.store) {
        std::error_code ec;
        // The folder must exist before StoreLock creates its lock file there.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    if (batched) {
        if (!batch.store) {
            // The lock comes before the load and stays with the batch, so no other process that
            // uses it can write between this read and the save in Close.
            batch.lock = std::make_unique<StoreLock>(path);
            batch.store = LoadLocked(path);
        }
        // The failed load stays in the batch, so later changes in it get the same error, changed
        // stays false and Close leaves the file alone.
        if (batch.store->readError != 0)
            return static_cast<LONG>(ErrorFromErrno(batch.store->readError));
        if (change(*batch.store))
            batch.changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    StoreLock lock(path);
    Store store = LoadLocked(path);
    if (store.readError != 0)
        return static_cast<LONG>(ErrorFromErrno(store.readError));  // never write over what we cannot read
    if (!change(store))
        return static_cast<LONG>(ERROR_SUCCESS);
    return SaveLocked(path, store);
}

// Full path of an open key; nullopt for an unknown handle.
std::optional<std::string> HandlePathLocked(HKEY key)
{
    // The predefined roots are never in handles, so they are recognised first and are valid
    // without having been opened.
    if (const std::string_view root = RootName(key); !root.empty())
        return std::string(root);
    const auto it = handles.find(key);
    if (it == handles.end())
        return std::nullopt;
    return it->second.path;
}

HKEY NewHandleLocked(const std::string& path)
{
    // Skips numbers in use, the root constants and 0, which the open and create calls store in the
    // result on failure.
    while (handles.count(nextHandle) != 0 || !RootName(nextHandle).empty() || nextHandle == 0)
        ++nextHandle;
    const HKEY handle = nextHandle++;
    handles[handle] = OpenKey{path};
    return handle;
}

LONG Result(DWORD code)
{
    return static_cast<LONG>(code);
}

}  // namespace

void SetRegistryStorePath(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(mutex);
    // A batch that is already open keeps the path it started with; calls after this one work
    // directly on the new store.
    storeOverride = path;
}

std::string RegistryStorePath()
{
    const std::lock_guard<std::mutex> guard(mutex);
    return StorePathLocked();
}

std::string RegistryStoreProblem()
{
    const std::lock_guard<std::mutex> guard(mutex);
    return lastProblem;
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return Result(ERROR_INVALID_PARAMETER);
    *result = 0;
    const std::lock_guard<std::mutex> guard(mutex);
    const auto base = HandlePathLocked(key);
    if (!base)
        return Result(ERROR_INVALID_HANDLE);
    const std::string path = JoinPath(*base, subKey ? subKey : "");
    Store scratch;
    const Store& store = ReadLocked(StorePathLocked(), scratch);
    // A root opened without a sub key is not looked up, so it opens even when the store is empty.
    // For an ordinary handle the lookup is made even without a sub key, since its key may be gone
    // from the file by now.
    if (path != *base || handles.count(key) != 0) {
        if (store.keys.count(detail::FoldCase(path)) == 0)
            return Result(ERROR_FILE_NOT_FOUND);
    }
    *result = path == *base && !RootName(key).empty() ? key : NewHandleLocked(path);
    return Result(ERROR_SUCCESS);
}

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result)
{
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, const char*, DWORD, REGSAM, const void*,
                    HKEY* result, DWORD* disposition)
{
    if (!result)
        return Result(ERROR_INVALID_PARAMETER);
    *result = 0;
    const std::lock_guard<std::mutex> guard(mutex);
    const auto base = HandlePathLocked(key);
    if (!base)
        return Result(ERROR_INVALID_HANDLE);
    const std::string path = JoinPath(*base, subKey ? subKey : "");
    bool created = false;
    const LONG status = ModifyLocked([&](Store& store) {
        // Returning false leaves the file unwritten, both for a key that exists and for a bare
        // root, which needs no entry to be opened.
        if (store.keys.count(detail::FoldCase(path)) != 0 || path == RootName(key))
            return false;
        AddKey(store, path);
        created = true;
        return true;
    });
    // No handle is given out when the key could not be saved. Inside a batch the file is written
    // later, so a write error shows up only in Close.
    if (status != Result(ERROR_SUCCESS))
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = path == *base && !RootName(key).empty() ? key : NewHandleLocked(path);
    return Result(ERROR_SUCCESS);
}

LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result)
{
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result,
                          nullptr);
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    if (data && !dataSize)
        return Result(ERROR_INVALID_PARAMETER);
    const std::lock_guard<std::mutex> guard(mutex);
    const auto path = HandlePathLocked(key);
    if (!path)
        return Result(ERROR_INVALID_HANDLE);
    Store scratch;
    const Store& store = ReadLocked(StorePathLocked(), scratch);
    const auto k = store.keys.find(detail::FoldCase(*path));
    if (k == store.keys.end())
        return Result(ERROR_FILE_NOT_FOUND);
    const auto v = k->second.values.find(detail::FoldCase(valueName ? valueName : ""));
    if (v == k->second.values.end())
        return Result(ERROR_FILE_NOT_FOUND);
    const Value& value = v->second;
    if (type)
        *type = value.type;
    const auto size = static_cast<DWORD>(value.data.size());
    if (!data) {
        if (dataSize)
            *dataSize = size;
        return Result(ERROR_SUCCESS);
    }
    // A buffer that is too small stays untouched while dataSize gets the size needed: for 5 stored
    // bytes and room for 4 the caller finds 5 and can ask again.
    if (*dataSize < size) {
        *dataSize = size;
        return Result(ERROR_MORE_DATA);
    }
    std::memcpy(data, value.data.data(), size);
    *dataSize = size;
    return Result(ERROR_SUCCESS);
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if ((!data && dataSize != 0) || (type == REG_DWORD && dataSize != 4))
        return Result(ERROR_INVALID_PARAMETER);
    const std::lock_guard<std::mutex> guard(mutex);
    const auto path = HandlePathLocked(key);
    if (!path)
        return Result(ERROR_INVALID_HANDLE);
    const std::string name = valueName ? valueName : "";
    std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string();
    return ModifyLocked([&](Store& store) {
        // Creates the key again if it has left the store since the handle was opened, and adds an
        // entry for a root that gets its first value.
        Key& k = AddKey(store, *path);
        Value& value = k.values[detail::FoldCase(name)];
        // An existing value keeps the spelling of its name; only its type and data are replaced.
        if (value.name.empty())
            value.name = name;
        value.type = type;
        value.data = std::move(bytes);
        return true;
    });
}

LONG RegCloseKey(HKEY key)
{
    if (!RootName(key).empty())
        return Result(ERROR_SUCCESS);
    const std::lock_guard<std::mutex> guard(mutex);
    return Result(handles.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
}

RegistryBatch::RegistryBatch()
{
    const std::lock_guard<std::mutex> guard(mutex);
    // Only the outermost batch picks the store; nested ones join it.
    if (batch.depth++ == 0)
        batch.path = StorePathLocked();
}

RegistryBatch::~RegistryBatch()
{
    (void)Close();
}

LONG RegistryBatch::Close()
{
    // Makes a second call harmless, so the destructor can follow an explicit Close without
    // lowering depth twice. Callers who want to know whether the save worked must call Close
    // themselves, as the destructor drops the result.
    if (closed_)
        return Result(ERROR_SUCCESS);
    closed_ = true;
    const std::lock_guard<std::mutex> guard(mutex);
    if (--batch.depth > 0)
        return Result(ERROR_SUCCESS);  // the outer batch writes
    // The state moves to a local that still owns the StoreLock, so the save runs under the lock,
    // which is released on return. The global is then reset explicitly, because a moved-from
    // optional still counts as holding a value.
    Batch ended = std::move(batch);
    batch = Batch{};
    return ended.changed ? SaveLocked(ended.path, *ended.store) : Result(ERROR_SUCCESS);
}

}  // namespace win
