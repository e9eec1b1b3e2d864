#pragma once
// The console's tests: a virtual clock and headless loop, scripted message boxes and file
// choice, simulated sensors, and a fresh working folder (where "Fenwold.ini" lies) entered for
// the test's length.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/fenwold_dlg.h"
#include "mfc/dialogs.h"
#include "qpx_test/temp_folder.h"
#include "qpx_test/window_fixture.h"
#include "usb/sensor_device.h"
#include "usbio/sim.h"
#include "win/launch.h"

namespace consoletest {

inline std::string ReadFile(const std::string& path) { return qpx_test::ReadBytes(path); }

inline std::string Golden()
{
    return qpx_test::ReadBytes(std::string(QPX_CONSOLE_TEST_DATA) + "/Fenwold.ini");
}

// The children's default state, as the golden file holds it after its version and help file.
inline std::string DefaultChildren()
{
    const std::string golden = Golden();
    const std::size_t helpLength = static_cast<unsigned char>(golden.at(4));
    return golden.substr(5 + helpLength);
}

// The settings file of a console with defaults but another help file: the version word 92,
// then the help file as an archive text (one length byte), then the children's defaults.
inline std::string SettingsWithHelp(const std::string& help, std::uint32_t version = 92)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((version >> (8 * i)) & 0xFF));
    bytes.push_back(static_cast<char>(help.size()));
    return bytes + help + DefaultChildren();
}

// A dialog that stands in for a child where a test needs one that does nothing by itself.
class InertChild : public mfc::CDialog {
public:
    static constexpr std::int32_t kButton = 1500;
    explicit InertChild(const std::string& caption = "Inert") : mfc::CDialog(900)
    {
        Template().caption = caption;
        Template().clientWidth = 200;
        Template().clientHeight = 80;
        Template().items = {{mfc::DialogItem::Button, kButton, "Press", {10, 10, 90, 34}}};
        OnCommandId(kButton, [this] { ++presses; });
    }
    int presses = 0;
};

class ConsoleTest : public qpx_test::UiTest {
protected:
    explicit ConsoleTest(std::vector<usbio::SimSensorSpec> sensors = {usbio::SimSensorSpec{}})
        : backend_(sensors)
    {
        // The tests read back what went over the wire.
        backend_.SetRecordTraffic(true);
        if (::getcwd(previousFolder_, sizeof previousFolder_) == nullptr)
            previousFolder_[0] = '\0';
        if (::chdir(folder_.Path().c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << folder_.Path();
        win::SetOpenerProgram("true");
    }
    ~ConsoleTest() override
    {
        win::SetOpenerProgram("");
        mfc::AfxSetMainWnd(nullptr);
        if (previousFolder_[0] != '\0' && ::chdir(previousFolder_) != 0)
            ADD_FAILURE() << "cannot go back to " << previousFolder_;
    }

    std::string IniPath() const { return folder_.File("Fenwold.ini"); }
    std::string Ini() const { return ReadFile(IniPath()); }
    bool IniExists() const { return ::access(IniPath().c_str(), F_OK) == 0; }
    void PutIni(const std::string& bytes) const { qpx_test::WriteBytes(IniPath(), bytes); }

    std::unique_ptr<updater::CFenwoldDlg> MakeConsole(const std::string& commandLine = {})
    {
        return std::make_unique<updater::CFenwoldDlg>(commandLine);
    }

    ui::Control& Item(mfc::CDialog& dialog, std::int32_t id) { return qpx_test::Item(dialog, id); }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : dialogs_.messages)
            texts.push_back(m.text);
        return texts;
    }

    ui::ScopedDialogs uiDialogs_;
    mfc::ScriptedDialogService dialogs_;
    mfc::ScopedDialogService scopedDialogs_{dialogs_};
    usbio::SimBackend backend_;
    usbio::ScopedBackend scopedBackend_{backend_};
    qpx_test::TempFolder folder_{"console"};

private:
    char previousFolder_[4096] = {};
};

// A child window's tests on the running console and its first simulated sensor.
class ChildTest : public ConsoleTest {
protected:
    using ConsoleTest::ConsoleTest;
    ~ChildTest() override { console_.reset(); }

    // The console started with the command line and the child open (by it, or by its button).
    void OpenChild(const std::string& commandLine, updater::CFenwoldDlg::Child child)
    {
        console_ = MakeConsole(commandLine);
        ASSERT_TRUE(console_->Create());
        if (!console_->ChildWindow(child).HasWindow())
            console_->OpenChild(child);
        ASSERT_TRUE(console_->ChildWindow(child).HasWindow());
    }
    fenwold::CUsbSensorDevice& Device() { return console_->Device(); }
    std::shared_ptr<usbio::SimulatedSensor> Sensor() { return backend_.Sensor(0); }

    // Time moves in small steps, so the transfer threads keep up with the timers.
    template <typename Predicate>
    bool PumpUntil(Predicate done)
    {
        loop_->SetIdleJump(false);
        for (int i = 0; i < 20000; ++i) {
            ui::DoEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            clock_.Advance(5);
        }
        return done();
    }
    // Whether a message box showed the text.
    bool Shown(const std::string& text) const
    {
        for (const auto& m : dialogs_.messages)
            if (m.text == text)
                return true;
        return false;
    }
    // All the sensor received.
    std::string Wire() const
    {
        const std::vector<std::uint8_t> b = backend_.Sensor(0)->ReceivedBytes();
        return std::string(b.begin(), b.end());
    }

    std::unique_ptr<updater::CFenwoldDlg> console_;
};

}  // namespace consoletest
