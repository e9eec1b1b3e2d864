// The status check's report without any window: traced and kept whole in the entry's
// StatusText, and handed to the report handler when one is set.
#include "driver_fixture.h"

#include <string>

#include "driver/driver_session.h"

namespace drivertest {
namespace {

using sentavo::CheckDriverStatus;
using sentavo::Sensors;

// What the handler was given; set by Record.
sentavo::Integer reportedPosition = -1;
std::string* reportedText = nullptr;

void Record(sentavo::Integer position, std::string& statusText)
{
    reportedPosition = position;
    reportedText = &statusText;
    // The message panel shortens the caller's text; the entry must see it.
    statusText.erase(statusText.size() - 4);
}

class DriverReportTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        reportedPosition = -1;
        reportedText = nullptr;
        sentavo::SetDriverReportHandler(nullptr);
    }

    void TearDown() override
    {
        sentavo::SetDriverReportHandler(nullptr);
        DriverTest::TearDown();
    }

    std::int32_t FailingCall()
    {
        Inject("tvqpxz_avg_setCount", 0, -1084620797, "Parameter 3 out of range: averaging count 0\r\n");
        const std::int32_t result = d().tvqpxz_avg_setCount(sentavo::InstrumentHandle, 1, 8);
        TakeCalls();
        return result;
    }

    static constexpr const char* kReport = "Trigger Count\r\n  Parameter 3 out of range: averaging count 0\r\n  \r\n";
};

TEST_F(DriverReportTest, WithoutAHandlerTheReportIsTracedAndKeptWhole)
{
    const std::int32_t vi = OpenDirectly();
    Sensors[1].StatusText = "earlier\r\n";

    CheckDriverStatus(FailingCall(), 1, "Trigger Count");

    EXPECT_EQ(Sensors[1].StatusText, std::string("earlier\r\n") + kReport);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{
                               WithHandle("   ERROR: Session {h}, Code -1084620797=0xBF5A0003", vi),
                               "   error_message: Parameter 3 out of range: averaging count 0",
                               "   error_query: ''",
                           }));
    // Nothing slid or waited.
    EXPECT_EQ(clock_.NowMs(), 50000u);
}

TEST_F(DriverReportTest, TheHandlerGetsThePositionAndTheEntrysOwnText)
{
    OpenDirectly();
    sentavo::SetDriverReportHandler(Record);

    CheckDriverStatus(0, 1, "Trigger Count");
    EXPECT_EQ(reportedText, nullptr) << "status 0 reports nothing";

    CheckDriverStatus(FailingCall(), 1, "Trigger Count");
    EXPECT_EQ(reportedPosition, 1);
    EXPECT_EQ(reportedText, &Sensors[1].StatusText);
    EXPECT_EQ(Sensors[1].StatusText, "Trigger Count\r\n  Parameter 3 out of range: averaging count 0\r\n");
}

}  // namespace
}  // namespace drivertest
