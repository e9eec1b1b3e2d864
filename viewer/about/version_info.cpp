/*
 * Turns version records and system data into display texts. GetFileVersionReport checks the path,
 * reads the record and passes it to VersionReportOf, which fills the report from the word tables
 * above it and the record's named strings. GetOSName gathers the release text and the uname data,
 * and LinuxOSName formats them from its arguments alone. No state is kept between calls.
 */
#include "about/version_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace about {

namespace {

std::string Words(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
           std::to_string(ls & 0xFFFF);
}

std::string FlagWords(std::uint32_t flags)
{
    // The position in the table is the bit number, so the order must stay and the loop limit must
    // match the number of words. Flags 0x21 give "Debug Special "; bits above 5 are ignored.
    static const char* const kWords[] = {"Debug ", "PreRel ", "Patched ", "Private ", "Info ", "Special "};
    std::string out;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1u << bit))
            out += kWords[bit];
    return out;
}

// The whole value has to match: 262148 is 4 in the high half and 4 in the low half. A pair that is
// not listed gives "Unknown", even if one half occurs elsewhere.
std::string OsWord(std::uint32_t os)
{
    switch (os) {
    case 65537: return "DOS-Win16";
    case 65540: return "DOS-Win32";
    case 131074: return "OS/2-16 PM-16";
    case 196611: return "OS/2-16 PM-32";
    case 262148: return "NT-Win32";
    default: return "Unknown";
    }
}

std::string TypeWord(std::uint32_t type)
{
    switch (type) {
    case 1: return "Application";
    case 2: return "DLL";
    case 3: return "Device Driver";
    case 4: return "Font";
    case 5: return "Virtual Device Driver";
    case 7: return "Static-Link Library";
    default: return "Unknown";
    }
}

std::string SubtypeWord(std::uint32_t type, std::uint32_t subtype)
{
    // Indexed by the subtype. The twelve entries, 0 to 11, go with the limit in the condition
    // below; a new entry needs both changed.
    static const char* const kDrivers[] = {"Unknown",     "Printer drv", "Keyboard drv",  "Language drv",
                                           "Display drv", "Mouse drv",   "Network drv",   "System drv",
                                           "Installable", "Sound drv",   "Comm drv",      "Versioned Printer drv"};
    // Entry 0 only fills the place, so that subtypes 1 to 3 can be used as indexes directly.
    static const char* const kFonts[] = {"", "Raster Font", "Vector Font", "TrueType Font"};
    if (type == 3 && subtype <= 11)
        return kDrivers[subtype];
    if (type == 4 && subtype >= 1 && subtype <= 3)
        return kFonts[subtype];
    // Other types have no subtype words, and a number out of range gives an empty text too.
    return "";
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // Text made of blanks alone ends here; after this the search from the end is sure to find a
    // character. For "  ab " b is 2 and the last is 3, so two characters are kept.
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Each comma becomes one blank, so the length stays the same. LinuxOSName relies on this to keep
// its own separators the only commas.
std::string NoCommas(std::string s)
{
    for (char& c : s)
        if (c == ',')
            c = ' ';
    return s;
}

}  // namespace

std::string TranslationKey(std::uint16_t language, std::uint16_t codePage)
{
    // Eight hexadecimal digits and the closing NUL.
    char key[9];
    // The language is widened to unsigned before the shift; as a 16-bit value it would become a
    // signed int, which 0x8000 and above would overflow. 0x0409 and 0x04B0 give "040904B0".
    std::snprintf(key, sizeof key, "%08X", (static_cast<unsigned>(language) << 16) | codePage);
    return key;
}

