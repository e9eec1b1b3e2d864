// The About window headless: labels, the system and driver reports over a fake file tree and
// registry store, panels, clipboard and links.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "about/about_form.h"
#include "about/system_report.h"
#include "qpx_test/eventually.h"
#include "qpx_test/temp_folder.h"
#include "qpx_test/version_fixture.h"
#include "runtime/app.h"
#include "ui/dialogs.h"
#include "ui/loop.h"
#include "win/launch.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;

// Fills the placeholders of the expected texts, such as <T> for the temporary folder, whose path
// differs from run to run.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Two packed halves of a version, each with two 16-bit numbers, the higher one first: {0x10002,
// 0x30004} is reported as 1.2.3.4.
struct Words {
    std::uint32_t ms, ls;
};

// A library file whose version record holds these numbers, type and strings.
std::string Library(Words file, Words product, std::uint32_t type, std::uint32_t subtype,
                    const std::vector<std::pair<std::string, std::string>>& strings)
{
    // The record is read by position, so the order of these thirteen 32-bit values matters. Type 2
    // is what the report shows as "(type: DLL)".
    qpx_test::Bytes r;
    for (std::uint32_t v : {0xFEEF04BDu, 0x10000u, file.ms, file.ls, product.ms, product.ls, 0x3Fu, 0u, 0u, type,
                            subtype, 0u, 0u})
        r.U32(v);
    // The number of string pairs has to come before the pairs, and is taken from the list so that
    // the two agree.
    r.U16(0x0409).U16(0x04B0).U16(static_cast<unsigned>(strings.size()));
    for (const auto& [name, value] : strings)
        r.Str(name).Str(value);
    return qpx_test::Elf(".qpxversion", r.b);
}

// Taken from the build's version numbers, so the expected texts follow the project version without
// edits here. The fourth part is fixed at 0.
const std::string kBuiltVersion = std::to_string(QPX_TEST_VERSION_MAJOR) + "." +
                                  std::to_string(QPX_TEST_VERSION_MINOR) + "." +
                                  std::to_string(QPX_TEST_VERSION_PATCH) + ".0";

// Gives each test known inputs: a fixed date, system name and locale, a registry store of its own,
// and a temporary folder that plays the driver folder. The application object and the sources are
// shared by the whole process, so they are saved before a test and put back after it.
class AboutFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both copies must be taken before the assignments below, or TearDown would restore the
        // test's values.
        savedApp_ = runtime::App();
        savedSources_ = about::Sources();
        win::SetRegistryStorePath(tmp_.File("registry"));
        runtime::App().ProductName = "Sentavo";
        runtime::App().Major = 2;
        runtime::App().Minor = 1;
        runtime::App().Revision = 0;
        about::Sources().programFileDate = [] { return platform::DateTime{2005, 7, 4, 13, 5, 0, 0}; };
        // The driver need not exist; only the folder part of this path decides where the report
        // looks. The lambda holds the fixture's pointer, so it must be replaced before the fixture
        // is destroyed, which TearDown does.
        about::Sources().driverLibraryPath = [this] { return T() + "/libtvqpxz.so"; };
        // The commas make the panel split this into three lines, while the support text keeps it
        // whole.
        about::Sources().osName = [] { return std::string("Test OS 1, Linux 6.1, build #1"); };
        // Has an encoding and a modifier, so the tests see both cut from language and country but
        // kept in the local ID.
        about::Sources().localeName = [] { return std::string("de_AT.UTF-8@euro"); };
    }
    void TearDown() override
    {
        runtime::App() = savedApp_;
        about::Sources() = savedSources_;
        win::SetRegistryStorePath("");
    }

    std::string T() const { return tmp_.Path(); }
    // Creates the parent folders too, so a test can name a nested file such as INF/tvusb.inf
    // directly.
    void Put(const std::string& name, const std::string& bytes)
    {
        fs::create_directories(fs::path(tmp_.File(name)).parent_path());
        qpx_test::WriteBytes(tmp_.File(name), bytes);
    }
    // Takes a library from the build. copy_file throws when the target exists, so a test can copy
    // to each name only once.
    void Copy(const std::string& built, const std::string& name)
    {
        fs::create_directories(fs::path(tmp_.File(name)).parent_path());
        fs::copy_file(std::string(QPX_TEST_DRIVER_DIR) + "/" + built, tmp_.File(name));
    }
    static void SetValue(win::HKEY root, const char* key, const char* name, const std::string& value)
    {
        win::HKEY k = 0;
        // A failed assertion leaves only this helper, not the calling test, which then goes on
        // without the value.
        ASSERT_EQ(win::RegCreateKeyEx(root, key, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  win::ERROR_SUCCESS);
        // The size counts the terminating NUL, as is usual for text values; the report cuts the
        // text there when it reads it back.
        win::RegSetValueEx(k, name, 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(value.c_str()),
                           static_cast<win::DWORD>(value.size() + 1));
        win::RegCloseKey(k);
    }

    // Members are destroyed in reverse order, so the loop, made first, outlives the dialogs and
    // the temporary folder.
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
    qpx_test::TempFolder tmp_{"about"};
    runtime::AppObject savedApp_;
    about::AboutSources savedSources_;
};

