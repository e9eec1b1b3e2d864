// The Fenwold program through its start function on the Qt shell (offscreen), in a fresh working
// folder: the console, the About box and the device selection for two simulated sensors are
// rendered to PNG files beside the test, and OK ends the program with 0 and a version-92
// settings file.
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/debug_window_dlg.h"
#include "console/firmware_update_dlg.h"
#include "controls/panel_element.h"
#include "controls/panel_style.h"
#include "mfc/gdi.h"
#include "power_viewer/power_viewer_dlg.h"
#include "start_fixture.h"
#include "ui/control.h"
#include "ui/paint.h"
#include "usbio/sim.h"

namespace {

using fenwoldtest::FenwoldStartTest;
using fenwoldtest::OnScreen;
using fenwoldtest::WindowCaptioned;

// Finds the first control, in the order Controls() lists them, that is a T and whose caption
// matches exactly; nullptr if there is none. The mnemonic mark is part of the match, so "OK"
// (About box), "&OK" (console) and "O&K" (terminal) are three different captions.
template <class T>
T* ControlCaptioned(ui::Window& w, const std::string& caption)
{
    for (ui::Control* c : w.Controls())
        if (auto* t = dynamic_cast<T*>(c); t != nullptr && t->Caption() == caption)
            return t;
    return nullptr;
}

// Presses a button through its Qt widget, so the click takes the same path as a user's. The
// assertions leave just this function: with a missing button the failure is recorded, but the
// calling step carries on with its next statement.
void Click(ui::Window& w, const std::string& caption)
{
    auto* button = ControlCaptioned<ui::CommandButton>(w, caption);
    ASSERT_NE(button, nullptr) << caption;
    // The cast also gives null for a widget that is not a push button, so the check below covers
    // both a missing widget and one of another kind.
    auto* widget = qobject_cast<QPushButton*>(qtshell::ControlWidget(*button));
    ASSERT_NE(widget, nullptr) << caption;
    widget->click();
}

// What the window shows where its button captioned so is.
QImage ButtonFace(const ui::Window& w, const std::string& caption)
{
    QWidget* top = qtshell::WindowWidget(w);
    // The const_cast is there because ControlCaptioned takes a non-const window; the window is
    // only read here.
    auto* button = ControlCaptioned<ui::CommandButton>(const_cast<ui::Window&>(w), caption);
    QWidget* widget = button != nullptr ? qtshell::ControlWidget(*button) : nullptr;
    // A missing button gives a null image, not a failure, so the caller has to notice it when
    // comparing.
    if (widget == nullptr)
        return {};
    // grab() pictures the whole window from its top left corner, so the button's place is mapped
    // into the window's coordinates before the cut.
    const QRect at(widget->mapTo(top, QPoint(0, 0)), widget->size());
    // QImage's comparison also looks at the format, so this and Picture() convert to the same one;
    // otherwise equal pixels could compare as different.
    return top->grab().toImage().copy(at).convertToFormat(QImage::Format_RGB32);
}

// A picture drawn by the build beside the program.
QImage Picture(const char* name)
{
    // applicationDirPath() needs an application object, which the fixture's constructor has made
    // by then. A file that cannot be loaded gives a null image, and the conversion leaves it null.
    return QImage(QCoreApplication::applicationDirPath() + "/" + name + ".png").convertToFormat(QImage::Format_RGB32);
}

// Saves the window as it looks now and returns the path, also when saving failed: that is a
// non-fatal failure, and the path still lands in the caller's list. The suffix of name picks the
// image format.
std::string Shot(const ui::Window& w, const std::string& name)
{
    // An empty QPX_TEST_TMP counts as unset; otherwise the path would become "/" + name, in the
    // root folder.
    const char* base = std::getenv("QPX_TEST_TMP");
    const std::string path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name;
    EXPECT_TRUE(qtshell::WindowWidget(w)->grab().save(QString::fromStdString(path))) << path;
    return path;
}

// The steps form a chain: an act opens or closes the window that the next step's condition waits
// for, so their order cannot be changed freely. QPX_USB_SIM is set before the program starts and
// removed after it, so that later tests in this process do not inherit it.
TEST_F(FenwoldStartTest, ConsoleAboutAndDeviceSelectionOnScreenThenOkEndsWithZeroAndASettingsFile)
{
    ::setenv("QPX_USB_SIM", "QPX-W83:100001,QPX-W30:7:Power B", 1);
    // Filled inside the steps and checked after Run, which returns once the program has ended; the
    // lambdas may therefore hold references to these locals.
    std::vector<std::string> lines;
    bool consoleHiddenWithChild = false;
    const int code = Run(
        {
            {"console shown", [] { return OnScreen(ConsoleWindow()); },
             [&] {
                 EXPECT_EQ(ConsoleWindow()->Caption(), "QPX Control Console");
                 shots_.push_back(Shot(*ConsoleWindow(), "fenwold_console.png"));
                 auto* about = ControlCaptioned<ui::MenuItem>(*ConsoleWindow(), "&About");
                 ASSERT_NE(about, nullptr);
                 // Triggers the action directly, without opening the menu first. The box it brings
                 // up is handled by the next step, which comes from the fixture's timer.
                 qtshell::MenuAction(*about)->trigger();
             }},
            {"About box shown", [] { return OnScreen(WindowCaptioned("About Fenwold")); },
             [&] {
                 ui::Window& about = *WindowCaptioned("About Fenwold");
                 shots_.push_back(Shot(about, "fenwold_about.png"));
                 Click(about, "OK");
             }},
            {"About box closed", [] { return WindowCaptioned("About Fenwold") == nullptr; },
             [] { Click(*ConsoleWindow(), "&Terminal"); }},
            {"selection shown", [] { return OnScreen(WindowCaptioned("Select USB device")); },
             [&] {
                 ui::Window& select = *WindowCaptioned("Select USB device");
                 shots_.push_back(Shot(select, "fenwold_select.png"));
                 // The list is found by its Qt widget type, not by a caption.
                 for (ui::Control* c : select.Controls())
                     if (auto* list = qobject_cast<QListWidget*>(qtshell::ControlWidget(*c))) {
                         // The rows are copied now, in their order, because the list goes away
                         // with the dialog; they are compared after the run.
                         for (int i = 0; i < list->count(); ++i)
                             lines.push_back(list->item(i)->text().toStdString());
                         // Rows count from 0, so row 1 is the second sensor, the one with serial
                         // number 7. The terminal step checks for exactly that number, which
                         // proves that the chosen row reached the console.
                         list->setCurrentRow(1);
                     }
                 Click(select, "&Ok");
             }},
            {"terminal open", [] { return OnScreen(WindowCaptioned("USB terminal")); },
             [&] {
                 consoleHiddenWithChild = !OnScreen(ConsoleWindow());
                 EXPECT_EQ(Console()->Device().GetSerialNumber(), "7");
                 auto* ieee = ControlCaptioned<ui::CommandButton>(*WindowCaptioned("USB terminal"), "IEEE Read");
                 ASSERT_NE(ieee, nullptr);
                 // The button must exist but be hidden for this sensor. The assertion above tells
                 // the two cases apart: a button that was not there at all would fail it.
                 EXPECT_FALSE(qtshell::ControlWidget(*ieee)->isVisible());
                 // The answer is not expected at once: the next step polls until the output edit
                 // has text.
                 Click(*WindowCaptioned("USB terminal"), "&Send");
             }},
            {"answer shown",
             [] { return !Console()->Terminal().outputEdit.GetWindowText().empty(); },
             [&] {
                 updater::CTerminalDlg& terminal = Console()->Terminal();
                 shots_.push_back(Shot(*WindowCaptioned("USB terminal"), "fenwold_terminal.png"));
                 // The three windows are opened in one act and the next step wants all of them on
                 // screen together, so none of these calls may wait for its window to close.
                 terminal.OpenLoopControls();
                 terminal.OpenPostFilter();
                 terminal.OpenResponseTime();
             }},
            {"option windows open",
             [] {
                 return OnScreen(WindowCaptioned("Loop controls")) && OnScreen(WindowCaptioned("Output postfilter")) &&
                        OnScreen(WindowCaptioned("Response time"));
             },
             [&] {
                 shots_.push_back(Shot(*WindowCaptioned("Loop controls"), "fenwold_terminal_loop.png"));
                 shots_.push_back(Shot(*WindowCaptioned("Output postfilter"), "fenwold_terminal_postfilter.png"));
                 shots_.push_back(Shot(*WindowCaptioned("Response time"), "fenwold_terminal_response.png"));
                 Console()->Terminal().SendMessage(mfc::WM_COMMAND, updater::CTerminalDlg::ID_ADVANCED);
             }},
            {"advanced options open", [] { return OnScreen(WindowCaptioned("Advcanced options")); },
             [&] {
                 // Windows are looked up by their exact caption, so this text has to match the
                 // program's letter for letter; a change there must be made in this step and the
                 // next as well.
                 shots_.push_back(Shot(*WindowCaptioned("Advcanced options"), "fenwold_terminal_advanced.png"));
                 Click(*WindowCaptioned("Advcanced options"), "OK");
             }},
            {"advanced options closed", [] { return WindowCaptioned("Advcanced options") == nullptr; },
             [] { Click(*WindowCaptioned("USB terminal"), "O&K"); }},
            {"console back", [] { return WindowCaptioned("USB terminal") == nullptr && OnScreen(ConsoleWindow()); },
             [] { Click(*ConsoleWindow(), "&OK"); }},
        },
        {});
    ::unsetenv("QPX_USB_SIM");
    EXPECT_EQ(code, 0);
    // The simulation entries are separated by commas and their fields by colons. "QPX-W83:100001"
    // has no third field, so its row shows the type; "QPX-W30:7:Power B" has one, and its row
    // shows "Power B" in place of the type.
    EXPECT_EQ(lines, (std::vector<std::string>{"Dev#0 100001 QPX-W83 Tavrek (simulated sensor)",
                                               "Dev#1 7 Power B Tavrek (simulated sensor)"}));
    EXPECT_TRUE(consoleHiddenWithChild);
    // The version, the help file and the terminal's input text as the defaults have them; the
    // terminal's output and placements are the run's own.
    const std::string golden = qpx_test::ReadBytes(std::string(QPX_CONSOLE_TEST_DATA) + "/Fenwold.ini");
    // 24 bytes in all. If a default text in this leading part changes its length, the sum must
    // follow, or the comparison stops short or runs into the parts that differ between runs.
    const std::size_t inputEnd = 4 + 1 + 11 + 1 + 7;
    // substr() shortens silently, so without this check two empty texts would compare as equal.
    ASSERT_GT(golden.size(), inputEnd);
    EXPECT_EQ(qpx_test::ReadBytes(folder_.File("Fenwold.ini")).substr(0, inputEnd), golden.substr(0, inputEnd));
    // Loads the files back from disk: a picture that is missing or unreadable has width 0 and
    // fails here too.
    for (const std::string& shot : shots_) {
        QPixmap image(QString::fromStdString(shot));
        EXPECT_GT(image.width(), 100) << shot;
        EXPECT_GT(image.height(), 50) << shot;
    }
}

// There is one step and it clicks nothing: the program has to end by itself through AUTOCLOSE. If
// it ended before the programming state was seen, Run would report the step as not done.
TEST_F(FenwoldStartTest, UpdateWithAutoCloseFlashesTheSampleFileOnScreenAndEndsWithZero)
{
    // One sensor, whatever the program's own simulation was started with before.
    usbio::SimBackend backend({usbio::SimSensorSpec{}});
    // Declared after the backend it refers to, so it is destroyed first.
    usbio::ScopedBackend scopedBackend(backend);
    // The command line names the file without a folder, so it must lie in the working folder,
    // which the fixture has made the current one.
    qpx_test::WriteBytes(folder_.File("SAMPLE.QPX"), qpx_test::ReadBytes(QPX_SAMPLE_FIRMWARE));
    bool closeBoxGoneWhileBusy = false;
    std::string logMidRun;
    QImage fontFace;
    QImage colourFace;
    const int code = Run(
        {
            {"programming", [] {
                 // The first polls can come before the program has made its console, so the
                 // pointer is checked before the update state is read through it.
                 updater::CFenwoldDlg* console = Console();
                 return console != nullptr && OnScreen(WindowCaptioned("Firmware Update")) &&
                        console->FirmwareUpdate().GetState() == updater::CFirmwareUpdateDlg::kProgramming;
             },
             [&] {
                 ui::Window& dialog = *WindowCaptioned("Firmware Update");
                 QWidget* widget = qtshell::WindowWidget(dialog);
                 // Both flags matter: without CustomizeWindowHint Qt adds its default title bar
                 // buttons, so a missing close hint alone would not show that the box is gone.
                 closeBoxGoneWhileBusy = !widget->windowFlags().testFlag(Qt::WindowCloseButtonHint) &&
                                         widget->windowFlags().testFlag(Qt::CustomizeWindowHint);
                 // The log and the button faces are taken here because the dialog is up now; after
                 // Run the program has already closed.
                 logMidRun = Console()->FirmwareUpdate().LogText();
                 fontFace = ButtonFace(dialog, "Font");
                 colourFace = ButtonFace(dialog, "Color");
                 shots_.push_back(Shot(dialog, "fenwold_firmware_update.png"));
             }},
        },
        {"UPDATE=SAMPLE.QPX", "AUTOCLOSE"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closeBoxGoneWhileBusy);
    EXPECT_NE(logMidRun.find("Programming ...\r\n"), std::string::npos) << logMidRun;
    // The state panel's font and colour buttons show their pictures, whole.
    ASSERT_FALSE(Picture("IDB_FONTU").isNull());
    EXPECT_EQ(fontFace, Picture("IDB_FONTU"));
    EXPECT_EQ(colourFace, Picture("IDB_BCKCOLU"));
    // Fatal, because shots_[0] below does not exist when the step has not run.
    ASSERT_EQ(shots_.size(), 1u);
    QPixmap image(QString::fromStdString(shots_[0]));
    EXPECT_GT(image.width(), 300);
}

// Every picture the panels and labelled buttons load is drawn by the build beside the program,
// at the size the program registers for it.
TEST_F(FenwoldStartTest, EveryPanelPictureLiesBesideTheProgramAtItsSize)
{
    // This test does not run the program, so it registers the pictures itself before looking them
    // up.
    updater::RegisterPanelBitmaps();
    std::vector<std::string> names = {"IDB_FONTU", "IDB_FONTD", "IDB_FONTX", "IDB_BCKCOLU", "IDB_BCKCOLD", "IDB_BCKCOLX"};
    // Two variants with five states add ten names to the six above, so sixteen names are checked.
    for (std::int32_t variant = 0; variant < 2; ++variant)
        for (std::int32_t state = 0; state < 5; ++state)
            names.push_back(mfc::BitmapResourceName(updater::FontButtonBitmap(variant, state)));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::optional<ui::BitmapInfo> info = ui::FindBitmap(name);
        // Fatal, since info is dereferenced below; the trace adds the name of the picture to the
        // message.
        ASSERT_TRUE(info.has_value());
        const QPixmap picture = qtshell::LoadBitmap(name);
        EXPECT_EQ(picture.size(), QSize(info->width, info->height));
    }
}

TEST_F(FenwoldStartTest, WithoutADisplayItSaysSoAndEndsWithOne)
{
    const char* saved[] = {std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")};
    // Copies of the values, because the pointers from getenv() may not outlive the unsetenv()
    // calls below. From then on saved only tells whether a variable was set, so one that was set
    // but empty is restored as empty and an unset one stays unset.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char* name : names)
        ::unsetenv(name);
    EXPECT_FALSE(fenwold::DisplayAvailable());
    char program[] = "fenwold";
    char* argv[] = {program, nullptr};
    testing::internal::CaptureStderr();
    // Called directly and not through Run: without a display no window appears, so there are no
    // steps to wait for. The capture around it holds just what Start writes to stderr.
    EXPECT_EQ(fenwold::Start(1, argv), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no display"), std::string::npos) << said;
    EXPECT_NE(said.find("xvfb-run ./run-fenwold"), std::string::npos) << said;
    // One line end: the reason and the hint have to stand in a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    // The checks above are non-fatal, so this restore is reached even when one fails; later tests
    // in the process need the platform setting back.
    for (int i = 0; i < 3; ++i)
        if (saved[i] != nullptr)
            ::setenv(names[i], keep[i].c_str(), 1);
    EXPECT_FALSE(::access(folder_.File("Fenwold.ini").c_str(), F_OK) == 0);
}

}  // namespace

namespace {

// Accepts a null window, so a step's condition can pass on the result of WindowCaptioned before
// the window exists or after it has gone.
ui::ProgressBar* ProgressOf(ui::Window* w)
{
    if (w == nullptr)
        return nullptr;
    for (ui::Control* c : w->Controls())
        if (auto* bar = dynamic_cast<ui::ProgressBar*>(c))
            return bar;
    return nullptr;
}

// "DEBUG" beside the terminal: the debug window stays on screen while the console hides, its
// menu's requests fill the log, and it is rendered with that log.
TEST_F(FenwoldStartTest, DebugWindowBesideTheTerminalWithALog)
{
    usbio::SimBackend backend({usbio::SimSensorSpec{}});
    usbio::ScopedBackend scoped(backend);
    // These eight bytes come back in the log line checked at the end, as two hexadecimal digits
    // each: the last one, 0x64, has to read "64" and not 100.
    backend.Sensor(0)->SetDebugAnswer(5, 3, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64});
    const char* debug = "Debug Window";
    bool besideTerminal = false;
    std::string log;
    const auto trigger = [](const char* item) {
        auto* action = ControlCaptioned<ui::MenuItem>(*WindowCaptioned("Debug Window"), item);
        // Leaves only this lambda: a missing menu item is reported by name and the loop goes on
        // with the others.
        ASSERT_NE(action, nullptr) << item;
        qtshell::MenuAction(*action)->trigger();
    };
    const int code = Run(
        {
            {"both shown", [&] { return OnScreen(WindowCaptioned(debug)) && OnScreen(WindowCaptioned("USB terminal")); },
             [&] {
                 besideTerminal = !OnScreen(ConsoleWindow());
                 // The terminal has the sensor open already: no scan.
                 for (const char* item : {"&Device Descriptor", "&Read Driver Info", "Get Manifestation Status Pro.", "Get HW Version",
                                          "Get Con&figuration"})
                     trigger(item);
             }},
            {"log shown", [&] { return Console()->DebugWindow().LogText().find("Device Name") != std::string::npos; },
             [&] {
                 // Copied before OK closes the window, so that the checks after the run have it.
                 log = Console()->DebugWindow().LogText();
                 shots_.push_back(Shot(*WindowCaptioned(debug), "fenwold_debug_window.png"));
                 Click(*WindowCaptioned(debug), "OK");
             }},
            {"debug window closed", [&] { return WindowCaptioned(debug) == nullptr; },
             [] { Click(*WindowCaptioned("USB terminal"), "O&K"); }},
            {"console back", [] { return WindowCaptioned("USB terminal") == nullptr && OnScreen(ConsoleWindow()); },
             [] { Click(*ConsoleWindow(), "&OK"); }},
        },
        {"DEBUG", "TERMINAL"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(besideTerminal);
    // The expected text ends in ", " before the line end, because the separator follows the last
    // byte as well.
    EXPECT_NE(log.find("Manif.status 3 ?: 01, 00, 00, 00, 00, 00, 00, 64, \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("HW version    : 1.04\r\n"), std::string::npos) << log;
    ASSERT_EQ(shots_.size(), 1u);
    QPixmap image(QString::fromStdString(shots_[0]));
    EXPECT_GT(image.width(), 300);
}

// The block windows on screen: "Update S-Parameters" in the middle of restoring a backup (the
// sensor writes slowly and holds its confirmation back), the restore dialog, and "Calibration".
TEST_F(FenwoldStartTest, BlockWindowsOnScreen)
{
    // Both runs below share this backend, so the delay and the held-back confirmation set for the
    // first are still in force in the second.
    usbio::SimBackend backend({usbio::SimSensorSpec{}});
    usbio::ScopedBackend scoped(backend);
    auto sensor = backend.Sensor(0);
    usbio::SimCalibrationFaults faults;
    faults.confirmation = usbio::SimConfirmation::HeldBack;
    sensor->SetCalibrationFaults(faults);
    sensor->SetWriteDelay(60);
    qpx_test::WriteBytes(folder_.File("100001_991231235959.bak"), std::string(12000, '\x5A'));
    const char* update = "Update S-Parameters";
    // Starts below the range that is checked, so a step that never ran fails the check after the
    // run.
    int midUpload = -1;
    const int first = Run(
        {
            {"update shown", [&] { return OnScreen(WindowCaptioned(update)); },
             [&] { Click(*WindowCaptioned(update), "R&estore..."); }},
            {"restore shown", [] { return OnScreen(WindowCaptioned("Restore S-Parameters")); },
             [&] {
                 ui::Window& restore = *WindowCaptioned("Restore S-Parameters");
                 // The file name goes into the dialog's combo box as if typed; the box is found by
                 // its type, as it has no caption to look for.
                 for (ui::Control* c : restore.Controls())
                     if (auto* combo = dynamic_cast<ui::ComboBox*>(c))
                         combo->UserSetText("100001_991231235959.bak");
                 shots_.push_back(Shot(restore, "fenwold_restore_sparam.png"));
                 Click(restore, "OK");
             }},
            {"mid-upload",
             [&] {
                 ui::ProgressBar* bar = ProgressOf(WindowCaptioned(update));
                 // Both bounds are exclusive: 20 and 80 themselves do not count as mid-upload.
                 return bar != nullptr && bar->Value() > 20 && bar->Value() < 80;
             },
             [&] {
                 // The act runs in a later event than the condition, so the value is read again
                 // and may have moved on, even past 80. That is why only the lower bound is
                 // checked after the run.
                 midUpload = ProgressOf(WindowCaptioned(update))->Value();
                 shots_.push_back(Shot(*WindowCaptioned(update), "fenwold_update_sparam.png"));
                 Click(*WindowCaptioned(update), "Cancel");
             }},
            {"console back", [&] { return WindowCaptioned(update) == nullptr && OnScreen(ConsoleWindow()); },
             [] { Click(*ConsoleWindow(), "&OK"); }},
        },
        {"S-PARAMETER=att.s2p", "QUERY"});
    // Cancelling in the middle of the restore still ends the program with 0.
    EXPECT_EQ(first, 0);
    EXPECT_GT(midUpload, 20);

    // A second start in the same process and working folder; its picture joins those of the first
    // run, and the loop at the end checks them together.
    const int second = Run(
        {
            {"calibration shown", [] { return OnScreen(WindowCaptioned("Calibration")); },
             [&] {
                 shots_.push_back(Shot(*WindowCaptioned("Calibration"), "fenwold_calibration.png"));
                 Click(*WindowCaptioned("Calibration"), "Cancel");
             }},
            {"console back", [] { return WindowCaptioned("Calibration") == nullptr && OnScreen(ConsoleWindow()); },
             [] { Click(*ConsoleWindow(), "&OK"); }},
        },
        {"CALIB=5817"});
    EXPECT_EQ(second, 0);
    for (const std::string& shot : shots_) {
        QPixmap image(QString::fromStdString(shot));
        EXPECT_GT(image.width(), 100) << shot;
    }
}

}  // namespace

namespace {

// The power viewer on screen with a reading of the simulated sensor, its sensor status window
// with the sensor's answers, and the measurement simulation; Exit brings the console back.
TEST_F(FenwoldStartTest, PowerViewerAndItsWindowsOnScreen)
{
    usbio::SimBackend backend({usbio::SimSensorSpec{}});
    usbio::ScopedBackend scoped(backend);
    // The reading shown is pinned: a level without noise or drift.
    const auto level = usbio::SimMeasurement::Steady(1.234e-3);
    // The steady level 1.234e-3 has to show as "1.2340": a thousand times the value, with four
    // decimals. The first step waits for exactly this text.
    backend.Sensor(0)->SetMeasurement(level);
    const char* viewerCaption = updater::CPowerViewerDlg::kTitle;
    // Asks the console for the viewer at each use, because at this point the program has not
    // started and there is nothing to keep a pointer to.
    auto viewer = [] { return Console()->PowerViewer(); };
    const int code = Run(
        {
            {"reading shown",
             [&] {
                 // The order of the tests matters: viewer() goes through Console(), so that must
                 // be non-null first, and the window must be on screen before its text is read.
                 return Console() != nullptr && OnScreen(WindowCaptioned(viewerCaption)) &&
                        viewer()->ResultText() == "1.2340";
             },
             [&] {
                 shots_.push_back(Shot(*WindowCaptioned(viewerCaption), "fenwold_power_viewer.png"));
                 viewer()->SendMessage(mfc::WM_COMMAND, updater::CPowerViewerDlg::ID_OPTIONS_STATUS);
             }},
            {"status answered",
             [&] {
                 // The answer counts as complete when the text has exactly 14 line ends; fewer
                 // means lines are still missing, and the step keeps waiting.
                 const std::string text = viewer()->StatusWindow().Text();
                 return OnScreen(WindowCaptioned("Sensor status")) && std::count(text.begin(), text.end(), '\n') == 14;
             },
             [&] {
                 shots_.push_back(Shot(*WindowCaptioned("Sensor status"), "fenwold_sensor_status.png"));
                 Click(*WindowCaptioned("Sensor status"), "&Exit");
                 viewer()->SendMessage(mfc::WM_COMMAND, updater::CPowerViewerDlg::ID_OPTIONS_SIMULATION);
             }},
            {"simulation shown", [] { return OnScreen(WindowCaptioned("Measurement Simulation")); },
             [&] {
                 ui::Window& simulation = *WindowCaptioned("Measurement Simulation");
                 // Ticking the box is followed by Apply; the next step then waits until the
                 // simulation is active and the unit reads "W".
                 ControlCaptioned<ui::CheckBox>(simulation, "Activate")->UserClick();
                 Click(simulation, "&Apply");
             }},
            {"simulated reading shown",
             [&] { return viewer()->IsSimulationActive() && viewer()->UnitText() == "W"; },
             [&] {
                 shots_.push_back(Shot(*WindowCaptioned("Measurement Simulation"), "fenwold_simulation.png"));
                 shots_.push_back(Shot(*WindowCaptioned(viewerCaption), "fenwold_power_viewer_simulated.png"));
                 Click(*WindowCaptioned(viewerCaption), "&Exit");
             }},
            {"console back", [&] { return WindowCaptioned(viewerCaption) == nullptr && OnScreen(ConsoleWindow()); },
             [] { Click(*ConsoleWindow(), "&OK"); }},
        },
        {"VQPX"});
    EXPECT_EQ(code, 0);
    // Four pictures: the viewer, the status window, the simulation window and the viewer with the
    // simulated reading. The loop alone would also pass on an empty list.
    ASSERT_EQ(shots_.size(), 4u);
    for (const std::string& shot : shots_) {
        QPixmap image(QString::fromStdString(shot));
        EXPECT_GT(image.width(), 100) << shot;
    }
}

}  // namespace
