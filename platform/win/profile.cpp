#include "win/profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "detail.h"
#include "profile_edit.h"
#include "profile_line.h"
#include "win/file_replace.h"
#include "win/path.h"

namespace win {

namespace {

using detail::EqualNoCase;
using detail::FoldCase;
using detail::LineKind;
using detail::TrimBlanks;

// One line of the file as offsets into its text. The line end ("\r\n", "\n", a lone "\r" at the
// end of the file, or nothing) is not part of the content.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
    LineKind kind = LineKind::Other;
    std::size_t nameAt = 0;   // section or key name, trimmed (offsets: the text may move)
    std::size_t nameLength = 0;
    std::size_t valueAt = 0;  // Key: offset just after "="
    int section = -1;         // index of the section header line this line belongs to
};

struct Profile {
    std::string text;
    std::vector<Line> lines;
    // The header lines of each section by folded name, in file order, so that a key is looked
    // for in its section's lines only.
    std::unordered_map<std::string, std::vector<std::size_t>> sections;

    // The header lines of section, in file order; nullptr when it has none.
    const std::vector<std::size_t>* HeadersOf(std::string_view section) const
    {
        const auto it = sections.find(FoldCase(section));
        return it == sections.end() ? nullptr : &it->second;
    }
    // Calls visit(line) for each line after the header line until the next header.
    template <typename Visit>
    void ForEachLineUnder(std::size_t header, Visit&& visit) const
    {
        for (std::size_t i = header + 1; i < lines.size() && lines[i].kind != LineKind::Section; ++i)
            visit(lines[i]);
    }

    std::string_view Content(const Line& line) const
    {
        return std::string_view(text).substr(line.begin, line.contentEnd - line.begin);
    }
    std::string_view Name(const Line& line) const
    {
        return std::string_view(text).substr(line.nameAt, line.nameLength);
    }
    std::string_view LineEnd(const Line& line) const
    {
        return std::string_view(text).substr(line.contentEnd, line.end - line.contentEnd);
    }
    bool InSection(const Line& line, std::string_view section) const
    {
        return line.section >= 0 && EqualNoCase(Name(lines[static_cast<std::size_t>(line.section)]), section);
    }
    // The file's own line end: that of its first complete line, CR LF when it has none.
    std::string NewLine() const
    {
        for (const Line& line : lines) {
            const std::string_view end = LineEnd(line);
            if (!end.empty() && end.back() == '\n')
                return std::string(end);
        }
        return "\r\n";
    }
};

void SetName(const Profile& profile, Line& line, std::string_view name)
{
    line.nameAt = static_cast<std::size_t>(name.data() - profile.text.data());
    line.nameLength = name.size();
}

void Classify(const Profile& profile, Line& line, int currentSection)
{
    const detail::LineShape shape = detail::ShapeOfLine(profile.Content(line));
    line.section = currentSection;
    line.kind = shape.kind;
    if (shape.kind != LineKind::Other)
        SetName(profile, line, shape.name);
    if (shape.kind == LineKind::Key)
        line.valueAt = line.begin + shape.valueAt;
}

void Parse(Profile& profile)
{
    profile.lines.clear();
    profile.sections.clear();
    const std::string& text = profile.text;
    int currentSection = -1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) {
            line.end = text.size();
            line.contentEnd = (text.back() == '\r') ? text.size() - 1 : text.size();
        } else {
            line.end = lf + 1;
            line.contentEnd = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
        }
        Classify(profile, line, currentSection);
        if (line.kind == LineKind::Section) {
            currentSection = static_cast<int>(profile.lines.size());
            line.section = currentSection;
            profile.sections[FoldCase(profile.Name(line))].push_back(profile.lines.size());
        }
        profile.lines.push_back(line);
        pos = line.end;
    }
}

std::atomic<std::uint64_t> fileReads{0};

