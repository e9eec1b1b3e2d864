/*
 * Drives a CUsbSensorDevice against simulated sensors, a headless message loop and a virtual
 * clock, and judges it by the bytes that reached the sensor, the queued records, the log text and
 * the messages its owner window received. Reads and writes run on the device's own threads, so the
 * tests poll with a bound for their effects. Posted messages arrive only when a test pumps the
 * loop. The fixture declares the clock, loop and backend before the device, and destroys the
 * device first, so that its threads are joined while all they use still exists.
 */
#include "usb/sensor_device.h"

#include "platform/clock.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usbio/sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fenwold {
namespace {

using Bytes = std::vector<std::uint8_t>;
using usbio::SimVendorRequest;

// Polls a condition that another thread makes true; the bound only keeps a broken build from
// hanging, nothing is timed.
template <class Predicate>
bool Eventually(Predicate predicate)
{
    // Sleeps in real time and not on the virtual clock, so waiting here never moves the time the
    // device sees. 20000 rounds of at least 1 ms give a condition 20 seconds or more.
    for (int i = 0; i < 20000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks once more, so that a condition met during the last sleep still counts.
    return predicate();
}

std::string Text(const Bytes& bytes)
{
    // Copies byte for byte, zero bytes and line ends included, so that wire traffic can be
    // compared with a literal.
    return std::string(bytes.begin(), bytes.end());
}

struct Message {
    std::uint32_t msg;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// The dialog a device is attached to: records what reaches it, forwards device changes to the
// device with its rescan timer, and restarts the device when that timer fires.
class FakeOwner final : public ui::Window {
public:
    FakeOwner() : ui::Window("owner") {}

    CUsbSensorDevice* device = nullptr;
    // The id under which a rescan is put off. A negative value makes the device rescan at once
    // while the change is being forwarded.
    std::int32_t rescanTimer = 6;
    bool forward = true;
    std::vector<Message> messages;
    // Holds one result for each change passed on to the device. Changes that were merely recorded
    // leave no entry.
    std::vector<bool> forwardResults;
    int restarts = 0;

    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Recorded before anything else, so a window that does not forward still shows what it
        // heard.
        messages.push_back({msg, wParam, lParam});
        if (msg == WM_DEVICECHANGE && forward && device != nullptr) {
            // For a device change lParam carries the address of the broadcast record, which the
            // device reads during this call.
            const bool result = device->ForwardDeviceChange(static_cast<std::uint32_t>(wParam),
                                                            reinterpret_cast<const std::uint8_t*>(lParam),
                                                            rescanTimer);
            forwardResults.push_back(result);
            return result;
        }
        // The timer was set by the device on this window under the id given when the change was
        // forwarded, so the same value identifies it here.
        if (msg == ui::kWmTimer && static_cast<std::int32_t>(wParam) == rescanTimer && device != nullptr) {
            ++restarts;
            device->Restart(true);
            return 0;
        }
        return DefWindowProc(msg, wParam, lParam);
    }

    // Returns copies in the order of arrival, so a result stays as it is when more messages come
    // in.
    std::vector<Message> Of(std::uint32_t msg) const
    {
        std::vector<Message> found;
        for (const Message& m : messages)
            if (m.msg == msg)
                found.push_back(m);
        return found;
    }
};

// Collects the callbacks; they arrive on the transfer threads.
class FakeCallback final : public ITransferCallback {
public:
    void OnReadThreadTerminated() override { Bump(readEnds_); }
    void OnWriteThreadTerminated() override { Bump(writeEnds_); }
    void OnDataReceived(const std::uint8_t* data, std::uint32_t bytes) override
    {
        std::lock_guard lock(mutex_);
        // Copies the bytes under the lock, appending block after block, so Data shows them in the
        // order they were delivered however they were split.
        data_.insert(data_.end(), data, data + bytes);
    }
    void OnTransferError(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        errors_.push_back(text);
    }
    void OnLogText(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        logs_.push_back(text);
    }

    // The getters return copies made under the lock. A test can therefore look at them while the
    // transfer threads go on reporting.
    int ReadEnds() { std::lock_guard lock(mutex_); return readEnds_; }
    int WriteEnds() { std::lock_guard lock(mutex_); return writeEnds_; }
    Bytes Data() { std::lock_guard lock(mutex_); return data_; }
    std::vector<std::string> Errors() { std::lock_guard lock(mutex_); return errors_; }
    std::vector<std::string> Logs() { std::lock_guard lock(mutex_); return logs_; }

private:
    // The counter is passed by reference but is touched only once the lock is held.
    void Bump(int& counter)
    {
        std::lock_guard lock(mutex_);
        ++counter;
    }
    std::mutex mutex_;
    int readEnds_ = 0;
    int writeEnds_ = 0;
    Bytes data_;
    std::vector<std::string> errors_;
    std::vector<std::string> logs_;
};

struct Selection {
    int calls = 0;
    std::int32_t countSeen = 0;
    std::int32_t chooseIndex = 0;  // -1: the user cancels
};

// The console's selection handler: the user picks a list position, and the device is told
// that entry's number.
void ChooseEntry(CUsbSensorDevice& device, void* context)
{
    // The context is the address of the Selection registered with the callback, so a test can
    // change the choice between two connections.
    auto& selection = *static_cast<Selection*>(context);
    ++selection.calls;
    selection.countSeen = device.GetDeviceCount();
    // The list position and the device number can differ: when device 0 cannot be read, position 0
    // holds number 1. For a cancelled choice of -1 no entry comes back, no number is set and the
    // device stays closed.
    if (const SensorListEntry* entry = device.SelectDevice(selection.chooseIndex))
        device.SetDeviceNumber(static_cast<std::int32_t>(entry->deviceNumber));
}

class SensorDevice : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so the order here is part of the
    // design: the clock comes first because everything below may use it.
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    ui::ScopedHeadlessLoop loop;
    usbio::SimBackend backend;
    usbio::ScopedBackend scopedBackend{backend};
    FakeOwner owner;
    Selection selection;
    std::unique_ptr<CUsbSensorDevice> device = std::make_unique<CUsbSensorDevice>();

    void SetUp() override
    {
        // The window has to be loaded before its handle is given to the device as the log window.
        owner.Load();
        owner.device = device.get();
        device->SetLogWindow(owner.Handle());
        device->SetSelectCallback(&ChooseEntry, &selection);
    }

    void TearDown() override
    {
        device.reset();  // joins every thread before the sensors and the loop go
    }

    std::shared_ptr<usbio::SimulatedSensor> Attach(const std::string& serial, const std::string& model = "QPX-W83")
    {
        return backend.Attach({model, serial, ""});
    }

    // Taking the text empties the log. Tests call this without using the result to drop earlier
    // lines before an exact comparison.
    std::string Log() { return device->TakeLogText(); }

    // Sends a command and waits until the sensor's answer is queued at the device.
    void Command(const std::string& text, std::size_t records)
    {
        // Counted before sending, because the answer can arrive on the reader thread before
        // SendCommand returns. A failed assertion leaves just this helper, and the calling test
        // goes on.
        const std::size_t before = device->QueuedRecordCount();
        ASSERT_TRUE(device->SendCommand(text));
        ASSERT_TRUE(Eventually([&] { return device->QueuedRecordCount() >= before + records; }));
    }
};

// ---------------------------------------------------------------------------------------------
// Connecting

TEST_F(SensorDevice, ConnectWithoutSensorsFindsNothing)
{
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Scanning for new devices ...\r\n"), std::string::npos);
    EXPECT_NE(log.find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
    EXPECT_EQ(device->GetDeviceNumber(), -1);
    EXPECT_FALSE(device->IsOpened());
    // The scan must not leave a driver handle open when it finds nothing.
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
    EXPECT_EQ(selection.calls, 0);
}

TEST_F(SensorDevice, ConnectWithOneSensorOpensAndConfiguresItWithoutAsking)
{
    auto sensor = Attach("100001");
    // Connect returns the number of sensors listed, or -1 when none was opened. With a single
    // sensor there is nothing to choose, so the select flag does not lead to a question.
    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);
    EXPECT_EQ(selection.calls, 0);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(sensor->IsConfigured());
    EXPECT_TRUE(device->IsReading());
    EXPECT_EQ(device->InEndpoint(), usbio::kSimInEndpoint);
    EXPECT_EQ(device->OutEndpoint(), usbio::kSimOutEndpoint);

    // One interface, configuration index 0, the held defaults.
    const usbio::SetConfigurationRecord& config = device->LastSetConfiguration();
    EXPECT_EQ(config.configurationIndex, 0);
    ASSERT_EQ(config.numberOfInterfaces, 1);
    EXPECT_EQ(config.interfaces[0].interfaceIndex, 0);
    EXPECT_EQ(config.interfaces[0].alternateSetting, 0);
    EXPECT_EQ(config.interfaces[0].maximumTransferSize, 4096u);

    EXPECT_EQ(device->GetManufacturer(), "Tavrek (simulated sensor)");
    EXPECT_EQ(device->GetProduct(), "QPX-W83");
    EXPECT_EQ(device->GetSerialNumber(), "100001");
    EXPECT_TRUE(device->HasDeviceStrings());
    // The name ends in a colon and a blank. Error texts insert it unchanged, which gives \"Error
    // in Pipe 0x81: ; Error code\".
    EXPECT_EQ(device->GetPipeName(), "Pipe 0x81: ");

    // The text is taken once and searched several times, since a second take would no longer hold
    // these lines.
    const std::string log = Log();
    EXPECT_NE(log.find("Sensor found -> ID:0; MAN:Tavrek (simulated sensor); SN:100001; PID:QPX-W83\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Read thread started\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST_F(SensorDevice, ConnectWithTwoSensorsAsksOnlyWithTheSelectFlag)
{
    auto first = Attach("100001");
    auto second = Attach("200002");

    // Without the flag nobody is asked and nothing is opened.
    EXPECT_EQ(device->Connect(owner.Handle(), false), -1);
    EXPECT_EQ(selection.calls, 0);
    EXPECT_FALSE(device->IsOpened());

    // With it the user picks the second entry; that sensor is the one that gets the commands.
    selection.chooseIndex = 1;
    // The result 2 is the number of sensors in the list and not the one picked.
    EXPECT_EQ(device->Connect(owner.Handle(), true), 2);
    EXPECT_EQ(selection.calls, 1);
    EXPECT_EQ(selection.countSeen, 2);
    EXPECT_EQ(device->GetSerialNumber(), "200002");
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 1u);
    // The second sensor still has its one configuration at index 0.
    EXPECT_EQ(device->LastSetConfiguration().configurationIndex, 0);
    EXPECT_TRUE(second->IsConfigured());
    Command("*IDN?", 2);
    // A command is ended by a line feed followed by a carriage return, in this order.
    EXPECT_EQ(Text(second->ReceivedBytes()), "*IDN?\n\r");
    EXPECT_TRUE(first->ReceivedBytes().empty());

    // A user who chooses nothing leaves the device closed.
    selection.chooseIndex = -1;
    // This connection replaces the earlier one. The cancelled choice must not fall back to the
    // sensor that was open before.
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_EQ(selection.calls, 2);
}

TEST_F(SensorDevice, TwoSensorsWithoutASelectionHandlerOpenNothing)
{
    Attach("100001");
    Attach("200002");
    // The flag asks for a selection, but nobody is there to make it. The device then opens nothing
    // and does not settle for the first sensor.
    device->SetSelectCallback(nullptr, nullptr);
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_FALSE(device->IsOpened());
}

TEST_F(SensorDevice, TheListIsLookedUpByDeviceNumberNotByPosition)
{
    // The first device cannot be read, so the one entry listed carries device number 1.
    auto broken = Attach("100001");
    auto good = Attach("200002");
    broken->SetDescriptorFault(usbio::kStatusStallPid);

    // Two sensors are attached but one entry is listed, so it is opened without a question. Taking
    // the list position 0 as the device number would have addressed the unreadable sensor.
    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);
    EXPECT_EQ(device->GetDeviceCount(), 1);
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 1u);
    EXPECT_EQ(device->GetSerialNumber(), "200002");
    EXPECT_TRUE(good->IsConfigured());
    Command("*IDN?", 2);
    EXPECT_EQ(Text(good->ReceivedBytes()), "*IDN?\n\r");
}

TEST_F(SensorDevice, ScanFaultsAreReportedAndTheScanCanRunAgain)
{
    Attach("100001");

    backend.SetEnumerationStatus(5);
    // The failed enumeration ends the connection with a message of its own, apart from the one for
    // an empty bus.
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_NE(Log().find("Error creating device list.\r\n"), std::string::npos);

    // The failed scan left its depth count balanced: later scans still run.
    backend.SetEnumerationStatus(0);
    EXPECT_EQ(device->Connect(owner.Handle(), true), 1);

    // Opening needs the device list too; its failure has a text of its own, without a line end.
    device->Disconnect(false);
    Log();
    backend.SetEnumerationStatus(5);
    // OpenDevice is called directly, without a scan before it, so the logged text can come only
    // from the opening. It is compared whole because the log was just emptied.
    EXPECT_FALSE(device->OpenDevice(0));
    EXPECT_EQ(Log(), "CreateDeviceList failed. No devices with this interface available.");
    EXPECT_FALSE(device->IsOpened());
    backend.SetEnumerationStatus(0);

    // A driver of another version is never opened.
    device->Disconnect(false);
    // The simulated driver otherwise reports version 1.41, as the driver dump shows. With another
    // version the sensor is treated as if none were attached, and no handle stays open.
    backend.SetApiVersion(0x142);
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    EXPECT_NE(Log().find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
}

TEST_F(SensorDevice, AFailedConfigurationHasItsOwnMessage)
{
    Attach("100001");
    // Another handle holds the sensor configured, so our configuration is refused.
    CUsbDriverDevice other;
    // Opens the same sensor, number 0, through a second handle. Opening alone does not block the
    // device under test: the configuration set next does.
    ASSERT_EQ(other.OpenDriverDevice(0, nullptr, nullptr), 0u);
    usbio::SetConfigurationRecord config;
    config.numberOfInterfaces = 1;
    ASSERT_EQ(other.SetConfiguration(config), 0u);

    // The sensor is found, but its configuration is refused, so the result is -1 as for an empty
    // bus. The log has to tell the two cases apart, which is why the message about missing devices
    // must not appear.
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    const std::string log = Log();
    EXPECT_NE(log.find("Error in setting configuration; Error code 0xE0001005: USB device is already configured.\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The USB device found could not be opened and configured.\r\n"), std::string::npos);
    EXPECT_EQ(log.find("There are no USB devices attached to the driver."), std::string::npos);
}

TEST_F(SensorDevice, DeviceTextsAndInterfaceCountsAreBoundedToTheirFields)
{
    auto sensor = Attach("100001");
    // Makes the sensor report texts longer than the list entry can hold. The manufacturer, for
    // one, has 25 characters followed by 150 times L.
    sensor->SetLongStrings(true);
    sensor->SetTooManyInterfaces(true);

    // The result is left unchecked. What counts is that the texts and the interface list were cut
    // while the entry and the configuration were filled in.
    device->Connect(owner.Handle(), true);
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    const SensorListEntry& entry = *device->GetSelectedEntry();
    const std::string manufacturer = entry.manufacturer;
    // One place of the field is needed for the terminator, so 99 characters are left: the 25 of
    // the name and 74 times L.
    EXPECT_EQ(manufacturer.size(), 99u);
    EXPECT_EQ(manufacturer, ("Tavrek (simulated sensor)" + std::string(150, 'L')).substr(0, 99));
    EXPECT_EQ(std::string(entry.serialNumber).size(), 99u);
    EXPECT_EQ(device->GetManufacturer(), manufacturer);

    // Six interfaces in the descriptor, four entries held.
    EXPECT_EQ(device->LastSetConfiguration().numberOfInterfaces, 4);
    for (std::uint16_t i = 0; i < 4; ++i)
        EXPECT_EQ(device->LastSetConfiguration().interfaces[i].interfaceIndex, i);
}

// ---------------------------------------------------------------------------------------------
// Commands on the wire

TEST_F(SensorDevice, CommandsAndScriptLinesReachTheWireInOrder)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    struct Case {
        const char* line;
        bool result;
        const char* queued;
    };
    // True means the line was accepted, which holds for empty, comment and indented lines as well,
    // though they put nothing on the wire. False is returned for @EXIT and for a directive that is
    // not known.
    const Case cases[] = {
        {"", true, ""},
        {"; a comment", true, ""},
        {" indented", true, ""},
        {"@TMO 2.5", true, ""},
        {"@EXIT", false, ""},
        {"@WHAT 1", false, ""},
        {"*IDN?", true, "*IDN?\n\r"},
        {"@OUT SYST:INIT", true, "@OUT SYST:INIT\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(device->SendCommand(c.line), c.result);
    }
    // Only the plain and "@OUT" lines were sent, each as its bytes, a line feed and a return.
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    // The bytes of both commands are adjacent, so none of the other six lines left anything on the
    // wire. The @OUT line goes out with its prefix.
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*IDN?\n\r@OUT SYST:INIT\n\r");

    // Several script lines queue up and leave together at the next SendPending.
    EXPECT_TRUE(device->ExecuteScriptLine("SENS:FREQ 2e9"));
    EXPECT_TRUE(device->ExecuteScriptLine("; skipped"));
    EXPECT_TRUE(device->ExecuteScriptLine("SENS:FREQ?"));
    // Lines are collected with their ends already attached, and the comment between them leaves no
    // gap.
    EXPECT_EQ(device->GetPendingCommand(), "SENS:FREQ 2e9\n\rSENS:FREQ?\n\r");
    EXPECT_TRUE(device->SendPending());
    EXPECT_EQ(device->GetPendingCommand(), "");
    // The sensor's list keeps growing through the test: two commands from the table, two from the
    // script, and two more from the joined text make six.
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 4; }));
    const std::vector<std::string> expected = {"*IDN?", "@OUT SYST:INIT", "SENS:FREQ 2e9", "SENS:FREQ?"};
    EXPECT_EQ(sensor->ReceivedCommands(), expected);

    // One text of several lines joined by line feeds goes out as it is.
    EXPECT_TRUE(device->SendCommand("*RST\n*TRG"));
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 6; }));
    EXPECT_EQ(sensor->ReceivedCommands()[4], "*RST");
    EXPECT_EQ(sensor->ReceivedCommands()[5], "*TRG");
}

