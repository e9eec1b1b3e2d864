/*
 * Gathers facts about the machine and writes them in two forms at once: formatted text for a panel
 * and padded plain lines for support. ReadReportPlaces and ReadLanguageSettings turn registry
 * values into folders and names, with the driver folder and the locale as fallbacks.
 * WriteSystemReport and WriteDriverReport then look up files in those places and send each result
 * through a ReportWriter. The writer only appends, so the order of calls is the order of the
 * report. A lookup that fails gives an empty value or a fixed text and does not stop the report.
 */
#include "about/system_report.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "about/about_texts.h"
#include "about/rtf_gen.h"
#include "about/version_info.h"
#include "win/path.h"
#include "win/registry.h"
#include "platform/ascii.h"

namespace about {

namespace {

constexpr std::size_t kLabelWidth = 20;
// Wider than the panel's column, because the longest label here, "QPX Control2 version:", has 21
// characters and still needs one blank before its value.
constexpr std::size_t kSupportWidth = 22;

// Never shortens: a text of width or more comes back as it is, with no blank after it. Callers
// that need an exact width have to cut the result themselves.
std::string Pad(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// A text value of the registry store; "" when the key or value is missing or not text.
std::string RegText(win::HKEY root, const char* key, const char* name)
{
    win::HKEY handle = 0;
    if (win::RegOpenKeyEx(root, key, 0, win::KEY_READ, &handle) != win::ERROR_SUCCESS)
        return "";
    std::string text;
    win::DWORD type = 0, size = 0;
    // The first query passes no buffer and only asks for type and size; the second one fetches the
    // bytes. Values of other types are left out here, before anything is allocated.
    if (win::RegQueryValueEx(handle, name, nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS &&
        type == win::REG_SZ && size > 0) {
        std::vector<win::BYTE> buffer(size);
        if (win::RegQueryValueEx(handle, name, nullptr, &type, buffer.data(), &size) == win::ERROR_SUCCESS) {
            // The stored size may count the terminator, so the text is cut at the first NUL.
            // Without one, all size bytes are taken.
            const auto nul = std::find(buffer.begin(), buffer.begin() + size, 0);
            text.assign(buffer.begin(), nul);
        }
    }
    win::RegCloseKey(handle);
    return text;
}

bool Exists(const std::string& path)
{
    // With an error code, a path that cannot be examined counts as missing instead of throwing out
    // of the report.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Files of folder whose names match prefix*suffix, ignoring case as the driver folders do;
// sorted, so that the report does not depend on the file system's order.
std::vector<std::string> Matching(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec at once and gives an empty list. An error on the way
    // ends the loop and keeps the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string low = platform::AsciiLower(name);
        // Only the file name is lowered, so prefix and suffix must be passed in lower case. The
        // length test keeps the two from sharing characters. The name is listed in its own
        // spelling.
        if (low.size() >= prefix.size() + suffix.size() && low.starts_with(prefix) && low.ends_with(suffix))
            names.push_back(name);
    }
    // The sort compares bytes, so upper case comes first: TVCAPS.INF stands before tvusb.inf.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::string& folder, const std::string& file) { return folder + "/" + file; }

}  // namespace

std::string SupportLineText(const std::string& label, const std::string& value)
{
    return Pad(label, kSupportWidth) + value + "\r\n";
}

std::string DriverFolderOf(const std::string& loadedPath, const std::string& programFolder)
{
    const std::size_t slash = loadedPath.rfind('/');
    if (slash == std::string::npos)
        return programFolder;
    // A file directly under the root has its slash at 0, where the cut would leave an empty
    // folder; "/" is returned instead.
    return slash == 0 ? "/" : loadedPath.substr(0, slash);
}

ReportPlaces ReadReportPlaces(const std::string& driverFolder)
{
    constexpr win::HKEY hklm = win::HKEY_LOCAL_MACHINE;
    ReportPlaces p;
    p.driverFolder = driverFolder;
    // Two spellings of the value name are tried, and the first that gives text wins.
    const char* const vxiKey = "SOFTWARE\\VXIPNP_Alliance\\VXIPNP\\CurrentVersion";
    std::string vxi = RegText(hklm, vxiKey, "FRAMEWORK_PATH");
    if (vxi.empty())
        vxi = RegText(hklm, vxiKey, "FrameworkPath");
    if (vxi.empty()) {
        // Both branches end the folder with a slash, because WriteSystemReport appends a file name
        // to it directly.
        p.vxiBinFolder = driverFolder + "/";
    } else {
        // Mapped before the check, which looks for a forward slash. A mapped "/x/vxi" becomes
        // "/x/vxi/" and then "/x/vxi/bin/".
        vxi = win::MapPath(vxi);
        if (!vxi.ends_with('/'))
            vxi += '/';
        p.vxiBinFolder = vxi + "bin/";
    }
    std::string programFiles = RegText(hklm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    if (!programFiles.empty())
        programFiles = win::MapPath(programFiles);
    // Removes one closing slash so that the join below does not double it.
    if (programFiles.ends_with('/'))
        programFiles.pop_back();
    p.iviBinFolder = programFiles + "/IVI/Bin/";
    const std::string browser =
        RegText(hklm, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", "");
    p.browser = browser.empty() ? "" : win::MapPath(browser);
    return p;
}

// Splits a POSIX locale name: "de_AT.UTF-8@euro" is cut at the dot to "de_AT", giving language
// "de" and country "AT". Without an underscore, as in "fr.UTF-8", the country stays empty. The ID
// keeps the full name.
LanguageSettings LocaleLanguage(const std::string& localeName)
{
    const std::size_t end = localeName.find_first_of(".@");
    const std::string base = localeName.substr(0, end);
    const std::size_t underscore = base.find('_');
    LanguageSettings s;
    s.language = base.substr(0, underscore);
    if (underscore != std::string::npos)
        s.country = base.substr(underscore + 1);
    s.localeId = localeName;
    return s;
}

// The order is the POSIX precedence for messages, and a variable that is set but empty is passed
// over like an unset one.
std::string PosixLocaleName()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

// Each of the three values falls back on its own, so registry and locale can be mixed: a stored
// country may stand beside an ID taken from the locale.
LanguageSettings ReadLanguageSettings(const std::string& localeName)
{
    const char* const key = "Control Panel\\International";
    const LanguageSettings fromLocale = LocaleLanguage(localeName);
    LanguageSettings s;
    s.country = RegText(win::HKEY_CURRENT_USER, key, "sCountry");
    s.language = RegText(win::HKEY_CURRENT_USER, key, "sLanguage");
    s.localeId = RegText(win::HKEY_CURRENT_USER, key, "Locale");
    if (s.country.empty())
        s.country = fromLocale.country;
    if (s.language.empty())
        s.language = fromLocale.language;
    if (s.localeId.empty())
        s.localeId = fromLocale.localeId;
    return s;
}

ReportWriter::ReportWriter(ui::RichTextBox& box, std::string& rtf, std::string& supportText)
    : box_(box), rtf_(rtf), support_(supportText)
{
}

// Reaches the panel only. A method that wants the same fact in the support text has to add it
// there as well.
void ReportWriter::Append(const std::string& text, bool newLine, bool bold, bool italic, long alignment)
{
    RTFAppend(box_, rtf_, text, newLine, bold, italic, false, 0, alignment, -1);
}

void ReportWriter::Support(const std::string& label, const std::string& value)
{
    support_ += SupportLineText(label, value);
}

void ReportWriter::SupportLine(const std::string& line) { support_ += line + "\r\n"; }

void ReportWriter::Heading(const std::string& text) { Append(text, true, true, false, 0); }

void ReportWriter::Spacer() { Append("", true, false, true, 0); }

// The label is written without a line end, so the italic label and the plain value become two runs
// of one line.
void ReportWriter::Row(const std::string& label, const std::string& value, const std::string& supportLabel)
{
    Append(Pad(label, kLabelWidth), false, false, true, 0);
    Append(value, true, false, false, 0);
    Support(supportLabel, value);
}

// The company gets its own panel line but shares the support line. An empty company still leaves a
// line of blanks in the panel and a blank at the end of the support line.
void ReportWriter::CompanyRow(const std::string& label, const std::string& value, const std::string& company,
                              const std::string& supportLabel)
{
    Append(Pad(label, kLabelWidth), false, false, true, 0);
    Append(value, true, false, false, 0);
    Indented(company);
    Support(supportLabel, value + " " + company);
}

void ReportWriter::PlainLine(const std::string& text) { Append(text, true, false, false, 0); }

void ReportWriter::Indented(const std::string& text)
{
    Append(std::string(kLabelWidth, ' '), false, false, true, 0);
    Append(text, true, false, false, 0);
}

// Names must arrive padded to kLabelWidth, as name and version are joined without a gap in the
// panel. The support line pads the name again, so a 20-character name gets two more blanks there.
void ReportWriter::ScanBlock(const std::string& heading, const std::string& pathLine,
                             const std::vector<std::pair<std::string, std::string>>& lines)
{
    Append(heading, true, true, false, 2);
    Append(pathLine, true, false, true, 2);
    Append("", true, true, false, 2);
    support_ += "\r\n" + heading + ":\r\n";
    for (const auto& [name, version] : lines) {
        Append(name + version, true, false, false, 0);
        Support(name, version);
    }
    Append("", true, true, false, 2);
}

void WriteSystemReport(ReportWriter& out, const ReportPlaces& places, const std::string& osName,
                       const LanguageSettings& language)
{
    const std::string& sys = places.driverFolder;
    // A row whose value is the file's summary, or notInstalled when the file is missing.
    auto summaryRow = [&](const std::string& label, const std::string& path, const std::string& supportLabel,
                          const std::string& notInstalled = "") {
        // Without a notInstalled text, a missing file still goes to GetFileVersionReport, and its
        // summary then says that the file was not found.
        const bool missing = !Exists(path);
        out.Row(label, missing && !notInstalled.empty() ? notInstalled : GetFileVersionReport(path).Summary,
                supportLabel);
    };
    auto makerRow = [&](const texts::MakerRow& row, const std::string& path) {
        summaryRow(row.label, path, row.supportLabel, row.notInstalled);
    };

    out.Heading("Operating system");
    std::size_t start = 0;
    // The comparison includes the end, so an empty name still gives one line and a closing comma
    // gives a blank one. Each pass sets start past the comma, or past the end on the last pass,
    // which stops the loop.
    while (start <= osName.size()) {
        std::size_t end = osName.find(',', start);
        if (end == std::string::npos)
            end = osName.size();
        std::string part = osName.substr(start, end - start);
        const std::size_t b = part.find_first_not_of(' ');
        // For " Linux 6.1" the first non-blank is at 1 and the last at 9, so 9 characters are
        // kept. A part of blanks only has no such position and becomes empty.
        part = b == std::string::npos ? "" : part.substr(b, part.find_last_not_of(' ') - b + 1);
        out.PlainLine(std::string(kLabelWidth, ' ') + part);
        start = end + 1;
    }
    out.SupportLine("Operating system:" + osName);

    out.Spacer();
    out.Heading("Language settings");
    out.Row(" Country", language.country, "Country:");
    out.Row(" Language", language.language, "Language:");
    out.Row(" Local ID", language.localeId, "Local ID:");

    out.Spacer();
    out.Heading("General informations");
    std::string ieee = Joined(sys, "GPIB-32.dll");
    // The second library is only a fallback; the not-installed text needs both to be missing.
    if (!Exists(ieee))
        ieee = Joined(sys, "sicl32.dll");
    if (Exists(ieee)) {
        const VersionReport r = GetFileVersionReport(ieee);
        // This row takes the product version, not the summary, so it shows no file type.
        out.CompanyRow(" IEEE driver", r.ProductVersion, "(" + r.CompanyName + ")", "IEEE driver version:");
    } else {
        out.CompanyRow(" IEEE driver", "IEEE BUS IS NOT INSTALLED", "", "IEEE driver version:");
    }
    summaryRow(" VB runtime", Joined(sys, "msvbvm60.dll"), "VB runtime version:");
    summaryRow(" CVI runtime", Joined(sys, "cvirte.dll"), "CVI runtime version:");
    summaryRow(" MSI service", Joined(sys, "msi.dll"), "MSI service:");
    summaryRow(" Internet Explorer", places.browser, "Internet Exp.:");

    out.Spacer();
    out.Heading("NI ActiveX versions");
    summaryRow(" Analysis", Joined(sys, "cwanalysis.ocx"), "NI Analysis version:");
    summaryRow(" UI", Joined(sys, "cwui.ocx"), "NI UI version:");
    summaryRow(" 3D graph", Joined(sys, "cw3dgrph.ocx"), "NI 3D graph version:");

    out.Spacer();
    out.Heading("VISA versions");
    const std::string visa = Joined(sys, "visa32.dll");
    if (Exists(visa)) {
        const VersionReport r = GetFileVersionReport(visa);
        out.CompanyRow(" VISA", r.Summary, "(" + r.CompanyName + ")", "NI VISA version:");
    } else {
        out.CompanyRow(" VISA", "VISA IS NOT INSTALLED", "", "NI VISA version:");
    }
    makerRow(texts::kRemoteBusRow, places.vxiBinFolder + texts::kRemoteBusRow.file);

    out.Spacer();
    out.Heading("Special files");
    makerRow(texts::kDriverRow, Joined(sys, texts::kDriverRow.file));
    summaryRow(" QPX Control2", Joined(sys, "libQPXControl2.so"), "QPX Control2 version:", "TVR QPX USB NOT INSTALLED");
}

// The label is the original name from the version record, not the name on disk, although the order
// follows the disk names. Padding and then cutting makes each label exactly kLabelWidth long.
std::vector<std::pair<std::string, std::string>> DriverLines(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& f : Matching(folder, "libtv", ".so")) {
        const VersionReport r = GetFileVersionReport(Joined(folder, f));
        lines.emplace_back(Pad(r.OriginalFileName, kLabelWidth).substr(0, kLabelWidth), r.FileVersion);
    }
    return lines;
}

// Looks for the driver that belongs to each INF. matched reports whether an INF was found at all,
// which the returned lines cannot tell when the drivers themselves are missing.
std::vector<std::pair<std::string, std::string>> UsbDriverLines(const std::string& windowsFolder, bool& matched)
{
    const std::vector<std::string> infs = Matching(Joined(windowsFolder, "INF"), "tv", ".inf");
    matched = !infs.empty();
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& inf : infs) {
        // Upper case first, so that the ending is replaced however it was spelled: tvusb.inf
        // becomes TVUSB.SYS. The path is then looked up without regard to case.
        const std::string sys =
            win::FindPathIgnoringCase(Joined(windowsFolder, "SYSTEM32/Drivers/" + ReplaceAll(platform::AsciiUpper(inf), ".INF", ".SYS")));
        if (!Exists(sys))
            continue;
        // Only the lower-case ending is taken off, as the name was listed.
        lines.emplace_back(Pad(ReplaceAll(inf, ".inf", ""), kLabelWidth), GetFileVersionReport(sys).FileVersion);
    }
    return lines;
}

void WriteDriverReport(ReportWriter& out, const ReportPlaces& places)
{
    const auto vxi = DriverLines(places.vxiBinFolder);
    if (!vxi.empty())
        out.ScanBlock("Installed TVR VXI PnP drivers", "(path: " + places.vxiBinFolder + ")", vxi);
    const auto ivi = DriverLines(places.iviBinFolder);
    if (!ivi.empty())
        out.ScanBlock("Installed TVR IVI drivers", "(path: " + places.iviBinFolder + ")", ivi);
    bool matched = false;
    const auto usb = UsbDriverLines(places.driverFolder, matched);
    // Decided by the INF files and not by the lines, so the block may appear without entries. The
    // two blocks above need at least one.
    if (matched)
        out.ScanBlock("Installed TVR USB drivers", "(path: " + places.driverFolder + "/..)", usb);
}

}  // namespace about
