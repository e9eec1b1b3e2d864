// The simulated sensor's device information and boot loader: announcing, taking and checking an
// image, the phases on the clock, the way back to the application, pipe bandwidth and the faults.

#include "usbio/sim.h"

#include "sim_fixture.h"

#include "platform/clock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace usbio {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The checksum the boot loader wants is the complement of the common CRC-32.
std::uint32_t Jamcrc(const Bytes& bytes)
{
    return ~static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

Bytes RandomImage(std::size_t size)
{
    std::mt19937 engine(static_cast<unsigned>(size));
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(engine());
    return bytes;
}

class BootLoader : public SimFixture {
protected:
    platform::VirtualClock clock{1000};
    platform::ScopedClock scopedClock{clock};
    FakeSink sink;
    std::uint32_t sinkId = backend.RegisterNotification(kUsbioInterfaceGuid, &sink);

    ~BootLoader() override { backend.UnregisterNotification(sinkId); }

    std::uint8_t InByte(std::uint8_t request, std::uint16_t index, Status expected = kSuccess)
    {
        std::uint8_t answer[8];
        std::memset(answer, 0xEE, sizeof answer);
        EXPECT_EQ(Vendor(*control, true, request, 0, index, answer, sizeof answer), expected)
            << "request " << int(request) << " index " << index;
        return answer[0];
    }

    Status Out(std::uint8_t request, std::uint16_t value, std::uint16_t index)
    {
        return Vendor(*control, false, request, value, index);
    }

    // Switches to the boot loader and opens it the way the updater does: a configured control
    // handle and a handle on the OUT pipe.
    void EnterBootLoader()
    {
        control = Open(NumberedDevicePath(0));
        ASSERT_EQ(Out(0, 0, 1), kSuccess);
        ASSERT_EQ(sensor->RunMode(), SimulatedSensor::Mode::BootLoader);
        OpenBootLoader();
    }

    void OpenBootLoader()
    {
        control = Open(NumberedDevicePath(0));
        ASSERT_EQ(Configure(*control), kSuccess);
        out = Open(NumberedDevicePath(0));
        ASSERT_EQ(Bind(*out, kSimOutEndpoint), kSuccess);
    }

    void Announce(std::uint32_t size, std::uint32_t crc, std::uint8_t mode = 0)
    {
        const std::pair<std::uint16_t, std::uint16_t> parameters[] = {
            {static_cast<std::uint16_t>(size & 0xFFFF), 1}, {static_cast<std::uint16_t>(size >> 16), 2},
            {static_cast<std::uint16_t>(crc & 0xFFFF), 32}, {static_cast<std::uint16_t>(crc >> 16), 33},
            {mode, 16}};
        for (const auto& [value, index] : parameters)
            ASSERT_EQ(Out(2, value, index), kSuccess);
        ASSERT_EQ(Out(3, 0, 64), kSuccess);
    }

    void Send(const Bytes& image)
    {
        for (std::size_t pos = 0; pos < image.size(); pos += 4096)
            Write(*out, std::string(image.begin() + pos, image.begin() + std::min(image.size(), pos + 4096)));
    }

    // A whole download up to the accepted image; the phases start at the returned time.
    std::uint64_t Download(const Bytes& image, std::uint8_t mode = 0)
    {
        Announce(static_cast<std::uint32_t>(image.size()), Jamcrc(image), mode);
        Send(image);
        EXPECT_EQ(InByte(4, 1), 1);
        EXPECT_EQ(InByte(4, 2), 1);
        EXPECT_EQ(Out(3, 0, 65), kSuccess);
        return clock.NowMs();
    }
};

TEST_F(BootLoader, ApplicationAnswersTheDeviceInfoRequests)
{
    control = Open(NumberedDevicePath(0));
    SimDeviceInfo info;
    info.permissionMask = 0x80000005;
    info.refuseMask = 0x00000102;
    info.hardwareVersion = "2.10";
    info.hardwareVariant = "0123456789";  // all ten bytes, no terminator
    info.hardwareSubvariant = "B";
    sensor->SetDeviceInfo(info);

    std::uint8_t masks[8] = {};
    ASSERT_EQ(Vendor(*control, true, 6, 0, 1, masks, 8), kSuccess);
    EXPECT_EQ(GetU32(masks), 0x80000005u);
    EXPECT_EQ(GetU32(masks + 4), 0x00000102u);

    struct Case {
        std::uint16_t index;
        std::string answer;  // all ten bytes
    };
    const Case cases[] = {{2, std::string("2.10\0\0\0\0\0\0", 10)},
                          {3, "0123456789"},
                          {4, std::string("B\0\0\0\0\0\0\0\0\0", 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::uint8_t text[10];
        std::memset(text, 0xEE, sizeof text);
        std::uint32_t returned = 0;
        VendorRequestRecord r;
        r.request = 6;
        r.index = c.index;
        std::uint8_t record[VendorRequestRecord::kSize];
        r.Write(record);
        ASSERT_EQ(control->Ioctl(kIoctlClassOrVendorInRequest, record, sizeof record, text, 10, &returned), kSuccess);
        EXPECT_EQ(returned, 10u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 10), c.answer);
    }

    // A short answer: fewer bytes than asked for.
    sensor->SetDeviceInfoAnswerLimit(3);
    std::uint32_t returned = 0;
    std::uint8_t text[10];
    VendorRequestRecord r;
    r.request = 6;
    r.index = 3;
    std::uint8_t record[VendorRequestRecord::kSize];
    r.Write(record);
    ASSERT_EQ(control->Ioctl(kIoctlClassOrVendorInRequest, record, sizeof record, text, 10, &returned), kSuccess);
    EXPECT_EQ(returned, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 3), "012");

    // Index 0 and past the name stall; the boot loader answers only its name.
    EXPECT_EQ(InByte(6, 0, kStatusStallPid), 0xEE);
    EXPECT_EQ(InByte(6, 6, kStatusStallPid), 0xEE);
    EnterBootLoader();
    for (std::uint16_t index = 1; index <= 4; ++index)
        InByte(6, index, kStatusStallPid);
    EXPECT_EQ(InByte(6, 5), 'B');
}

TEST_F(BootLoader, TakesAnImageRunsThePhasesOnTheClockAndResetsIntoTheApplication)
{
    EnterBootLoader();
    sink.events.clear();
    const Bytes image = RandomImage(10000);
    const std::uint64_t start = Download(image);
    EXPECT_EQ(sensor->BootImage(), image);
    const auto parameters = sensor->BootParameters();
    EXPECT_EQ(parameters.at(1), 10000);
    EXPECT_EQ(parameters.at(2), 0);
    EXPECT_EQ(parameters.at(16), 0);

    sensor->SetBootTiming({1500, 3000, 600});
    struct Step {
        std::uint64_t at;  // ms after the image was accepted
        std::uint8_t erase, program, progress, manifest;
    };
    // Progress runs over the whole 5100 ms of the three phases.
    const Step steps[] = {
        {0, 0, 0, 0, 0},         {1499, 0, 0, 29, 0},      {1500, 1, 0, 29, 0},
        {4499, 1, 0, 88, 0},     {4500, 1, 1, 88, 0},      {5099, 1, 1, 99, 0},
        {5100, 1, 1, 100, 1},    {9000, 1, 1, 100, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        clock.AdvanceTo(start + s.at);
        EXPECT_EQ(InByte(5, 1), s.erase);
        EXPECT_EQ(InByte(5, 2), s.program);
        EXPECT_EQ(InByte(5, 3), s.progress);
        EXPECT_EQ(InByte(5, 4), s.manifest);
    }
    EXPECT_EQ(sensor->FlashedImage(), image);
    EXPECT_EQ(sensor->FlashCount(), 1);  // however often it is asked

    // The final reset brings the application back and keeps the image.
    ASSERT_EQ(Out(1, 0, 0), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    const std::string path = backend.InterfacePath(sensor);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], std::make_pair(kDeviceRemoveComplete, path));
    EXPECT_EQ(sink.events[1], std::make_pair(kDeviceArrival, path));
    EXPECT_EQ(sensor->FlashedImage(), image);
    // The application reads command lines again.
    OpenPipes();
    sensor->SetRecordTraffic(true);
    Write(*out, "*trg\n\r");
    EXPECT_EQ(sensor->ReceivedCommands().back(), "*trg");
}

TEST_F(BootLoader, ModeTwoSkipsErasingAndProgramming)
{
    EnterBootLoader();
    sensor->SetBootTiming({1500, 3000, 600});
    const std::uint64_t start = Download(Bytes{'a', 'b', 'c'}, 2);
    EXPECT_EQ(InByte(5, 1), 1);
    EXPECT_EQ(InByte(5, 2), 1);
    EXPECT_EQ(InByte(5, 4), 0);
    EXPECT_EQ(InByte(5, 3), 0);
    clock.AdvanceTo(start + 300);
    EXPECT_EQ(InByte(5, 3), 50);
    clock.AdvanceTo(start + 600);
    EXPECT_EQ(InByte(5, 4), 1);
    EXPECT_EQ(InByte(5, 3), 100);
}

TEST_F(BootLoader, DownloadAndChecksumStatusFollowSizeAndCrc)
{
    EnterBootLoader();
    // "abc" has the checksum 0xCADBBE3D.
    Announce(3, 0xCADBBE3D);
    EXPECT_EQ(InByte(4, 1), 0);  // nothing yet: busy
    Write(*out, "ab");
    EXPECT_EQ(InByte(4, 1), 0);
    Write(*out, "c");
    EXPECT_EQ(InByte(4, 1), 1);
    EXPECT_EQ(InByte(4, 2), 1);

    // One byte more than announced fails the download; a wrong checksum fails the check.
    Announce(3, 0xCADBBE3D);
    Write(*out, "abcd");
    EXPECT_EQ(InByte(4, 1), 2);
    Announce(3, 0xCADBBE3C);
    Write(*out, "abc");
    EXPECT_EQ(InByte(4, 1), 1);
    EXPECT_EQ(InByte(4, 2), 2);
    // Bytes before the start of a download are dropped.
    ASSERT_EQ(Out(3, 0, 65), kSuccess);
    Write(*out, "zz");
    Announce(3, 0xCADBBE3D);
    Write(*out, "abc");
    EXPECT_EQ(sensor->BootImage(), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(InByte(4, 2), 1);
    // Unknown indexes stall.
    InByte(4, 3, kStatusStallPid);
    InByte(5, 5, kStatusStallPid);
    EXPECT_EQ(Out(3, 0, 66), kStatusStallPid);
}

TEST_F(BootLoader, InjectedStatusFaults)
{
    struct Case {
        const char* name;
        SimBootFaults faults;
        std::uint8_t download, checksum;
    };
    SimBootFaults failed;
    failed.downloadFails = true;
    SimBootFaults mismatch;
    mismatch.crcMismatch = true;
    const Case cases[] = {{"download fails", failed, 2, 1}, {"crc mismatch", mismatch, 1, 2}};
    EnterBootLoader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sensor->SetBootFaults(c.faults);
        Announce(3, 0xCADBBE3D);
        Write(*out, "abc");
        EXPECT_EQ(InByte(4, 1), c.download);
        EXPECT_EQ(InByte(4, 2), c.checksum);
    }
}

TEST_F(BootLoader, BusyAnswersLastTheirTimeFromTheFirstAsk)
{
    EnterBootLoader();
    SimBootFaults faults;
    faults.busyMs = 9000;
    sensor->SetBootFaults(faults);
    Announce(3, 0xCADBBE3D);
    Write(*out, "abc");
    const std::uint64_t first = clock.NowMs();
    EXPECT_EQ(InByte(4, 1), 0);
    clock.AdvanceTo(first + 8999);
    EXPECT_EQ(InByte(4, 1), 0);
    EXPECT_EQ(InByte(4, 2), 0);
    clock.AdvanceTo(first + 9000);
    EXPECT_EQ(InByte(4, 1), 1);
    EXPECT_EQ(InByte(4, 2), 1);
}

TEST_F(BootLoader, APhaseThatFailsAnswers255AtItsEndAndSoDoTheLaterOnes)
{
    const std::uint16_t phases[] = {1, 2, 4};
    for (const std::uint16_t phase : phases) {
        SCOPED_TRACE(phase);
        if (sensor->RunMode() == SimulatedSensor::Mode::Application)
            EnterBootLoader();
        SimBootFaults faults;
        faults.failingPhase = phase;
        sensor->SetBootFaults(faults);
        sensor->SetBootTiming({100, 100, 100});
        const std::uint64_t start = Download(Bytes{'a', 'b', 'c'});
        clock.AdvanceTo(start + 300);
        for (const std::uint16_t index : phases)
            EXPECT_EQ(InByte(5, index), index >= phase ? 255 : 1) << index;
        EXPECT_EQ(sensor->FlashCount(), 0);
        ASSERT_EQ(Out(1, 0, 0), kSuccess);
        sensor->SetBootFaults({});
    }
}

TEST_F(BootLoader, ProgressAnswersAboveAHundredWhenToldTo)
{
    EnterBootLoader();
    SimBootFaults faults;
    faults.progressAnswer = 150;
    sensor->SetBootFaults(faults);
    Download(Bytes{'a'});
    EXPECT_EQ(InByte(5, 3), 150);
}

TEST_F(BootLoader, ArrivalFaults)
{
    const std::string path = backend.InterfacePath(sensor);
    control = Open(NumberedDevicePath(0));
    // Ignored: the request is taken and the application stays.
    SimBootFaults faults;
    faults.arrival = SimBootArrival::Ignored;
    sensor->SetBootFaults(faults);
    EXPECT_EQ(Out(0, 0, 1), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    EXPECT_TRUE(sink.events.empty());

    // Held back: off the bus, not enumerated, until released.
    faults.arrival = SimBootArrival::HeldBack;
    sensor->SetBootFaults(faults);
    EXPECT_EQ(Out(0, 0, 1), kSuccess);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], std::make_pair(kDeviceRemoveComplete, path));
    std::vector<std::string> paths;
    ASSERT_EQ(backend.EnumerateInterfaces(kUsbioInterfaceGuid, paths), kSuccess);
    EXPECT_TRUE(paths.empty());
    std::unique_ptr<DeviceHandle> none;
    EXPECT_EQ(backend.Open(path, none), kErrorFileNotFound);
    backend.ReleaseBootLoader(sensor);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1], std::make_pair(kDeviceArrival, path));
    OpenBootLoader();
    EXPECT_EQ(InByte(6, 5), 'B');
    // Released twice: nothing more.
    backend.ReleaseBootLoader(sensor);
    EXPECT_EQ(sink.events.size(), 2u);
}