// A dialog may send from its records callback on the reader thread (the power viewer restarts
// its measurement there) while the user sends from the interface thread: neither command is lost.
TEST_F(SensorDevice, CommandsFromTwoThreadsAllReachTheWire)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // The sensor gives no answers, so the 200 commands do not fill the record queue.
    sensor->SetSilent(true);

    constexpr int kEach = 100;
    // Both threads count refusals here, hence the atomic.
    std::atomic<int> refused{0};
    // Sends A0 to A99 from one thread and B0 to B99 from the other, so each line tells its sender
    // and its place in that sender's order.
    auto send = [&](char tag) {
        for (int i = 0; i < kEach; ++i)
            if (!device->SendCommand(std::string(1, tag) + std::to_string(i)))
                ++refused;
    };
    std::thread other(send, 'B');
    send('A');
    other.join();
    EXPECT_EQ(refused.load(), 0);

    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2 * kEach; }));
    std::vector<std::string> a, b;
    // How the two threads interleave is left open. Sorting by the first letter allows checking
    // that each thread's commands arrived complete and in the order they were sent.
    for (const std::string& line : sensor->ReceivedCommands())
        (line[0] == 'A' ? a : b).push_back(line);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(kEach));
    ASSERT_EQ(b.size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(a[i], "A" + std::to_string(i));
        EXPECT_EQ(b[i], "B" + std::to_string(i));
    }
}

