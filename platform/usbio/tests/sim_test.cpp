// The simulated USB driver and sensor: listing, opening, descriptors, configuration, pipes, commands, faults and notifications.
#include "usbio/sim.h"

#include "sim_fixture.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace usbio {
namespace {

// Commas and semicolons both separate entries, and spaces around an entry are dropped. Of the six
// entries here three survive: "bad" has no colon, ":123" has no model, and the fifth has a model
// but no serial number.
TEST(SimList, ParsesModelSerialAndOptionalProduct)
{
    const auto list = ParseSimList(" QPX-W83:100001 , QPX-W65:200:Sensor Head;bad;:123;QPX-W30:;W4x:7");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].model, "QPX-W83");
    EXPECT_EQ(list[0].serialNumber, "100001");
    EXPECT_EQ(list[0].product, "");
    EXPECT_EQ(list[1].model, "QPX-W65");
    EXPECT_EQ(list[1].serialNumber, "200");
    EXPECT_EQ(list[1].product, "Sensor Head");
    EXPECT_EQ(list[2].serialNumber, "7");
    EXPECT_TRUE(ParseSimList("").empty());
}

// An unset variable and an empty one mean different things: unset gives one default sensor, empty
// gives none. The variable belongs to the whole process, so the test clears it again at the end
// for the tests that run after it.
TEST(SimList, EnvironmentGivesOneSensorUnlessItNamesOthers)
{
    ::unsetenv("QPX_USB_SIM");
    const auto fallback = SimListFromEnvironment();
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_FALSE(fallback[0].model.empty());
    ::setenv("QPX_USB_SIM", "", 1);
    EXPECT_TRUE(SimListFromEnvironment().empty());
    ::setenv("QPX_USB_SIM", "QPX-W83:1,QPX-W65:2", 1);
    EXPECT_EQ(SimListFromEnvironment().size(), 2u);
    ::unsetenv("QPX_USB_SIM");
}

TEST(Broadcast, CarriesSizeTypeGuidAndTerminatedPath)
{
    const auto record = DeviceInterfaceBroadcast(kUsbioInterfaceGuid, "\\\\?\\abc");
    // With the escapes resolved the path is seven characters, so the record is a 28-byte header, 7
    // bytes of path and a terminating zero, 36 in all. The size field at offset 0 counts the
    // terminator too.
    ASSERT_EQ(record.size(), 28u + 7u + 1u);
    EXPECT_EQ(GetU32(record.data()), 36u);
    EXPECT_EQ(GetU32(record.data() + 4), 5u);
    EXPECT_EQ(GetU32(record.data() + 12), 0x932C3CBDu);
    EXPECT_EQ(GetU16(record.data() + 16), 0x7EC8);
    // The GUID fills bytes 12 to 27, so this is the last of its eight data4 bytes, directly before
    // the path at 28.
    EXPECT_EQ(record[27], 0x9C);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 28)), "\\\\?\\abc");
}

// Both path forms must lead to the same sensor: the number in a numbered path is the instance
// number, which here matches the position in the enumerated list.
TEST_F(SimFixture, EnumeratesByGuidAndOpensByInterfacePathOrNumber)
{
    auto second = backend.Attach({"QPX-W65", "7", "Head"});
    std::vector<std::string> paths;
    ASSERT_EQ(backend.EnumerateInterfaces(kUsbioInterfaceGuid, paths), kSuccess);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], backend.InterfacePath(sensor));
    EXPECT_NE(paths[0].find("100042"), std::string::npos);
    EXPECT_EQ(paths[1], backend.InterfacePath(second));
    EXPECT_EQ(NumberedDevicePath(1), "\\\\.\\USBIO_Device1");

    auto byPath = Open(paths[1]);
    auto byNumber = Open(NumberedDevicePath(1));
    std::vector<std::uint8_t> d;
    ASSERT_EQ(Descriptor(*byNumber, 3, 3, d), kSuccess);
    // A string descriptor starts with its length and type, so text begins at byte 2. Index 3 is
    // the serial number, and '7' shows that number 1 reached the second sensor.
    EXPECT_EQ(d[2], '7');
    EXPECT_EQ(backend.OpenHandleCount(), 2u);

    std::unique_ptr<DeviceHandle> none;
    EXPECT_EQ(backend.Open(NumberedDevicePath(2), none), kErrorFileNotFound);
    // An unknown GUID is not an error. The call succeeds and clears the vector, which still held
    // the two paths from the first enumeration.
    EXPECT_EQ(backend.EnumerateInterfaces(Guid{1, 2, 3, {}}, paths), kSuccess);
    EXPECT_TRUE(paths.empty());
    backend.SetEnumerationStatus(5);
    EXPECT_EQ(backend.EnumerateInterfaces(kUsbioInterfaceGuid, paths), 5u);
}

