/*
 * Builds the about window, fills it with version data, reports and legal notes, and shows at most
 * one of its three text panels at a time. The constructor lays out the controls and connects the
 * handlers; FormLoad supplies the contents when the window loads. While the reports are written,
 * the support text for the clipboard is collected as well. The mail and clipboard buttons use
 * strings that FormLoad has set, so they depend on it having run.
 */
#include "about/about_form.h"

#include "about/about_texts.h"
#include "about/rtf_gen.h"
#include "about/system_report.h"
#include "about/version_info.h"
#include "runtime/app.h"
#include "runtime/basic.h"
#include "runtime/metrics.h"
#include "ui/dialogs.h"
#include "win/launch.h"

namespace about {

namespace {

// Keeps letters, digits and the four marks - . _ ~ and turns every other byte into % and two hex
// digits. A space becomes %20, and a character of two UTF-8 bytes becomes two such groups.
std::string PercentEncode(const std::string& s)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would give an index outside kHex.
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first: a comma is 0x2C, so it gives kHex[2] and
            // kHex[12], which is %2C.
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
    // The tag holds the state of the button: "show" means that the next click opens its panel,
    // "hide" that it closes it.
    ShowSystemInfo.SetTag("show");
    ShowDriverInfo.SetCaption("driver information");
    ShowDriverInfo.SetTag("show");
    ShowLegalNotes.SetCaption("legal information");
    ShowLegalNotes.SetTag("show");
    CreateSupportString.SetCaption("copy support informations to clipboard");
    Close.SetCaption("OK");
    ProductLink.SetCaption("click here to open product homepage");
    HomeLink.SetCaption(texts::kHomeCaption);
    SupportMail.SetCaption(texts::kSupportMail);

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
    const char* const captions[] = {"Support mail:", "Product  homepage:", "Company homepage:"};
    // In the same order as the captions, and equal to the tops of the mail, product and home
    // links, so each caption stands beside its link.
    const int tops[] = {250, 230, 210};
    for (int i = 0; i < 3; ++i) {
        ui::Label& caption = Label.Load(i);
        caption.SetCaption(captions[i]);
        caption.Move(150, tops[i], 125, 18);
    }
    for (ui::Label* link : {&HomeLink, &ProductLink, &SupportMail}) {
        runtime::FontSpec font = link->Font();
        font.underline = true;
        link->SetFont(font);
        link->SetForeColor(ui::RGB(0, 0, 255));
    }

    OnLoad = [this] { FormLoad(); };
    ShowSystemInfo.OnClick = [this] { Toggle(ShowSystemInfo, SysInfoValue); };
    ShowDriverInfo.OnClick = [this] { Toggle(ShowDriverInfo, DriverInfoValue); };
    ShowLegalNotes.OnClick = [this] { Toggle(ShowLegalNotes, LizText); };
    CreateSupportString.OnClick = [this] { ui::Dialogs().SetClipboardText(supportText_); };
    // Only hides the window, because ShowAboutForm keeps the object and shows it again.
    Close.OnClick = [this] { Hide(); };
    // The result is dropped on purpose in all three link handlers: if nothing can open the target,
    // the click has no visible effect.
    HomeLink.OnClick = [] { (void)win::ShellOpen(texts::kHomePage); };
    ProductLink.OnClick = [] {
        (void)win::ShellOpen(std::string(texts::kAppNoteBase) + runtime::App().LegalTrademarks);
    };
    SupportMail.OnClick = [this] {
        (void)win::ShellOpen(MailTarget(runtime::App().ProductName, versionText_, buildDateText_));
    };
}

// A revision of 0 is left out: 2.5.0 reads as 2.5, while 2.5.3 keeps its ".3".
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
    // The whole subject is encoded, so a product name such as "A & B" becomes A%20%26%20B and its
    // ampersand cannot start another mail field.
    return std::string("mailto:") + texts::kSupportMail + "?SUBJECT=" +
           PercentEncode("Question to " + productName + ", version " + version + " from " + dateText);
}