// A callback on the block writer's own thread cannot wait for that writer to end: its command is
// refused at once, and the interface thread goes on sending.
class SendingOnWriteEnd final : public ITransferCallback {
public:
    CUsbSensorDevice* device = nullptr;
    std::atomic<int> ends{0};
    // Starts as true, so the test cannot pass if the callback never ran.
    std::atomic<bool> sentFromWriter{true};
    void OnReadThreadTerminated() override {}
    void OnWriteThreadTerminated() override
    {
        // Sends at the first end only. The writer of the test's second command ends here too, and
        // a further send then would disturb the expected traffic.
        if (ends++ == 0)
            sentFromWriter = device->SendCommand("*TRG");
    }
    void OnDataReceived(const std::uint8_t*, std::uint32_t) override {}
    void OnTransferError(const std::string&) override {}
    void OnLogText(const std::string&) override {}
};

TEST_F(SensorDevice, ACommandFromTheWritersOwnCallbackIsRefusedWithoutBlocking)
{
    auto sensor = Attach("100001");
    SendingOnWriteEnd callback;
    callback.device = device.get();
    device->SetTransferCallback(&callback);
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    ASSERT_TRUE(device->SendCommand("*RST"));
    ASSERT_TRUE(Eventually([&] { return callback.ends.load() >= 1; }));
    // Sent from the test's own thread while the first writer may still be in its callback. It has
    // to succeed although the callback's own command was refused.
    ASSERT_TRUE(device->SendCommand("*TST"));
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    // Read only after both commands have arrived, because the count of ends goes up before the
    // callback's own send has been tried.
    EXPECT_FALSE(callback.sentFromWriter.load());
    EXPECT_EQ(sensor->ReceivedCommands(), (std::vector<std::string>{"*RST", "*TST"}));
    // The callback is a local object and is gone before TearDown destroys the device.
    // Disconnecting here ends the threads while they can still call it.
    device->Disconnect(true);
}

TEST_F(SensorDevice, DelaySendsWhatIsQueuedThenWaitsOnTheClock)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    EXPECT_TRUE(device->ExecuteScriptLine("*TRG"));
    const std::uint64_t before = clock.NowMs();
    // The queued command has to leave before the wait begins, otherwise the sensor would get it
    // 500 ms late. The wait runs on the virtual clock and takes no real time.
    EXPECT_TRUE(device->ExecuteScriptLine("@DEL 500"));
    EXPECT_GE(clock.NowMs() - before, 500u);
    EXPECT_EQ(device->GetPendingCommand(), "");
    EXPECT_TRUE(device->ExecuteScriptLine("*TST"));
    EXPECT_TRUE(device->SendPending());
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    // The first command appears once, so the delay sent it and also removed it from the pending
    // text.
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*TRG\n\r*TST\n\r");
}