TEST_F(BootLoader, ABootLoaderGoneForGoodNeverComesBack)
{
    control = Open(NumberedDevicePath(0));
    SimBootFaults faults;
    faults.arrival = SimBootArrival::Gone;
    sensor->SetBootFaults(faults);
    EXPECT_EQ(Out(0, 0, 1), kSuccess);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].first, kDeviceRemoveComplete);
    backend.ReleaseBootLoader(sensor);
    EXPECT_EQ(sink.events.size(), 1u);
    std::vector<std::string> paths;
    ASSERT_EQ(backend.EnumerateInterfaces(kUsbioInterfaceGuid, paths), kSuccess);
    EXPECT_TRUE(paths.empty());
}

TEST_F(BootLoader, StartAndFinalResetMayReportNotRespondingYetAct)
{
    SimBootFaults faults;
    faults.leaveBusStatus = kStatusDeviceNotResponding;
    sensor->SetBootFaults(faults);
    control = Open(NumberedDevicePath(0));
    EXPECT_EQ(Out(0, 0, 1), kStatusDeviceNotResponding);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::BootLoader);
    OpenBootLoader();
    EXPECT_EQ(Out(1, 0, 0), kStatusDeviceNotResponding);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    // Starting the application the other way reports success.
    control = Open(NumberedDevicePath(0));
    EXPECT_EQ(Out(0, 0, 1), kStatusDeviceNotResponding);
    OpenBootLoader();
    EXPECT_EQ(Out(1, 1, 1), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    // In the application the reset is the debug window's plain request, taken and doing nothing;
    // the application start stalls.
    control = Open(NumberedDevicePath(0));
    EXPECT_EQ(Out(1, 0, 0), kSuccess);
    EXPECT_EQ(Out(1, 1, 1), kStatusStallPid);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
}