// The second sensor keeps number 1 when number 0 goes away, and the next arrival takes the free 0
// instead of 2. A numbered path can therefore lead to a different sensor after a removal and an
// arrival.
TEST_F(SimFixture, RemovedSensorFreesItsInstanceNumberForTheNextArrival)
{
    auto second = backend.Attach({"QPX-W65", "7", ""});
    backend.Remove(sensor);
    EXPECT_EQ(backend.InstanceNumber(second), 1);
    auto third = backend.Attach({"QPX-W30", "9", ""});
    EXPECT_EQ(backend.InstanceNumber(third), 0);
    EXPECT_EQ(backend.Sensor(0), third);
}

// The version is a 16-bit value at the start of a 12-byte answer. It is looked up for the request,
// so a change on the backend shows through a handle that is already open.
TEST_F(SimFixture, DriverInfoReportsTheConfiguredApiVersion)
{
    auto h = Open(NumberedDevicePath(0));
    std::uint8_t info[DriverInfo::kSize];
    std::uint32_t returned = 0;
    ASSERT_EQ(h->Ioctl(kIoctlGetDriverInfo, nullptr, 0, info, sizeof info, &returned), kSuccess);
    EXPECT_EQ(returned, 12u);
    EXPECT_EQ(GetU16(info), 0x141);
    backend.SetApiVersion(0x142);
    ASSERT_EQ(h->Ioctl(kIoctlGetDriverInfo, nullptr, 0, info, sizeof info, nullptr), kSuccess);
    EXPECT_EQ(GetU16(info), 0x142);
}