TEST_F(SensorDevice, ANewBlockWaitsForTheBlockStillGoingOut)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // The first block's writer is held after its first transfer until the clock moves on,
    // which happens only while the second block waits for it.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    const std::uint64_t start = clock.NowMs();
    // The hooks refer to the mutex, condition and flag above. Being declared after them, the guard
    // is destroyed first and removes the hooks before those locals go, even when an assertion ends
    // the test early.
    struct HookGuard {
        platform::VirtualClock& clock;
        usbio::SimulatedSensor& sensor;
        ~HookGuard()
        {
            clock.SetSleepHook(nullptr);
            sensor.SetWriteHook(nullptr);
        }
    } hooks{clock, *sensor};
    // Called with the virtual time when someone sleeps on the clock. Time moves because
    // SendCommand waits for the first writer, so the release after 3 ms shows that it did wait.
    clock.SetSleepHook([&](std::uint64_t now) {
        if (now >= start + 3) {
            std::lock_guard lock(mutex);
            go = true;
            released.notify_all();
        }
    });
    // Runs on the writer's side and holds it at transfer number 0, the first one. Later transfers
    // pass freely.
    sensor->SetWriteHook([&](std::uint32_t number) {
        if (number != 0)
            return;
        // Bounded only so that a device that never waits cannot hang the test.
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
    });

    // More than the writer's 64 buffers of 4096 bytes hold at once: 73 full transfers and 992.
    Bytes block(300000);
    // The pattern repeats after 26 bytes and 4096 leaves a remainder of 14, so neighbouring
    // transfers start with different letters and a swapped pair would be noticed.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>('a' + i % 26);
    // The call returns at once with the number of bytes taken over, while the writer is still
    // sending them.
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 300000u);
    EXPECT_TRUE(device->SendCommand("*RST"));
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 1; }));
    EXPECT_TRUE(Eventually([&] { return !device->IsWriting(); }));

    Bytes expected = block;
    for (char c : std::string("*RST\n\r"))
        expected.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(sensor->ReceivedBytes(), expected);
    // The block makes 73 transfers of 4096 bytes, 299008 in all, and one of 992. The command
    // follows as a transfer of its own with 6 bytes, so it was not merged into the block.
    std::vector<std::uint32_t> sizes(73, 4096);
    sizes.push_back(992);
    sizes.push_back(6);
    EXPECT_EQ(sensor->WriteSizes(), sizes);
}

TEST_F(SensorDevice, ABlockWriterThatHangsIsStoppedAfterTheLimit)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // The writer is held until the clock passes the limit; the next block then stops it.
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    const std::uint64_t start = clock.NowMs();
    struct HookGuard {
        platform::VirtualClock& clock;
        usbio::SimulatedSensor& sensor;
        ~HookGuard()
        {
            clock.SetSleepHook(nullptr);
            sensor.SetWriteHook(nullptr);
        }
    } hooks{clock, *sensor};
    // Releases the writer only when the virtual clock has passed the limit. Until then the waiting
    // command sees a writer that makes no progress.
    clock.SetSleepHook([&](std::uint64_t now) {
        if (now >= start + CUsbSensorDevice::kWriteFinishLimitMs) {
            std::lock_guard lock(mutex);
            go = true;
            released.notify_all();
        }
    });
    sensor->SetWriteHook([&](std::uint32_t number) {
        if (number != 0)
            return;
        // Bounded only so that a device that never waits cannot hang the test.
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
    });

    Bytes block(100000, 'x');
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 100000u);
    EXPECT_TRUE(device->SendCommand("*TRG"));
    // The elapsed time shows that the command waited the full limit before the writer was stopped,
    // and did not give up early.
    EXPECT_GE(clock.NowMs() - start, CUsbSensorDevice::kWriteFinishLimitMs);
    ASSERT_TRUE(Eventually([&] { return !sensor->ReceivedCommands().empty(); }));
    // The command after the stopped block still went out, last.
    const std::string wire = Text(sensor->ReceivedBytes());
    // How much of the stopped block got out is left open, so only the last six bytes are compared:
    // the command with its two line end characters.
    EXPECT_EQ(wire.substr(wire.size() - 6), "*TRG\n\r");
}

TEST_F(SensorDevice, LinesAreRefusedWhileNoSensorIsOpen)
{
    EXPECT_FALSE(device->ExecuteScriptLine("*RST"));
    // With a sensor open a comment is accepted, so the refusal here shows that the missing
    // connection counts before the content of the line.
    EXPECT_FALSE(device->ExecuteScriptLine("; even a comment"));
    EXPECT_FALSE(device->SendCommand("*RST"));
    // A block without a bound pipe is refused with a message, not sent into nothing.
    const std::uint8_t byte = 0x55;
    // A result of 0 bytes taken is the refusal.
    EXPECT_EQ(device->StartWriteThread(&byte, 1), 0u);
    EXPECT_FALSE(device->IsWriting());
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(SensorDevice, ARecordBlockIsQueuedAndAnnouncedByItsCountOnly)
{
    // No sensor is attached: the block is handed in directly, and the owner is set by hand so that
    // the announcement has a window to go to.
    device->SetOwnerWindow(owner.Handle());
    // A record has 16 bytes, so 40 bytes make two records and the 8 left over are dropped.
    Bytes block(40, 0);
    block[0] = 'z';
    block[16] = 'R';
    block[18] = 11;
    block[19] = 3;
    device->OnRecordsArrived(block.data(), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(device->QueuedRecordCount(), 2u);

    ui::DoEvents();
    const auto posted = owner.Of(WM_SENSOR_RECORDS);
    ASSERT_EQ(posted.size(), 1u);
    // The message carries the count in lParam and no pointer to the records. They stay in the
    // device's queue until they are fetched.
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 2);

    std::string text;
    // Bytes 2 and 3 of the second record, 11 and 3, come out as the command pair \"(11/ 3)\".
    // Decoding also takes the records off the queue.
    const std::size_t length = device->DecodeReceived(0, 0, text);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(text, "z;still alive\r\nR;Errcde:000 NO ERROR;Cmd:(11/ 3) *idn?;\r\n");
    EXPECT_EQ(device->QueuedRecordCount(), 0u);
    // With an empty queue the result is 0 and the old text is cleared, not left in place.
    EXPECT_EQ(device->DecodeReceived(0, 0, text), 0u);
    EXPECT_EQ(text, "");
}

TEST_F(SensorDevice, ResponseTimeRunsFromTheHandOverToTheFirstAnswerThatIsNoKeepAlive)
{
    auto sensor = Attach("100001");
    // The sensor is silent so that the records made up below are the only ones to affect the
    // measurement.
    sensor->SetSilent(true);
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    std::uint32_t ms = 0;
    EXPECT_FALSE(device->GetResponseTime(ms));

    EXPECT_TRUE(device->ExecuteScriptLine("*TRG"));
    clock.Advance(50);  // queued lines do not start it
    // The measurement starts here, with the hand-over of the queued line.
    EXPECT_TRUE(device->SendPending());
    Bytes keepAlive(16, 0);
    keepAlive[0] = 'z';
    clock.Advance(100);
    device->OnRecordsArrived(keepAlive.data(), 16);
    // A keep-alive does not answer the command, so the measurement goes on without a result.
    EXPECT_FALSE(device->GetResponseTime(ms));

    // The block starts with another keep-alive and has the answer in its second record, so the
    // device has to look at each record and not just at the first.
    Bytes answer(32, 0);
    answer[0] = 'z';
    answer[16] = 'R';
    clock.Advance(200);
    device->OnRecordsArrived(answer.data(), 32);
    ASSERT_TRUE(device->GetResponseTime(ms));
    // 100 ms to the keep-alive and 200 more to the answer make 300. The 50 ms spent before the
    // hand-over are not part of it.
    EXPECT_EQ(ms, 300u);
    // Later records leave the measurement as it was.
    clock.Advance(500);
    device->OnRecordsArrived(answer.data() + 16, 16);
    ASSERT_TRUE(device->GetResponseTime(ms));
    EXPECT_EQ(ms, 300u);

    // A raw block starts a new measurement.
    const std::uint8_t bytes[] = {0x41};
    EXPECT_EQ(device->StartWriteThread(bytes, 1), 1u);
    // The old 300 is no longer reported once a new measurement runs.
    EXPECT_FALSE(device->GetResponseTime(ms));
    clock.Advance(70);
    device->OnRecordsArrived(answer.data() + 16, 16);
    ASSERT_TRUE(device->GetResponseTime(ms));
    EXPECT_EQ(ms, 70u);
    device->ClearRecords();
}

TEST_F(SensorDevice, RecordsMoveToTheStatusQueueInOrder)
{
    Bytes block(48, 0);
    // Byte 4 is the lowest byte of the word at offset 4, so the three records read back as 1, 2
    // and 3.
    for (int i = 0; i < 3; ++i) {
        block[16 * i] = 'N';
        block[16 * i + 4] = static_cast<std::uint8_t>(i + 1);
    }
    device->OnRecordsArrived(block.data(), 48);
    // Returns how many records were moved. The order must survive, since PopRecord hands them out
    // from the front of the status queue.
    EXPECT_EQ(device->MoveRecordsToStatus(), 3u);
    EXPECT_EQ(device->GetStatusCount(), 3u);
    SensorRecord record;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(device->PopRecord(record));
        EXPECT_EQ(record.Word(4), i);
    }
    EXPECT_FALSE(device->PopRecord(record));

    device->OnRecordsArrived(block.data(), 48);
    device->MoveRecordsToStatus();
    // Now three records wait in the status queue and two in the receive queue, so the clearing is
    // tested on both at once.
    device->OnRecordsArrived(block.data(), 32);
    device->ClearRecords();
    EXPECT_EQ(device->QueuedRecordCount(), 0u);
    EXPECT_FALSE(device->PopRecord(record));
}