TEST_F(AboutFormTest, VersionLabelTakesTheRevisionOnlyWhenItIsNotZero)
{
    for (const auto& [revision, label, line] :
         {std::tuple{0, "Version 2.1 from 7/4/2005", "Version:              2.1\r\n"},
          std::tuple{3, "Version 2.1.3 from 7/4/2005", "Version:              2.1.3\r\n"}}) {
        // Set before the window is made, so the value is in place whenever the window reads it.
        runtime::App().Revision = revision;
        about::AboutFormWindow form;
        form.Show();
        EXPECT_EQ(form.Caption(), "Information about Sentavo");
        EXPECT_EQ(form.AppName.Caption(), "Sentavo");
        EXPECT_EQ(form.AppVersion.Caption(), label);
        // Only the start is compared, because the system report follows these three lines in the
        // same text.
        EXPECT_TRUE(form.SupportText().starts_with(std::string("Product:              Sentavo\r\n") + line +
                                                   "Date:                 7/4/2005\r\n"))
            << form.SupportText();
    }
}

// Nothing installed, no registry values: the not-installed texts, blank company lines, the
// not-found texts, the language from the locale, and no driver block at all.
TEST_F(AboutFormTest, AnEmptyMachineGivesTheNotInstalledTexts)
{
    about::AboutFormWindow form;
    form.Show();
    // The blank at the end of the IEEE and VISA lines separates the value from an empty company
    // name. The browser line has two blanks inside because no path was found to put between them.
    // "Operating system:" has no padding, as it is written as a ready line.
    const std::string support = Replace(
        "Product:              Sentavo\r\n"
        "Version:              2.1\r\n"
        "Date:                 7/4/2005\r\n"
        "Operating system:Test OS 1, Linux 6.1, build #1\r\n"
        "Country:              AT\r\n"
        "Language:             de\r\n"
        "Local ID:             de_AT.UTF-8@euro\r\n"
        "IEEE driver version:  IEEE BUS IS NOT INSTALLED \r\n"
        "VB runtime version:   File <T>/msvbvm60.dll not found!\r\n"
        "CVI runtime version:  File <T>/cvirte.dll not found!\r\n"
        "MSI service:          File <T>/msi.dll not found!\r\n"
        "Internet Exp.:        File  not found!\r\n"
        "NI Analysis version:  File <T>/cwanalysis.ocx not found!\r\n"
        "NI UI version:        File <T>/cwui.ocx not found!\r\n"
        "NI 3D graph version:  File <T>/cw3dgrph.ocx not found!\r\n"
        "NI VISA version:      VISA IS NOT INSTALLED \r\n"
        "TVR remote bus:       TVR REMOTE BUS NOT INSTALLED\r\n"
        "TVR QPX driver:       TVR QPX DRIVER NOT INSTALLED\r\n"
        "QPX Control2 version: TVR QPX USB NOT INSTALLED\r\n",
        "<T>", T());
    EXPECT_EQ(form.SupportText(), support);

    // The same facts in the panel's layout: values start after 20 characters, the system name is
    // split at its commas, and the lines of blanks under IEEE and VISA are the empty company
    // names.
    const std::string panel = Replace(
        "Operating system\r\n"
        "                    Test OS 1\r\n"
        "                    Linux 6.1\r\n"
        "                    build #1\r\n"
        "\r\n"
        "Language settings\r\n"
        " Country            AT\r\n"
        " Language           de\r\n"
        " Local ID           de_AT.UTF-8@euro\r\n"
        "\r\n"
        "General informations\r\n"
        " IEEE driver        IEEE BUS IS NOT INSTALLED\r\n"
        "                    \r\n"
        " VB runtime         File <T>/msvbvm60.dll not found!\r\n"
        " CVI runtime        File <T>/cvirte.dll not found!\r\n"
        " MSI service        File <T>/msi.dll not found!\r\n"
        " Internet Explorer  File  not found!\r\n"
        "\r\n"
        "NI ActiveX versions\r\n"
        " Analysis           File <T>/cwanalysis.ocx not found!\r\n"
        " UI                 File <T>/cwui.ocx not found!\r\n"
        " 3D graph           File <T>/cw3dgrph.ocx not found!\r\n"
        "\r\n"
        "VISA versions\r\n"
        " VISA               VISA IS NOT INSTALLED\r\n"
        "                    \r\n"
        " TVR remote bus     TVR REMOTE BUS NOT INSTALLED\r\n"
        "\r\n"
        "Special files\r\n"
        " TVR QPX driver     TVR QPX DRIVER NOT INSTALLED\r\n"
        " QPX Control2       TVR QPX USB NOT INSTALLED\r\n",
        "<T>", T());
    EXPECT_EQ(form.SysInfoValue.Text(), panel);
    // Operating-system lines are one plain run; a row's label is italic, its value plain.
    const std::string& rtf = form.SysInfoValue.TextRTF();
    EXPECT_NE(rtf.find("{\\cf1\\ql " + std::string(20, ' ') + "Test OS 1\\par}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\i\\cf1\\ql  Country            }{\\cf1\\ql AT\\par}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\b\\cf1\\ql Language settings\\par}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\i\\cf1\\ql \\par}"), std::string::npos);  // the spacer
    EXPECT_EQ(form.SysInfoValue.Font().name, "Lucida Console");
    EXPECT_EQ(form.SysInfoValue.SelStart(), 0);
    // No folder holds a matching driver and no INF file matches, so none of the three blocks is
    // written.
    EXPECT_EQ(form.DriverInfoValue.Text(), "");
    EXPECT_EQ(form.DriverInfoValue.Font().name, "Lucida Console");
    // Showing the window fills the panels but leaves them hidden; it takes a button to show one.
    for (const ui::RichTextBox* p : {&form.SysInfoValue, &form.DriverInfoValue, &form.LizText})
        EXPECT_FALSE(p->Visible());

    // The clipboard must receive the support text unchanged, not the panel's layout.
    form.CreateSupportString.UserClick();
    EXPECT_EQ(ui::Dialogs().ClipboardText(), support);
}

