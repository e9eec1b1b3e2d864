#pragma once
// The sensor device tests' shared pieces: a dialog that owns the device, a callback that
// collects what the transfer threads report, the selection handler, a held block writer, and the
// fixture with a simulated backend on a virtual clock.

#include "usb/sensor_device.h"

#include "platform/clock.h"
#include "qpx_test/eventually.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usbio/sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fenwold::device_test {

using Bytes = std::vector<std::uint8_t>;

using qpx_test::Eventually;

inline std::string Text(const Bytes& bytes)
{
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
    std::int32_t rescanTimer = 6;
    bool forward = true;
    std::vector<Message> messages;
    std::vector<bool> forwardResults;
    int restarts = 0;

    std::intptr_t WindowProc(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        messages.push_back({msg, wParam, lParam});
        if (msg == WM_DEVICECHANGE && forward && device != nullptr) {
            const bool result = device->ForwardDeviceChange(static_cast<std::uint32_t>(wParam),
                                                            reinterpret_cast<const std::uint8_t*>(lParam),
                                                            rescanTimer);
            forwardResults.push_back(result);
            return result;
        }
        if (msg == ui::kWmTimer && static_cast<std::int32_t>(wParam) == rescanTimer && device != nullptr) {
            ++restarts;
            device->Restart(true);
            return 0;
        }
        return DefWindowProc(msg, wParam, lParam);
    }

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

    int ReadEnds() { std::lock_guard lock(mutex_); return readEnds_; }
    int WriteEnds() { std::lock_guard lock(mutex_); return writeEnds_; }
    Bytes Data() { std::lock_guard lock(mutex_); return data_; }
    std::vector<std::string> Errors() { std::lock_guard lock(mutex_); return errors_; }
    std::vector<std::string> Logs() { std::lock_guard lock(mutex_); return logs_; }

private:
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
inline void ChooseEntry(CUsbSensorDevice& device, void* context)
{
    auto& selection = *static_cast<Selection*>(context);
    ++selection.calls;
    selection.countSeen = device.GetDeviceCount();
    if (const SensorListEntry* entry = device.SelectDevice(selection.chooseIndex))
        device.SetDeviceNumber(static_cast<std::int32_t>(entry->deviceNumber));
}

// Holds the block writer after its first transfer until the virtual clock, slept on by whoever
// waits for that writer, reaches `releaseAt`. The hooks go with the helper, before the sensor
// and the clock do.
class HeldFirstWrite {
public:
    HeldFirstWrite(platform::VirtualClock& clock, usbio::SimulatedSensor& sensor, std::uint64_t releaseAt)
        : clock_(clock), sensor_(sensor)
    {
        clock_.SetSleepHook([this, releaseAt](std::uint64_t now) {
            if (now >= releaseAt) {
                std::lock_guard lock(mutex_);
                go_ = true;
                released_.notify_all();
            }
        });
        sensor_.SetWriteHook([this](std::uint32_t number) {
            if (number != 0)
                return;
            // Bounded only so that a device that never waits cannot hang the test.
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return go_; });
        });
    }
    ~HeldFirstWrite()
    {
        clock_.SetSleepHook(nullptr);
        sensor_.SetWriteHook(nullptr);
    }
    HeldFirstWrite(const HeldFirstWrite&) = delete;
    HeldFirstWrite& operator=(const HeldFirstWrite&) = delete;

private:
    platform::VirtualClock& clock_;
    usbio::SimulatedSensor& sensor_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool go_ = false;
};

class SensorDevice : public ::testing::Test {
protected:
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
        // The tests read back what went over the wire.
        backend.SetRecordTraffic(true);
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

    std::string Log() { return device->TakeLogText(); }

    // Sends a command and waits until the sensor's answer is queued at the device.
    void Command(const std::string& text, std::size_t records)
    {
        const std::size_t before = device->QueuedRecordCount();
        ASSERT_TRUE(device->SendCommand(text));
        ASSERT_TRUE(Eventually([&] { return device->QueuedRecordCount() >= before + records; }));
    }
};

}  // namespace fenwold::device_test
