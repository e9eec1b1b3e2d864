#pragma once
// The About window's two reports: the system report (operating system, language, the bus,
// runtime and driver libraries) and the driver report (our drivers found by three folder
// scans). Each line goes to a rich-text panel and to the plain support text.

#include <string>
#include <utility>
#include <vector>

#include "ui/richtext.h"

namespace about {

// One line of the support text: label padded to 22 characters, value, CR LF.
std::string SupportLineText(const std::string& label, const std::string& value);

// Where the reports look. The driver folder stands for both the system and the Windows folder.
struct ReportPlaces {
    std::string driverFolder;  // no trailing "/"
    std::string vxiBinFolder;  // with a trailing "/"
    std::string iviBinFolder;  // with a trailing "/"
    std::string browser;       // the browser's program file; "" when the store names none
};

// The folder a library was loaded from: the folder of its path, or programFolder when the
// path is a bare name (the run path found it) or empty.
std::string DriverFolderOf(const std::string& loadedPath, const std::string& programFolder);
// The places, with the folders the registry store names (mapped to POSIX paths). Without a
// framework path in the store the VXI bin folder is the driver folder.
ReportPlaces ReadReportPlaces(const std::string& driverFolder);

struct LanguageSettings {
    std::string country, language, localeId;
};
// Territory, language code and the whole name of a POSIX locale name ("de_AT.UTF-8@euro").
LanguageSettings LocaleLanguage(const std::string& localeName);
// The locale of messages: the first set of LC_ALL, LC_MESSAGES and LANG, else "C".
std::string PosixLocaleName();
// The registry store's regional values; each missing one comes from the locale.
LanguageSettings ReadLanguageSettings(const std::string& localeName);

// The kinds of lines both panels are made of; every line also reaches the support text.
class ReportWriter {
public:
    ReportWriter(ui::RichTextBox& box, std::string& rtf, std::string& supportText);

    void Heading(const std::string& text);
    void Spacer();
    // Label padded to 20 (italic), then the value; support label padded to 22, then the value.
    void Row(const std::string& label, const std::string& value, const std::string& supportLabel);
    // A row and a continuation row with company below it; one support line holds both.
    void CompanyRow(const std::string& label, const std::string& value, const std::string& company,
                    const std::string& supportLabel);
    // A continuation row: a label of 20 blanks, then the text; no support line.
    void Indented(const std::string& text);
    // One plain line; no support line.
    void PlainLine(const std::string& text);
    // A line of the support text only.
    void SupportLine(const std::string& line);
    // One scan's block: centred heading and path line, the file lines between empty lines.
    void ScanBlock(const std::string& heading, const std::string& pathLine,
                   const std::vector<std::pair<std::string, std::string>>& lines);

private:
    void Append(const std::string& text, bool newLine, bool bold, bool italic, long alignment);
    void Support(const std::string& label, const std::string& value);

    ui::RichTextBox& box_;
    std::string& rtf_;
    std::string& support_;
};

void WriteSystemReport(ReportWriter& out, const ReportPlaces& places, const std::string& osName,
                       const LanguageSettings& language);
void WriteDriverReport(ReportWriter& out, const ReportPlaces& places);

// The VXI and IVI scans' lines: for each "libtv*.so" in folder (by name), its original file
// name cut or padded to 20 characters and its file version.
std::vector<std::pair<std::string, std::string>> DriverLines(const std::string& folder);
// The USB scan's lines: for each "tv*.inf" in the INF folder of windowsFolder whose upper-cased
// ".SYS" twin lies in SYSTEM32/Drivers, the INF name without ".inf" padded to 20 and the
// version of the .SYS file. matched tells whether any INF was found at all.
std::vector<std::pair<std::string, std::string>> UsbDriverLines(const std::string& windowsFolder, bool& matched);

}  // namespace about