TEST_F(AboutFormTest, InstalledFilesGiveTheirVersionsAndTheScansListOurDrivers)
{
    runtime::App().Revision = 3;
    Copy("libtvqpxz.so", "libtvqpxz.so");
    Copy("libQPXControl2.so", "libQPXControl2.so");
    Put("sicl32.dll", Library({0x10002, 0x30004}, {0x50006, 0x70008}, 2, 0, {{"CompanyName", "Maker {Ltd}"}}));
    // The file exists but has nothing to report, so its row is expected to be empty, without the
    // not-found text.
    Put("msvbvm60.dll", "a file without a version record");
    Put("visa32.dll", Library({0x10002, 0x30004}, {0x10002, 0x30004}, 2, 0, {{"CompanyName", "C:\\VISA maker"}}));
    // 34 characters, of which the first 20, "libtv_a_name_longer_", fit the label. The file on
    // disk is called libtvlong.so, which shows that the label comes from the version record.
    const std::string vxiName = "libtv_a_name_longer_than_twenty.so";
    Put("vxi/bin/libtvlong.so", Library({0x30002, 0x10000}, {0, 0}, 2, 0, {{"OriginalFileName", vxiName}}));
    Put("vxi/bin/libtvshort.so", Library({0x30002, 0x10000}, {0, 0}, 2, 0, {{"OriginalFileName", "libtvshort.so"}}));
    // Lacks the libtv prefix, so the scan must leave it out although its version record is
    // complete.
    Put("vxi/bin/other.so", Library({9, 9}, {0, 0}, 2, 0, {{"OriginalFileName", "other.so"}}));
    // Feeds the remote bus row, which looks in the VXI folder. Its name does not begin with libtv,
    // so it must not appear in the scan as well.
    Copy("libtvqpxz.so", "vxi/bin/libqpxremotebus.so");
    // The folder exists but is empty, and an IVI block must still not be written.
    fs::create_directories(tmp_.File("pf/IVI/Bin"));
    const std::string sys = Library({0x40003, 0x20001}, {0, 0}, 3, 7, {});
    Put("INF/tvusb.inf", "");
    Put("INF/tvgone.inf", "");  // its driver is missing: no line
    Put("INF/TVCAPS.INF", "");  // only a lower-case ending is taken off the label
    Put("INF/other.inf", "");
    // Stored in upper case while its INF is in lower case, so the pair is only found if case is
    // ignored.
    Put("SYSTEM32/Drivers/TVUSB.SYS", sys);
    Put("SYSTEM32/Drivers/TVCAPS.SYS", sys);
    // Only the second spelling of the value name is set, so the first lookup has to fail and the
    // fallback has to work. The path has no closing slash, which the report must add before
    // "bin/".
    SetValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\VXIPNP_Alliance\\VXIPNP\\CurrentVersion", "FrameworkPath", T() + "/vxi");
    SetValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", T() + "/pf");
    // A path is stored but no file is there, so the row must name this path in its not-found text.
    SetValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE", "",
             T() + "/missing.exe");
    // Country and language are stored but the locale ID is not, so the report has to mix registry
    // values with one from the locale.
    SetValue(win::HKEY_CURRENT_USER, "Control Panel\\International", "sCountry", "Austria");
    SetValue(win::HKEY_CURRENT_USER, "Control Panel\\International", "sLanguage", "Deutsch");

    about::AboutFormWindow form;
    form.Show();
    const std::string built = kBuiltVersion + " (type: DLL)";
    // % stands for the built version with its type and is filled in at the comparison; <T> is
    // filled in here. The USB lines are in byte order, which puts the upper-case name first.
    const std::string support = Replace(
        "Product:              Sentavo\r\n"
        "Version:              2.1.3\r\n"
        "Date:                 7/4/2005\r\n"
        "Operating system:Test OS 1, Linux 6.1, build #1\r\n"
        "Country:              Austria\r\n"
        "Language:             Deutsch\r\n"
        "Local ID:             de_AT.UTF-8@euro\r\n"
        "IEEE driver version:  5.6.7.8 (Maker {Ltd})\r\n"
        "VB runtime version:   \r\n"
        "CVI runtime version:  File <T>/cvirte.dll not found!\r\n"
        "MSI service:          File <T>/msi.dll not found!\r\n"
        "Internet Exp.:        File <T>/missing.exe not found!\r\n"
        "NI Analysis version:  File <T>/cwanalysis.ocx not found!\r\n"
        "NI UI version:        File <T>/cwui.ocx not found!\r\n"
        "NI 3D graph version:  File <T>/cw3dgrph.ocx not found!\r\n"
        "NI VISA version:      1.2.3.4 (type: DLL) (C:\\VISA maker)\r\n"
        "TVR remote bus:       %\r\n"
        "TVR QPX driver:       %\r\n"
        "QPX Control2 version: %\r\n"
        "\r\n"
        "Installed TVR VXI PnP drivers:\r\n"
        "libtv_a_name_longer_  3.2.1.0\r\n"
        "libtvshort.so         3.2.1.0\r\n"
        "\r\n"
        "Installed TVR USB drivers:\r\n"
        "TVCAPS.INF            4.3.2.1\r\n"
        "tvusb                 4.3.2.1\r\n",
        "<T>", T());
    EXPECT_EQ(form.SupportText(), Replace(support, "%", built));

    const std::string& panel = form.SysInfoValue.Text();
    // In the panel the company stands on a line of its own under the version, where the support
    // text has both on one line.
    EXPECT_NE(panel.find(" IEEE driver        5.6.7.8\r\n                    (Maker {Ltd})\r\n"), std::string::npos);
    EXPECT_NE(panel.find(" VISA               1.2.3.4 (type: DLL)\r\n                    (C:\\VISA maker)\r\n"),
              std::string::npos);
    EXPECT_NE(panel.find(" TVR QPX driver     " + built + "\r\n QPX Control2       " + built + "\r\n"),
              std::string::npos);
    // The backslash and braces reach the panel through the escaped RTF.
    EXPECT_NE(form.SysInfoValue.TextRTF().find("(C:\\\\VISA maker)"), std::string::npos);
    EXPECT_NE(form.SysInfoValue.TextRTF().find("(Maker \\{Ltd\\})"), std::string::npos);

    // The cut name fills all 20 columns, so its version follows without a blank; in the support
    // text the wider column leaves two. The path line is found only in the panel.
    const std::string drivers = Replace(
        "Installed TVR VXI PnP drivers\r\n"
        "(path: <T>/vxi/bin/)\r\n"
        "\r\n"
        "libtv_a_name_longer_3.2.1.0\r\n"
        "libtvshort.so       3.2.1.0\r\n"
        "\r\n"
        "Installed TVR USB drivers\r\n"
        "(path: <T>/..)\r\n"
        "\r\n"
        "TVCAPS.INF          4.3.2.1\r\n"
        "tvusb               4.3.2.1\r\n"
        "\r\n",
        "<T>", T());
    EXPECT_EQ(form.DriverInfoValue.Text(), drivers);
    EXPECT_EQ(form.DriverInfoValue.SelStart(), 1);
    const auto& paragraphs = form.DriverInfoValue.Paragraphs();
    // Each block has a heading, a path, a blank line, two drivers and a closing blank line. Two
    // blocks make 12, and the empty paragraph after the last line end is the 13th.
    ASSERT_EQ(paragraphs.size(), 13u);
    // Index 0 is the heading, 1 the path and 3 the first driver line: headings are centred, driver
    // lines are left-aligned so that the columns hold.
    EXPECT_EQ(paragraphs[0].align, ui::RichAlign::Center);
    EXPECT_TRUE(paragraphs[0].runs.at(0).bold);
    EXPECT_TRUE(paragraphs[1].runs.at(0).italic);
    EXPECT_EQ(paragraphs[3].align, ui::RichAlign::Left);
}

