// The USB driver handle: opening, the byte layout of every request record, status texts, and the handle lock.
#include "usb/driver_device.h"
#include "usb/transfer.h"

#include "usbio/sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fenwold {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A driver that writes down every request as bytes, answers the driver-information request with
// a chosen API version, and notices two requests on one handle at the same time.
class RecordingBackend final : public usbio::Backend {
public:
    // Holds copies of both buffers, so a test can compare them after the caller's own have been
    // reused or have gone out of scope.
    struct Call {
        std::uint32_t code;
        Bytes in;
        std::uint32_t outSize;
        Bytes outData;  // what the caller's output buffer held when the request came
    };

    // The version that opening accepts. With any of the values in the ApiVersion test here, SetUp
    // would fail at its first assertion.
    std::uint16_t apiVersion = 0x141;
    std::vector<std::string> opened;
    std::vector<Call> calls;
    // Guards the calls vector alone. It is taken after the in-flight count is raised, so waiting
    // for it cannot hide an overlap.
    std::mutex mutex;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};

    class Handle final : public usbio::DeviceHandle {
    public:
        explicit Handle(RecordingBackend& b) : b_(b) {}
        Status Ioctl(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                     std::uint32_t outSize, std::uint32_t* bytesReturned) override
        {
            // fetch_add returns the count before the increment. The first thread in gets 0; a
            // second one arriving before the first has left gets 1 and sets the flag, which stays
            // set for the rest of the test.
            if (b_.inFlight.fetch_add(1) != 0)
                b_.overlapped = true;
            // Giving up the time slice while the count is raised makes it more likely that a
            // second, unserialised request would be seen.
            std::this_thread::yield();
            {
                std::lock_guard lock(b_.mutex);
                // The output buffer is copied before any answer is written, so outData shows what
                // the caller sent. Requests without input give an empty vector.
                b_.calls.push_back({code, Bytes(in, in + inSize), outSize, out ? Bytes(out, out + outSize) : Bytes()});
            }
            std::uint32_t returned = 0;
            // Opening a device asks for this record, so it needs a real answer. Other codes report
            // success with zero bytes returned and leave the output buffer as it was.
            if (code == usbio::kIoctlGetDriverInfo) {
                usbio::DriverInfo{{}, b_.apiVersion, 0x0230, 7, 0}.Write(out);
                returned = 12;
            }
            if (bytesReturned)
                *bytesReturned = returned;
            b_.inFlight.fetch_sub(1);
            return 0;
        }
        Status SubmitRead(usbio::Transfer&) override { return 1; }
        Status SubmitWrite(usbio::Transfer&) override { return 1; }
        Status CancelIo() override { return 0; }

    private:
        RecordingBackend& b_;
    };

    Status EnumerateInterfaces(const usbio::Guid&, std::vector<std::string>& paths) override
    {
        // These differ from the numbered path form, so the recorded path shows which way a device
        // was opened.
        paths = {"\\\\?\\first", "\\\\?\\second"};
        return 0;
    }
    Status Open(const std::string& path, std::unique_ptr<usbio::DeviceHandle>& handle) override
    {
        opened.push_back(path);
        // The handle refers back to this backend, which must therefore outlive every device opened
        // through it.
        handle = std::make_unique<Handle>(*this);
        return 0;
    }
    std::uint32_t RegisterNotification(const usbio::Guid&, usbio::DeviceChangeSink*) override { return 1; }
    void UnregisterNotification(std::uint32_t) override {}
};

class RecordingFixture : public ::testing::Test {
protected:
    // Member order matters: destruction runs in reverse, so the device goes first, then the scoped
    // registration, and the backend its handle refers to goes last.
    RecordingBackend backend;
    usbio::ScopedBackend scoped{backend};
    CUsbDriverDevice device;

    void SetUp() override
    {
        ASSERT_EQ(device.OpenDriverDevice(0, nullptr, nullptr), 0u);
        // Opening has already sent the driver-information request. Dropping it lets each test
        // count from an empty list.
        backend.calls.clear();
    }
    // Needs at least one recorded call, and the reference is good only until the next request,
    // which may reallocate the vector.
    const RecordingBackend::Call& Last() { return backend.calls.back(); }
};

