#include <gtest/gtest.h>

#include <string>

#include "about/about_form.h"
#include "runtime/app.h"
#include "ui/dialogs.h"
#include "ui/loop.h"

namespace {

TEST(AboutTexts, VersionLabelAndMailTarget)
{
    EXPECT_EQ(about::AboutFormWindow::VersionLabel(2, 1, 0, "7/4/2005"), "Version 2.1 from 7/4/2005");
    EXPECT_EQ(about::AboutFormWindow::VersionLabel(2, 1, 3, "7/4/2005"), "Version 2.1.3 from 7/4/2005");
    EXPECT_EQ(about::AboutFormWindow::MailTarget("Sentavo", "2.1.3", "7/4/2005"),
              "mailto:support@example.org?SUBJECT=Question%20to%20Sentavo%2C%20version%202.1.3%20from%207%2F4%2F2005");
}

TEST(AboutDrivers, TheBuiltDriverListsItsVersion)
{
    const auto lines = about::AboutFormWindow::DriverLines(QPX_TEST_DRIVER_DIR);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "libtvqpxz.so        ");
    EXPECT_EQ(lines[0].second, std::to_string(QPX_TEST_VERSION_MAJOR) + "." + std::to_string(QPX_TEST_VERSION_MINOR) +
                                   "." + std::to_string(QPX_TEST_VERSION_PATCH) + ".0");
    EXPECT_TRUE(about::AboutFormWindow::DriverLines("/nonexistent").empty());
}

class AboutFormTest : public ::testing::Test {
protected:
    ui::ScopedHeadlessLoop loop_;
    ui::ScopedDialogs dialogs_;
    about::AboutFormWindow form;
};

TEST_F(AboutFormTest, LoadingFillsLabelsSupportTextAndHidesEveryPanel)
{
    runtime::App().ProductName = "Sentavo";
    form.Show();
    EXPECT_EQ(form.Caption(), "Information about Sentavo");
    EXPECT_EQ(form.AppName.Caption(), "Sentavo");
    const std::string support = form.SupportText();
    EXPECT_EQ(support.substr(0, 30), "Product:              Sentavo\r");
    EXPECT_NE(support.find("\r\nVersion:              "), std::string::npos);
    EXPECT_NE(support.find("\r\nDate:                 "), std::string::npos);
    EXPECT_NE(support.find("\r\nOperating system:"), std::string::npos);
    EXPECT_EQ(form.SysInfoValue.Font().name, "Lucida Console");
    EXPECT_EQ(form.SysInfoValue.Text().substr(0, 18), "Operating system\r\n");
    EXPECT_EQ(form.SysInfoValue.SelStart(), 0);
    for (const ui::RichTextBox* p : {&form.SysInfoValue, &form.DriverInfoValue, &form.LizText})
        EXPECT_FALSE(p->Visible());

    form.CreateSupportString.UserClick();
    EXPECT_EQ(ui::Dialogs().ClipboardText(), support);
}

TEST_F(AboutFormTest, ButtonsShowOnePanelAtATimeAndASecondPressHides)
{
    form.Show();
    auto visible = [&] {
        return std::string(form.SysInfoValue.Visible() ? "S" : "") + (form.DriverInfoValue.Visible() ? "D" : "") +
               (form.LizText.Visible() ? "L" : "");
    };
    form.ShowSystemInfo.UserClick();
    EXPECT_EQ(visible(), "S");
    EXPECT_EQ(form.ShowSystemInfo.Tag(), "hide");
    form.ShowDriverInfo.UserClick();
    EXPECT_EQ(visible(), "D");
    EXPECT_EQ(form.ShowSystemInfo.Tag(), "show");
    form.ShowDriverInfo.UserClick();
    EXPECT_EQ(visible(), "");
    form.ShowLegalNotes.UserClick();
    EXPECT_EQ(visible(), "L");
    form.ShowLegalNotes.SetTag("other");
    form.ShowLegalNotes.UserClick();
    EXPECT_EQ(visible(), "L");  // an unknown tag does nothing
    form.Close.UserClick();
    EXPECT_FALSE(form.Visible());
}

}  // namespace