TEST_F(SensorDevice, WithACallbackRecordsGoToItInsteadOfAMessage)
{
    FakeCallback callback;
    device->SetTransferCallback(&callback);
    // The owner is set as well, so a missing message is due to the callback and not to a missing
    // window.
    device->SetOwnerWindow(owner.Handle());
    Bytes block(32, 'z');
    device->OnRecordsArrived(block.data(), 32);
    ui::DoEvents();
    EXPECT_TRUE(owner.Of(WM_SENSOR_RECORDS).empty());
    EXPECT_EQ(callback.Data(), block);
    // The callback receives the raw bytes in addition: the two records are still queued for
    // decoding.
    EXPECT_EQ(device->QueuedRecordCount(), 2u);
}

TEST_F(SensorDevice, AnswersFromTheSensorReachTheQueueLosslessly)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Command("*IDN?", 2);  // two text records; a query is not acknowledged
    for (int i = 0; i < 50; ++i)
        sensor->SendKeepAlive();
    ASSERT_TRUE(Eventually([&] { return device->QueuedRecordCount() >= 52; }));

    std::string text;
    device->DecodeReceived(0, 0, text);
    // The first 33 characters are compared, up to the command pair, which is enough to identify
    // the first text record.
    EXPECT_EQ(text.substr(0, 33), "T;Idx:000;<QPX-W83,10>;Cmd:(11/ 3");
    EXPECT_EQ(text.find("R;"), std::string::npos);
    std::size_t alive = 0;
    for (std::size_t at = text.find("z;still alive\r\n"); at != std::string::npos;
         at = text.find("z;still alive\r\n", at + 1))
        ++alive;
    EXPECT_EQ(alive, 50u);

    // The owner was told of every record.
    ui::DoEvents();
    // How the records were split over transfers is left open, and with it the number of messages.
    // Their counts added up must give the 52 records.
    std::intptr_t announced = 0;
    for (const Message& m : owner.Of(WM_SENSOR_RECORDS))
        announced += m.lParam;
    EXPECT_EQ(announced, 52);
}

// ---------------------------------------------------------------------------------------------
// Vendor requests

TEST_F(SensorDevice, RunModeBootLoaderAndApplicationRequests)
{
    auto sensor = Attach("100001");
    // Without a timer the owner's forwarded events make the device rescan inside the message pump,
    // so the connection is back when the pump returns.
    owner.rescanTimer = -1;  // device changes rescan at once
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // Reads the mode once and remembers it. The start request that follows sees the application
    // running and sends nothing.
    EXPECT_EQ(device->QueryRunMode(), 1);
    EXPECT_TRUE(device->StartApplication());  // already running: nothing sent
    EXPECT_TRUE(device->ActivateBootloader());
    // One read and one request are all the sensor may have seen so far. The comparison takes in
    // the complete history, so an unneeded request would make it fail.
    std::vector<SimVendorRequest> expected = {
        {true, 6, 0, 5, 10},
        {false, 0, 0, 1, 0},
    };
    EXPECT_EQ(sensor->VendorRequests(), expected);
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::BootLoader);

    // The sensor left the bus and came back; the owner forwards both events and the device
    // rescans, forgetting the run mode.
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    // The remembered mode has to be cleared on the way, because after the boot loader request it
    // no longer matches the sensor. The next query therefore goes to the sensor and yields 2.
    EXPECT_EQ(device->GetRunMode(), 0);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_EQ(device->QueryRunMode(), 2);
    EXPECT_TRUE(device->ActivateBootloader());  // already in the boot loader: nothing sent
    EXPECT_TRUE(device->StartApplication());
    // The second read follows from the cleared mode. The request after it is the one that starts
    // the application.
    expected.push_back({true, 6, 0, 5, 10});
    expected.push_back({false, 1, 1, 1, 0});
    EXPECT_EQ(sensor->VendorRequests(), expected);
    EXPECT_EQ(sensor->RunMode(), usbio::SimulatedSensor::Mode::Application);
}

TEST_F(SensorDevice, FailingControlRequestsAreReported)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    // Set after the connection, so that the two calls below are the ones that meet the fault.
    sensor->SetControlFault(usbio::kStatusStallPid);

    EXPECT_EQ(device->QueryRunMode(), 0);
    EXPECT_EQ(device->GetRunMode(), 0);
    // The mode is still 0 after the failed read, so the boot loader request is tried and fails in
    // its own right, with the second error line.
    EXPECT_FALSE(device->ActivateBootloader());
    EXPECT_EQ(Log(),
              "\r\nError in sending vendor in request; Error code 0xE0000004: HC Error: stall PID.\r\n"
              "\r\nError in sending out request; Error code 0xE0000004: HC Error: stall PID.\r\n");
    EXPECT_EQ(device->GetLastStatus(), usbio::kStatusStallPid);
}

TEST_F(SensorDevice, ResetOnlyOncePerOpening)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    EXPECT_TRUE(device->ResetSensor());
    EXPECT_EQ(sensor->ResetCount(), 1);
    // The refusal happens before the driver is asked, as the unchanged count of 1 shows.
    EXPECT_FALSE(device->ResetSensor());
    EXPECT_EQ(Log(), "Device already reset !\r\n");
    EXPECT_EQ(sensor->ResetCount(), 1);

    // Connecting again lifts the block. The error text below comes from the driver call, so this
    // reset was really attempted.
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    sensor->SetResetFault(usbio::kStatusDeviceRemoved);
    Log();
    EXPECT_FALSE(device->ResetSensor());
    EXPECT_EQ(Log(), "\r\nError in resetting device; Error code 0xE000100A: Device is removed.\r\n");
}

// ---------------------------------------------------------------------------------------------
// Errors and log

