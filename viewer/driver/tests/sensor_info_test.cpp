// Reading a sensor's information block into the two lists of the information window: the
// split of each header, failed driver calls, the trace, and the window's own click.
#include "driver_fixture.h"

#include <string>

#include "driver/driver_session.h"
#include "driver/sensor_info.h"
#include "ui/forms.h"

namespace drivertest {
namespace {

// Opens sensors 0 and 1, so the tests can read position 1, which is channel 2 at the driver. SetUp
// then drops the trace lines and driver calls of the opening, which leaves only those of the read
// for a test to compare.
class SensorInfoTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        sentavo::OpenSensorSession(0);
        sentavo::OpenSensorSession(1);
        ASSERT_FALSE(sentavo::SessionClosed);
        TakeTrace();
        TakeCalls();
    }

    // The driver takes a device's name when the sensor joins the session.
    void Reopen()
    {
        // Both sensors are opened again in the same order, so sensor 1 stays channel 2 after a
        // rename.
        sentavo::OpenSensorSession(0);
        sentavo::OpenSensorSession(1);
        TakeTrace();
    }

    sentavo::SensInfoFormWindow& info_ = ui::NewForm<sentavo::SensInfoFormWindow>();
};

TEST_F(SensorInfoTest, EachHeaderGivesANameAndAValueRowForRow)
{
    // The new name brings colons of its own: the header becomes "Device Name:Time: 12:30", and
    // only "Time" is left as its value.
    ASSERT_EQ(sim().qpxsim_Rename(1, "Time: 12:30"), 0);
    Reopen();
    sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);

    struct Row {
        const char* name;
        const char* value;
    };
    // The simulated driver's information block of a QPX-W30, serial 7.
    const Row rows[] = {
        {"Manufacturer", "Tavrek"}, {"Model", "QPX-W30"},          {"Serial Number", "7"},
        {"Product Id", "0x021"},    {"Device Name", "Time"},        {"Firmware Version", "2.14"},
        {"Hardware Version", "3"},  {"Minimum Frequency", nullptr}, {"Maximum Frequency", nullptr},
        {"Minimum Power", "-70 dBm"}, {"Maximum Power", "20 dBm"}, {"Calibration Date", "2006-03-14"},
    };
    ASSERT_EQ(info_.InfoHeader.ListCount(), 12);
    ASSERT_EQ(info_.InfoValue.ListCount(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(info_.InfoHeader.List(i), rows[i].name);
        // A null value marks the two frequency rows, where only the name is checked.
        if (rows[i].value) {
            EXPECT_EQ(info_.InfoValue.List(i), rows[i].value);
        }
    }
}

// Row 4 carries the device name, which makes it the place to feed odd text through the split. The
// name " 12:30" keeps its leading blank and ends before its own colon, which is the second one in
// the header.
TEST_F(SensorInfoTest, SplitKeepsBlanksAndDropsWhatFollowsASecondColon)
{
    struct Case {
        const char* deviceName;
        const char* value;
    };
    const Case cases[] = {
        {" 12:30", " 12"},
        {"100123", "100123"},
        {"", ""},
        {"a:b:c", "a"},
        {"  spaced  ", "  spaced  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceName);
        ASSERT_EQ(sim().qpxsim_Rename(1, c.deviceName), 0);
        Reopen();
        sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);
        ASSERT_EQ(info_.InfoValue.ListCount(), 12);
        EXPECT_EQ(info_.InfoHeader.List(4), "Device Name");
        EXPECT_EQ(info_.InfoValue.List(4), c.value);
    }
}

// Both lists start with a stale row, which proves that they are emptied even when nothing is read.
// The injected fault makes the count call fail, so the count stays at its preset 0 and no header
// is asked for.
TEST_F(SensorInfoTest, CountOfZeroEmptiesBothListsAndTracesOnlyTheCount)
{
    info_.InfoHeader.AddItem("old");
    info_.InfoValue.AddItem("row");
    Inject("tvqpxz_chan_infosCount", 2, -1074001000, "Count failed");
    sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);
    EXPECT_EQ(info_.InfoHeader.ListCount(), 0);
    EXPECT_EQ(info_.InfoValue.ListCount(), 0);
    const std::string h = std::to_string(sentavo::InstrumentHandle);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"tvqpxz_chan_infosCount( " + h + ", 2 ) STARTING",
                                                     "tvqpxz_chan_infosCount -> FINISHED"}));
}

// The fault is injected for one call only, so row 0 fails and row 1 must already be right again.
// The failed row still takes a place in both lists, which keeps the later names and values side by
// side.
TEST_F(SensorInfoTest, FailedHeaderIsItsBlankBufferAsANameWithAnEmptyValue)
{
    Inject("tvqpxz_chan_infoHeader", 2, -1074001000, "Header failed");
    sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);
    ASSERT_EQ(info_.InfoHeader.ListCount(), 12);
    EXPECT_EQ(info_.InfoHeader.List(0), std::string(256, ' '));
    EXPECT_EQ(info_.InfoValue.List(0), "");
    EXPECT_EQ(info_.InfoHeader.List(1), "Model");
}

TEST_F(SensorInfoTest, TraceShowsEachHeaderCallWithItsBlankBuffer)
{
    sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);
    const std::vector<std::string> trace = TakeTrace();
    // Two lines for the count call and two for each of the 12 headers, 26 in all. The pair of
    // header i therefore starts at 2 + 2 * i, which is 8 for header 3.
    ASSERT_EQ(trace.size(), 2u + 2u * 12u);
    const std::string h = std::to_string(sentavo::InstrumentHandle);
    EXPECT_EQ(trace[0], "tvqpxz_chan_infosCount( " + h + ", 2 ) STARTING");
    EXPECT_EQ(trace[1], "tvqpxz_chan_infosCount -> FINISHED");
    EXPECT_EQ(trace[2 + 2 * 3], "tvqpxz_chan_infoHeader( " + h + ", 2, 3, 256, " + std::string(256, ' ') + " ) STARTING");
    EXPECT_EQ(trace[3 + 2 * 3], "tvqpxz_chan_infoHeader -> FINISHED");
    // The read neither opens nor closes the session.
    const std::vector<std::string> calls = TakeCalls();
    // One count call and 12 header calls; an open or close of the session would raise the number.
    EXPECT_EQ(calls.size(), 13u);
    EXPECT_FALSE(sentavo::SessionClosed);
}

// The value list must follow a choice made by the user and an index set by code alike, so both
// ways are tried.
TEST_F(SensorInfoTest, ChoosingANameSelectsItsValue)
{
    sentavo::ReadSensorInfo(1, info_.InfoHeader, info_.InfoValue);
    info_.Show();
    ASSERT_TRUE(info_.InfoHeader.UserSelect(5));
    EXPECT_EQ(info_.InfoValue.ListIndex(), 5);
    EXPECT_EQ(info_.InfoValue.Text(), "2.14");
    info_.InfoHeader.SetListIndex(0);
    EXPECT_EQ(info_.InfoValue.ListIndex(), 0);
}

}  // namespace
}  // namespace drivertest
