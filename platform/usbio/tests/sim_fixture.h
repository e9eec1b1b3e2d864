/*
 * Gives a test a simulated backend with one sensor attached, and packs driver requests into the
 * byte records that the handle calls take. Bulk traffic needs a fixed order: open a handle,
 * configure the sensor through it, then bind a further handle to an endpoint, which OpenPipes does
 * for both directions. On top of that, the text fixture sends commands through the OUT handle and
 * splits what the IN handle reads into 16-byte records, under a virtual clock. The handles, the
 * sensor and the backend are fixture members, so a test shares them with the helpers.
 */
#pragma once
// A simulated sensor behind the simulated driver, with helpers that speak the driver's records
// byte by byte; shared by the tests of the simulated sensor.

#include "usbio/sim.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace usbio {

// Keeps events in the order they came, so a test can check their sequence as well as their number.
struct FakeSink final : DeviceChangeSink {
    std::vector<std::pair<std::uint32_t, std::string>> events;
    void OnDeviceChange(std::uint32_t event, const std::string& path) override { events.push_back({event, path}); }
};

// A sensor behind the simulated driver, opened and configured, with helpers that speak the
// driver's records byte by byte.
class SimFixture : public ::testing::Test {
protected:
    // Must stay ahead of the sensor: members are initialised in declaration order, and the
    // sensor's initialiser calls Attach on the backend.
    SimBackend backend;
    std::shared_ptr<SimulatedSensor> sensor = backend.Attach({"QPX-W83", "100042", ""});

    std::unique_ptr<DeviceHandle> Open(const std::string& path)
    {
        // A failed open is reported without ending the test, because the fatal ASSERT macros
        // cannot be used in a function that returns a value.
        std::unique_ptr<DeviceHandle> handle;
        EXPECT_EQ(backend.Open(path, handle), kSuccess) << path;
        return handle;
    }

    static Status Descriptor(DeviceHandle& h, std::uint8_t type, std::uint8_t index, std::vector<std::uint8_t>& out,
                             std::uint32_t size = 2047)
    {
        std::uint8_t in[8];
        DescriptorRequest{{}, kRecipientDevice, type, index, kLanguageNone}.Write(in);
        // The 0xCC fill makes bytes the driver did not write stand out. Afterwards the buffer
        // shrinks to the returned count, or to nothing on failure, so out.size() is the length of
        // the answer.
        out.assign(size, 0xCC);
        std::uint32_t returned = 0;
        const Status s = h.Ioctl(kIoctlGetDescriptor, in, 8, out.data(), size, &returned);
        out.resize(s == kSuccess ? returned : 0);
        return s;
    }

    static Status Configure(DeviceHandle& h, std::uint16_t index = 0)
    {
        SetConfigurationRecord r;
        r.configurationIndex = index;
        r.numberOfInterfaces = 1;
        r.interfaces[0] = {0, 0, 4096};
        std::uint8_t in[SetConfigurationRecord::kSize];
        r.Write(in);
        return h.Ioctl(kIoctlSetConfiguration, in, sizeof in, nullptr, 0, nullptr);
    }

    static Status Bind(DeviceHandle& h, std::uint8_t endpoint)
    {
        return h.Ioctl(kIoctlBindPipe, &endpoint, 1, nullptr, 0, nullptr);
    }

    static Status Vendor(DeviceHandle& h, bool in, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                         std::uint8_t* out = nullptr, std::uint32_t length = 0)
    {
        VendorRequestRecord r;
        // The direction picks both this flag and the control code below, and the two must agree.
        r.flags = in ? 0 : VendorRequestRecord::kFlagOut;
        r.request = request;
        r.value = value;
        r.index = index;
        std::uint8_t record[VendorRequestRecord::kSize];
        r.Write(record);
        return h.Ioctl(in ? kIoctlClassOrVendorInRequest : kIoctlClassOrVendorOutRequest, record, sizeof record,
                       out, length, nullptr);
    }

    static void Write(DeviceHandle& h, const std::string& bytes)
    {
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        Transfer t;
        t.Arm(data.data(), static_cast<std::uint32_t>(data.size()));
        ASSERT_EQ(h.SubmitWrite(t), kErrorIoPending);
        // The wait keeps data and t alive until the transfer is over, since both are locals that
        // the pending write refers to.
        ASSERT_TRUE(t.Wait(kInfinite));
        ASSERT_EQ(t.CompletionStatus(), kSuccess);
        ASSERT_EQ(t.BytesTransferred(), data.size());
    }

    // Control handle configured, plus a handle bound to each endpoint.
    void OpenPipes()
    {
        // Configuring comes before binding, as the driver refuses to bind a pipe on an
        // unconfigured sensor.
        control = Open(NumberedDevicePath(0));
        ASSERT_EQ(Configure(*control), kSuccess);
        in = Open(NumberedDevicePath(0));
        out = Open(NumberedDevicePath(0));
        ASSERT_EQ(Bind(*in, kSimInEndpoint), kSuccess);
        ASSERT_EQ(Bind(*out, kSimOutEndpoint), kSuccess);
    }

    // Declared after the backend, so the handles are destroyed before it.
    std::unique_ptr<DeviceHandle> control, in, out;
};

// One 16-byte record: the first four bytes split out in order, and raw with all 16, those four
// included.
struct Rec {
    char kind;
    std::uint8_t error, group, index;
    SensorRecordBytes raw;
};

// Open pipes on a virtual clock, with text commands sent and records drained whole.
class SimTextFixture : public SimFixture {
protected:
    // Declared before the scope that installs it, so it outlives that scope.
    platform::VirtualClock clock{1000};
    platform::ScopedClock scopedClock{clock};

    void SetUp() override { OpenPipes(); }

    void Send(const std::vector<std::uint8_t>& bytes)
    {
        Transfer t;
        // Arm takes a pointer to mutable bytes, and this copy lives until the wait below returns.
        std::vector<std::uint8_t> copy = bytes;
        t.Arm(copy.data(), static_cast<std::uint32_t>(copy.size()));
        ASSERT_EQ(out->SubmitWrite(t), kErrorIoPending);
        ASSERT_TRUE(t.Wait(kInfinite));
    }
    void Send(const std::string& text) { Send(std::vector<std::uint8_t>(text.begin(), text.end())); }

    // Every record queued so far.
    std::vector<Rec> Drain()
    {
        std::vector<Rec> all;
        while (true) {
            std::vector<std::uint8_t> buffer(16 * 4096);
            Transfer t;
            t.Arm(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            EXPECT_EQ(in->SubmitRead(t), kErrorIoPending);
            if (!t.IsComplete()) {
                in->Ioctl(kIoctlAbortPipe, nullptr, 0, nullptr, 0, nullptr);
                t.Wait(kInfinite);
                return all;
            }
            // The bound leaves out a tail shorter than a record: of 40 bytes, those at 0 and 16
            // are taken, and 32 + 16 = 48 ends the loop.
            for (std::uint32_t at = 0; at + 16 <= t.BytesTransferred(); at += 16) {
                Rec r{static_cast<char>(buffer[at]), buffer[at + 1], buffer[at + 2], buffer[at + 3], {}};
                std::memcpy(r.raw.data(), &buffer[at], 16);
                all.push_back(r);
            }
        }
    }

    static void ExpectAck(const Rec& r, std::uint8_t error, std::uint8_t group, std::uint8_t index)
    {
        EXPECT_EQ(r.kind, 'R');
        EXPECT_EQ(r.error, error);
        EXPECT_EQ(r.group, group);
        EXPECT_EQ(r.index, index);
    }
};

}  // namespace usbio
