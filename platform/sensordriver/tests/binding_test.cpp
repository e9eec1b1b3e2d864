// Loading the libraries by name: found next to the executable, and clear errors for a missing
// library or function.
#include "sim_fixture.h"

namespace qpxtest {
namespace {

using platform::sensordriver::ExecutableFolder;
using platform::sensordriver::kDriverLibraryName;

TEST(Binding, FindsTheLibraryNextToTheExecutable)
{
    DriverLibrary driver;
    ASSERT_TRUE(driver.Load()) << driver.Error();
    EXPECT_EQ(driver.Path(), ExecutableFolder() + kDriverLibraryName);
    EXPECT_NE(driver->tvqpxz_init, nullptr);
    EXPECT_NE(driver->tvqpxz_timing_configureExclude, nullptr);
    EXPECT_TRUE(driver.Error().empty());
}

TEST(Binding, MissingLibraryIsAClearError)
{
    DriverLibrary driver;
    EXPECT_FALSE(driver.Load("libtvqpxz_missing.so"));
    EXPECT_FALSE(driver.IsLoaded());
    EXPECT_NE(driver.Error().find("Cannot load the sensor driver library \"libtvqpxz_missing.so\""), std::string::npos)
        << driver.Error();
    EXPECT_EQ(driver->tvqpxz_init, nullptr);

    DeviceListLibrary devices;
    EXPECT_FALSE(devices.Load("/nonexistent/libQPXControl2.so"));
    EXPECT_NE(devices.Error().find("device-list library"), std::string::npos) << devices.Error();
}

TEST(Binding, MissingFunctionIsAClearErrorAndBindsNothing)
{
    // The device-list library has none of the driver's functions.
    DriverLibrary driver;
    EXPECT_FALSE(driver.Load(platform::sensordriver::kDeviceListLibraryName));
    EXPECT_NE(driver.Error().find("lacks the function tvqpxz_init and "), std::string::npos) << driver.Error();
    EXPECT_EQ(driver->tvqpxz_close, nullptr);

    DeviceListLibrary devices;
    EXPECT_FALSE(devices.Load(kDriverLibraryName));
    EXPECT_NE(devices.Error().find("lacks the function QpxLockDeviceList"), std::string::npos) << devices.Error();

    // A failed load drops an earlier binding too.
    ASSERT_TRUE(devices.Load());
    EXPECT_FALSE(devices.Load("libtvqpxz_missing.so"));
    EXPECT_EQ(devices->QpxCloseDriver, nullptr);
}

}  // namespace
}  // namespace qpxtest