// An INF without its driver file still writes the USB block, with no file line in it.
TEST_F(AboutFormTest, AnInfWithoutItsDriverStillWritesTheUsbBlock)
{
    Put("INF/tvgone.inf", "");
    about::AboutFormWindow form;
    form.Show();
    // The two empty lines at the end are the one under the path and the one that closes the block,
    // with no driver between them.
    EXPECT_EQ(form.DriverInfoValue.Text(), "Installed TVR USB drivers\r\n(path: " + T() + "/..)\r\n\r\n\r\n");
    // The first line end belongs to the last row of the system report, the second is the blank
    // line that sets the block apart.
    EXPECT_TRUE(form.SupportText().ends_with("\r\n\r\nInstalled TVR USB drivers:\r\n")) << form.SupportText();
}

// The viewer's own libraries as built: the driver folder is where the driver was loaded from,
// and without a framework path in the store the VXI scan looks there too.
TEST_F(AboutFormTest, TheBuiltLibrariesShowTheProjectVersion)
{
    // Replaces the path from SetUp, so the report reads the build's folder and not the temporary
    // one.
    about::Sources().driverLibraryPath = [] { return std::string(QPX_TEST_DRIVER_DIR) + "/libtvqpxz.so"; };
    about::AboutFormWindow form;
    form.Show();
    const std::string built = kBuiltVersion + " (type: DLL)";
    EXPECT_NE(form.SupportText().find("TVR QPX driver:       " + built + "\r\nQPX Control2 version: " + built + "\r\n"),
              std::string::npos);
    // The scan shows the bare file version, so the expected text is kBuiltVersion here and not
    // built, which carries the type.
    EXPECT_NE(form.SupportText().find("\r\nInstalled TVR VXI PnP drivers:\r\nlibtvqpxz.so          " + kBuiltVersion +
                                      "\r\n"),
              std::string::npos);
    // The blank line right after the first entry means that libtvqpxz.so must be the only match in
    // the folder; libQPXControl2.so lies there too but has another prefix.
    const std::string block = "Installed TVR VXI PnP drivers\r\n(path: " + std::string(QPX_TEST_DRIVER_DIR) +
                              "/)\r\n\r\nlibtvqpxz.so        " + kBuiltVersion + "\r\n\r\n";
    EXPECT_TRUE(form.DriverInfoValue.Text().starts_with(block)) << form.DriverInfoValue.Text();
}

