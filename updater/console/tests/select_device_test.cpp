// The device selection dialog with simulated sensors: its lines, picking one, no sensor, a sensor
// plugged in while it is open, and that plug-in re-entering the scan that runs the dialog.
#include "console_fixture.h"

#include "console/select_device_dlg.h"
#include "ui/control.h"

namespace {

using consoletest::ConsoleTest;
using updater::CSelectDeviceDlg;
using usbio::SimSensorSpec;

// Ends each device line. Such a line reads "Dev#", the zero-based position, the serial number, the
// name and then this text.
const std::string kMaker = usbio::kSimManufacturer;

// The dialog must have been created before this is called, because the list is looked up by its
// control id. A control of another type makes the reference cast throw, which fails the test.
std::vector<std::string> Lines(CSelectDeviceDlg& dialog)
{
    auto& list = dynamic_cast<ui::ListBox&>(*dialog.ItemControl(CSelectDeviceDlg::kListId));
    std::vector<std::string> lines;
    for (int i = 0; i < list.ListCount(); ++i)
        lines.push_back(list.List(i));
    return lines;
}

// A modal hook is handed only the window, not the dialog object, so the list is found by type. The
// first list box wins, which is enough while the dialog has one.
ui::ListBox& List(ui::Window& window)
{
    for (ui::Control* c : window.Controls())
        if (auto* list = dynamic_cast<ui::ListBox*>(c))
            return *list;
    throw std::logic_error("no list");
}

// The caption is compared whole, with the "&" that marks the access key, so "Ok" alone would not
// match.
ui::Control& OkButton(ui::Window& window)
{
    for (ui::Control* c : window.Controls())
        if (auto* button = dynamic_cast<ui::CommandButton*>(c); button != nullptr && button->Caption() == "&Ok")
            return *button;
    throw std::logic_error("no OK button");
}

class TwoSensorsTest : public ConsoleTest {
protected:
    TwoSensorsTest() : ConsoleTest({{"QPX-W83", "100001", ""}, {"QPX-W30", "7", "Power B"}}) {}
};

class NoSensorTest : public ConsoleTest {
protected:
    NoSensorTest() : ConsoleTest({}) {}
};

TEST_F(TwoSensorsTest, ListsEachSensorAndFillingTheListSelectsNothing)
{
    fenwold::CUsbSensorDevice device;
    EXPECT_EQ(device.ScanDevices(false), 0);  // two sensors and no one to choose
    ASSERT_EQ(device.GetDeviceCount(), 2);
    CSelectDeviceDlg dialog;
    dialog.SetDevice(&device);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.UiWindow()->Caption(), "Select USB device");
    // The name shown depends on the third field of the sensor spec. It is empty for 100001, so the
    // type QPX-W83 appears; for 7 it is "Power B", which replaces QPX-W30.
    EXPECT_EQ(Lines(dialog), (std::vector<std::string>{"Dev#0 100001 QPX-W83 " + kMaker, "Dev#1 7 Power B " + kMaker}));
    EXPECT_EQ(dialog.ListedCount(), 2);
    EXPECT_EQ(device.GetSelectedEntry(), nullptr);
    EXPECT_EQ(List(*dialog.UiWindow()).ListIndex(), -1);
}

TEST_F(TwoSensorsTest, PickingTheSecondSensorOpensIt)
{
    auto console = MakeConsole();
    ASSERT_TRUE(console->Create());
    fenwold::CUsbSensorDevice& device = console->Device();
    std::vector<std::string> shown;
    // Connect does not return until the dialog has ended, so the user's actions must be queued
    // from inside the hook. The line is picked at 10 and OK pressed at 20; the other way round, OK
    // would find nothing selected.
    loop_->SetModalHook([&](ui::Window& w) {
        shown.push_back(w.Caption());
        loop_->After(10, [&w] { EXPECT_TRUE(List(w).UserSelect(1)); });
        loop_->After(20, [&w] { EXPECT_TRUE(OkButton(w).UserClick()); });
    });
    // Connect gives 2 here while the device number is 1, so its result must not be used as an
    // index into the list.
    EXPECT_EQ(device.Connect(console->GetSafeHwnd(), true), 2);
    EXPECT_EQ(shown, std::vector<std::string>{"Select USB device"});
    EXPECT_EQ(device.GetDeviceNumber(), 1);
    EXPECT_TRUE(device.IsOpened());
    EXPECT_EQ(device.GetSerialNumber(), "7");
    EXPECT_TRUE(dialogs_.messages.empty());
    device.Disconnect(true);
}

