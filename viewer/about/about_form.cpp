#include "about/about_form.h"

#include <algorithm>
#include <filesystem>

#include "about/rtf_gen.h"
#include "about/version_info.h"
#include "runtime/app.h"
#include "runtime/basic.h"
#include "runtime/metrics.h"
#include "ui/dialogs.h"
#include "win/launch.h"

namespace about {

namespace {

std::string Pad(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PercentEncode(const std::string& s)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

AboutFormWindow::AboutFormWindow() : ui::Window("AboutForm")
{
    ShowSystemInfo.SetCaption("system information");
    ShowSystemInfo.SetTag("show");
    ShowDriverInfo.SetCaption("driver information");
    ShowDriverInfo.SetTag("show");
    ShowLegalNotes.SetCaption("legal information");
    ShowLegalNotes.SetTag("show");
    CreateSupportString.SetCaption("copy support informations to clipboard");
    Close.SetCaption("OK");
    ProductLink.SetCaption("click here to open product homepage");
    HomeLink.SetCaption(AboutTexts::kHomePage);
    SupportMail.SetCaption(AboutTexts::kSupportMail);

    AppName.Move(8, 8, 380, 18);
    AppDesc.Move(8, 26, 380, 18);
    AppVersion.Move(8, 44, 240, 18);
    AppCopy.Move(250, 44, 280, 18);
    ShowSystemInfo.Move(8, 300, 130, 24);
    ShowDriverInfo.Move(142, 300, 130, 24);
    ShowLegalNotes.Move(276, 300, 130, 24);
    CreateSupportString.Move(8, 270, 260, 24);
    Close.Move(440, 300, 80, 24);
    HomeLink.Move(280, 210, 250, 18);
    ProductLink.Move(280, 230, 250, 18);
    SupportMail.Move(280, 250, 250, 18);

    OnLoad = [this] { FormLoad(); };
    ShowSystemInfo.OnClick = [this] { Toggle(ShowSystemInfo, SysInfoValue); };
    ShowDriverInfo.OnClick = [this] { Toggle(ShowDriverInfo, DriverInfoValue); };
    ShowLegalNotes.OnClick = [this] { Toggle(ShowLegalNotes, LizText); };
    CreateSupportString.OnClick = [this] { ui::Dialogs().SetClipboardText(supportText_); };
    Close.OnClick = [this] { Hide(); };
    HomeLink.OnClick = [] { (void)win::ShellOpen(AboutTexts::kHomePage); };
    ProductLink.OnClick = [] {
        (void)win::ShellOpen(std::string(AboutTexts::kAppNoteBase) + runtime::App().LegalTrademarks);
    };
    SupportMail.OnClick = [this] {
        (void)win::ShellOpen(MailTarget(runtime::App().ProductName, versionText_, buildDateText_));
    };
}

std::string AboutFormWindow::RevisionSuffix(int revision)
{
    return revision == 0 ? "" : "." + std::to_string(revision);
}

std::string AboutFormWindow::VersionLabel(int major, int minor, int revision, const std::string& dateText)
{
    return "Version " + std::to_string(major) + "." + std::to_string(minor) + RevisionSuffix(revision) + " from " +
           dateText;
}

std::string AboutFormWindow::MailTarget(const std::string& productName, const std::string& version,
                                        const std::string& dateText)
{
    return std::string("mailto:") + AboutTexts::kSupportMail + "?SUBJECT=" +
           PercentEncode("Question to " + productName + ", version " + version + " from " + dateText);
}

void AboutFormWindow::SupportLine(const std::string& label, const std::string& value)
{
    supportText_ += Pad(label, 22) + value + "\r\n";
}

void AboutFormWindow::FormLoad()
{
    const runtime::AppObject& app = runtime::App();
    const double captionTw = runtime::Metrics().CaptionHeightPx() * ui::kTwipsPerPixel;
    MoveTw(LeftTw(), TopTw(), 8055, 4995 + captionTw);
    for (ui::RichTextBox* panel : {&LizText, &DriverInfoValue, &SysInfoValue}) {
        panel->MoveTw(0, 960, 8055 - 85, 2070);  // above the links and buttons
        panel->SetVisible(false);
    }
    Show();

    SetCaption("Information about " + app.ProductName);
    buildDateText_ = runtime::DateText(runtime::ProgramFileDate());
    versionText_ = std::to_string(app.Major) + "." + std::to_string(app.Minor) + RevisionSuffix(app.Revision);
    AppName.SetCaption(app.ProductName);
    AppDesc.SetCaption(app.Comments);
    AppVersion.SetCaption("Version " + versionText_ + " from " + buildDateText_);
    AppCopy.SetCaption("Copyright: " + app.LegalCopyright);

    supportText_.clear();
    SupportLine("Product:", app.ProductName);
    SupportLine("Version:", versionText_);
    SupportLine("Date:", buildDateText_);

    RTFHeader(SysInfoValue, sysInfoRtf_, "Lucida Console");
    const std::string os = GetOSName();
    RTFAppend(SysInfoValue, sysInfoRtf_, "Operating system", true, true, false, false, 0, 0, -1);
    std::size_t start = 0;
    while (start <= os.size()) {
        std::size_t end = os.find(',', start);
        if (end == std::string::npos)
            end = os.size();
        std::string part = os.substr(start, end - start);
        const auto b = part.find_first_not_of(' ');
        part = b == std::string::npos ? "" : part.substr(b, part.find_last_not_of(' ') - b + 1);
        RTFAppend(SysInfoValue, sysInfoRtf_, std::string(20, ' ') + part, true, false, false, false, 0, 0, -1);
        start = end + 1;
    }
    supportText_ += "Operating system:" + os + "\r\n";
    SysInfoValue.SetSelStart(0);

    DriverReport();

    LizText.SetFont({"Arial", 10});
    LizText.SetTextRTF("{\\plain\\fs20{\\b\\qc Published by\\par}{\\qc QPX toolkit developers\\par}"
                       "{\\b\\qc Terms and Conditions of Use\\par}{\\ql Use at your own risk.\\par}}");
}

std::vector<std::pair<std::string, std::string>> AboutFormWindow::DriverLines(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 7 && name.rfind("libtv", 0) == 0 && name.ends_with(".so"))
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::string>> lines;
    for (const std::string& f : files) {
        const VersionReport r = GetFileVersionReport(folder + "/" + f);
        lines.emplace_back(Pad(r.OriginalFileName, 20).substr(0, 20), r.FileVersion);
    }
    return lines;
}

void AboutFormWindow::DriverReport()
{
    RTFHeader(DriverInfoValue, driverInfoRtf_, "Lucida Console");
    // Our drivers lie beside the program.
    const std::string folder = runtime::ProgramFolder();
    const auto lines = DriverLines(folder);
    if (!lines.empty()) {
        const std::string heading = "Installed TVR VXI PnP drivers";
        RTFAppend(DriverInfoValue, driverInfoRtf_, heading, true, true, false, false, 0, 2, -1);
        RTFAppend(DriverInfoValue, driverInfoRtf_, "(path: " + folder + ")", true, false, true, false, 0, 2, -1);
        RTFAppend(DriverInfoValue, driverInfoRtf_, "", true, true, false, false, 0, 2, -1);
        supportText_ += "\r\n" + heading + ":\r\n";
        for (const auto& [name, version] : lines) {
            RTFAppend(DriverInfoValue, driverInfoRtf_, name + version, true, false, false, false, 0, 0, -1);
            SupportLine(name, version);
        }
        RTFAppend(DriverInfoValue, driverInfoRtf_, "", true, true, false, false, 0, 2, -1);
    }
    DriverInfoValue.SetSelStart(1);
}

void AboutFormWindow::HideAllPanels()
{
    LizText.SetSelStart(1);
    for (ui::RichTextBox* panel : {&SysInfoValue, &DriverInfoValue, &LizText})
        panel->SetVisible(false);
    for (ui::CommandButton* b : {&ShowSystemInfo, &ShowDriverInfo, &ShowLegalNotes})
        b->SetTag("show");
}

void AboutFormWindow::Toggle(ui::CommandButton& button, ui::RichTextBox& panel)
{
    const std::string tag = button.Tag().substr(0, 4);
    if (tag == "show") {
        HideAllPanels();
        panel.SetVisible(true);
        button.SetTag("hide");
    } else if (tag == "hide") {
        HideAllPanels();
    }
}

void ShowAboutForm()
{
    static AboutFormWindow* form = nullptr;
    if (!form)
        form = new AboutFormWindow;  // lives as long as the program
    form->Show();
}

}  // namespace about