// These functions work on their arguments alone, so the fixture with its folder and registry store
// is not needed.
TEST(AboutPlaces, DriverFolderAndLocale)
{
    EXPECT_EQ(about::DriverFolderOf("/opt/qpx/libtvqpxz.so", "/prog"), "/opt/qpx");
    EXPECT_EQ(about::DriverFolderOf("libtvqpxz.so", "/prog"), "/prog");  // found by the run path
    EXPECT_EQ(about::DriverFolderOf("", "/prog"), "/prog");
    // Here the root itself is the folder, which must not turn into an empty text.
    EXPECT_EQ(about::DriverFolderOf("/libtvqpxz.so", "/prog"), "/");

    struct Case {
        const char* name;
        const char* country;
        const char* language;
    };
    // Covers a full name, one without encoding, one without country and encoding, one with
    // encoding but no country, and an empty one. The ID must equal the input in each case.
    for (const Case& c : {Case{"de_AT.UTF-8@euro", "AT", "de"}, Case{"en_US", "US", "en"}, Case{"C", "", "C"},
                          Case{"fr.UTF-8", "", "fr"}, Case{"", "", ""}}) {
        const about::LanguageSettings s = about::LocaleLanguage(c.name);
        EXPECT_EQ(s.country, c.country) << c.name;
        EXPECT_EQ(s.language, c.language) << c.name;
        EXPECT_EQ(s.localeId, c.name);
    }
}