TEST_F(NoSensorTest, WithoutSensorsOkSaysNoItemSelectedAndTheDialogStaysOpen)
{
    fenwold::CUsbSensorDevice device;
    device.ScanDevices(false);
    CSelectDeviceDlg dialog;
    dialog.SetDevice(&device);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(Lines(dialog), std::vector<std::string>{"No device found !"});
    // The placeholder is a line of the list but not a sensor. Selecting it must therefore end in
    // the same message as selecting nothing.
    for (bool lineSelected : {false, true}) {
        SCOPED_TRACE(lineSelected ? "its line selected" : "nothing selected");
        // Emptied on each pass, so that the count of one below belongs to this click alone.
        dialogs_.messages.clear();
        if (lineSelected) {
            EXPECT_TRUE(List(*dialog.UiWindow()).UserSelect(0));
        }
        EXPECT_TRUE(OkButton(*dialog.UiWindow()).UserClick());
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].text, "No item selected !");
        EXPECT_EQ(dialogs_.messages[0].caption, "Error");
        EXPECT_EQ(dialogs_.messages[0].type, mfc::MB_OK | mfc::MB_ICONERROR);
        EXPECT_TRUE(dialog.HasWindow());
        EXPECT_TRUE(dialog.IsWindowVisible());
    }
}

TEST_F(TwoSensorsTest, ASensorPluggedInWhileTheDialogIsOpenRebuildsTheList)
{
    fenwold::CUsbSensorDevice device;
    device.ScanDevices(false);
    CSelectDeviceDlg dialog;
    dialog.SetDevice(&device);
    ASSERT_TRUE(dialog.Create());
    ASSERT_EQ(Lines(dialog).size(), 2u);
    auto third = backend_.Attach({"QPX-W18", "555", ""});
    // The list is compared only after the loop has run, which lets the dialog handle the plug-in.
    ui::DoEvents();
    EXPECT_EQ(Lines(dialog), (std::vector<std::string>{"Dev#0 100001 QPX-W83 " + kMaker, "Dev#1 7 Power B " + kMaker,
                                                       "Dev#2 555 QPX-W18 " + kMaker}));
    // Removing the first sensor moves the others up: serial 7 goes from Dev#1 to Dev#0 and 555
    // from Dev#2 to Dev#1. A position is thus valid only until the next rebuild.
    backend_.Remove(backend_.Sensor(0));
    ui::DoEvents();
    EXPECT_EQ(Lines(dialog), (std::vector<std::string>{"Dev#0 7 Power B " + kMaker, "Dev#1 555 QPX-W18 " + kMaker}));
    dialog.DestroyWindow();
    // Closed, it hears nothing more.
    backend_.Attach({"QPX-W18", "556", ""});
    ui::DoEvents();
    EXPECT_FALSE(dialog.HasWindow());
}

// The plug-in reaches the dialog while the scan that runs it is still under way: the dialog's
// rescan frees and rebuilds the list that scan holds; after OK the scan opens the sensor chosen
// from the new list.
TEST_F(TwoSensorsTest, APlugInDuringTheScanThatRunsTheDialogOpensTheSensorChosenFromTheNewList)
{
    auto console = MakeConsole();
    ASSERT_TRUE(console->Create());
    fenwold::CUsbSensorDevice& device = console->Device();
    std::vector<std::vector<std::string>> seen;
    loop_->SetModalHook([&](ui::Window& w) {
        loop_->After(10, [this] { backend_.Attach({"QPX-W18", "555", "Third"}); });
        loop_->After(20, [&w, &seen] {
            auto& list = List(w);
            std::vector<std::string> lines;
            for (int i = 0; i < list.ListCount(); ++i)
                lines.push_back(list.List(i));
            // Kept for a check after Connect. The single entry expected there also proves that
            // this step ran once.
            seen.push_back(lines);
            EXPECT_TRUE(list.UserSelect(2));
        });
        loop_->After(30, [&w] { EXPECT_TRUE(OkButton(w).UserClick()); });
    });
    EXPECT_EQ(device.Connect(console->GetSafeHwnd(), true), 3);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size(), 3u);
    EXPECT_EQ(device.GetDeviceNumber(), 2);
    EXPECT_TRUE(device.IsOpened());
    EXPECT_EQ(device.GetSerialNumber(), "555");
    ASSERT_NE(device.GetSelectedEntry(), nullptr);
    // The entry is checked by its content, since the list was rebuilt during the scan and position
    // alone would not show that the new sensor was taken.
    EXPECT_STREQ(device.GetSelectedEntry()->serialNumber, "555");
    EXPECT_STREQ(device.GetSelectedEntry()->product, "Third");
    device.Disconnect(true);
}

}  // namespace