TEST_F(BootLoader, SingleRequestsFailWhenTold)
{
    control = Open(NumberedDevicePath(0));
    sensor->SetRequestFault(true, 6, 2, kStatusDeviceNotResponding);
    InByte(6, 1);
    InByte(6, 2, kStatusDeviceNotResponding);
    InByte(6, 3);
    sensor->SetRequestFault(true, 6, 2, kSuccess);
    InByte(6, 2);

    EnterBootLoader();
    sensor->SetRequestFault(false, 2, 32, kStatusStallPid);
    sensor->SetRequestFault(true, 5, 1, kStatusTimeout);
    EXPECT_EQ(Out(2, 7, 1), kSuccess);
    EXPECT_EQ(Out(2, 7, 32), kStatusStallPid);
    InByte(5, 1, kStatusTimeout);
    InByte(5, 2);
    EXPECT_EQ(sensor->BootParameters().count(32), 0u);
}

TEST_F(BootLoader, VanishingMidEraseLeavesTheBusForGood)
{
    EnterBootLoader();
    SimBootFaults faults;
    faults.vanishDuringErase = true;
    sensor->SetBootFaults(faults);
    sensor->SetBootTiming({1000, 1000, 1000});
    const std::uint64_t start = Download(Bytes{'a'});
    sink.events.clear();
    clock.AdvanceTo(start + 500);
    InByte(5, 3, kStatusDeviceNotResponding);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].first, kDeviceRemoveComplete);
    InByte(5, 1, kStatusDeviceRemoved);
    EXPECT_TRUE(sensor->IsOffBus());
}