TEST_F(SensorDevice, ReportErrorFormsAndTheIgnoredStatus)
{
    FakeCallback callback;
    device->SetTransferCallback(&callback);

    // From here on a cancelled request counts as expected. Reporting it must not reach the log,
    // the callbacks, the error text or the last status.
    device->SetIgnoredStatus(usbio::kStatusCancelled);
    device->ReportError(usbio::kStatusCancelled, "pipe");
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(callback.Errors().empty());
    EXPECT_TRUE(callback.Logs().empty());
    EXPECT_EQ(device->GetErrorText(), "");
    EXPECT_EQ(device->GetLastStatus(), 0u);

    device->ReportError(usbio::kStatusTimeout, "Pipe 0x81: ");
    // Without a name the text begins directly with the error code.
    device->ReportError(5, nullptr);
    const std::vector<std::string> errors = {
        "Error in Pipe 0x81: ; Error code 0xE000100C: Request timeout interval has expired.\r\n",
        "Error code 0x00000005: Windows system error code.\r\n",
    };
    // Errors come one by one to this callback, whereas the log callback sees them together, each
    // after a line break.
    EXPECT_EQ(callback.Errors(), errors);
    EXPECT_EQ(device->GetErrorText(), errors[1]);
    EXPECT_EQ(device->GetLastStatus(), 5u);
    // In callback mode the log callback gets the whole text collected so far.
    ASSERT_FALSE(callback.Logs().empty());
    EXPECT_EQ(callback.Logs().back(), "\r\n" + errors[0] + "\r\n" + errors[1]);

    // Restoring brings the earlier ignored status back.
    device->SetIgnoredStatus(usbio::kStatusTimeout);
    // The device remembers the status that was replaced, so a caller can ignore another one for a
    // while and then go back.
    device->RestoreIgnoredStatus();
    EXPECT_EQ(device->GetIgnoredStatus(), usbio::kStatusCancelled);
}

TEST_F(SensorDevice, LogLinesGoToTheLogWindowOrAreDropped)
{
    device->AppendLog("%s %d\r\n", "line", 1);
    ui::DoEvents();
    // One append posts one message. The text is not in the message and is fetched separately.
    EXPECT_EQ(owner.Of(WM_DEVICE_LOG).size(), 1u);
    // Lines are cut to 999 characters.
    device->AppendLogText(std::string(1500, 'x'));
    // The cut applies to the single append: the 8 characters logged before it are kept in addition
    // to the 999.
    EXPECT_EQ(Log(), "line 1\r\n" + std::string(999, 'x'));

    // Without a log window (or with one that is gone) nothing is kept.
    device->SetLogWindow(0);
    device->AppendLog("lost\r\n");
    EXPECT_EQ(Log(), "");
    FakeOwner gone;
    gone.Load();
    // The window exists when it is set and is unloaded afterwards, so the device must notice at
    // the time of logging that the handle is no longer good.
    device->SetLogWindow(gone.Handle());
    gone.Unload();
    device->AppendLog("lost too\r\n");
    EXPECT_EQ(Log(), "");
}

TEST_F(SensorDevice, LogTextIsHandedOverSafelyWhileThreadsLog)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // The reader logs its errors while this thread takes the text.
    sensor->SetPipeStall(usbio::kSimInEndpoint, true);
    std::string collected;
    ASSERT_TRUE(Eventually([&] {
        // Each take empties the log while the reader may be adding to it, so the parts are joined
        // to make sure that no line is lost between two takes.
        collected += device->TakeLogText();
        return !device->IsReading();
    }));
    // Fetches lines written after the last take in the loop but before the reader was seen to have
    // ended.
    collected += device->TakeLogText();
    EXPECT_NE(collected.find("Error in Pipe 0x81: ; Error code 0xE0000004: HC Error: stall PID.\r\n"),
              std::string::npos);
    EXPECT_NE(collected.find("\r\nRead thread terminated\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Device changes

TEST_F(SensorDevice, BroadcastsAreReadOnlyWhenTheyAreInterfaceRecordsThatHoldTheName)
{
    device->SetOwnerWindow(owner.Handle());
    const std::string path = "\\\\?\\usb#vid_2a5c&pid_0101#1#{932c3cbd-7ec8-46e8-a38c-59ebb50e739c}";
    // The record starts with its size, has the device type at offset 4 and the name from offset
    // 28. The variants below each change one of these.
    const Bytes good = usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, path);

    Bytes otherType = good;
    otherType[4] = 3;
    Bytes shortSize = good;
    // A size of 28 covers the fixed fields alone and leaves no room for a name.
    usbio::PutU32(shortSize.data(), 28);
    const Bytes shortName = usbio::DeviceInterfaceBroadcast(usbio::kUsbioInterfaceGuid, "abcd");
    // A name without a terminator inside the record's size is read only up to the size.
    Bytes unterminated = good;
    usbio::PutU32(unterminated.data(), static_cast<std::uint32_t>(28 + 10));

    struct Case {
        const char* what;
        const std::uint8_t* data;
        bool result;
        const char* logged;
    };
    const Case cases[] = {
        {"no data", nullptr, false, nullptr},
        {"other device type", otherType.data(), false, nullptr},
        {"size without name", shortSize.data(), false, nullptr},
        {"name of four characters", shortName.data(), false, nullptr},
        {"interface record", good.data(), true, "USB device \\\\?\\usb#vid_2a5c&pid_0101#1#{932c3cbd-7ec8-46e8-a38c-59ebb50e739c} is available.\r\n"},
        {"name cut at the size", unterminated.data(), true, "USB device \\\\?\\usb#vi is available.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log();
        // The timer id 9 puts the rescan off, so the cases are judged by the result and the log
        // without a scan in between.
        EXPECT_EQ(device->OnDeviceChange({DBT_DEVICEARRIVAL, c.data, 9, false}), c.result);
        const std::string log = Log();
        // The event line is logged in each case, and a record that is not accepted adds no line
        // about a device.
        EXPECT_EQ(log.rfind("OnDeviceChange message: 00008000 (DBT_DEVICEARRIVAL)\r\n", 0), 0u) << log;
        if (c.logged != nullptr)
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("USB device"), std::string::npos) << log;
    }
}

TEST_F(SensorDevice, EventNamesInTheLog)
{
    // Covers the named events and one number without a name, which is shown as unknown.
    const std::pair<std::uint32_t, const char*> names[] = {
        {0x8000, "00008000 (DBT_DEVICEARRIVAL)"},       {0x8001, "00008001 (DBT_DEVICEQUERYREMOVE)"},
        {0x8002, "00008002 (DBT_DEVICEQUERYREMOVEFAILED)"}, {0x8003, "00008003 (DBT_DEVICEREMOVEPENDING)"},
        {0x8004, "00008004 (DBT_DEVICEREMOVECOMPLETE)"}, {0x8005, "00008005 (DBT_DEVICETYPESPECIFIC)"},
        {0x8006, "00008006 (DBT_CUSTOMEVENT)"},         {0xFFFF, "0000FFFF (DBT_USERDEFINED)"},
        {0x0007, "00000007 (DBT_DEVNODES_CHANGED)"},    {0x0018, "00000018 (unknown)"},
    };
    for (const auto& [event, text] : names) {
        device->OnDeviceChange({event, nullptr, -1, false});
        // The comparison is exact, so it also shows that an event without data starts no scan,
        // which would log lines of its own.
        EXPECT_EQ(Log(), std::string("OnDeviceChange message: ") + text + "\r\n");
    }
}

TEST_F(SensorDevice, AnArrivalRescansAtOnceWithoutATimer)
{
    owner.rescanTimer = -1;
    // Finding nothing still leaves the owner registered for device changes, and the arrival below
    // depends on that.
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    // The rescan takes place in here: the posted event reaches the owner, which forwards it to the
    // device.
    ui::DoEvents();
    ASSERT_EQ(owner.forwardResults.size(), 1u);
    EXPECT_TRUE(owner.forwardResults[0]);
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(sensor->IsConfigured());
    EXPECT_EQ(device->GetSerialNumber(), "100001");
    EXPECT_NE(Log().find("USB device " + backend.InterfacePath(sensor) + " is available.\r\n"), std::string::npos);
}

TEST_F(SensorDevice, AnArrivalWithATimerRestartsTheDeviceWhenTheTimerFires)
{
    EXPECT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    ui::DoEvents();  // the event: the timer is set, nothing is scanned yet
    EXPECT_FALSE(device->IsOpened());
    EXPECT_EQ(owner.restarts, 0);

    // Runs the loop until the owner has handled the timer message and restarted the device.
    loop->RunUntil([&] { return owner.restarts > 0; });  // 100 ms on the virtual clock
    EXPECT_TRUE(device->IsOpened());
    EXPECT_TRUE(device->IsReading());
    Command("*IDN?", 2);
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*IDN?\n\r");
    // The rescan killed the timer.
    EXPECT_FALSE(ui::Loop().KillWindowTimer(owner.Handle(), 6));
}

TEST_F(SensorDevice, RemovingAnotherSensorLogsOnlyItsName)
{
    auto first = Attach("100001");
    auto second = Attach("200002");
    selection.chooseIndex = 0;
    ASSERT_EQ(device->Connect(owner.Handle(), true), 2);
    Log();

    // The device has to compare the name in the record with its own sensor, because the driver
    // announces the removal of either one.
    backend.Remove(second);
    ui::DoEvents();
    std::string log = Log();
    EXPECT_NE(log.find("USB device " + backend.InterfacePath(second) + " removed.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Driver interface closed"), std::string::npos) << log;
    EXPECT_TRUE(device->IsReading());
    // Getting an answer proves that the connection still works and not just that the reader is
    // marked as running.
    Command("*IDN?", 2);

    backend.Remove(first);
    ui::DoEvents();
    log = Log();
    EXPECT_NE(log.find("USB device " + backend.InterfacePath(first) + " removed.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Driver interface closed\r\n\r\n"), std::string::npos) << log;
    // The reader ends on its own thread, so its end is waited for.
    EXPECT_TRUE(Eventually([&] { return !device->IsReading(); }));
    EXPECT_EQ(device->GetRunMode(), 0);
}

TEST_F(SensorDevice, NotificationsStopAfterDisconnectAndReachOnlyTheOwner)
{
    FakeOwner bystander;
    bystander.Load();
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_TRUE(bystander.Of(WM_DEVICECHANGE).empty());

    // A window that asks for notifications while it is the owner hears them too (as the
    // selection dialog does), until the device is disconnected.
    bystander.forward = false;
    // Registration without an argument uses the current owner, so the bystander has to be made the
    // owner first. The earlier registration of the first window stays in force.
    device->SetOwnerWindow(bystander.Handle());
    device->RegisterNotification();
    backend.Remove(sensor);
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);

    // Disconnecting ends both registrations: the attachment that follows leaves the counts at 2
    // and 1.
    device->Disconnect(false);
    Attach("200002");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);

    // The next attachment registers its owner alone.
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Attach("300003");
    ui::DoEvents();
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 3u);
    // Still 1: the bystander's registration from before the disconnection has not come back with
    // the new connection.
    EXPECT_EQ(bystander.Of(WM_DEVICECHANGE).size(), 1u);
}

