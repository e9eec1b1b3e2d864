// The firmware file header check against an attached (simulated) sensor: each check flag with
// its message and arguments, the order of the checks, the header length bounds, the device-info
// requests and their failure, and the no-erase flag.

#include "formats/firmware_file.h"

#include "formats/param_file.h"
#include "mfc/dialogs.h"
#include "platform/clock.h"
#include "qpx_test/temp_folder.h"
#include "ui/loop.h"
#include "ui/window.h"
#include "usb/sensor_device.h"
#include "usbio/sim.h"

#include "simulated_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace updater {
namespace {

// A header written from the file layout, byte by byte, independent of the reader.
class Header {
public:
    // The smallest header that passes: magic, a header length of 236 and zeros elsewhere. With the
    // flags at 0 no optional check runs, so each test turns on just what it needs.
    Header()
    {
        Text(0, "fuhdr_01");
        U16(8, 236);
    }
    // Copies the characters without a terminator; the zeros already in the buffer end the text
    // unless it fills its field. Nothing checks the bounds, so offset plus length must stay within
    // 236. Returning the header lets the calls be chained.
    Header& Text(std::size_t offset, const std::string& text)
    {
        std::memcpy(bytes_.data() + offset, text.data(), text.size());
        return *this;
    }
    // Low byte first, whatever the host's byte order: 236 is stored as EC 00.
    Header& U16(std::size_t offset, std::uint16_t v)
    {
        bytes_[offset] = static_cast<char>(v & 0xFF);
        bytes_[offset + 1] = static_cast<char>(v >> 8);
        return *this;
    }
    Header& U32(std::size_t offset, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // The word at offset 10 has one bit for each optional check. A field that is filled in while
    // its bit is clear has no effect.
    Header& Flags(std::uint16_t flags) { return U16(10, flags); }
    const std::string& Bytes() const { return bytes_; }

private:
    // Exactly 236 bytes; the image is appended after them by the tests.
    std::string bytes_ = std::string(236, '\0');
};

struct Shown {
    std::string text;
    std::string caption;
    unsigned type;
};

class FirmwareFileCheck : public ::testing::Test, protected SimulatedDeviceWorld {
protected:
    // A header of a table of checks, whether it passes, and the message it shows.
    struct HeaderCase {
        const char* name;
        Header header;
        bool ok;
        // The whole expected text, or null where the loop does not expect or does not compare one.
        const char* message;
    };

    qpx_test::TempFolder folder{"firmware_file"};
    ui::Window owner{"owner"};
    std::shared_ptr<usbio::SimulatedSensor> sensor;
    std::unique_ptr<fenwold::CUsbSensorDevice> device = std::make_unique<fenwold::CUsbSensorDevice>();
    CParamFile file;
    CFirmwareFile firmware;

    // The window has to be loaded before Attach passes its handle to Connect.
    void SetUp() override { owner.Load(); }
    // The device is released here, while the window and the rest of the fixture still exist.
    void TearDown() override { device.reset(); }

    // Plugs in a simulated sensor and connects device to it. The device information is set before
    // connecting, so the new values hold from the first request on. A failed ASSERT here leaves
    // only this function, not the test that called it.
    void Attach(const std::string& serial = "100050", const usbio::SimDeviceInfo& info = {})
    {
        sensor = backend.Attach({"QPX-W83", serial, ""});
        sensor->SetDeviceInfo(info);
        ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    }

    // Writes the file and checks it; returns the check's result.
    bool Check(const Header& header, const std::string& image = "IMAGE")
    {
        const std::string path = folder.File("fw.qpx");
        qpx_test::WriteBytes(path, header.Bytes() + image);
        file.SetPath(path);
        // Set again on each call, because some tests replace device between checks and the old
        // pointer would no longer be valid.
        firmware.SetContext(nullptr, &file, device.get());
        return firmware.CheckHeader();
    }