TEST_F(SimFixture, DescriptorsOfAnApplicationModeSensor)
{
    auto h = Open(NumberedDevicePath(0));
    std::vector<std::uint8_t> d;
    ASSERT_EQ(Descriptor(*h, 1, 0, d, 18), kSuccess);
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(d[0], 18);
    EXPECT_EQ(d[1], 1);
    EXPECT_EQ(GetU16(&d[8]), kSimVendorId);
    EXPECT_EQ(GetU16(&d[10]), kSimProductId);
    // Bytes 14 to 16 are the string indexes for manufacturer, product and serial number, which the
    // string requests below use.
    EXPECT_EQ(d[14], 1);
    EXPECT_EQ(d[15], 2);
    EXPECT_EQ(d[16], 3);

    // The first 9 bytes are the configuration descriptor itself; the full one walks to its end.
    ASSERT_EQ(Descriptor(*h, 2, 0, d, 9), kSuccess);
    ASSERT_EQ(d.size(), 9u);
    EXPECT_EQ(d[4], 1);  // one interface
    // Bytes 2 and 3 hold the total length of the configuration together with the descriptors that
    // follow it. A host reads the 9-byte head first to learn how much to ask for.
    const std::uint16_t total = GetU16(&d[2]);
    ASSERT_EQ(Descriptor(*h, 2, 0, d), kSuccess);
    ASSERT_EQ(d.size(), total);
    std::vector<int> types;
    for (std::size_t p = 0; p < d.size(); p += d[p]) {
        // The first byte of a descriptor is its own length and carries the walk to the next one,
        // so a zero would loop forever.
        ASSERT_GT(d[p], 0);
        types.push_back(d[p + 1]);
    }
    // One configuration, one interface, one descriptor of type 0x21 and two endpoints, in that
    // order.
    EXPECT_EQ(types, (std::vector<int>{2, 4, 0x21, 5, 5}));

    ASSERT_EQ(Descriptor(*h, 3, 1, d), kSuccess);
    std::string manufacturer;
    // The text is UTF-16 with the low byte first. Taking every second byte from offset 2 is enough
    // for ASCII.
    for (std::size_t i = 2; i < d.size(); i += 2)
        manufacturer.push_back(static_cast<char>(d[i]));
    EXPECT_EQ(manufacturer, kSimManufacturer);
    EXPECT_NE(manufacturer.find("simulated"), std::string::npos);
    ASSERT_EQ(Descriptor(*h, 3, 2, d), kSuccess);
    EXPECT_EQ(d[0], 2 + 2 * 7);  // the product falls back to the model text
    ASSERT_EQ(Descriptor(*h, 3, 0, d), kSuccess);
    // String index 0 lists language ids instead of text: length 4, type 3, then 0x0409 with the
    // low byte first.
    EXPECT_EQ(d, (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
    // No string has index 9, and the request stalls, which is how a USB device refuses a control
    // request.
    EXPECT_EQ(Descriptor(*h, 3, 9, d), kStatusStallPid);

    std::uint8_t in[6] = {};
    // Filled with 0xFF so that the zero checked below must have come from the driver.
    std::uint8_t status[2] = {0xFF, 0xFF};
    ASSERT_EQ(h->Ioctl(kIoctlGetStatus, in, 6, status, 2, nullptr), kSuccess);
    EXPECT_EQ(GetU16(status), 0);
}

// Long strings push the product string past 200 bytes, more than a caller with a small buffer may
// expect. The descriptor fault then replaces the answer to a plain device descriptor request with
// the chosen status.
TEST_F(SimFixture, DescriptorFaultsAndOverlongStrings)
{
    auto h = Open(NumberedDevicePath(0));
    std::vector<std::uint8_t> d;
    sensor->SetLongStrings(true);
    ASSERT_EQ(Descriptor(*h, 3, 2, d), kSuccess);
    EXPECT_GT(d.size(), 2u * 100u);
    sensor->SetDescriptorFault(kStatusDeviceNotResponding);
    EXPECT_EQ(Descriptor(*h, 1, 0, d), kStatusDeviceNotResponding);
}

// The index in the request and the value reported later are different numbers: index 0 selects the
// first configuration, whose value is 1. The refused index 1 leaves the sensor unconfigured, so
// the unconfigure after it is refused as well.
TEST_F(SimFixture, ConfigurationTakesIndexZeroOnceAndReportsItsPipes)
{
    auto h = Open(NumberedDevicePath(0));
    std::uint8_t info[ConfigurationInfo::kSize];
    ASSERT_EQ(h->Ioctl(kIoctlGetConfigurationInfo, nullptr, 0, info, sizeof info, nullptr), kSuccess);
    EXPECT_EQ(GetU32(info), 0u);

    EXPECT_EQ(Configure(*h, 1), kStatusInvalidParameter);
    EXPECT_EQ(h->Ioctl(kIoctlUnconfigure, nullptr, 0, nullptr, 0, nullptr), kStatusNotConfigured);
    ASSERT_EQ(Configure(*h, 0), kSuccess);
    EXPECT_EQ(Configure(*h, 0), kStatusAlreadyConfigured);
    std::uint8_t configuration = 0;
    ASSERT_EQ(h->Ioctl(kIoctlGetConfiguration, nullptr, 0, &configuration, 1, nullptr), kSuccess);
    EXPECT_EQ(configuration, 1);

    ASSERT_EQ(h->Ioctl(kIoctlGetConfigurationInfo, nullptr, 0, info, sizeof info, nullptr), kSuccess);
    EXPECT_EQ(GetU32(info), 1u);
    // The record starts with two 32-bit counts, interfaces and then pipes.
    EXPECT_EQ(GetU32(info + 4), 2u);
    // Pipe entries start at offset 264 and take 16 bytes, with the packet size at +8 and the
    // endpoint address at +10. The second pipe's address is thus at 264 + 16 + 10 = 290.
    EXPECT_EQ(info[264 + 10], kSimInEndpoint);
    EXPECT_EQ(GetU16(info + 264 + 8) % 16, 0);  // the IN packet holds whole records
    EXPECT_EQ(info[264 + 16 + 10], kSimOutEndpoint);

    // Needed before configuring again, since a second Configure on a configured sensor is refused.
    ASSERT_EQ(h->Ioctl(kIoctlUnconfigure, nullptr, 0, nullptr, 0, nullptr), kSuccess);
    sensor->SetTooManyInterfaces(true);
    ASSERT_EQ(Configure(*h, 0), kSuccess);
    ASSERT_EQ(h->Ioctl(kIoctlGetConfigurationInfo, nullptr, 0, info, sizeof info, nullptr), kSuccess);
    // 40 interfaces with two pipes apiece give the 80 below.
    EXPECT_EQ(GetU32(info), 40u);
    EXPECT_EQ(GetU32(info + 4), 80u);
}

// The configuration belongs to the sensor and not to the handle that set it. Closing that handle
// changes nothing while another is open; closing the last one drops it.
TEST_F(SimFixture, TheLastHandleClosedDropsTheConfiguration)
{
    auto h = Open(NumberedDevicePath(0));
    ASSERT_EQ(Configure(*h), kSuccess);
    auto other = Open(NumberedDevicePath(0));
    h.reset();
    EXPECT_TRUE(sensor->IsConfigured());
    other.reset();
    EXPECT_FALSE(sensor->IsConfigured());
}

// The steps follow the states of a handle: no binding before configuration, one pipe to a handle,
// transfers in the direction of the bound pipe, and none after unbinding. Here 0x85 is an endpoint
// address the sensor does not have.
TEST_F(SimFixture, BindingRules)
{
    auto h = Open(NumberedDevicePath(0));
    EXPECT_EQ(Bind(*h, kSimInEndpoint), kStatusNotConfigured);
    ASSERT_EQ(Configure(*h), kSuccess);
    EXPECT_EQ(Bind(*h, 0x85), kStatusPipeNotFound);
    ASSERT_EQ(Bind(*h, kSimInEndpoint), kSuccess);
    EXPECT_EQ(Bind(*h, kSimOutEndpoint), kStatusPipeAlreadyBound);
    EXPECT_EQ(h->Ioctl(kIoctlPipeFollowUp, nullptr, 0, nullptr, 0, nullptr), kSuccess);
    std::uint8_t data[16];
    Transfer t;
    t.Arm(data, 16);
    // A refused transfer comes back as the return value of the submit call and not as a
    // completion. That is why t can be submitted again below without being armed a second time.
    EXPECT_EQ(h->SubmitWrite(t), kStatusInvalidDirection);
    ASSERT_EQ(h->Ioctl(kIoctlUnbindPipe, nullptr, 0, nullptr, 0, nullptr), kSuccess);
    EXPECT_EQ(h->SubmitRead(t), kStatusNotBound);
}

// Follows records from a command to the reads that take them. A read gets whole 16-byte records in
// the order they were queued, and what does not fit waits for the next read.
TEST_F(SimFixture, CommandsAreAnsweredWithRecordsThatFillReadsOnRecordBoundaries)
{
    sensor->SetRecordTraffic(true);
    OpenPipes();
    // Two reads wait; the sensor answers in the order they were submitted.
    std::uint8_t first[64], second[40];
    Transfer r1, r2;
    r1.Arm(first, sizeof first);
    r2.Arm(second, sizeof second);
    ASSERT_EQ(in->SubmitRead(r1), kErrorIoPending);
    ASSERT_EQ(in->SubmitRead(r2), kErrorIoPending);
    EXPECT_EQ(sensor->PendingReads(), 2u);

    // "*idn?" answers "QPX-W83,100042" in two text records; "*rst" is never acknowledged; the
    // refusals of the later lines in the same write follow in order.
    Write(*out, "*idn?\n\r*rst\n\rbogus\n\rsens:freq x\n\r");
    // The line feed ends a command, and the carriage return after it does not show up in the next
    // one.
    EXPECT_EQ(sensor->ReceivedCommands(), (std::vector<std::string>{"*idn?", "*rst", "bogus", "sens:freq x"}));
    ASSERT_TRUE(r1.IsComplete());
    EXPECT_EQ(r1.CompletionStatus(), kSuccess);
    ASSERT_EQ(r1.BytesTransferred(), 64u);  // four records fill the first read exactly
    EXPECT_EQ(first[0], 'T');
    // A text record carries up to ten characters from byte 6. The answer has 14, so the first
    // record takes ten and the second the last four.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 6), 10), "QPX-W83,10");
    // Byte 4 numbers the chunks of one text from zero.
    EXPECT_EQ(first[16 + 4], 1);  // second chunk
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 22), 4), "0042");
    EXPECT_EQ(first[32], 'R');
    // Error 137 answers the unknown command "bogus". No record stands between it and the text, as
    // "*rst" gets none.
    EXPECT_EQ(first[33], 137);
    EXPECT_EQ(first[48], 'R');
    // Error 134 answers the argument that is not a number. Group 3 and index 9 in the next two
    // bytes tell which command it belongs to.
    EXPECT_EQ(first[49], 134);
    EXPECT_EQ(first[50], 3);
    EXPECT_EQ(first[51], 9);
    // The four records went into the first read, so nothing was left to complete this one.
    EXPECT_FALSE(r2.IsComplete());

    // A waiting read completes with what has arrived.
    sensor->SendKeepAlive();
    ASSERT_TRUE(r2.IsComplete());
    ASSERT_EQ(r2.BytesTransferred(), 16u);
    EXPECT_EQ(second[0], 'z');

    // 40 bytes of room take two whole records, never a part of a third.
    sensor->SendKeepAlive();
    sensor->SendKeepAlive();
    sensor->SendKeepAlive();
    Transfer r3;
    r3.Arm(second, sizeof second);
    // Submitting returns pending even when records are already queued and the transfer is complete
    // by the time the call returns. Reads have this one success code, and the result is in the
    // transfer.
    ASSERT_EQ(in->SubmitRead(r3), kErrorIoPending);
    EXPECT_EQ(r3.BytesTransferred(), 32u);
    std::uint8_t third[16];
    Transfer r4;
    r4.Arm(third, sizeof third);
    ASSERT_EQ(in->SubmitRead(r4), kErrorIoPending);
    // The third record was left whole for this read.
    EXPECT_EQ(r4.BytesTransferred(), 16u);
}