// The selection dialog hears device changes through its own window while it is open, beside
// the owner, and reads the list without selecting from it.
TEST_F(SensorDevice, ASecondWindowHearsDeviceChangesAndTheListIsReadWithoutSelecting)
{
    FakeOwner chooser;
    chooser.forward = false;
    chooser.Load();
    selection.chooseIndex = -1;  // the user cancels: nothing is opened
    Attach("100001");
    Attach("200002");
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    ASSERT_EQ(device->GetDeviceCount(), 2);
    // Kept to compare with later, because reading entries must not change the selection or the
    // texts derived from it.
    const SensorListEntry* selectedBefore = device->GetSelectedEntry();
    const std::string serialBefore = device->GetSerialNumber();

    const SensorListEntry* second = device->GetDeviceEntry(1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->serialNumber, "200002");
    EXPECT_EQ(second->deviceNumber, 1u);
    // Positions run from 0 to 1 here. Those beyond either end give null and not an entry outside
    // the list.
    EXPECT_EQ(device->GetDeviceEntry(2), nullptr);
    EXPECT_EQ(device->GetDeviceEntry(-1), nullptr);
    EXPECT_EQ(device->GetSelectedEntry(), selectedBefore);
    EXPECT_EQ(device->GetSerialNumber(), serialBefore);

    // Passing a handle adds a listener without changing the owner, which therefore hears the same
    // change.
    device->RegisterNotification(chooser.Handle());
    auto third = Attach("300003");
    ui::DoEvents();
    EXPECT_EQ(chooser.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 1u);

    // Closed again: only the owner hears the next change.
    device->UnregisterNotificationWindow(chooser.Handle());
    backend.Remove(third);
    ui::DoEvents();
    EXPECT_EQ(chooser.Of(WM_DEVICECHANGE).size(), 1u);
    EXPECT_EQ(owner.Of(WM_DEVICECHANGE).size(), 2u);
}

// A sensor plugged in while the selection dialog is open: the dialog's rescan re-enters the
// scan from inside the select callback, the list is rebuilt under it, and the entry the user
// then picks from the new list is the one opened.
TEST_F(SensorDevice, ASensorPluggedInDuringTheSelectionIsOpenedFromTheRebuiltList)
{
    FakeOwner chooser;
    chooser.device = device.get();
    chooser.rescanTimer = -1;  // the dialog rescans at once
    chooser.Load();
    Attach("100001");
    Attach("200002");
    std::shared_ptr<usbio::SimulatedSensor> third;
    int calls = 0;
    std::vector<std::string> listed;
    // The select callback is a plain function with a context pointer and cannot capture anything
    // itself. The context holds a std::function, and the small lambda passed to the device merely
    // calls it.
    struct Context {
        std::function<void(CUsbSensorDevice&)> run;
    } context{[&](CUsbSensorDevice& d) {
        ++calls;
        d.RegisterNotification(chooser.Handle());
        third = Attach("300003");
        // The pump delivers the arrival to the chooser, whose forwarding makes the device scan
        // again while the first scan is still waiting for this callback to return.
        ui::DoEvents();
        for (std::int32_t i = 0; i < d.GetDeviceCount(); ++i)
            listed.push_back(d.GetDeviceEntry(i)->serialNumber);
        // Position 2 exists only in the rebuilt list. The entries are fetched anew after the pump,
        // since the rescan has replaced the list.
        d.SetDeviceNumber(static_cast<std::int32_t>(d.GetDeviceEntry(2)->deviceNumber));
        d.UnregisterNotificationWindow(chooser.Handle());
    }};
    device->SetSelectCallback([](CUsbSensorDevice& d, void* c) { static_cast<Context*>(c)->run(d); }, &context);
    // The result 3 counts the rebuilt list, so the outer scan went on with the new entries and not
    // with the two it had asked about.
    EXPECT_EQ(device->Connect(owner.Handle(), true), 3);
    EXPECT_EQ(calls, 1) << "the re-entered scan does not ask again";
    EXPECT_EQ(listed, (std::vector<std::string>{"100001", "200002", "300003"}));
    EXPECT_EQ(chooser.forwardResults, (std::vector<bool>{true}));
    EXPECT_EQ(device->GetSerialNumber(), "300003");
    ASSERT_NE(device->GetSelectedEntry(), nullptr);
    EXPECT_EQ(device->GetSelectedEntry()->deviceNumber, 2u);
    Command("*IDN?", 2);  // a query is answered, "*RST" is not
    EXPECT_EQ(Text(third->ReceivedBytes()), "*IDN?\n\r");
}