TEST_F(RecordingFixture, OpeningByNumberUsesTheNumberedPathAndChecksTheDriver)
{
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"\\\\.\\USBIO_Device0"}));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetDevicePath(), nullptr);
    // Opening an open object changes nothing.
    EXPECT_EQ(device.OpenDriverDevice(5, nullptr, nullptr), 0u);
    // The second open names device 5 but still returns success. One recorded path and no new
    // request show that it stopped before reaching the driver.
    EXPECT_EQ(backend.opened.size(), 1u);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(RecordingFixture, EveryRequestRecordHasItsByteLayout)
{
    std::uint8_t buffer[64];
    std::uint32_t length = 18;
    // The record takes a four-byte recipient, then type 3, index 2 and language 0x0409, low byte
    // first as 09 04. The buffer length is not in the record; it travels as the output size.
    ASSERT_EQ(device.GetDescriptor(buffer, length, 0, 3, 2, 0x0409), 0u);
    EXPECT_EQ(Last().code, 0x80942006u);
    EXPECT_EQ(Last().in, (Bytes{0, 0, 0, 0, 3, 2, 0x09, 0x04}));
    EXPECT_EQ(Last().outSize, 18u);

    std::uint16_t status = 0xFFFF;
    ASSERT_EQ(device.GetStatus(status, 0x01020304, 0x0506), 0u);
    EXPECT_EQ(Last().code, 0x80942014u);
    // A four-byte field followed directly by a two-byte one, six bytes without padding: 0x01020304
    // becomes 4, 3, 2, 1 and 0x0506 becomes 6, 5.
    EXPECT_EQ(Last().in, (Bytes{4, 3, 2, 1, 6, 5}));
    EXPECT_EQ(Last().outSize, 2u);

    std::uint8_t configuration = 0;
    ASSERT_EQ(device.GetConfiguration(configuration), 0u);
    EXPECT_EQ(Last().code, 0x80942018u);
    EXPECT_EQ(Last().outSize, 1u);

    usbio::SetConfigurationRecord set;
    set.configurationIndex = 0x0102;
    set.numberOfInterfaces = 2;
    set.interfaces[0] = {0x0304, 0x0506, 0x0708090A};
    set.interfaces[1] = {1, 0, 4096};
    ASSERT_EQ(device.SetConfiguration(set), 0u);
    EXPECT_EQ(Last().code, 0x80942024u);
    // The record has a fixed size however many interfaces are used: 4 bytes of header plus 32
    // entries of 8 bytes make 260.
    ASSERT_EQ(Last().in.size(), 260u);
    // The header and the two filled entries take 4 + 2 * 8 = 20 bytes. The transfer size 4096 is
    // 0x1000 and so appears as 00 10 00 00.
    Bytes head(Last().in.begin(), Last().in.begin() + 20);
    EXPECT_EQ(head, (Bytes{0x02, 0x01, 2, 0, 0x04, 0x03, 0x06, 0x05, 0x0A, 0x09, 0x08, 0x07, 1, 0, 0, 0, 0x00, 0x10,
                           0, 0}));
    // The unused entries must go out as zeros up to the very last byte.
    EXPECT_EQ(Last().in[259], 0);

    ASSERT_EQ(device.Unconfigure(), 0u);
    EXPECT_EQ(Last().code, 0x80942028u);
    EXPECT_TRUE(Last().in.empty());

    usbio::VendorRequestRecord in;
    in.flags = 0;
    in.request = 6;
    in.value = 0;
    in.index = 5;
    length = 10;
    ASSERT_EQ(device.ClassOrVendorInRequest(buffer, length, in), 0u);
    EXPECT_EQ(Last().code, 0x80942032u);
    // The record is 18 bytes, with the request at offset 13, the value at 14 and the index at 16.
    // The 2 at offset 4 is not set by the test.
    EXPECT_EQ(Last().in, (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 5, 0}));
    EXPECT_EQ(Last().outSize, 10u);

    usbio::VendorRequestRecord out;
    out.flags = 0x10000;
    out.request = 1;
    out.value = 0x0201;
    out.index = 0x0403;
    const std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    length = 3;
    ASSERT_EQ(device.ClassOrVendorOutRequest(data, length, out), 0u);
    EXPECT_EQ(Last().code, 0x80942035u);
    EXPECT_EQ(Last().in, (Bytes{0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0x02, 0x03, 0x04}));
    // For an OUT request the payload travels in the output buffer, while the input buffer carries
    // the request record. That is why the backend copies the output buffer too.
    EXPECT_EQ(Last().outData, (Bytes{0xAA, 0xBB, 0xCC}));

    usbio::ConfigurationInfo info;
    ASSERT_EQ(device.GetConfigurationInfo(info), 0u);
    EXPECT_EQ(Last().code, 0x80942050u);
    // 8 bytes of counts, 32 interfaces of 8 bytes and 32 pipes of 16 bytes: 8 + 256 + 512 = 776.
    EXPECT_EQ(Last().outSize, 776u);

    ASSERT_EQ(device.ResetDevice(), 0u);
    EXPECT_EQ(Last().code, 0x80942054u);

    usbio::DriverInfo driver;
    ASSERT_EQ(device.GetDriverInfo(driver), 0u);
    EXPECT_EQ(Last().code, 0x8094206Cu);
    // These values come from the backend's reply, so they have passed through both Write and Read
    // of the record.
    EXPECT_EQ(driver.apiVersion, 0x141);
    EXPECT_EQ(driver.driverVersion, 0x0230);
    EXPECT_EQ(driver.driverBuild, 7u);
}

