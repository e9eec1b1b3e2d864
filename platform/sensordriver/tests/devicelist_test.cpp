// The simulated device list (QPX_SIM_SENSORS, plug, unplug, rename, gaps, text cuts) and the
// parsers of its outside input.
#include "sim_fixture.h"

#include "platform/sensordriver/simparse.h"

#include <cstdlib>
#include <cstring>

namespace qpxtest {
namespace {

// The present flag starts at -1, a value the tests never expect, so a call that leaves it
// unwritten can't pass for a gap (0) or a sensor (1).
struct Entry {
    std::int32_t present = -1;
    std::string name;
    std::string model;
    std::string serial;
};

// Length and At read the list as the last QpxLockDeviceList took it, so a test must lock again
// after a plug, unplug, rename or reset before it checks the result. Neither helper locks by
// itself, which lets a test look at the old list on purpose.
class DeviceListTest : public SimTest {
protected:
    std::int32_t Length()
    {
        std::int32_t length = -1;
        EXPECT_EQ(Devices()->QpxGetDeviceListLength(&length), 0);
        return length;
    }

    // Works for a position outside the list too: the call is still expected to return 0, with
    // present set to 0. The buffers are zeroed first, so texts the call doesn't write come back
    // empty, and strnlen keeps the copy inside the buffer when there is no NUL.
    Entry At(std::int32_t position)
    {
        char name[QPX_DEVICE_TEXT], model[QPX_DEVICE_TEXT], serial[QPX_DEVICE_TEXT];
        std::memset(name, 0, sizeof name);
        std::memset(model, 0, sizeof model);
        std::memset(serial, 0, sizeof serial);
        Entry e;
        EXPECT_EQ(Devices()->QpxGetDeviceInfo(position, name, model, serial, &e.present), 0);
        e.name.assign(name, strnlen(name, sizeof name));
        e.model.assign(model, strnlen(model, sizeof model));
        e.serial.assign(serial, strnlen(serial, sizeof serial));
        return e;
    }
};

TEST_F(DeviceListTest, SensorsComeFromTheEnvironmentWithGaps)
{
    // The variable is read during a reset, so it has to be set before qpxsim_Reset. The two commas
    // in a row make position 1 a gap, which puts QPX-W30 at position 2 and gives a length of 3.
    ASSERT_EQ(setenv("QPX_SIM_SENSORS", "QPX-W83:101:Power A,,QPX-W30:7", 1), 0);
    sim().qpxsim_Reset();
    // The sensors are already parsed, so removing the variable doesn't change them; it keeps the
    // value out of later resets, including the one at the end of this test.
    ASSERT_EQ(unsetenv("QPX_SIM_SENSORS"), 0);

    Devices()->QpxLockDeviceList();
    EXPECT_EQ(Length(), 3);
    const Entry first = At(0);
    EXPECT_EQ(first.present, 1);
    EXPECT_EQ(first.name, "Power A");
    EXPECT_EQ(first.model, "QPX-W83");
    EXPECT_EQ(first.serial, "101");
    const Entry gap = At(1);
    EXPECT_EQ(gap.present, 0);
    EXPECT_EQ(gap.model, "");
    const Entry third = At(2);
    EXPECT_EQ(third.present, 1);
    EXPECT_EQ(third.name, "");
    EXPECT_EQ(third.model, "QPX-W30");
    EXPECT_EQ(third.serial, "7");
    for (std::int32_t beyond : {3, 100, -1})
        EXPECT_EQ(At(beyond).present, 0) << beyond;

    // Without the variable nothing is attached.
    sim().qpxsim_Reset();
    Devices()->QpxLockDeviceList();
    EXPECT_EQ(Length(), 0);
    EXPECT_EQ(At(0).present, 0);
}

TEST_F(DeviceListTest, PlugUnplugAndRenameShowAfterTheNextLock)
{
    Devices()->QpxLockDeviceList();
    ASSERT_EQ(Length(), 3);
    // Position 5 lies past the end of a three-entry list, so positions 3 and 4 become gaps and the
    // length goes to 6 at the next lock.
    ASSERT_EQ(sim().qpxsim_Plug(5, "CWY-W5", "900", "far"), 0);
    ASSERT_EQ(sim().qpxsim_Rename(0, "Renamed"), 0);
    EXPECT_EQ(Length(), 3);  // the locked list stays as it was
    EXPECT_EQ(At(0).name, "Power A");

    Devices()->QpxLockDeviceList();
    EXPECT_EQ(Length(), 6);
    EXPECT_EQ(At(0).name, "Renamed");
    EXPECT_EQ(At(3).present, 0);
    EXPECT_EQ(At(4).present, 0);
    EXPECT_EQ(At(5).model, "CWY-W5");

    // Unplugging inside the list leaves a gap; unplugging the last position shortens it.
    ASSERT_EQ(sim().qpxsim_Unplug(1), 0);
    // With position 5 gone, the gaps at 3 and 4 are trailing and go as well, so the length drops
    // from 6 to 3. The gap at 1 stays because position 2 is still occupied.
    ASSERT_EQ(sim().qpxsim_Unplug(5), 0);
    Devices()->QpxLockDeviceList();
    EXPECT_EQ(Length(), 3);
    EXPECT_EQ(At(1).present, 0);
    EXPECT_EQ(At(2).serial, "55");
    ASSERT_EQ(sim().qpxsim_Unplug(0), 0);
    ASSERT_EQ(sim().qpxsim_Unplug(2), 0);
    Devices()->QpxLockDeviceList();
    EXPECT_EQ(Length(), 0);

    // Refused calls return -1: unplugging or renaming a position that holds no sensor, and
    // plugging one with an empty model.
    EXPECT_EQ(sim().qpxsim_Unplug(7), -1);
    EXPECT_EQ(sim().qpxsim_Rename(1, "x"), -1);
    EXPECT_EQ(sim().qpxsim_Plug(0, "", "1", nullptr), -1);
    EXPECT_EQ(Devices()->QpxCloseDriver(), 0);
}

TEST_F(DeviceListTest, TextsAreCutTo127CharactersAndANul)
{
    const std::string longName(200, 'n');
    const std::string exact(127, 'm');
    // Plugging into the occupied position 0 replaces the sensor there. The model is exactly 127
    // characters and must survive whole, while the 200-character name must be cut.
    ASSERT_EQ(sim().qpxsim_Plug(0, exact.c_str(), "1", longName.c_str()), 0);
    // Each buffer has one byte more than the call may fill. The 'X' at index 128 of name shows an
    // overrun, since 127 characters and the NUL end at index 127.
    char name[QPX_DEVICE_TEXT + 1], model[QPX_DEVICE_TEXT + 1], serial[QPX_DEVICE_TEXT + 1];
    std::memset(name, 'X', sizeof name);
    std::memset(model, 'X', sizeof model);
    std::int32_t present = 0;
    Devices()->QpxLockDeviceList();
    ASSERT_EQ(Devices()->QpxGetDeviceInfo(0, name, model, serial, &present), 0);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(std::string(name), std::string(127, 'n'));
    EXPECT_EQ(std::string(model), exact);
    EXPECT_EQ(name[QPX_DEVICE_TEXT], 'X');  // nothing written past the 128 bytes
    EXPECT_EQ(Devices()->QpxGetDeviceInfo(0, name, model, serial, nullptr), QPX_DEVICE_ERROR_ARGUMENT);
    EXPECT_EQ(Devices()->QpxGetDeviceInfo(0, nullptr, model, serial, &present), QPX_DEVICE_ERROR_ARGUMENT);
}

TEST_F(DeviceListTest, UnterminatedSwitchFillsAll128BytesWithoutANul)
{
    sim().qpxsim_SetUnterminatedTexts(1);
    const std::string longName(200, 'n');
    ASSERT_EQ(sim().qpxsim_Plug(0, "QPX-W83", "101", longName.c_str()), 0);
    char name[QPX_DEVICE_TEXT + 1], model[QPX_DEVICE_TEXT + 1], serial[QPX_DEVICE_TEXT + 1];
    // Just the guard byte is set, because the call is expected to write each of the 128 bytes
    // before it.
    name[QPX_DEVICE_TEXT] = model[QPX_DEVICE_TEXT] = serial[QPX_DEVICE_TEXT] = 'X';
    std::int32_t present = 0;
    Devices()->QpxLockDeviceList();
    ASSERT_EQ(Devices()->QpxGetDeviceInfo(0, name, model, serial, &present), 0);
    for (const char* text : {name, model, serial}) {
        EXPECT_EQ(std::memchr(text, '\0', QPX_DEVICE_TEXT), nullptr);
        EXPECT_EQ(text[QPX_DEVICE_TEXT], 'X');
    }
    // The length is passed explicitly since there is no NUL to stop at. The name keeps 128
    // characters here, one more than in terminated mode, and the 7-character model is padded with
    // 121 spaces.
    EXPECT_EQ(std::string(name, QPX_DEVICE_TEXT), std::string(128, 'n'));
    EXPECT_EQ(std::string(model, QPX_DEVICE_TEXT), "QPX-W83" + std::string(121, ' '));
}

TEST_F(DeviceListTest, DriverFindsTheListedSensorsByProductIdAndSerial)
{
    ASSERT_EQ(sim().qpxsim_Plug(3, "QPX-W99", "42", ""), 0);  // a model outside the table: 0x004
    ASSERT_EQ(sim().qpxsim_Plug(4, "CWY-W5", "5", ""), 0);
    std::int32_t vi = 0;
    EXPECT_EQ(Driver()->tvqpxz_init("USB::0xb7a::0x004::42", 1, 1, &vi), TVQPXZ_SUCCESS);
    // Product ids are compared as numbers, so 0x0b matches the 0x00b of CWY-W5.
    EXPECT_EQ(Driver()->tvqpxz_AddSensor(vi, 2, "USB::0xb7a::0x0b::5", 1, 1), TVQPXZ_SUCCESS);
    // The prefix and hex digits may be in either case, and a closing ::INSTR is accepted.
    EXPECT_EQ(Driver()->tvqpxz_AddSensor(vi, 3, "usb::0xB7A::0x003::55::INSTR", 1, 1), TVQPXZ_SUCCESS);
    // Product id and serial must belong to the same attached sensor; 0x016 is QPX-W83, and none
    // with serial 7 is attached.
    EXPECT_EQ(Driver()->tvqpxz_AddSensor(vi, 4, "USB::0xb7a::0x016::7", 1, 1), TVQPXZ_ERROR_RESOURCE_NOT_FOUND);
}

TEST(SensorListParser, ItemsGapsAndProblems)
{
    std::vector<std::string> problems;
    // Seven items: model and serial are trimmed, and the name is everything after the second
    // colon, further colons and spaces included. "bad" has no serial and " :5" no model, so both
    // are reported and leave gaps; empty items are gaps without a problem. Problem texts count
    // from 1, so slots[2] is item 3.
    const auto slots = qpxsim::ParseSensorList(" QPX-W83 : 101 :Power: A ,,bad, :5,QPX-W30:7,, ", &problems);
    ASSERT_EQ(slots.size(), 5u);  // trailing gaps dropped
    EXPECT_TRUE(slots[0].present);
    EXPECT_EQ(slots[0].model, "QPX-W83");
    EXPECT_EQ(slots[0].serial, "101");
    EXPECT_EQ(slots[0].name, "Power: A ");
    EXPECT_FALSE(slots[1].present);
    EXPECT_FALSE(slots[2].present);
    EXPECT_FALSE(slots[3].present);
    EXPECT_EQ(slots[4].model, "QPX-W30");
    EXPECT_EQ(slots[4].name, "");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("item 3 \"bad\""), std::string::npos) << problems[0];
    EXPECT_TRUE(qpxsim::ParseSensorList("", nullptr).empty());
    EXPECT_TRUE(qpxsim::ParseSensorList(" , ,", nullptr).empty());
}

// Every sensor the list reports must be one the viewer can open: it builds the resource name
// from the serial number as the device list hands it out (cut to 127 characters).
TEST(SensorListParser, SerialNumbersASensorCannotBeOpenedByLeaveTheirPositionEmpty)
{
    struct Case {
        std::string item;
        bool present;
        const char* serial;
    };
    // A null serial means the value isn't compared. The serial may have 127 characters but not
    // 128, as a cut one would no longer name the sensor. The literal "\x01" "1" is split so that
    // the hex escape doesn't swallow the digit.
    const Case cases[] = {
        {"QPX-W83:101\r\n", true, "101"},  // a line end from a file read into the variable
        {"QPX-W83:\t101 :A", true, "101"},
        {"QPX-W83:" + std::string(127, '9'), true, nullptr},
        {"QPX-W83:" + std::string(128, '9'), false, nullptr},
        {"QPX-W83:10 1", false, nullptr},
        {"QPX-W83:10\x01" "1", false, nullptr},
        {"QPX-W83:10\n1:A", false, nullptr},
        {"QPX-W83:10\x7f", false, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        // The second sensor keeps a refused first item from being dropped as a trailing gap, and
        // shows that later positions don't shift.
        const auto slots = qpxsim::ParseSensorList(c.item + ",QPX-W30:7", &problems);
        ASSERT_EQ(slots.size(), 2u) << c.item;
        EXPECT_EQ(slots[0].present, c.present) << c.item;
        EXPECT_EQ(problems.size(), c.present ? 0u : 1u) << c.item;
        if (c.present) {
            if (c.serial) {
                EXPECT_EQ(slots[0].serial, c.serial);
            }
            EXPECT_TRUE(qpxsim::ParseResourceName("USB::0xb7a::0x016::" + slots[0].serial)) << c.item;
        } else {
            EXPECT_EQ(slots[0].serial, "") << c.item;
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].rfind("item 1 ", 0), 0u) << problems[0];
        }
        EXPECT_TRUE(slots[1].present) << c.item;
    }
}