// Commands in upper case get the same error codes as the lower-case ones in the test above. Four
// lines yield three records, since setting a count that is accepted yields none.
TEST_F(SimFixture, UnknownAndMalformedCommandsAreRejected)
{
    OpenPipes();
    Write(*out, "bogus\n\rSENS:FREQ abc\n\rSENS:AVER:COUN 64\n\rSENS:AVER:COUN?\n\r");
    // Room for four records, so an unexpected acknowledgement would show up as 64 bytes instead of
    // 48.
    std::uint8_t data[64];
    Transfer r;
    r.Arm(data, sizeof data);
    ASSERT_EQ(in->SubmitRead(r), kErrorIoPending);
    // The accepted count is not acknowledged; its query answers with the value.
    ASSERT_EQ(r.BytesTransferred(), 48u);
    EXPECT_EQ(data[0], 'R');
    EXPECT_EQ(data[1], 137);
    EXPECT_EQ(data[16 + 1], 134);
    EXPECT_EQ(data[16 + 2], 3);
    EXPECT_EQ(data[16 + 3], 9);
    EXPECT_EQ(data[32], 'N');
    // A number record keeps its value as 32 bits at byte 4 of the record, here 32 + 4 = 36 in the
    // buffer.
    EXPECT_EQ(GetU32(data + 32 + 4), 64u);
}