TEST_F(RecordingFixture, PipeRequestsCarryOnlyTheEndpointAddress)
{
    CUsbDriverPipe pipe;
    // The pipe opens a handle of its own on device 3; the fixture's device stays open on device 0.
    ASSERT_EQ(pipe.BindPipe(3, 0x81, nullptr, nullptr), 0u);
    EXPECT_EQ(backend.opened.back(), "\\\\.\\USBIO_Device3");  // opened on the way
    EXPECT_EQ(Last().code, 0x80942078u);
    // Bit 7 of an endpoint address marks the IN direction, so 0x81 is IN endpoint 1.
    EXPECT_EQ(Last().in, (Bytes{0x81}));
    ASSERT_EQ(pipe.PipeFollowUp(), 0u);
    EXPECT_EQ(Last().code, 0x80942080u);
    ASSERT_EQ(pipe.AbortPipe(), 0u);
    EXPECT_EQ(Last().code, 0x80942084u);
    ASSERT_EQ(pipe.UnbindPipe(), 0u);
    EXPECT_EQ(Last().code, 0x8094207Cu);
    // The list also holds the driver-information request sent by the open, the one call here with
    // output. After binding, the handle stands for the endpoint, so the later requests carry no
    // input.
    for (const auto& call : backend.calls) {
        if (call.code != 0x80942078u) {
            EXPECT_TRUE(call.in.empty()) << std::hex << call.code;
        }
        EXPECT_EQ(call.outSize, call.code == 0x8094206Cu ? 12u : 0u) << std::hex << call.code;
    }
}

TEST(ConfigurationInfoRecord, ReadsCountsInterfacesAndPipesAtTheirOffsets)
{
    Bytes raw(776, 0);
    raw[0] = 2;                // interfaces
    raw[4] = 3;                // pipes
    // Interfaces start at offset 8 and take 8 bytes each, so interface 1 starts at 16.
    raw[8 + 8 + 0] = 1;        // interface 1: number
    raw[8 + 8 + 2] = 0xFF;     // class
    raw[8 + 8 + 5] = 2;        // pipes
    // The pipes follow the 32 interface slots at 8 + 32 * 8 = 264. With 16 bytes each, pipe 2
    // starts at 296.
    std::uint8_t* pipe = &raw[264 + 2 * 16];
    pipe[0] = 1;               // isochronous
    pipe[4] = 0x00;
    pipe[5] = 0x10;            // maximum transfer 4096
    pipe[8] = 0x40;            // packet 64
    pipe[10] = 0x82;           // IN endpoint 2
    pipe[12] = 1;              // interface 1
    const auto info = usbio::ConfigurationInfo::Read(raw.data());
    EXPECT_EQ(info.numberOfInterfaces, 2u);
    EXPECT_EQ(info.numberOfPipes, 3u);
    EXPECT_EQ(info.interfaces[1].interfaceNumber, 1);
    EXPECT_EQ(info.interfaces[1].interfaceClass, 0xFF);
    EXPECT_EQ(info.interfaces[1].numberOfPipes, 2);
    EXPECT_TRUE(info.pipes[2].IsIsochronous());
    EXPECT_TRUE(info.pipes[2].IsIn());
    EXPECT_EQ(info.pipes[2].maximumTransferSize, 4096u);
    EXPECT_EQ(info.pipes[2].maximumPacketSize, 64);
    EXPECT_EQ(info.pipes[2].interfaceNumber, 1);
    EXPECT_FALSE(info.pipes[0].IsIsochronous());
    // Counts past the arrays are clamped when walked.
    raw[0] = 40;
    raw[4] = 99;
    const auto big = usbio::ConfigurationInfo::Read(raw.data());
    // Loops over the arrays need these bounded counts, because the raw 40 and 99 would run past
    // the 32 slots.
    EXPECT_EQ(big.InterfaceCount(), 32u);
    EXPECT_EQ(big.PipeCount(), 32u);
}