// The bytes of a file; nullopt (errno set) when it exists but cannot be read. A missing file
// reads as empty. info, when given, receives the status of the file read.
std::optional<std::string> LoadText(const std::string& path, bool* missing = nullptr, struct stat* info = nullptr)
{
    ++fileReads;
    auto data = detail::ReadWholeFile(path, info);
    if (missing)
        *missing = !data && errno == ENOENT;
    if (!data && errno == ENOENT)
        return std::string();
    return data;
}

// The profile of a file, as LoadText reads it.
std::optional<Profile> Load(const std::string& path, bool* missing = nullptr, struct stat* info = nullptr)
{
    auto text = LoadText(path, missing, info);
    if (!text)
        return std::nullopt;
    Profile profile;
    profile.text = std::move(*text);
    Parse(profile);
    return profile;
}

// What tells one content of a file from another without reading it. The change time moves with
// every write, also one that sets the modification time back (cp -p over the file); the inode
// with every replacement by rename.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;

    static std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }
    explicit FileStamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(Nanoseconds(info.st_mtim)),
          changed(Nanoseconds(info.st_ctim))
    {
    }
    bool operator==(const FileStamp&) const = default;
};

// A file system stamps times at a coarse grain (a clock tick, up to 2 s on some), so a file
// changed again within the grain of its last change may keep its stamp. A copy is only trusted
// once its file has been still for longer than that.
constexpr std::int64_t kSettleNanoseconds = 2'000'000'000;

std::int64_t CoarseNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return FileStamp::Nanoseconds(now);
}

// The parsed copies of the files read last, by path, so that reading many keys reads and parses
// a file once instead of once per key. A settled copy serves while its file keeps its stamp. A
// copy read while its file was young cannot tell a later change by the stamp: its file is read
// again at each use, and only the parse is saved while the bytes stay the same. Any write
// through the profile functions drops them all.
struct CachedProfile {
    FileStamp stamp;
    std::int64_t readAt = 0;  // the coarse time just before its bytes were read
    Profile profile;

    // The file had been still for longer than the time grain when it was read.
    bool Settled() const { return readAt - stamp.changed > kSettleNanoseconds; }
};
constexpr std::size_t kCachedFiles = 4;
std::map<std::string, CachedProfile> readCache;

// The kept copy of path, settled and its file still looking as it did; nullptr otherwise.
// Caller holds profileMutex.
const Profile* SettledCopy(const std::string& path)
{
    const auto it = readCache.find(path);
    if (it == readCache.end() || !it->second.Settled())
        return nullptr;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && it->second.stamp == FileStamp(info))
        return &it->second.profile;
    readCache.erase(it);
    return nullptr;
}

// The copy to use for text just read at readAt: the kept one when it was parsed from the same
// bytes, else text parsed and kept. Caller holds profileMutex.
const Profile& KeepCopy(const std::string& path, const struct stat& info, std::int64_t readAt, std::string&& text)
{
    const auto it = readCache.find(path);
    if (it != readCache.end() && it->second.profile.text == text) {
        it->second.stamp = FileStamp(info);
        it->second.readAt = readAt;
        return it->second.profile;
    }
    if (readCache.size() >= kCachedFiles && it == readCache.end())
        readCache.erase(readCache.begin());
    CachedProfile copy{FileStamp(info), readAt, Profile{}};
    copy.profile.text = std::move(text);
    Parse(copy.profile);
    return readCache.insert_or_assign(path, std::move(copy)).first->second.profile;
}

// The copy of one file that an open batch keeps, as the profile functions see it.
struct Batch {
    int depth = 0;          // batches opened on the file and not yet closed
    bool existed = false;   // the file was there when it was loaded
    // Read on first use, with every write of the batch applied; a file that cannot be read
    // stays unloaded.
    std::optional<detail::ProfileEdit> copy;
    bool written = false;   // some write would have replaced (or created) the file
};

// Guards the batches and makes each read-change-replace one step for the threads of this
// process.
std::mutex profileMutex;
std::map<std::string, Batch> batches;  // by BatchKey