// A flashed image is held once: the download fills one buffer of the announced size, and
// programming hands that buffer over to the flashed image instead of copying it. A later
// flash replaces it.
TEST_F(BootLoader, AnImageIsHeldOnceFromTheDownloadToTheApplication)
{
    sensor->SetBootTiming({10, 10, 10});
    EnterBootLoader();
    // Not a power of two, so a buffer grown as the bytes arrive would be larger.
    const Bytes first = RandomImage(100003);
    std::uint64_t start = Download(first);
    EXPECT_EQ(sensor->ImageBytesHeld(), first.size());
    clock.AdvanceTo(start + 100);
    ASSERT_EQ(InByte(5, 4), 1);
    EXPECT_EQ(sensor->FlashCount(), 1);
    EXPECT_EQ(sensor->ImageBytesHeld(), first.size());
    EXPECT_EQ(sensor->FlashedImage(), first);
    // Asked again after programming, the boot loader still knows what it took.
    EXPECT_EQ(sensor->BootImage(), first);
    EXPECT_EQ(InByte(4, 1), 1);
    EXPECT_EQ(InByte(4, 2), 1);
    ASSERT_EQ(Out(1, 0, 0), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    EXPECT_EQ(sensor->ImageBytesHeld(), first.size());

    EnterBootLoader();
    const Bytes second = RandomImage(70001);
    start = Download(second);
    // The old firmware stays until the new one is programmed over it.
    EXPECT_EQ(sensor->FlashedImage(), first);
    EXPECT_EQ(sensor->ImageBytesHeld(), first.size() + second.size());
    clock.AdvanceTo(start + 100);
    ASSERT_EQ(InByte(5, 4), 1);
    EXPECT_EQ(sensor->FlashedImage(), second);
    EXPECT_EQ(sensor->ImageBytesHeld(), second.size());
}

// A sensor keeps none of what it is sent unless a test asks: a long image costs the simulation
// only the boot loader's own copy.
TEST_F(BootLoader, ALongImageLeavesNoTrafficRecordUnlessOneIsAskedFor)
{
    EnterBootLoader();
    const Bytes image = RandomImage(4u << 20);
    Download(image);
    EXPECT_TRUE(sensor->ReceivedBytes().empty());
    EXPECT_TRUE(sensor->WriteSizes().empty());
    EXPECT_EQ(sensor->BootImage().size(), image.size());

    sensor->SetRecordTraffic(true);
    const Bytes small = RandomImage(5000);
    Download(small);
    EXPECT_EQ(sensor->ReceivedBytes(), small);
    EXPECT_EQ(sensor->WriteSizes(), (std::vector<std::uint32_t>{4096, 904}));

    // A backend's sensors, attached before and after, record when the backend is asked to.
    SimBackend recording;
    auto before = recording.Attach({"QPX-W83", "1", ""});
    recording.SetRecordTraffic(true);
    auto after = recording.Attach({"QPX-W83", "2", ""});
    auto open = [&recording](const std::shared_ptr<SimulatedSensor>& s) {
        std::unique_ptr<DeviceHandle> handle;
        EXPECT_EQ(recording.Open(recording.InterfacePath(s), handle), kSuccess);
        return handle;
    };
    for (const auto& s : {before, after}) {
        auto control = open(s);
        auto pipe = open(s);
        ASSERT_EQ(Configure(*control), kSuccess);
        ASSERT_EQ(Bind(*pipe, kSimOutEndpoint), kSuccess);
        Write(*pipe, "*idn?\n\r");
        EXPECT_EQ(s->ReceivedCommands(), std::vector<std::string>{"*idn?"});
    }
}

TEST_F(BootLoader, TheOutPipeRunsAtItsBandwidthOnTheClock)
{
    EnterBootLoader();
    Announce(121600, 0);
    sensor->SetRecordTraffic(false);
    // 121 600 bytes at full-speed bulk's 1 216 000 B/s take 100 ms, in writes of any size.
    sensor->SetBandwidth(1216000);
    const std::uint64_t before = clock.NowMs();
    Send(Bytes(121600, 0x5A));
    EXPECT_EQ(clock.NowMs() - before, 100u);
    // After a pause the pipe starts afresh: the pause is not made up for.
    clock.Advance(1000);
    const std::uint64_t resumed = clock.NowMs();
    Send(Bytes(12160, 0x5A));
    EXPECT_EQ(clock.NowMs() - resumed, 10u);
    // Without a bandwidth writes take no time.
    sensor->SetBandwidth(0);
    const std::uint64_t after = clock.NowMs();
    Send(Bytes(8192, 0x5A));
    EXPECT_EQ(clock.NowMs(), after);
}

}  // namespace
}  // namespace usbio