TEST(DriverInfoRecord, ReadsItsFourFields)
{
    // Fields are stored low byte first in sizes 2, 2, 4 and 4: 30 02 reads as 0x0230, and F0 00 00
    // 80 as 0x800000F0.
    const Bytes raw = {0x41, 0x01, 0x30, 0x02, 0x01, 0x02, 0x03, 0x04, 0xF0, 0, 0, 0x80};
    const auto info = usbio::DriverInfo::Read(raw.data());
    EXPECT_EQ(info.apiVersion, 0x141);
    EXPECT_EQ(info.driverVersion, 0x230);
    EXPECT_EQ(info.driverBuild, 0x04030201u);
    EXPECT_EQ(info.flags, 0x800000F0u);
}

TEST_F(RecordingFixture, ConcurrentRequestsAreSerialisedUnderTheHandleLock)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 300; ++i) {
                std::uint16_t status;
                device.GetStatus(status, 0, 0);
            }
        });
    // All threads must have ended before the calls are counted, since the test reads the vector
    // without taking the mutex.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(backend.overlapped.load());
    // 4 threads of 300 requests each, starting from the list that SetUp emptied.
    EXPECT_EQ(backend.calls.size(), 1200u);
}

TEST(ApiVersion, AnyOtherVersionIsRefusedAndTheHandleClosed)
{
    // The neighbours on both sides show that a newer version is refused as well as an older one;
    // 0x041 shares its low byte with 0x141, so the high byte must count too.
    for (std::uint16_t version : {0x140, 0x142, 0x041}) {
        SCOPED_TRACE(version);
        usbio::SimBackend backend({{"QPX-W83", "1", ""}});
        usbio::ScopedBackend scoped(backend);
        backend.SetApiVersion(version);
        CUsbDriverDevice device;
        EXPECT_EQ(device.OpenDriverDevice(0, nullptr, nullptr), 0xE000101Cu);
        EXPECT_FALSE(device.IsOpen());
        // The version can be asked only through an open handle, so a refusal has to close that
        // handle again.
        EXPECT_EQ(backend.OpenHandleCount(), 0u);
    }
}

class SimDeviceFixture : public ::testing::Test {
protected:
    // The serial numbers start with different digits, which lets a test tell from a descriptor
    // which sensor it opened.
    usbio::SimBackend backend{{{"QPX-W83", "11", ""}, {"QPX-W65", "22", ""}}};
    usbio::ScopedBackend scoped{backend};
};

TEST_F(SimDeviceFixture, OpeningThroughTheDeviceListFollowsItsOrderAndEndsWithNoSuchInstance)
{
    auto list = CUsbDriverDevice::CreateDeviceList(usbio::kUsbioInterfaceGuid);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->paths.size(), 2u);
    const usbio::Guid guid = usbio::kUsbioInterfaceGuid;

    CUsbDriverDevice device;
    // With a list, the number is a position in that list and the interface GUID must be given as
    // well.
    ASSERT_EQ(device.OpenDriverDevice(1, list.get(), &guid), 0u);
    ASSERT_NE(device.GetDevicePath(), nullptr);
    EXPECT_EQ(std::string(device.GetDevicePath()), backend.InterfacePath(backend.Sensor(1)));
    std::uint8_t d[18];
    std::uint32_t length = 18;
    ASSERT_EQ(device.GetDescriptor(d, length, 0, 3, 3, 0), 0u);
    // A string descriptor begins with its length and type bytes, so the text starts at offset 2.
    // The '2' comes from serial number 22; the first sensor would give '1'.
    EXPECT_EQ(d[2], '2');
    device.CloseDriverHandle();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.GetDevicePath(), nullptr);
    EXPECT_EQ(backend.OpenHandleCount(), 0u);

    // The list holds two paths, so 2 is the first position past its end. The next call has a valid
    // position but no GUID and gets a different status.
    EXPECT_EQ(device.OpenDriverDevice(2, list.get(), &guid), 0xE0001104u);
    EXPECT_EQ(device.OpenDriverDevice(0, list.get(), nullptr), 0xE0001105u);
    EXPECT_FALSE(device.IsOpen());

    // A device that went away after the list was made is not found.
    backend.Remove(backend.Sensor(0));
    EXPECT_EQ(device.OpenDriverDevice(0, list.get(), &guid), 0xE0001100u);
    // Takes the owning pointer by reference and leaves it null.
    CUsbDriverDevice::DestroyDeviceInfoList(list);
    EXPECT_EQ(list, nullptr);
}