// Writes and lines are independent: the sensor records three writes of 3, 2 and 4 bytes, but joins
// them into one command, because a line feed comes in the last write alone.
TEST_F(SimFixture, RawBytesAndPartialLinesReachTheDevice)
{
    sensor->SetRecordTraffic(true);
    OpenPipes();
    Write(*out, std::string("\x01\x02\xFF", 3));
    Write(*out, "*t");
    Write(*out, "rg\n\r");
    const auto bytes = sensor->ReceivedBytes();
    EXPECT_EQ(bytes.size(), 3u + 2u + 4u);
    // A byte above 0x7F must survive the trip through char, which may be signed.
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(sensor->WriteSizes(), (std::vector<std::uint32_t>{3, 2, 4}));
    // The binary prefix is part of the first line the sensor sees.
    ASSERT_EQ(sensor->ReceivedCommands().size(), 1u);
    // Three binary bytes and the four of "*trg" make seven; the line end is not part of the
    // command. In the literal, the '*' ends the hex escape before it.
    EXPECT_EQ(sensor->ReceivedCommands()[0], std::string("\x01\x02\xFF*trg", 7));
}

// Binary data that goes a long way without a line feed must not be held without bound: only the
// first kSimLineLimit bytes of a line are taken, however the line is split into writes, and the
// line after it is whole.
TEST_F(SimFixture, OnlyTheFirstPartOfAnOverlongLineIsHeld)
{
    sensor->SetRecordTraffic(true);
    OpenPipes();
    // One overlong or just fitting line, and how its stream is cut into writes.
    struct Case {
        const char* name;
        std::size_t lineLength;
        std::size_t chunk;  // the stream goes out in writes of this size
    };
    // Cases sit on both sides of the limit, since being off by one shows there. In
    // passesTheLimitInTheLastWrite the first write brings exactly kSimLineLimit bytes with no line
    // feed, and the second brings 9: the one byte too many, the line end, and "*trg" with its own
    // line end.
    const Case cases[] = {
        {"atTheLimitInOneWrite", kSimLineLimit, 1 << 20},
        {"atTheLimitAcrossWrites", kSimLineLimit, 1000},
        {"oneOverInOneWrite", kSimLineLimit + 1, 1 << 20},
        {"oneOverAcrossWrites", kSimLineLimit + 1, 1000},
        {"passesTheLimitInTheLastWrite", kSimLineLimit + 1, kSimLineLimit},
        {"severalTimesTheLimit", 3 * kSimLineLimit + 17, 4096},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line(c.lineLength, ' ');
        // A repeating alphabet instead of one letter, so a line with bytes lost or moved in the
        // middle does not compare equal.
        for (std::size_t i = 0; i < line.size(); ++i)
            line[i] = static_cast<char>('A' + i % 26);
        const std::string stream = line + "\n\r*trg\n\r";
        // The sensor is shared by all cases and its log keeps growing, so a case looks only at
        // what was added after this point.
        const auto before = sensor->ReceivedCommands().size();
        for (std::size_t at = 0; at < stream.size(); at += c.chunk)
            Write(*out, stream.substr(at, c.chunk));
        sent += stream.size();
        const auto commands = sensor->ReceivedCommands();
        const std::vector<std::string> added(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end());
        // For a line within the limit, substr returns the whole line. The "*trg" after it proves
        // that dropping the excess stops at the line feed.
        const std::vector<std::string> expected{line.substr(0, kSimLineLimit), "*trg"};
        EXPECT_EQ(added, expected);
    }
    // Cutting a line cuts nothing of the recorded bytes.
    EXPECT_EQ(sensor->ReceivedBytes().size(), sent);
}