// One spelling per file, so that "dir/./x.ini" and "x.ini" run in dir join one batch.
std::string BatchKey(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// The open batch of path; nullptr when there is none.
Batch* FindBatch(const std::string& path)
{
    if (batches.empty())
        return nullptr;
    const auto it = batches.find(BatchKey(path));
    return it == batches.end() ? nullptr : &it->second;
}

// Reads the file into the batch at its first use; false (errno set) when it cannot be read,
// and the batch then stays unloaded.
bool EnsureLoaded(Batch& batch, const std::string& path)
{
    if (batch.copy)
        return true;
    // The batch's reads go to its own copy, and its close drops the kept ones anyway.
    readCache.erase(path);
    bool missing = false;
    auto text = LoadText(path, &missing);
    if (!text)
        return false;
    batch.existed = !missing;
    batch.copy.emplace(std::move(*text));
    return true;
}

// The batch's copy of path when one is open and the file can be read; nullptr otherwise, with
// failed set when the file cannot be read. Caller holds profileMutex.
detail::ProfileEdit* BatchCopy(const std::string& path, bool& failed)
{
    Batch* batch = FindBatch(path);
    failed = batch && !EnsureLoaded(*batch, path);
    return batch && !failed ? &*batch->copy : nullptr;
}

// Calls use with the profile of path when no batch is open on it; false when the file cannot
// be read. Caller holds profileMutex.
template <typename Use>
bool WithProfile(const std::string& path, Use&& use)
{
    if (const Profile* cached = SettledCopy(path)) {
        use(*cached);
        return true;
    }
    const std::int64_t readAt = CoarseNow();
    bool missing = false;
    struct stat info {};
    auto text = LoadText(path, &missing, &info);
    if (!text)
        return false;
    if (missing) {
        readCache.erase(path);
        use(Profile{});
        return true;
    }
    use(KeepCopy(path, info, readAt, std::move(*text)));
    return true;
}

std::string_view ValueOf(const Profile& profile, const Line& line)
{
    return detail::ValueOfLine(profile.Content(line), line.valueAt - line.begin);
}

// The first line of key in the section's occurrences, taken in file order.
const Line* FindKey(const Profile& profile, std::string_view section, std::string_view key)
{
    const std::vector<std::size_t>* headers = profile.HeadersOf(section);
    if (!headers)
        return nullptr;
    for (const std::size_t header : *headers)
        for (std::size_t i = header + 1; i < profile.lines.size(); ++i) {
            const Line& line = profile.lines[i];
            if (line.kind == LineKind::Section)
                break;
            if (line.kind == LineKind::Key && EqualNoCase(profile.Name(line), key))
                return &line;
        }
    return nullptr;
}

// The value of section/key, nullopt when the file, section or key is missing.
std::optional<std::string> Lookup(std::string_view section, std::string_view key,
                                  std::string_view fileName)
{
    const std::string path = MapPath(fileName);
    std::optional<std::string> value;
    const std::lock_guard<std::mutex> guard(profileMutex);
    bool failed = false;
    if (const detail::ProfileEdit* copy = BatchCopy(path, failed))
        return copy->Value(TrimBlanks(section), TrimBlanks(key));
    if (failed)
        return value;
    WithProfile(path, [&](const Profile& profile) {
        if (const Line* line = FindKey(profile, TrimBlanks(section), TrimBlanks(key)))
            value = std::string(ValueOf(profile, *line));
    });
    return value;
}

// NUL-separated list of distinct names: sections (section == nullopt) or keys of a section.
std::string NameList(std::optional<std::string_view> section, std::string_view fileName)
{
    std::string list;
    const std::string path = MapPath(fileName);
    const std::lock_guard<std::mutex> guard(profileMutex);
    bool failed = false;
    if (const detail::ProfileEdit* copy = BatchCopy(path, failed))
        return section ? copy->KeyNames(*section) : copy->SectionNames();
    if (failed)
        return list;
    const auto add = [&list](std::string_view name) {
        list.append(name);
        list.push_back('\0');
    };
    WithProfile(path, [&](const Profile& profile) {
        if (!section) {
            // Each name at its first header, in its first spelling.
            for (std::size_t i = 0; i < profile.lines.size(); ++i)
                if (profile.lines[i].kind == LineKind::Section &&
                    profile.HeadersOf(profile.Name(profile.lines[i]))->front() == i)
                    add(profile.Name(profile.lines[i]));
            return;
        }
        const std::vector<std::size_t>* headers = profile.HeadersOf(*section);
        if (!headers)
            return;
        std::vector<std::string_view> seen;
        for (const std::size_t header : *headers)
            profile.ForEachLineUnder(header, [&](const Line& line) {
                if (line.kind != LineKind::Key)
                    return;
                const std::string_view name = profile.Name(line);
                if (std::any_of(seen.begin(), seen.end(), [&](std::string_view s) { return EqualNoCase(s, name); }))
                    return;
                seen.push_back(name);
                add(name);
            });
    });
    return list;
}

DWORD CopyOut(std::string_view text, char* buffer, DWORD size)
{
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    if (n < text.size())
        SetLastError(ERROR_MORE_DATA);
    return static_cast<DWORD>(n);
}

DWORD CopyList(std::string_view list, char* buffer, DWORD size)
{
    // list holds names each ended by NUL; the whole ends with one more NUL.
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL FailedReplace(int err)
{
    return Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err));
}