TEST_F(SimDeviceFixture, ADriverThatCannotListGivesNoDeviceList)
{
    backend.SetEnumerationStatus(5);
    // A failed listing gives null, not an empty list, so callers must test the pointer before
    // using the paths.
    EXPECT_EQ(CUsbDriverDevice::CreateDeviceList(usbio::kUsbioInterfaceGuid), nullptr);
}

TEST_F(SimDeviceFixture, ClosedObjectsAnswerDeviceNotOpen)
{
    CUsbDriverDevice device;
    usbio::DriverInfo info;
    EXPECT_EQ(device.GetDriverInfo(info), 0xE0001102u);
    std::uint32_t returned = 99;
    EXPECT_EQ(device.IoctlSync(usbio::kIoctlResetDevice, nullptr, 0, nullptr, 0, &returned), 0xE0001102u);
    // With no list the number goes into the device path. Only two sensors exist, so number 7 is
    // not found.
    EXPECT_EQ(device.OpenDriverDevice(7, nullptr, nullptr), 0xE0001100u);
}

TEST(StatusText, FormatsCodeAndTableText)
{
    // Besides known codes, the cases include ones without a text of their own. 0xE000000E and
    // 0xE0001019 get the same general text as 5, although they look like driver codes.
    const std::pair<Status, const char*> cases[] = {
        {0x00000000, "Error code 0x00000000: No error."},
        {0xE000100C, "Error code 0xE000100C: Request timeout interval has expired."},
        {0x00000005, "Error code 0x00000005: Windows system error code."},
        {0xE000000E, "Error code 0xE000000E: Windows system error code."},
        {0xE0000001, "Error code 0xE0000001: HC Error: Wrong CRC."},
        {0xE0010000, "Error code 0xE0010000: USBD Error: cancelled."},
        {0xE0020000, "Error code 0xE0020000: USBD Error: cancelling."},
        {0xE0001019, "Error code 0xE0001019: Windows system error code."},
        {0xE000101D, "Error code 0xE000101D: Set configuration failed. Configure one interface only."},
        {0xE0001105, "Error code 0xE0001105: An invalid parameter was passed."},
    };
    for (const auto& [status, text] : cases) {
        char buffer[255];
        // The function returns the buffer it was given, so the call can be used directly as a
        // string.
        EXPECT_STREQ(FormatStatusText(buffer, sizeof buffer, status), text);
    }
}

TEST(StatusText, EveryRowOfTheTable)
{
    std::ifstream in(std::string(QPX_USB_TEST_DATA) + "/status_texts.txt");
    ASSERT_TRUE(in.good());
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string code = line.substr(0, tab);
        char buffer[255];
        FormatStatusText(buffer, sizeof buffer, static_cast<Status>(std::stoul(code, nullptr, 16)));
        // The expected text reuses the file's own digits after 0x, so each row needs eight
        // upper-case hex digits, a tab and the text.
        EXPECT_EQ(std::string(buffer), "Error code 0x" + code.substr(2) + ": " + line.substr(tab + 1));
        ++rows;
    }
    // Without this count a shortened file would still pass. It has to change whenever rows are
    // added or removed.
    EXPECT_EQ(rows, 65);
}

TEST(StatusText, ALongTextIsCutAndTerminated)
{
    // The buffer is four bytes larger than the size passed below, so a write past the limit would
    // destroy a '#'.
    char buffer[24];
    std::memset(buffer, '#', sizeof buffer);
    FormatStatusText(buffer, 20, 0xE0001004);
    EXPECT_STREQ(buffer, "Error code 0xE00010");  // 19 characters and the terminator
    EXPECT_EQ(buffer[20], '#');
    EXPECT_EQ(FormatStatusText(nullptr, 10, 0), nullptr);
    buffer[0] = '#';
    // A size of zero leaves no room even for the terminator, so nothing may be written.
    FormatStatusText(buffer, 0, 0);
    EXPECT_EQ(buffer[0], '#');
}

}  // namespace
}  // namespace fenwold