// Once the log is full it keeps the oldest commands and drops the new ones: of the
// kSimCommandLogLimit + 100 sent, L0 is still first and the last 100 are missing.
TEST_F(SimFixture, TheCommandRecordIsBoundedAndOffWithoutRecording)
{
    sensor->SetRecordTraffic(true);
    OpenPipes();
    std::string many;
    for (std::size_t i = 0; i < kSimCommandLogLimit + 100; ++i)
        many += "L" + std::to_string(i) + "\n";
    Write(*out, many);
    auto commands = sensor->ReceivedCommands();
    ASSERT_EQ(commands.size(), kSimCommandLogLimit);
    EXPECT_EQ(commands.front(), "L0");
    EXPECT_EQ(commands.back(), "L" + std::to_string(kSimCommandLogLimit - 1));

    // Without recording the sensor keeps nothing of what it is sent, and still answers.
    sensor->SetRecordTraffic(false);
    // Turning recording off does not empty what was already kept, so the checks below compare with
    // the sizes from before the write.
    const auto bytesBefore = sensor->ReceivedBytes().size();
    const auto writesBefore = sensor->WriteSizes().size();
    Write(*out, "*tst\n\r");
    EXPECT_EQ(sensor->ReceivedCommands().size(), kSimCommandLogLimit);
    EXPECT_EQ(sensor->ReceivedBytes().size(), bytesBefore);
    EXPECT_EQ(sensor->WriteSizes().size(), writesBefore);

    // A fresh sensor that never records: its answer to "*idn?" is all it sends.
    auto quiet = backend.Attach({"QPX-W83", "100043", ""});
    quiet->SetRecordTraffic(false);
    // Opened by interface path, as number 0 is the fixture's own sensor. The second sensor needs
    // its own configuration and its own bound handles.
    auto control2 = Open(backend.InterfacePath(quiet));
    ASSERT_EQ(Configure(*control2), kSuccess);
    auto in2 = Open(backend.InterfacePath(quiet));
    auto out2 = Open(backend.InterfacePath(quiet));
    ASSERT_EQ(Bind(*in2, kSimInEndpoint), kSuccess);
    ASSERT_EQ(Bind(*out2, kSimOutEndpoint), kSuccess);
    Write(*out2, "*idn?\n\r");
    EXPECT_TRUE(quiet->ReceivedCommands().empty());
    EXPECT_TRUE(quiet->ReceivedBytes().empty());
    EXPECT_TRUE(quiet->WriteSizes().empty());
    std::uint8_t answer[48] = {};
    Transfer r;
    r.Arm(answer, sizeof answer);
    ASSERT_EQ(in2->SubmitRead(r), kErrorIoPending);
    // The 14 characters take two text records. The buffer has room for a third, so 32 bytes also
    // means that nothing else was queued.
    ASSERT_EQ(r.BytesTransferred(), 32u);
    EXPECT_EQ(answer[0], 'T');
    // Bytes 2 and 3 carry the group and index in text records too, 11 and 3 for this query.
    EXPECT_EQ(answer[2], 11);
    EXPECT_EQ(answer[3], 3);
}

// An abort works on the pipe bound to the handle it is sent through. The control handle has no
// pipe, so it is refused there and the three waiting reads stay untouched.
TEST_F(SimFixture, AbortCompletesEveryPendingReadCancelledAndOnlyOnThatHandle)
{
    OpenPipes();
    std::uint8_t data[3][16];
    Transfer t[3];
    for (int i = 0; i < 3; ++i) {
        t[i].Arm(data[i], 16);
        ASSERT_EQ(in->SubmitRead(t[i]), kErrorIoPending);
    }
    ASSERT_EQ(control->Ioctl(kIoctlAbortPipe, nullptr, 0, nullptr, 0, nullptr), kStatusNotBound);
    EXPECT_FALSE(t[0].IsComplete());
    ASSERT_EQ(in->Ioctl(kIoctlAbortPipe, nullptr, 0, nullptr, 0, nullptr), kSuccess);
    for (auto& transfer : t) {
        ASSERT_TRUE(transfer.IsComplete());
        EXPECT_EQ(transfer.CompletionStatus(), kStatusCancelled);
        // No record had arrived, so a cancelled read reports zero bytes.
        EXPECT_EQ(transfer.BytesTransferred(), 0u);
    }
    // CancelIo does the same, and the pipe stays usable.
    Transfer again;
    again.Arm(data[0], 16);
    ASSERT_EQ(in->SubmitRead(again), kErrorIoPending);
    ASSERT_EQ(in->CancelIo(), kSuccess);
    EXPECT_EQ(again.CompletionStatus(), kStatusCancelled);
    // No read is waiting now, so the record is queued and completes the next read during its
    // submission.
    sensor->SendKeepAlive();
    // Arming again is required before reuse, because a completed transfer stays complete until
    // then.
    again.Arm(data[0], 16);
    ASSERT_EQ(in->SubmitRead(again), kErrorIoPending);
    EXPECT_EQ(again.CompletionStatus(), kSuccess);
    EXPECT_EQ(data[0][0], 'z');
}