    // The texts shown so far, with caption and style checked on the way. Tests compare the whole
    // list, so a second message after the first failure is noticed as well. The list grows until a
    // test clears dialogs.messages.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : dialogs.messages) {
            EXPECT_EQ(m.caption, "Error");
            EXPECT_EQ(m.type, static_cast<unsigned>(mfc::MB_OK | mfc::MB_ICONERROR));
            texts.push_back(m.text);
        }
        return texts;
    }

    // The indexes of the device-info requests in the order they were sent. Index 5 uses the same
    // request code and is left out, so that a full reading shows as 1, 2, 3, 4. The sensor's log
    // is never cleared here: a test that keeps its sensor has to look only at the new entries.
    std::vector<std::uint16_t> DeviceInfoIndexes() const
    {
        std::vector<std::uint16_t> indexes;
        for (const auto& r : sensor->VendorRequests())
            if (r.in && r.request == 6 && r.index != 5)
                indexes.push_back(r.index);
        return indexes;
    }
};

using Texts = std::vector<std::string>;

TEST_F(FirmwareFileCheck, MagicShortFileAndHeaderLengthBounds)
{
    Attach();
    struct Case {
        const char* name;
        // Raw bytes instead of a Header, because one case is shorter than a header can be.
        std::string file;
        bool ok;
        const char* message;
    };
    const std::string good = Header().Bytes();
    // With the five bytes of IMAGE the file has 241 bytes, and the header length must be at least
    // 236 and below the file size: 240 leaves one byte of image, 241 leaves none. 0x8000 is
    // refused whether it is read as 32768, past the end, or as -32768, below 236.
    const Case cases[] = {
        {"short file", good.substr(0, 235), false, "Unable to read file header !"},
        {"foreign file", Header().Text(0, "fuhdr_02").Bytes() + "IMAGE", false, "Not a valid QPX file !"},
        {"header only, empty image", good, false, "Not a valid QPX file !"},
        {"image begins inside the header", Header().U16(8, 235).Bytes() + "IMAGE", false, "Not a valid QPX file !"},
        {"image begins at the end", Header().U16(8, 241).Bytes() + "IMAGE", false, "Not a valid QPX file !"},
        {"one byte of image", Header().U16(8, 240).Bytes() + "IMAGE", true, nullptr},
        {"image begins past the end", Header().U16(8, 242).Bytes() + "IMAGE", false, "Not a valid QPX file !"},
        {"negative header length", Header().U16(8, 0x8000).Bytes() + "IMAGE", false, "Not a valid QPX file !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const std::string path = folder.File("fw.qpx");
        qpx_test::WriteBytes(path, c.file);
        file.SetPath(path);
        firmware.SetContext(nullptr, &file, device.get());
        EXPECT_EQ(firmware.CheckHeader(), c.ok);
        EXPECT_EQ(Messages(), c.message ? Texts{c.message} : Texts{});
        // The check must close the file when it refuses it as well as when it accepts it; the next
        // round writes to the same path.
        EXPECT_FALSE(file.IsOpen());
    }
    // Flags 0: only the magic counts, and the sensor is not asked.
    EXPECT_TRUE(DeviceInfoIndexes().empty());
}

TEST_F(FirmwareFileCheck, UsbIdentityChecks)
{
    Attach();
    // Strings must match in full: QPX-W83 is a prefix of QPX-W830 and still refused. In the order
    // case both bits are set and both checks would fail, so the single message shows which one
    // runs first. The full-width case must stay last, as its message is checked after the loop.
    const HeaderCase cases[] = {
        {"vendor id matches", Header().Flags(0x0001).U16(20, 0x2A5C), true, nullptr},
        {"vendor id differs", Header().Flags(0x0001).U16(20, 0x1234), false,
         "USB vendor IDs do not match !\r\nDevice: 0x2A5C\r\nFile: 0x1234"},
        {"product id differs", Header().Flags(0x0002).U16(22, 0x0102), false,
         "USB product IDs do not match !\r\nDevice: 0x0101\r\nFile: 0x0102"},
        {"manufacturer matches", Header().Flags(0x0004).Text(24, "Tavrek (simulated sensor)"), true, nullptr},
        {"manufacturer differs", Header().Flags(0x0004).Text(24, "Tavrek"), false,
         "USB manufacturer strings do not match !\r\nDevice: Tavrek (simulated sensor)\r\nFile: Tavrek"},
        {"product matches", Header().Flags(0x0008).Text(84, "QPX-W83"), true, nullptr},
        {"product differs", Header().Flags(0x0008).Text(84, "QPX-W830"), false,
         "USB product strings do not match !\r\nDevice: QPX-W83\r\nFile: QPX-W830"},
        // The manufacturer check comes before the vendor id check.
        {"order", Header().Flags(0x0005).Text(24, "X").U16(20, 1), false,
         "USB manufacturer strings do not match !\r\nDevice: Tavrek (simulated sensor)\r\nFile: X"},
        // A text filling its whole field is read within the field, not into the next one.
        {"full-width product", Header().Flags(0x0008).Text(84, std::string(60, 'P')).Text(144, "100000"), false,
         nullptr},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        EXPECT_EQ(Check(c.header), c.ok);
        if (c.message) {
            EXPECT_EQ(Messages(), Texts{c.message});
        }
    }
    // The 60 letters fill bytes 84 to 143 and the serial number begins at 144 with no zero
    // between. A reader that only looked for a terminator would show 100000 after the letters.
    EXPECT_EQ(dialogs.messages.back().text, "USB product strings do not match !\r\nDevice: QPX-W83\r\nFile: " +
                                                std::string(60, 'P'));
    // None of these asks the sensor for its device information.
    EXPECT_TRUE(DeviceInfoIndexes().empty());
}

TEST_F(FirmwareFileCheck, SerialNumberRange)
{
    struct Case {
        const char* serial;
        bool ok;
        const char* message;
    };
    // Both ends of the range belong to it: 100000 and 100099 pass.
    const Case cases[] = {
        {"100000", true, nullptr},
        {"100099", true, nullptr},
        {"1000990", false, "Serialnumber is not in the permitted range !\r\nHighest SN: 100099\r\nCurrent SN: 1000990"},
        {"099999", false, "Serialnumber is not in the permitted range !\r\nLowest  SN: 100000\r\nCurrent SN: 099999"},
        {"10000", false, "Serialnumber is not in the permitted range !\r\nLowest  SN: 100000\r\nCurrent SN: 10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // The old device goes before its sensor is removed. On the first round there is no sensor
        // yet, hence the null test.
        device = std::make_unique<fenwold::CUsbSensorDevice>();
        if (sensor)
            backend.Remove(sensor);
        Attach(c.serial);
        dialogs.messages.clear();
        // 0x0030 turns on the lower and the upper limit together.
        EXPECT_EQ(Check(Header().Flags(0x0030).Text(144, "100000").Text(154, "100099")), c.ok);
        EXPECT_EQ(Messages(), c.message ? Texts{c.message} : Texts{});
        // The serial number is known without the device-info requests, so a serial check alone
        // must not send them.
        EXPECT_TRUE(DeviceInfoIndexes().empty());
    }
}

TEST_F(FirmwareFileCheck, HardwareRangesAskTheSensorInOrder)
{
    usbio::SimDeviceInfo info;
    info.hardwareVersion = "1.04";
    info.hardwareVariant = "W83";
    info.hardwareSubvariant = "0123456789";  // ten bytes, no terminator
    Attach("100050", info);
    // The limits are inclusive and compared as text, character by character: 0123456789 is below
    // 1, although it would be the larger number, and W83 is above W8 because a longer text follows
    // its own prefix. Likewise 1.04 is above 1.039, as 4 is greater than 3 at the fourth
    // character.
    const HeaderCase cases[] = {
        {"all in range", Header().Flags(0x0FC0).Text(164, "1.00").Text(174, "1.04").Text(184, "W83").Text(194, "W83")
                             .Text(204, "0123456789").Text(214, "0123456789"),
         true, nullptr},
        {"version below", Header().Flags(0x0040).Text(164, "1.05"), false,
         "HW version is not in the permitted range !\r\nLowest  HV: 1.05\r\nCurrent HV: 1.04"},
        {"version above", Header().Flags(0x0080).Text(174, "1.039"), false,
         "HW version is not in the permitted range !\r\nHighest HV: 1.039\r\nCurrent HV: 1.04"},
        {"variant below", Header().Flags(0x0100).Text(184, "X"), false,
         "HW variant is not in the permitted range !\r\nLowest  HV: X\r\nCurrent HV: W83"},
        {"variant above", Header().Flags(0x0200).Text(194, "W8"), false,
         "HW variant is not in the permitted range !\r\nHighest HV: W8\r\nCurrent HV: W83"},
        {"subvariant below", Header().Flags(0x0400).Text(204, "1"), false,
         "HW subvariant is not in the permitted range !\r\nLowest  HV: 1\r\nCurrent HV: 0123456789"},
        {"subvariant above", Header().Flags(0x0800).Text(214, "012345678"), false,
         "HW subvariant is not in the permitted range !\r\nHighest HV: 012345678\r\nCurrent HV: 0123456789"},
        // The version checks come before the variant checks.
        {"order", Header().Flags(0x0180).Text(174, "0").Text(184, "Z"), false,
         "HW version is not in the permitted range !\r\nHighest HV: 0\r\nCurrent HV: 1.04"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // The sensor stays attached through all cases, so its log still has the requests of the
        // earlier ones; only those after this count belong to this case.
        const std::size_t before = DeviceInfoIndexes().size();
        EXPECT_EQ(Check(c.header), c.ok);
        EXPECT_EQ(Messages(), c.message ? Texts{c.message} : Texts{});
        const auto indexes = DeviceInfoIndexes();
        // One hardware flag is enough to read all four items, in this order, and they are read
        // before the first comparison, so a refused file causes the same requests.
        EXPECT_EQ(std::vector<std::uint16_t>(indexes.begin() + before, indexes.end()),
                  (std::vector<std::uint16_t>{1, 2, 3, 4}));
    }
    EXPECT_EQ(firmware.HardwareSubvariant(), "0123456789");
}

TEST_F(FirmwareFileCheck, BitMasks)
{
    struct Case {
        const char* name;
        std::uint32_t filePermission, devicePermission, fileRefuse, deviceRefuse;
        std::uint16_t flags;
        const char* message;
    };
    // The two masks work in opposite directions. Each permission bit in the file must also be set
    // in the device: 5 needs bits 0 and 2, and a device with 4 lacks bit 0. Each refuse bit in the
    // device must also be set in the file: a device with 1 refuses a file with 0.
    const Case cases[] = {
        {"permission bit 0 missing", 5, 4, 0, 0, 0x1000,
         "Bitmaskpermission rejected (permission bitmask) !\r\nFile      BM: 00000005\r\nDevice BM: 00000004"},
        {"permission granted", 5, 0xFFFFFFFF, 0, 0, 0x1000, nullptr},
        {"refused bit", 0, 0, 0, 1, 0x2000,
         "Bitmaskpermission rejected (refuse bitmask) !\r\nFile      BM: 00000000\r\nDevice BM: 00000001"},
        {"all refusals accepted", 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x2000, nullptr},
        {"permission before refusal", 1, 0, 0, 1, 0x3000,
         "Bitmaskpermission rejected (permission bitmask) !\r\nFile      BM: 00000001\r\nDevice BM: 00000000"},
        {"flags off", 5, 4, 0, 1, 0x0000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device = std::make_unique<fenwold::CUsbSensorDevice>();
        if (sensor)
            backend.Remove(sensor);
        // The masks are part of the device information, so each case attaches a sensor of its own,
        // with an empty request log.
        usbio::SimDeviceInfo info;
        info.permissionMask = c.devicePermission;
        info.refuseMask = c.deviceRefuse;
        Attach("100050", info);
        dialogs.messages.clear();
        EXPECT_EQ(Check(Header().Flags(c.flags).U32(224, c.filePermission).U32(228, c.fileRefuse)), c.message == nullptr);
        EXPECT_EQ(Messages(), c.message ? Texts{c.message} : Texts{});
        // Without flags the masks are not needed and nothing is asked; with either mask flag the
        // sensor has to be read.
        EXPECT_EQ(DeviceInfoIndexes().empty(), c.flags == 0);
    }
}

TEST_F(FirmwareFileCheck, DeviceInfoFailureAndShortAnswers)
{
    Attach();
    // Any failing request ends the reading at once.
    sensor->SetRequestFault(true, 6, 3, usbio::kStatusDeviceNotResponding);
    // The flag is there to make the check read the device information at all.
    EXPECT_FALSE(Check(Header().Flags(0x0040)));
    EXPECT_EQ(Messages(), Texts{"Error in reading device info !"});
    // Index 4 is not asked after 3 has failed.
    EXPECT_EQ(DeviceInfoIndexes(), (std::vector<std::uint16_t>{1, 2, 3}));
    // A success status takes the fault away again, so that the next check can finish its reading.
    sensor->SetRequestFault(true, 6, 3, usbio::kSuccess);

    // A short answer keeps none of the bytes of the answer before it.
    sensor->SetDeviceInfoAnswerLimit(2);
    dialogs.messages.clear();
    EXPECT_TRUE(Check(Header().Flags(0x0040)));
    // Two bytes are all that each answer delivers now. Characters kept from a longer answer would
    // show up behind them.
    EXPECT_EQ(firmware.HardwareVersion(), "1.");
    EXPECT_EQ(firmware.HardwareVariant(), "W8");
    EXPECT_EQ(firmware.HardwareSubvariant(), "A");
}

TEST_F(FirmwareFileCheck, ModeWordTwoMeansNoErase)
{
    Attach();
    // The flags are 0, so the check passes without comparing anything and the values of the header
    // can be read back unchanged.
    EXPECT_TRUE(Check(Header().U32(232, 2).U32(12, 0x11223344).U32(16, 0x55667788)));
    EXPECT_TRUE(firmware.NoErase());
    EXPECT_EQ(firmware.ParameterA(), 0x11223344u);
    EXPECT_EQ(firmware.ParameterB(), 0x55667788u);
    EXPECT_EQ(firmware.HeaderLength(), 236);
    // The whole 32-bit word has to be 2: 0x102 ends in the byte 2 but does not count. The same
    // object is used again, so the no-erase result of the header before must also be replaced.
    EXPECT_TRUE(Check(Header().U32(232, 0x102)));
    EXPECT_FALSE(firmware.NoErase());
}

TEST_F(FirmwareFileCheck, TheSampleFileFitsTheDefaultSensorOnly)
{
    const usbio::SimSensorSpec standard;
    Attach(standard.serialNumber);
    // The sample file is checked where it lies; Check is not used, as it would write a file of its
    // own.
    file.SetPath(QPX_SAMPLE_FIRMWARE);
    firmware.SetContext(nullptr, &file, device.get());
    EXPECT_TRUE(firmware.CheckHeader());
    EXPECT_EQ(Messages(), Texts{});
    // 0x3FFF sets all fourteen check bits, 0x0001 to 0x2000, so the sample passes every optional
    // check and not just the magic.
    EXPECT_EQ(firmware.CheckFlags(), 0x3FFF);
    EXPECT_FALSE(firmware.NoErase());

    // A sensor outside the serial range is refused.
    device = std::make_unique<fenwold::CUsbSensorDevice>();
    backend.Remove(sensor);
    Attach("200000");
    // The path in file is kept, but the context still has the device that was just replaced, so it
    // must be set again before the next check.
    firmware.SetContext(nullptr, &file, device.get());
    EXPECT_FALSE(firmware.CheckHeader());
    EXPECT_EQ(Messages(), Texts{"Serialnumber is not in the permitted range !\r\nHighest SN: 199999\r\nCurrent SN: 200000"});
}

}  // namespace
}  // namespace updater