TEST_F(DeviceListTest, PlugRefusesASerialNumberASensorCannotBeOpenedBy)
{
    // Inner space, line end, 128 characters and empty text are each refused.
    for (const std::string& serial : {std::string("1 2"), std::string("1\n"), std::string(128, '1'), std::string()})
        EXPECT_EQ(sim().qpxsim_Plug(0, "QPX-W83", serial.c_str(), "A"), -1) << serial;
    const std::string longest(127, '1');
    ASSERT_EQ(sim().qpxsim_Plug(0, "QPX-W83", longest.c_str(), "A"), 0);
    std::int32_t vi = 0;
    EXPECT_EQ(Driver()->tvqpxz_init(("USB::0xb7a::0x016::" + longest).c_str(), 1, 1, &vi), TVQPXZ_SUCCESS);
}

TEST(ResourceNameParser, AcceptsOnlyTheUsbForm)
{
    const auto ok = qpxsim::ParseResourceName("USB::0xb7a::0x016::101");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->vendorId, 0xb7au);
    EXPECT_EQ(ok->productId, 0x16u);
    EXPECT_EQ(ok->serial, "101");
    // Ids need 0x and at least one hex digit and must fit 32 bits, so nine digits fail. A fifth
    // field such as ::2 is refused.
    for (const char* bad : {"", "USB", "USB::0xb7a::0x016", "USB::0xb7a::0x016::", "USB::b7a::0x016::1", "USB::0xb7a::0x::1",
                            "USB::0xb7a::0x01g::1", "GPIB::0xb7a::0x016::1", "USB::0xb7a::0x016::1::2", "USB::0xb7a::0x016::1 2",
                            "USB::0x123456789::0x016::1", "QPX-W63;"})
        EXPECT_FALSE(qpxsim::ParseResourceName(bad)) << bad;
    EXPECT_EQ(qpxsim::ProductIdOfModel("QPX-W30"), 0x021u);
    EXPECT_EQ(qpxsim::ProductIdOfModel("CWY-W5"), 0x00bu);
    EXPECT_EQ(qpxsim::ProductIdOfModel("qpx-w30"), 0x004u);  // exact, case-sensitive names
}

}  // namespace
}  // namespace qpxtest