// Removal acts in two ways: a read already waiting completes with the removed status, while later
// requests on the open handles return that status directly.
TEST_F(SimFixture, RemovalEndsPendingReadsAndRefusesLaterRequests)
{
    OpenPipes();
    FakeSink sink;
    const auto id = backend.RegisterNotification(kUsbioInterfaceGuid, &sink);
    std::uint8_t data[16];
    Transfer t;
    t.Arm(data, 16);
    ASSERT_EQ(in->SubmitRead(t), kErrorIoPending);
    // Taken while the sensor is still attached, to compare with the path in the removal event.
    const std::string path = backend.InterfacePath(sensor);
    backend.Remove(sensor);
    EXPECT_EQ(t.CompletionStatus(), kStatusDeviceRemoved);
    t.Arm(data, 16);
    EXPECT_EQ(in->SubmitRead(t), kStatusDeviceRemoved);
    EXPECT_EQ(out->SubmitWrite(t), kStatusDeviceRemoved);
    std::vector<std::uint8_t> d;
    EXPECT_EQ(Descriptor(*control, 1, 0, d), kStatusDeviceRemoved);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0], std::make_pair(kDeviceRemoveComplete, path));
    // The sink is a local and is gone before the fixture's backend, which holds a pointer to it
    // until it is unregistered.
    backend.UnregisterNotification(id);
}

// Unlike removal, a stall does not refuse the submission: the call returns pending and the
// transfer completes with the stall status. Setting the stall also ends a read that was already
// waiting.
TEST_F(SimFixture, AStalledPipeFailsItsTransfers)
{
    sensor->SetRecordTraffic(true);
    OpenPipes();
    std::uint8_t data[16];
    Transfer t;
    t.Arm(data, 16);
    ASSERT_EQ(in->SubmitRead(t), kErrorIoPending);
    sensor->SetPipeStall(kSimInEndpoint, true);
    EXPECT_EQ(t.CompletionStatus(), kStatusStallPid);
    t.Arm(data, 16);
    ASSERT_EQ(in->SubmitRead(t), kErrorIoPending);
    EXPECT_EQ(t.CompletionStatus(), kStatusStallPid);
    sensor->SetPipeStall(kSimOutEndpoint, true);
    t.Arm(data, 16);
    ASSERT_EQ(out->SubmitWrite(t), kErrorIoPending);
    EXPECT_EQ(t.CompletionStatus(), kStatusStallPid);
    // The stalled write was accepted but none of its bytes reached the sensor.
    EXPECT_TRUE(sensor->ReceivedBytes().empty());
}

// One sink leaves before the arrival and the other before the removal. The first must therefore
// see nothing, and the second the arrival alone.
TEST_F(SimFixture, NotificationsGoToRegisteredSinksOnlyWithTheEnumeratedPath)
{
    FakeSink registered, gone;
    const auto id = backend.RegisterNotification(kUsbioInterfaceGuid, &registered);
    const auto goneId = backend.RegisterNotification(kUsbioInterfaceGuid, &gone);
    EXPECT_NE(id, 0u);
    backend.UnregisterNotification(goneId);
    auto second = backend.Attach({"QPX-W65", "55", ""});
    std::vector<std::string> paths;
    backend.EnumerateInterfaces(kUsbioInterfaceGuid, paths);
    ASSERT_EQ(registered.events.size(), 1u);
    EXPECT_EQ(registered.events[0].first, kDeviceArrival);
    // The path in the event must match the enumerated one, so that a listener can open the new
    // device with it. The second sensor is at position 1.
    EXPECT_EQ(registered.events[0].second, paths[1]);
    backend.UnregisterNotification(id);
    backend.Remove(second);
    EXPECT_EQ(registered.events.size(), 1u);
    EXPECT_TRUE(gone.events.empty());
}