TEST_F(AboutFormTest, ButtonsShowOnePanelAtATimeAndASecondPressHides)
{
    about::AboutFormWindow form;
    form.Show();
    // Builds one letter for each visible panel, so a single comparison checks which panel is shown
    // and that the others are hidden.
    auto visible = [&] {
        return std::string(form.SysInfoValue.Visible() ? "S" : "") + (form.DriverInfoValue.Visible() ? "D" : "") +
               (form.LizText.Visible() ? "L" : "");
    };
    form.ShowSystemInfo.UserClick();
    EXPECT_EQ(visible(), "S");
    // The tag names what the next press will do, so it reads "hide" while the panel is shown.
    EXPECT_EQ(form.ShowSystemInfo.Tag(), "hide");
    form.ShowDriverInfo.UserClick();
    EXPECT_EQ(visible(), "D");
    // Opening another panel must also reset this button, or its next press would try to hide a
    // panel that is already hidden.
    EXPECT_EQ(form.ShowSystemInfo.Tag(), "show");
    form.ShowDriverInfo.UserClick();
    EXPECT_EQ(visible(), "");
    form.ShowLegalNotes.UserClick();
    EXPECT_EQ(visible(), "L");
    EXPECT_EQ(form.LizText.Text().substr(0, 14), "Published by\r\n");
    // A tag that is neither "show" nor "hide", to check that the press leaves the open panel as it
    // is.
    form.ShowLegalNotes.SetTag("other");
    form.ShowLegalNotes.UserClick();
    EXPECT_EQ(visible(), "L");  // an unknown tag does nothing
    form.Close.UserClick();
    EXPECT_FALSE(form.Visible());
}

// The links reach the desktop's opener with the address as its one argument.
TEST_F(AboutFormTest, LinksAndTheMailGoToTheOpener)
{
    const std::string log = tmp_.File("opened");
    const std::string opener = tmp_.File("opener");
    qpx_test::WriteBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    ::chmod(opener.c_str(), 0755);
    win::SetOpenerProgram(opener);
    // Makes the version 2.1.3, which the subject of the mail has to repeat.
    runtime::App().Revision = 3;
    // This text becomes the last part of the product link, as the third case below expects.
    runtime::App().LegalTrademarks = "note-7.htm";
    about::AboutFormWindow form;
    form.Show();
    // In the mail subject blanks, commas and slashes have to arrive percent-encoded as %20, %2C
    // and %2F, while the two web addresses stay as they are.
    const std::vector<std::pair<ui::Label*, std::string>> cases = {
        {&form.SupportMail,
         "mailto:support@example.org?SUBJECT=Question%20to%20Sentavo%2C%20version%202.1.3%20from%207%2F4%2F2005"},
        {&form.HomeLink, "https://example.org/qpx"},
        {&form.ProductLink, "https://example.org/qpx/notes/note-7.htm"},
    };
    std::string expected;
    for (const auto& [link, target] : cases) {
        link->UserClick();
        expected += target + "\n";
        // The opener runs as a separate process, so its output is waited for. Comparing the whole
        // log before the next click keeps the order fixed and shows an extra or changed line.
        EXPECT_TRUE(qpx_test::Eventually([&] { return qpx_test::ReadBytes(log) == expected; }))
            << qpx_test::ReadBytes(log);
    }
    // TearDown does not reset the opener, so the test does it before later tests can start the
    // script.
    win::SetOpenerProgram("");
    EXPECT_EQ(form.SupportMail.Caption(), "support@example.org");
    EXPECT_EQ(form.ProductLink.Caption(), "click here to open product homepage");
}

}  // namespace