// Makes sure the line ends with a complete line end before something is put after it.
void CompleteLineEnd(std::string& out, std::string_view lineEnd, const std::string& newLine)
{
    if (lineEnd.empty())
        out += newLine;
    else if (lineEnd == "\r")
        out += '\n';
}

// key == nullopt: delete the section; value == nullopt: delete the key.
BOOL Write(std::string_view sectionIn, std::optional<std::string_view> keyIn,
           std::optional<std::string_view> value, std::string_view fileName)
{
    const std::string_view section = TrimBlanks(sectionIn);
    const std::string_view key = keyIn ? TrimBlanks(*keyIn) : std::string_view();
    if (fileName.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        (value && HasLineBreakOrNul(*value)) || key.find('=') != std::string_view::npos ||
        (!key.empty() && (key.front() == '[' || key.front() == ';')))
        return Fail(ERROR_INVALID_PARAMETER);

    const std::string path = MapPath(fileName);
    const std::lock_guard<std::mutex> guard(profileMutex);
    if (Batch* batch = FindBatch(path)) {
        if (!EnsureLoaded(*batch, path))
            return Fail(ErrorFromErrno(errno));
        detail::ProfileEdit& copy = *batch->copy;
        const bool changed = !keyIn ? copy.DeleteSection(section)
                             : !value ? copy.DeleteKey(section, key)
                                      : copy.Set(section, key, *value);
        batch->written = batch->written || changed;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    bool missing = false;
    const std::optional<Profile> loaded = Load(path, &missing);
    if (!loaded)
        return Fail(ErrorFromErrno(errno));
    const Profile& profile = *loaded;
    const std::string newLine = profile.NewLine();
    std::string out;
    out.reserve(profile.text.size() + section.size() + key.size() + (value ? value->size() : 0) + 8);

    if (!keyIn || !value) {
        // Deletion: drop the section (header and its lines) or the key lines.
        for (const Line& line : profile.lines) {
            const bool drop = !keyIn ? profile.InSection(line, section)
                                     : (line.kind == LineKind::Key && EqualNoCase(profile.Name(line), key) &&
                                        profile.InSection(line, section));
            if (!drop)
                out.append(profile.text, line.begin, line.end - line.begin);
        }
    } else if (const Line* existing = FindKey(profile, section, key)) {
        std::size_t keep = existing->valueAt;
        while (keep < existing->contentEnd && (profile.text[keep] == ' ' || profile.text[keep] == '\t'))
            ++keep;
        out.append(profile.text, 0, keep);
        out.append(*value);
        out.append(profile.text, existing->contentEnd, std::string::npos);
    } else {
        // After the last key of the first matching section, or right after its header.
        const Line* after = nullptr;
        for (const Line& line : profile.lines) {
            if (!profile.InSection(line, section))
                continue;
            if (!after || line.kind == LineKind::Key)
                after = &line;
            if (line.kind == LineKind::Section && after != &line)
                break;  // a later duplicate of the section
        }
        const std::string entry = std::string(key) + "=" + std::string(*value) + newLine;
        if (after) {
            out.append(profile.text, 0, after->end);
            CompleteLineEnd(out, profile.LineEnd(*after), newLine);
            out += entry;
            out.append(profile.text, after->end, std::string::npos);
        } else {
            out = profile.text;
            if (!profile.lines.empty())
                CompleteLineEnd(out, profile.LineEnd(profile.lines.back()), newLine);
            out += "[" + std::string(section) + "]" + newLine + entry;
        }
    }

    // Nothing changed (a deletion from a missing file creates nothing either).
    const bool unchanged = missing ? out.empty() : out == profile.text;
    if (!unchanged) {
        readCache.clear();
        if (const int err = ReplaceFileAtomically(path, out, missing ? nullptr : &profile.text);
            err != 0)
            return FailedReplace(err);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

int LeadingInt(std::string_view text)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<long long>(value * 10 + (c - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                              char* buffer, DWORD size, const char* fileName)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    const std::string_view file = fileName ? fileName : "";
    if (!section)
        return CopyList(NameList(std::nullopt, file), buffer, size);
    if (!key)
        return CopyList(NameList(TrimBlanks(section), file), buffer, size);
    if (const auto value = Lookup(section, key, file))
        return CopyOut(*value, buffer, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    std::string_view fallback = defaultText ? defaultText : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);
    const DWORD n = CopyOut(fallback, buffer, size);
    if (GetLastError() != ERROR_MORE_DATA)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return n;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultText, std::string_view fileName)
{
    if (auto value = Lookup(section, key, fileName)) {
        SetLastError(ERROR_SUCCESS);
        return std::move(*value);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    while (!defaultText.empty() && (defaultText.back() == ' ' || defaultText.back() == '\t'))
        defaultText.remove_suffix(1);
    return std::string(defaultText);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         std::string_view fileName)
{
    const auto value = Lookup(section, key, fileName);
    SetLastError(value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return value ? LeadingInt(*value) : defaultValue;
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    if (!section || !key || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return defaultValue;
    }
    return GetPrivateProfileInt(std::string_view(section), std::string_view(key), defaultValue,
                                std::string_view(fileName));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName)
{
    if (!section || !fileName)
        return Fail(ERROR_INVALID_PARAMETER);
    return Write(section, key ? std::optional<std::string_view>(key) : std::nullopt,
                 value ? std::optional<std::string_view>(value) : std::nullopt, fileName);
}

BOOL WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName)
{
    return Write(section, key, value, fileName);
}

std::uint64_t ProfileFileReads()
{
    return fileReads.load();
}

ProfileBatch::ProfileBatch(std::string_view fileName) : path_(MapPath(fileName)), key_(BatchKey(path_))
{
    const std::lock_guard<std::mutex> guard(profileMutex);
    ++batches[key_].depth;
}

ProfileBatch::~ProfileBatch()
{
    (void)Close();
}

BOOL ProfileBatch::Close()
{
    if (closed_)
        return TRUE;
    closed_ = true;
    const std::lock_guard<std::mutex> guard(profileMutex);
    const auto it = batches.find(key_);
    if (it == batches.end() || --it->second.depth > 0)
        return TRUE;  // the outer batch writes
    const Batch batch = std::move(it->second);
    batches.erase(it);
    readCache.clear();
    // A copy that ends as it began needs no replacement (per-key writes would have left the same
    // bytes); a missing file that was written to is created, even when empty.
    if (batch.written) {
        const std::string text = batch.copy->Text();
        const std::string& original = batch.copy->Original();
        if (!batch.existed || text != original)
            if (const int err = ReplaceFileAtomically(path_, text, batch.existed ? &original : nullptr); err != 0)
                return FailedReplace(err);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // namespace win