void AboutFormWindow::SupportLine(const std::string& label, const std::string& value)
{
    supportText_ += SupportLineText(label, value);
}

void AboutFormWindow::FormLoad()
{
    const runtime::AppObject& app = runtime::App();
    // The caption height is converted from pixels to twips and added to the window height, so a
    // taller title bar takes no room from the controls.
    const double captionTw = runtime::Metrics().CaptionHeightPx() * ui::kTwipsPerPixel;
    MoveTw(LeftTw(), TopTw(), 8055, 4995 + captionTw);
    for (ui::RichTextBox* panel : {&LizText, &DriverInfoValue, &SysInfoValue}) {
        panel->MoveTw(0, 960, 8055 - 85, 2070);  // above the links and buttons
        panel->SetVisible(false);
    }
    // Puts the window up before the reports are gathered below.
    Show();

    SetCaption("Information about " + app.ProductName);
    // This and versionText_ come before the captions and support lines that use them; the mail
    // link reads both later.
    buildDateText_ = runtime::DateText(Sources().programFileDate());
    versionText_ = std::to_string(app.Major) + "." + std::to_string(app.Minor) + RevisionSuffix(app.Revision);
    AppName.SetCaption(app.ProductName);
    AppDesc.SetCaption(app.Comments);
    AppVersion.SetCaption("Version " + versionText_ + " from " + buildDateText_);
    AppCopy.SetCaption("Copyright: " + app.LegalCopyright);

    // Emptied first, so that loading again does not append a second copy.
    supportText_.clear();
    SupportLine("Product:", app.ProductName);
    SupportLine("Version:", versionText_);
    SupportLine("Date:", buildDateText_);

    // Read once and used for both reports, so they describe the same state.
    const ReportPlaces places = ReadReportPlaces(DriverFolderOf(Sources().driverLibraryPath(), runtime::ProgramFolder()));
    RTFHeader(SysInfoValue, sysInfoRtf_, "Lucida Console");
    // Both writers are given supportText_, so the product lines have to be in it before the first
    // report is written.
    ReportWriter system(SysInfoValue, sysInfoRtf_, supportText_);
    WriteSystemReport(system, places, Sources().osName(), ReadLanguageSettings(Sources().localeName()));
    SysInfoValue.SetSelStart(0);

    RTFHeader(DriverInfoValue, driverInfoRtf_, "Lucida Console");
    ReportWriter drivers(DriverInfoValue, driverInfoRtf_, supportText_);
    WriteDriverReport(drivers, places);
    DriverInfoValue.SetSelStart(1);

    LizText.SetFont({"Arial", 10});
    LizText.SetTextRTF(texts::kLegalNotesRtf);
}

// Also sets all three tags back to "show", so the button of a panel closed this way opens it again
// on the next click.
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
    // Copied before HideAllPanels overwrites the tag.
    const std::string tag = button.Tag().substr(0, 4);
    if (tag == "show") {
        HideAllPanels();
        panel.SetVisible(true);
        // Must follow HideAllPanels, which has just reset this tag to "show". The other branch
        // needs no such line for the same reason.
        button.SetTag("hide");
    } else if (tag == "hide") {
        HideAllPanels();
    }
}

// Created on the first call and returned by reference, so a source can be replaced. A replacement
// counts for the form only if it is in place before FormLoad runs.
AboutSources& Sources()
{
    static AboutSources sources{[] { return runtime::ProgramFileDate(); }, [] { return std::string(); },
                                [] { return GetOSName(); }, [] { return PosixLocaleName(); }};
    return sources;
}

void ShowAboutForm()
{
    // One window serves all calls. The pointer is tested without a lock, so calls belong on a
    // single thread.
    static AboutFormWindow* form = nullptr;
    if (!form)
        form = new AboutFormWindow;  // lives as long as the program
    form->Show();
}

}  // namespace about