VersionReport VersionReportOf(const std::optional<win::VersionRecord>& record)
{
    VersionReport r;
    // Without a record every text stays empty, Summary included.
    if (!record)
        return r;
    const win::FixedFileInfo& f = record->fixed;
    r.FileVersion = Words(f.fileVersionMS, f.fileVersionLS);
    r.ProductVersion = Words(f.productVersionMS, f.productVersionLS);
    r.FileFlags = FlagWords(f.fileFlags);
    r.FileOS = OsWord(f.fileOS);
    r.FileType = TypeWord(f.fileType);
    r.FileSubtype = SubtypeWord(f.fileType, f.fileSubtype);
    // Uses FileVersion and FileType, so both must be filled before this line.
    r.Summary = r.FileVersion + " (type: " + r.FileType + ")";
    // A name that is not in the record gives an empty text. If there is no NUL, find returns npos
    // and the first substr keeps the whole value.
    auto get = [&](const char* name) {
        const auto it = record->strings.find(name);
        // Texts end at their first NUL and hold at most 254 bytes, as the string buffer does.
        return it == record->strings.end() ? std::string() : it->second.substr(0, it->second.find('\0')).substr(0, 254);
    };
    r.Comments = get("Comments");
    r.CompanyName = get("CompanyName");
    r.FileDescription = get("FileDescription");
    r.InternalName = get("InternalName");
    r.LegalCopyright = get("LegalCopyright");
    r.LegalTrademarks = get("LegalTrademarks");
    r.OriginalFileName = get("OriginalFileName");
    r.ProductName = get("ProductName");
    r.PrivateBuild = get("PrivateBuild");
    r.SpecialBuild = get("SpecialBuild");
    return r;
}

VersionReport GetFileVersionReport(const std::string& path)
{
    std::error_code ec;
    // With the error code, exists reports a failure as false instead of throwing, so a path that
    // cannot be examined counts as not found. Only the message is trimmed; the lookup uses the
    // path as given.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        VersionReport r;
        r.Summary = "File " + Trim(path) + " not found!";
        return r;
    }
    return VersionReportOf(win::ReadVersionRecord(path));
}

std::string WindowsOSName(const OsVersionData& v)
{
    std::string name;
    if (v.platformId == 0)
        return "Win32s on Windows 3.1";
    if (v.platformId == 1) {
        // On this platform the minor number alone picks the name; one that is not listed leaves it
        // empty, and the result then starts with a comma.
        if (v.minor == 0)
            name = "Windows 95";
        else if (v.minor == 10)
            name = "Windows 98";
        else if (v.minor == 90)
            name = "Windows Me";
    } else if (v.platformId == 2) {
        if (v.major == 4 && v.minor == 0)
            name = "Windows NT 4.0";
        else if (v.major == 5 && v.minor == 0)
            name = "Windows 2000";
        else if (v.minor == 1)
            name = "Windows XP / .NET Server";
        else if (v.minor == 51)
            name = "Windows NT 3.51";
    } else {
        return "";
    }
    // The service pack text is cut at its first NUL, so "SP2" followed by a NUL and "junk" shows
    // as "SP2".
    return name + ", " + v.servicePack.substr(0, v.servicePack.find('\0')) + ", build " + std::to_string(v.build);
}

std::string LinuxOSName(const std::string& osReleaseText, const UnameData& u)
{
    std::string pretty;
    std::size_t start = 0;
    // With "<=" the loop also handles a last line without a line end. It stops because start
    // becomes size + 1 after that line.
    while (start <= osReleaseText.size()) {
        std::size_t end = osReleaseText.find('\n', start);
        if (end == std::string::npos)
            end = osReleaseText.size();
        const std::string line = osReleaseText.substr(start, end - start);
        // rfind with position 0 tests for a prefix, so a name that merely contains the word does
        // not match. The 12 below is the length of "PRETTY_NAME=". A later matching line replaces
        // an earlier one.
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            pretty = Trim(line.substr(12));
            // The length check keeps a single quote character from counting as both the opening
            // and the closing one.
            if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') && pretty.back() == pretty.front())
                pretty = pretty.substr(1, pretty.size() - 2);
        }
        start = end + 1;
    }
    // Also covers a line whose value is empty, such as PRETTY_NAME="".
    if (pretty.empty())
        pretty = u.sysname;
    // The commas are removed from each part before joining, so the result has exactly two and can
    // be split into three lines.
    return NoCommas(pretty) + ", " + NoCommas(u.sysname + " " + u.release) + ", build " + NoCommas(u.version);
}

std::string GetOSName(std::initializer_list<const char*> osReleasePaths)
{
    std::string text;
    // The first path that opens decides, even if its text has no PRETTY_NAME line; the later ones
    // are then not read.
    for (const char* path : osReleasePaths) {
        std::ifstream in(path);
        if (in) {
            text.assign(std::istreambuf_iterator<char>(in), {});
            break;
        }
    }
    UnameData u;
    struct utsname un {};
    // If uname fails, u keeps its initial values and the text is still built from the release
    // file.
    if (uname(&un) == 0)
        u = {un.sysname, un.release, un.version};
    return LinuxOSName(text, u);
}

}  // namespace about