// Request 6 with index 5 reads the name; request 0 enters the boot loader and request 1 leaves it.
// Switching mode looks like unplugging and plugging in again, so a handle opened before a switch
// cannot be used after it.
TEST_F(SimFixture, VendorRequestsNameTheDeviceAndSwitchItToTheBootLoaderAndBack)
{
    FakeSink sink;
    const auto id = backend.RegisterNotification(kUsbioInterfaceGuid, &sink);
    control = Open(NumberedDevicePath(0));
    std::uint8_t name[10];
    ASSERT_EQ(Vendor(*control, true, 6, 0, 5, name, sizeof name), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 7), "QPX-W83");
    // The name is shorter than the 10-byte buffer and ends with a zero.
    EXPECT_EQ(name[7], 0);

    ASSERT_EQ(Vendor(*control, false, 0, 0, 1), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::BootLoader);
    // The device left the bus and came back under the same path; the old handle is dead.
    const std::string path = backend.InterfacePath(sensor);
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0], std::make_pair(kDeviceRemoveComplete, path));
    EXPECT_EQ(sink.events[1], std::make_pair(kDeviceArrival, path));
    EXPECT_EQ(Vendor(*control, true, 6, 0, 5, name, sizeof name), kStatusDeviceRemoved);

    auto boot = Open(NumberedDevicePath(0));
    ASSERT_EQ(Vendor(*boot, true, 6, 0, 5, name, sizeof name), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 4), "Boot");
    ASSERT_EQ(Vendor(*boot, false, 1, 1, 1), kSuccess);
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);
    // A switch produces a removal and an arrival, so two switches make four events.
    EXPECT_EQ(sink.events.size(), 4u);

    const auto requests = sensor->VendorRequests();
    ASSERT_EQ(requests.size(), 4u);  // the request on the dead handle never reached the device
    // The last field is the length asked for: 10 for the name, 0 for a switch. The third entry,
    // not compared here, is the name request made in the boot loader.
    EXPECT_EQ(requests[0], (SimVendorRequest{true, 6, 0, 5, 10}));
    EXPECT_EQ(requests[1], (SimVendorRequest{false, 0, 0, 1, 0}));
    EXPECT_EQ(requests[3], (SimVendorRequest{false, 1, 1, 1, 0}));
    backend.UnregisterNotification(id);
}

// Tells a request the sensor does not know, which stalls, from a fault set by the test, which
// fails requests in both directions.
TEST_F(SimFixture, ControlAndResetFaults)
{
    control = Open(NumberedDevicePath(0));
    std::uint8_t name[10];
    EXPECT_EQ(Vendor(*control, true, 99, 0, 0, name, sizeof name), kStatusStallPid);
    sensor->SetControlFault(kStatusDeviceNotResponding);
    EXPECT_EQ(Vendor(*control, true, 6, 0, 5, name, sizeof name), kStatusDeviceNotResponding);
    EXPECT_EQ(Vendor(*control, false, 0, 0, 1), kStatusDeviceNotResponding);
    // The failed switch request must have no effect, so the sensor is still in application mode.
    EXPECT_EQ(sensor->RunMode(), SimulatedSensor::Mode::Application);

    // The control fault is still set here, yet the reset succeeds: the two faults are separate.
    // The handle also stays usable after the reset.
    ASSERT_EQ(control->Ioctl(kIoctlResetDevice, nullptr, 0, nullptr, 0, nullptr), kSuccess);
    EXPECT_EQ(sensor->ResetCount(), 1);
    sensor->SetResetFault(kStatusDeviceNotResponding);
    EXPECT_EQ(control->Ioctl(kIoctlResetDevice, nullptr, 0, nullptr, 0, nullptr), kStatusDeviceNotResponding);
    // A failed reset is not counted.
    EXPECT_EQ(sensor->ResetCount(), 1);
    // A control code the driver does not know is refused as not supported, and not with a stall
    // from the device.
    EXPECT_EQ(control->Ioctl(0x80942070, nullptr, 0, nullptr, 0, nullptr), kStatusNotSupported);
}

// The write delay is spent on the installed clock, so the clock ends at exactly 1000 + 25 and the
// test needs no real waiting. Opening the pipes must take no virtual time for this to hold.
TEST_F(SimFixture, WriteDelaysRunOnTheProjectClock)
{
    platform::VirtualClock clock(1000);
    platform::ScopedClock scoped(clock);
    OpenPipes();
    sensor->SetWriteDelay(25);
    Write(*out, "*trg\n\r");
    EXPECT_EQ(clock.NowMs(), 1025u);
}

// No driver is involved: the transfer is armed, and the test completes it by hand. The bounded
// wait sleeps in steps of 1 ms, which move the virtual clock up to the deadline.
TEST(TransferWait, BoundedWaitTimesOutOnTheVirtualClock)
{
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    std::uint8_t data[4];
    Transfer t;
    t.Arm(data, 4);
    EXPECT_FALSE(t.Wait(50));
    EXPECT_GE(clock.NowMs(), 50u);
    // The timeout left the transfer armed, so it can still complete, and the second wait then
    // returns without sleeping.
    t.Complete(kSuccess, 4);
    EXPECT_TRUE(t.Wait(50));
    EXPECT_EQ(t.BytesTransferred(), 4u);
}

}  // namespace
}  // namespace usbio
