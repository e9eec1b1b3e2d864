#pragma once
// The About window: the program's name, version and date, three panels shown one at a time
// (system report, driver report, legal notes), the support text for the clipboard and links.

#include <functional>
#include <string>

#include "platform/clock.h"
#include "ui/control.h"
#include "ui/richtext.h"
#include "ui/window.h"

namespace about {

// What the window reads from the machine; the program and tests may replace any of it.
struct AboutSources {
    std::function<platform::DateTime()> programFileDate;  // the program file's date
    std::function<std::string()> driverLibraryPath;       // the loaded driver; "" (default): none
    std::function<std::string()> osName;                  // GetOSName
    std::function<std::string()> localeName;              // PosixLocaleName
};
AboutSources& Sources();

class AboutFormWindow : public ui::Window {
public:
    AboutFormWindow();

    const std::string& SupportText() const { return supportText_; }
    void SetSupportText(std::string text) { supportText_ = std::move(text); }

    // "" for revision 0, else "." and the revision.
    static std::string RevisionSuffix(int revision);
    // The version label's text.
    static std::string VersionLabel(int major, int minor, int revision, const std::string& dateText);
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
    // Captions beside the links: 0 support mail, 1 product page, 2 home page.
    ui::ControlArray<ui::Label> Label{*this, "Label"};

private:
    void FormLoad();
    void HideAllPanels();
    void Toggle(ui::CommandButton& button, ui::RichTextBox& panel);
    void SupportLine(const std::string& label, const std::string& value);

    std::string supportText_;
    std::string sysInfoRtf_;
    std::string driverInfoRtf_;
    std::string versionText_;
    std::string buildDateText_;
};

// Shows the About window modeless, loading it first when needed.
void ShowAboutForm();

}  // namespace about