TEST_F(SensorDevice, AQueuedDeviceChangeStaysReadableAfterANewConnect)
{
    ASSERT_EQ(device->Connect(owner.Handle(), true), -1);
    auto sensor = Attach("100001");  // the event waits in the queue
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    ui::DoEvents();
    // The queued message refers to its broadcast record by address. A correct name in the log
    // shows that the second connection did not release the record before the owner read it.
    ASSERT_EQ(owner.forwardResults.size(), 1u);
    EXPECT_TRUE(owner.forwardResults[0]);
    EXPECT_NE(Log().find("USB device " + backend.InterfacePath(sensor) + " is available.\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Threads and shutdown

TEST_F(SensorDevice, CallbacksTellWhenThreadsEnd)
{
    FakeCallback callback;
    // Installed before connecting, so that the reader reports to it from the start.
    device->SetTransferCallback(&callback);
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    const std::uint8_t bytes[] = {'B', 'A', 'D', '?', '\n'};  // refused with an 'R'
    EXPECT_EQ(device->StartWriteThread(bytes, sizeof bytes), 5u);
    ASSERT_TRUE(Eventually([&] { return callback.WriteEnds() == 1; }));
    EXPECT_FALSE(device->IsWriting());
    // 16 bytes are one whole record, so its first byte can be read. The copy returned by Data is
    // made under the callback's lock.
    ASSERT_TRUE(Eventually([&] { return callback.Data().size() >= 16; }));
    EXPECT_EQ(callback.Data()[0], 'R');

    // This call waits for the reader, so the count is checked right after it without polling. It
    // also ends the threads before the local callback goes out of scope.
    device->Disconnect(true);
    EXPECT_EQ(callback.ReadEnds(), 1);
    EXPECT_FALSE(device->IsReading());
    // Nobody has taken the log in this test, so the last text passed on contains all lines since
    // the start.
    const std::string logged = callback.Logs().back();
    EXPECT_NE(logged.find("Write thread terminated\r\n"), std::string::npos);
    EXPECT_NE(logged.find("\r\nRead thread terminated\r\n"), std::string::npos);
    // Shutting down cancelled the reads without an error report.
    EXPECT_TRUE(callback.Errors().empty());
}

TEST_F(SensorDevice, AFileGoesOutThroughTheFileWriter)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // The pipes are bound explicitly before the file writer is started.
    ASSERT_TRUE(device->BindPipes(1));

    // The process number keeps test runs that go on at the same time from writing to the same
    // file.
    const std::string path = ::testing::TempDir() + "sensor_device_file_" + std::to_string(::getpid()) + ".bin";
    Bytes content(9000);
    // Multiplying by 7 runs through all 256 byte values before it repeats, so a start offset that
    // is wrong by a few bytes changes the data.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    EXPECT_TRUE(device->StartFileWriteThread(path, 100));
    ASSERT_TRUE(Eventually([&] { return !device->IsWriting(); }));
    EXPECT_EQ(sensor->ReceivedBytes(), Bytes(content.begin() + 100, content.end()));
    // The skipped 100 bytes count in the total but not as progress: 8900 of 9000 is 98.9 percent,
    // cut to 98.
    EXPECT_EQ(device->GetFileProgress(), 98u);  // 8900 of 9000 bytes counted

    Log();
    // A file that cannot be opened is refused at once, with its full path in the log.
    EXPECT_FALSE(device->StartFileWriteThread(path + ".missing", 0));
    EXPECT_EQ(Log(), "Unable to open file '" + path + ".missing'\r\n");
    std::remove(path.c_str());
}

TEST_F(SensorDevice, StoppingWorksFromEveryState)
{
    // Never connected, connected and idle, reading and writing, and after removal.
    device->Disconnect(false);
    // Both calls have to cope with a device that has no threads and no handle yet.
    device->StopThreads();

    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    device->StopThreads();
    EXPECT_FALSE(device->IsReading());
    // StopThreads also closes the driver handle and does not just end the reader.
    EXPECT_EQ(backend.OpenHandleCount(), 0u);

    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // Slows the writer down, so the block of 300000 bytes is still going out when the
    // disconnection comes.
    sensor->SetWriteDelay(20);
    Bytes block(300000, 'b');
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 300000u);
    device->Disconnect(false);
    // Checked without polling: the disconnection has to end both threads before it returns.
    EXPECT_FALSE(device->IsWriting());
    EXPECT_FALSE(device->IsReading());
    EXPECT_EQ(backend.OpenHandleCount(), 0u);

    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    backend.Remove(sensor);
    // After the removal the reader ends by itself, with no call from the test.
    EXPECT_TRUE(Eventually([&] { return !device->IsReading(); }));
    // The destructor joins whatever is left.
    device.reset();
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
}

TEST_F(SensorDevice, RestartWithTheSensorGoneFindsNothing)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    backend.Remove(sensor);
    // The loop was not pumped, so the removal event is still waiting. Restart has to find out
    // through its own scan that the sensor has gone.
    device->Restart(true);
    EXPECT_FALSE(device->IsOpened());
    EXPECT_FALSE(device->IsReading());
    EXPECT_NE(Log().find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Dumps

TEST_F(SensorDevice, HexDumpLayout)
{
    const std::string data = std::string("0123456789ABCDEF") + '\x01' + '\x7F' + "AB";
    device->HexDump(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    // Each group of four bytes is 13 columns wide with its gap, so the short second row is filled
    // up with 3 times 13 blanks to keep the text column aligned.
    EXPECT_EQ(Log(),
              "0000: 30 31 32 33  34 35 36 37  38 39 41 42  43 44 45 46  0123456789ABCDEF\r\n"
              "0010: 01 7F 41 42  " + std::string(39, ' ') + ".\x7F" "AB\r\n");
    device->HexDump(nullptr, 0);
    EXPECT_EQ(Log(), "HexDump buffer length: 0\r\n");

    // Without a window the dump is lost for good: setting the window again does not bring it back.
    device->SetLogWindow(0);
    device->HexDump(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    device->SetLogWindow(owner.Handle());
    EXPECT_EQ(Log(), "");
}

TEST_F(SensorDevice, DescriptorAndDriverDumps)
{
    Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();

    device->DumpDriverInfo();
    EXPECT_EQ(Log().rfind("API    Version:      1.41\r\nDriver Version:      2.30\r\n", 0), 0u);
    device->DumpDeviceStatus();
    EXPECT_EQ(Log(), "Device Status: 0x0000\r\n");

    device->DumpDeviceNumber();
    std::string log = Log();
    // A match at position 0 means that the text starts this way, and the whole log is printed if
    // it does not.
    EXPECT_EQ(log.rfind("\r\nDevice number: 0\r\nDevice Descriptor:\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("idVendor           : 0x2A5C\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Serialnumber       : 100001\r\n"), std::string::npos) << log;

    EXPECT_TRUE(device->DumpConfigurationDescriptor());
    log = Log();
    for (const char* title : {"Configuration Descriptor:\r\n", "Interface Descriptor:\r\n",
                              "DFU Functional Descriptor:\r\n", "Endpoint Descriptor:\r\n"})
        EXPECT_NE(log.find(title), std::string::npos) << title;
    EXPECT_NE(log.find("wTransferSize      : 4096\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bEndpointAddress   : 0x81\r\n"), std::string::npos) << log;

    // A device descriptor of the wrong size is shown as bytes.
    const std::uint8_t shortDescriptor[] = {9, 1, 0, 2};
    // The size does not match a device descriptor's 18 bytes, so no field is decoded. All four
    // values are control characters and appear as dots.
    device->DumpDeviceDescriptor(shortDescriptor, sizeof shortDescriptor);
    EXPECT_EQ(Log(), "Device Descriptor:\r\nInvalid Descriptor size!\r\n0000: 09 01 00 02  " +
                         std::string(39, ' ') + "....\r\n");
}

TEST_F(SensorDevice, ConfigurationValueAndDescriptorReportWhetherTheyReachedTheSensor)
{
    Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Log();
    // A value the sensor does not report, so that a call that returned true without storing
    // anything would be noticed.
    std::uint8_t value = 0xEE;
    ASSERT_TRUE(device->GetConfigurationValue(value));
    EXPECT_EQ(value, 1);  // configured by the connection
    EXPECT_EQ(Log(), "");

    // Without a sensor both fail, the descriptor dump saying so in the log.
    device->Disconnect(true);
    // Drops the lines of the disconnection, so that what is found next was written by the failed
    // dump.
    Log();
    EXPECT_FALSE(device->DumpConfigurationDescriptor());
    EXPECT_NE(Log(), "");
    EXPECT_FALSE(device->GetConfigurationValue(value));
}

}  // namespace
}  // namespace fenwold
