#pragma once
// The About window: the program's name, version and date, three panels shown one at a time
// (system report, driver report, legal notes), the support text for the clipboard and links.

#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"
#include "ui/richtext.h"
#include "ui/window.h"

namespace about {

// Neutral texts of our own.
struct AboutTexts {
    static constexpr const char* kHomePage = "https://example.org/qpx";
    static constexpr const char* kAppNoteBase = "https://example.org/qpx/notes/";
    static constexpr const char* kSupportMail = "support@example.org";
};

class AboutFormWindow : public ui::Window {
public:
    AboutFormWindow();

    const std::string& SupportText() const { return supportText_; }
    void SetSupportText(std::string text) { supportText_ = std::move(text); }

    // "" for revision 0, else "." and the revision.
    static std::string RevisionSuffix(int revision);
    // The version label's text.
    static std::string VersionLabel(int major, int minor, int revision, const std::string& dateText);
    // One line per "libtv*.so" in folder (sorted by name): the file's original name cut or
    // padded to 20 characters, then its file version.
    static std::vector<std::pair<std::string, std::string>> DriverLines(const std::string& folder);

    // The subject of the support mail, percent-encoded for a mailto URI.
    static std::string MailTarget(const std::string& productName, const std::string& version,
                                  const std::string& dateText);

    ui::Label AppName{*this, "AppName"};
    ui::Label AppDesc{*this, "AppDesc"};
    ui::Label AppVersion{*this, "AppVersion"};
    ui::Label AppCopy{*this, "AppCopy"};
    ui::RichTextBox SysInfoValue{*this, "SysInfoValue"};
    ui::RichTextBox DriverInfoValue{*this, "DriverInfoValue"};
    ui::RichTextBox LizText{*this, "LizText"};
    ui::CommandButton ShowSystemInfo{*this, "ShowSystemInfo"};
    ui::CommandButton ShowDriverInfo{*this, "ShowDriverInfo"};
    ui::CommandButton ShowLegalNotes{*this, "ShowLegalNotes"};
    ui::CommandButton CreateSupportString{*this, "CreateSupportString"};
    ui::CommandButton Close{*this, "Close"};
    ui::Label HomeLink{*this, "HomeLink"};
    ui::Label ProductLink{*this, "ProductLink"};
    ui::Label SupportMail{*this, "SupportMail"};

private:
    void FormLoad();
    void HideAllPanels();
    void Toggle(ui::CommandButton& button, ui::RichTextBox& panel);
    void SupportLine(const std::string& label, const std::string& value);
    void DriverReport();

    std::string supportText_;
    std::string sysInfoRtf_;
    std::string driverInfoRtf_;
    std::string versionText_;
    std::string buildDateText_;
};

// Shows the About window modeless, loading it first when needed.
void ShowAboutForm();

}  // namespace about
