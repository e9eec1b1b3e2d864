// A driver library that cannot be loaded: every call fails with a clear message, none crashes.
#include "driver_fixture.h"

#include "driver/driver_session.h"

namespace drivertest {
namespace {

// The library binding is shared by the whole process, and the base SetUp asserts that it is in
// place. TearDown therefore binds it again, or the tests that run after a failed load would stop
// in SetUp.
class MissingDriverTest : public DriverTest {
protected:
    void TearDown() override
    {
        DriverTest::TearDown();
        ASSERT_TRUE(sentavo::BindSensorDriver()) << sentavo::SensorDriverError();
    }
};

TEST_F(MissingDriverTest, OpeningReportsTheMissingLibrary)
{
    ASSERT_FALSE(sentavo::BindSensorDriver("libtvqpxz_missing.so"));
    EXPECT_FALSE(sentavo::SensorDriverBound());
    // Taken as a copy, because the function returns a reference to the shared text that the next
    // bind changes.
    const std::string error = sentavo::SensorDriverError();
    EXPECT_NE(error.find("libtvqpxz_missing.so"), std::string::npos) << error;

    std::int32_t vi = 5;
    EXPECT_EQ(sentavo::Tvqpxz().tvqpxz_init("USB::0xb7a::0x021::101", 1, 1, &vi), sentavo::kDriverNotLoadedStatus);

    sentavo::OpenSensorSession(0);
    EXPECT_FALSE(sentavo::Sensors[0].Opened);
    ASSERT_EQ((*dialogs_).messageBoxes.size(), 1u);
    // Only the start is compared, so the box may add text of its own after the load error.
    EXPECT_EQ((*dialogs_).messageBoxes[0].text.substr(0, error.size()), error);
    EXPECT_NE(sentavo::Sensors[0].StatusText.find(error), std::string::npos);
    EXPECT_TRUE(sentavo::InitFailed);
    // Nothing reached the simulated driver.
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(MissingDriverTest, BoundByNameFromNextToTheProgram)
{
    // A bind without a file name uses the default one, and its success clears the error text of an
    // earlier failure.
    ASSERT_TRUE(sentavo::BindSensorDriver());
    EXPECT_TRUE(sentavo::SensorDriverError().empty());
    std::int32_t vi = 0;
    EXPECT_EQ(sentavo::Tvqpxz().tvqpxz_init("USB::0xb7a::0x021::101", 1, 1, &vi), 0);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"tvqpxz_init(\"USB::0xb7a::0x021::101\", 1, 1)"});
}

}  // namespace
}  // namespace drivertest
