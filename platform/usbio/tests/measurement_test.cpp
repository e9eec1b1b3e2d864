// The simulated sensor's average-power measurement: timed readings and zeroing on the clock,
// the set-up commands and their queries, range errors, and the debug requests.

#include "sim_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace usbio {
namespace {

// Reads the float that 'E' and 'L' records carry in bytes 4 to 7. The copy avoids an unaligned or
// wrongly typed access and takes the bytes in the host's order.
float F4(const Rec& r)
{
    float value;
    std::memcpy(&value, &r.raw[4], 4);
    return value;
}

// Reads the whole-number value of 'M' and 'N' records, least significant byte first: 2, 0, 0, 0
// gives 2.
std::uint32_t W4(const Rec& r)
{
    return static_cast<std::uint32_t>(r.raw[4] | r.raw[5] << 8 | r.raw[6] << 16 | r.raw[7] << 24);
}

class SimMeasure : public SimTextFixture {
protected:
    // The base set-up comes first, since the sensor is used right after it. A steady level lets
    // tests compare readings exactly; tests about noise, drift or zeroing errors set their own
    // measurement over it.
    void SetUp() override
    {
        SimTextFixture::SetUp();
        sensor->SetMeasurement(SimMeasurement::Steady(2.5e-3));
    }
};

TEST_F(SimMeasure, ReadingComesAfterApertureTimesCountAndWakesAWaitingRead)
{
    Send("sens:pow:avg:aper 1e-2\r\nsens:aver:coun 4\r\n");
    // A read already waiting, as the device's reader keeps one.
    std::vector<std::uint8_t> buffer(16 * 64);
    Transfer t;
    // The room for 64 records shows that a read completes with the single record at hand and does
    // not wait until the buffer is full. The buffer and the transfer must outlive the pending
    // read.
    t.Arm(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    ASSERT_EQ(in->SubmitRead(t), kErrorIoPending);
    Send("init:imm\r\n");
    // 0.01 s x 4 = 40 ms, so after 39 ms the measurement must still be running.
    clock.Advance(39);
    EXPECT_FALSE(t.IsComplete());
    clock.AdvanceTo(1040);  // as the event loop jumps
    ASSERT_TRUE(t.IsComplete());
    ASSERT_EQ(t.BytesTransferred(), 16u);
    EXPECT_EQ(buffer[0], 'E');
    EXPECT_EQ(buffer[1], 0);  // no error
    EXPECT_EQ(buffer[2], 0);  // state: idle
    float power;
    std::memcpy(&power, &buffer[4], 4);
    EXPECT_EQ(power, 2.5e-3f);
    // One reading per "init:imm".
    clock.Advance(1000);
    // A sensor that kept measuring would have sent many more 40 ms readings within this second.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SimMeasure, BusySensorRefusesInitAndAbortOrResetEndsTheWork)
{
    // Default: 0.02 s x 16 = 320 ms.
    Send("init:imm\r\ninit:imm\r\n");
    // The single record is the refusal of the second "init:imm"; the first keeps running and has
    // nothing to send yet.
    std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    ExpectAck(records[0], kSimErrorBusy, 9, 3);
    Send("abort\r\n");
    // Far beyond the 320 ms of the measurement, so a reading that survived the abort would show
    // up.
    clock.Advance(1000);
    EXPECT_TRUE(Drain().empty());

    Send("cal:zero:auto once\r\ninit:imm\r\n");
    records = Drain();
    ASSERT_EQ(records.size(), 1u);
    ExpectAck(records[0], kSimErrorBusy, 9, 3);
    // The aperture is moved off its default first; otherwise the query at the end could not tell
    // whether "*rst" restored it. The setting is accepted while the zeroing is still running.
    Send("sens:pow:avg:aper 0.5\r\n*rst\r\n");
    clock.Advance(5000);
    EXPECT_TRUE(Drain().empty());  // no zeroing answer, and "*rst" is not acknowledged
    Send("sens:pow:avg:aper?\r\n");
    records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(F4(records[0]), 0.02f);  // back to the default
}

TEST_F(SimMeasure, ZeroingEndsAfter1500MsWithItsInjectedError)
{
    for (const std::uint8_t error : {0, 7, 42}) {
        // The error to report is set before the zeroing starts. Drift and noise are switched off,
        // as they play no part here.
        sensor->SetMeasurement({.powerW = 1e-3, .noise = 0.0, .zeroError = error, .drift = 0.0});
        Send("CAL:ZERO:AUTO ONCE\r\n");
        // The two steps pin the end to the millisecond: nothing one tick early, the
        // acknowledgement on the tick itself.
        clock.Advance(kSimZeroMs - 1);
        EXPECT_TRUE(Drain().empty());
        clock.Advance(1);
        const std::vector<Rec> records = Drain();
        ASSERT_EQ(records.size(), 1u) << int(error);
        ExpectAck(records[0], error, 1, 2);
    }
    Send("cal:zero:auto twice\r\n");
    // A bad word is refused at once, without the clock moving, because no zeroing was started.
    ExpectAck(Drain().at(0), 134, 1, 2);
}

TEST_F(SimMeasure, SetUpInOneWriteThenEveryStatusQueryAnswers)
{
    Send("sens:func \"POW:AVG\"\r\nsens:pow:avg:buff:stat off\r\nsens:aver:tcon mov\r\nsens:aver:stat on\r\n"
         "sens:rang:auto on\r\nsens:freq 5.000000e+07\r\nsens:corr:offs 1.500000e+00\r\n"
         "sens:corr:offs:stat on\r\nsens:pow:avg:aper 2.000000e-02\r\nsens:aver:coun:auto:type res\r\n"
         "sens:aver:coun 8\r\nsens:aver:coun:auto off\r\nsens:aver:coun:auto:res 2\r\ntrig:slop pos\r\n"
         "trig:sour imm\r\n");
    EXPECT_TRUE(Drain().empty());  // all taken, none acknowledged
    Send("sens:freq?\r\nsens:pow:avg:aper?\r\nsens:pow:avg:buff:stat?\r\nsens:corr:offs?\r\n"
         "sens:corr:offs:stat?\r\nsens:aver:stat?\r\nsens:aver:coun?\r\nsens:aver:tcon?\r\n"
         "sens:aver:count:auto?\r\nsens:aver:count:auto:res?\r\nsens:aver:count:auto:type?\r\n"
         "sens:rang:auto?\r\ntrig:sour?\r\ntrig:slop?\r\n");
    // One row for each query above, in the same order. Kind 'L' carries a float, 'N' a number, and
    // 'M' the code of a switch or word.
    struct Expected {
        char kind;
        std::uint8_t group, index;
        double value;
    };
    const Expected expected[] = {
        {'L', 3, 9, 5.0e7}, {'L', 4, 1, 0.02}, {'M', 4, 3, 0},  {'L', 3, 6, 1.5},  {'M', 3, 7, 1},
        {'M', 3, 4, 1},     {'N', 3, 1, 8},    {'M', 3, 5, 0},  {'M', 3, 2, 0},    {'N', 3, 19, 2},
        {'M', 3, 22, 0},    {'M', 3, 13, 1},   {'M', 9, 14, 1}, {'M', 9, 13, 0},
    };
    // Answers are matched by position, so a query added to the text needs its row at the same
    // place in the table.
    const std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(records[i].kind, e.kind) << i;
        EXPECT_EQ(records[i].group, e.group) << i;
        EXPECT_EQ(records[i].index, e.index) << i;
        // The expected double is narrowed first: 0.02 as a double is not equal to the float
        // nearest to it, so a direct comparison would fail.
        if (e.kind == 'L')
            EXPECT_EQ(F4(records[i]), static_cast<float>(e.value)) << i;
        else
            EXPECT_EQ(W4(records[i]), static_cast<std::uint32_t>(e.value)) << i;
    }
    // The other codes of the switches and words.
    Send("sens:aver:coun:auto on\r\nsens:aver:tcon rep\r\ntrig:slop neg\r\ntrig:sour bus\r\n"
         "sens:aver:count:auto?\r\nsens:aver:tcon?\r\ntrig:slop?\r\ntrig:sour?\r\n");
    const std::vector<Rec> codes = Drain();
    ASSERT_EQ(codes.size(), 4u);
    // The codes are not all plain 0 and 1: automatic averaging reads 0 when off but 2 when on, and
    // the trigger source reads 1 for "imm" and 4 for "bus".
    EXPECT_EQ(W4(codes[0]), 2u);  // automatic averaging on
    EXPECT_EQ(W4(codes[1]), 1u);
    EXPECT_EQ(W4(codes[2]), 1u);
    EXPECT_EQ(W4(codes[3]), 4u);
}

TEST_F(SimMeasure, ValuesOutOfRangeAndBadWordsAreRefusedWithTheCommandsGroupAndIndex)
{
    struct Case {
        const char* line;
        std::uint8_t error, group, index;
    };
    // Error 129 means above the range, 130 below it, and 134 a value that cannot be taken as such.
    // A fractional resolution like 2.5 lies between the limits, yet gets 134 because a whole
    // number is wanted.
    const Case cases[] = {
        {"sens:freq 1.9e10", 129, 3, 9},    {"sens:freq 9.9e5", 130, 3, 9},    {"sens:freq x", 134, 3, 9},
        {"sens:corr:offs 100.5", 129, 3, 6}, {"sens:corr:offs -101", 130, 3, 6}, {"sens:pow:avg:aper 1.5", 129, 4, 1},
        {"sens:pow:avg:aper 0", 130, 4, 1},  {"sens:aver:coun:auto:res 5", 129, 3, 19},
        {"sens:aver:coun:auto:res 0", 130, 3, 19}, {"sens:aver:coun:auto:res 2.5", 134, 3, 19},
        {"sens:corr:offs:stat maybe", 134, 3, 7},  {"trig:sour now", 134, 9, 14},
        {"sens:func \"POW:PEAK\"", 134, 3, 10},
    };
    for (const Case& c : cases) {
        Send(std::string(c.line) + "\r\n");
        const std::vector<Rec> records = Drain();
        ASSERT_EQ(records.size(), 1u) << c.line;
        ExpectAck(records[0], c.error, c.group, c.index);
    }
    // The edges themselves are taken, and a refused value leaves the old one.
    Send("sens:freq 1e6\r\nsens:freq 1.8e10\r\nsens:corr:offs -100\r\nsens:pow:avg:aper 1\r\nsens:freq 0\r\n"
         "sens:freq?\r\n");
    // Six lines give two records: the four edge values pass silently, "sens:freq 0" is refused
    // with 130, and the query still returns the 1.8e10 set before it.
    const std::vector<Rec> records = Drain();
    ASSERT_EQ(records.size(), 2u);
    ExpectAck(records[0], 130, 3, 9);
    EXPECT_EQ(F4(records[1]), 1.8e10f);
}

TEST_F(SimMeasure, NoiseShrinksWithTheAveragingCount)
{
    // Drift is off so that the spread comes from the noise alone.
    sensor->SetMeasurement({.powerW = 1e-3, .noise = 0.1, .drift = 0.0});
    auto spread = [&](int count) {
        Send("sens:pow:avg:aper 1e-3\r\nsens:aver:coun " + std::to_string(count) + "\r\n");
        // Both start outside the expected readings near 1e-3, so the first reading replaces them.
        double low = 1.0, high = 0.0;
        for (int i = 0; i < 40; ++i) {
            Send("init:imm\r\n");
            // With an aperture of 1 ms, a measurement lasts count milliseconds; this step lets
            // exactly one reading come due.
            clock.Advance(static_cast<std::uint64_t>(count));
            const std::vector<Rec> records = Drain();
            EXPECT_EQ(records.size(), 1u);
            // EXPECT does not leave the lambda, so an empty result has to be skipped before
            // records[0] is read.
            if (records.empty())
                continue;
            low = std::min(low, static_cast<double>(F4(records[0])));
            high = std::max(high, static_cast<double>(F4(records[0])));
        }
        return (high - low) / 1e-3;
    };
    const double one = spread(1);
    const double hundred = spread(100);
    // Noise of 0.1 to either side allows a spread of 0.2, and the lower limit shows that there is
    // noise at all. For 100 averages the limit fits a fall with the square root of the count: 0.1
    // / 10 = 0.01 to either side, 0.02 in all.
    EXPECT_LE(one, 0.2);
    EXPECT_GT(one, 0.05);
    EXPECT_LE(hundred, 0.02);
}

// Left as it comes, a sensor's readings wander: noise on each, a slow swing of the level under
// them; the same seed gives the same readings again.
TEST_F(SimMeasure, DefaultReadingsVaryAndRepeatForTheSameSeed)
{
    // One reading takes 1 ms with these settings, so the helper below needs a step of at least 1
    // ms to get one per round.
    Send("sens:pow:avg:aper 1e-3\r\nsens:aver:coun 1\r\n");
    auto readings = [&](const SimMeasurement& m, int count, std::uint64_t stepMs) {
        // Setting the measurement also starts the noise sequence over, which is what lets a second
        // run with the same seed repeat the first.
        sensor->SetMeasurement(m);
        std::vector<float> values;
        for (int i = 0; i < count; ++i) {
            Send("init:imm\r\n");
            clock.Advance(stepMs);
            const std::vector<Rec> records = Drain();
            EXPECT_EQ(records.size(), 1u);
            if (!records.empty())
                values.push_back(F4(records[0]));
        }
        return values;
    };
    // The limits below take noise and drift from these defaults but write the power out as 1e-3,
    // so a changed default power has to be followed there.
    const SimMeasurement defaults;
    const std::vector<float> first = readings(defaults, 20, 1);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_GT(*std::max_element(first.begin(), first.end()), *std::min_element(first.begin(), first.end()));
    for (const float v : first) {
        // Noise and drift can push the same way, so their shares are added; the last factor leaves
        // room for float rounding.
        EXPECT_NEAR(v, 1e-3, 1e-3 * (defaults.noise + defaults.drift) * 1.0001);
    }
    // The clock moved on, so the drift differs a little: the noise repeats, not the level.
    const std::vector<float> again = readings(defaults, 20, 1);
    // The second run starts 20 ms after the first, in which the slow drift barely moves. One
    // hundredth of its swing is allowed for that, far less than a different noise sequence would
    // need.
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_NEAR(again[i], first[i], 1e-3 * defaults.drift * 0.01) << i;
    SimMeasurement otherSeed = defaults;
    otherSeed.seed = kSimNoiseSeed + 1;
    const std::vector<float> other = readings(otherSeed, 20, 1);
    EXPECT_NE(other, first);

    // Without noise, the drift alone: each reading within its swing, close to the one before (it
    // is slow), and over a period reaching both ends.
    const SimMeasurement driftOnly{.powerW = 1e-3, .noise = 0.0, .drift = 0.01};
    // 41 readings span 40 steps, which is exactly one drift period, so the swing passes both of
    // its ends wherever it starts.
    const std::uint64_t step = kSimDriftPeriodMs / 40;
    const std::vector<float> swing = readings(driftOnly, 41, step);
    ASSERT_EQ(swing.size(), 41u);
    for (std::size_t i = 0; i < swing.size(); ++i) {
        EXPECT_NEAR(swing[i], 1e-3, 1e-3 * driftOnly.drift * 1.0001) << i;
        if (i > 0) {
            // For a sine, the steepest of the 40 steps would be about 2 pi / 40 = 0.157 of the
            // swing, below the 0.2 allowed here.
            EXPECT_LE(std::abs(swing[i] - swing[i - 1]), 1e-3 * driftOnly.drift * 0.2) << i;
        }
    }
    // Readings do not have to hit the peak itself. With a swing of 0.01 one must exceed 1.0095e-3
    // and, below, one must fall under 0.9905e-3.
    EXPECT_GT(*std::max_element(swing.begin(), swing.end()), 1e-3 * (1 + driftOnly.drift * 0.95));
    EXPECT_LT(*std::min_element(swing.begin(), swing.end()), 1e-3 * (1 - driftOnly.drift * 0.95));
}

TEST_F(SimMeasure, DebugRequestsAnswerTheirBytesAndStallAlone)
{
    sensor->SetDebugAnswer(5, 3, {1, 2, 3, 4, 5, 6, 7, 8});
    // The fault is tied to direction, request and index, so request 4 still answers for index 1.
    sensor->SetRequestFault(true, 4, 2, kStatusStallPid);
    struct Case {
        bool in;
        std::uint8_t request;
        std::uint16_t index;
        Status status;
        std::uint8_t first;  // the answer's first byte
    };
    // Successful rows follow stalled ones with no reset in between, which shows that a stall ends
    // its own request and not the next one.
    const Case cases[] = {
        {false, 1, 0, kSuccess, 0},        {false, 8, 0, kSuccess, 0},       {true, 4, 1, kSuccess, 0},
        {true, 4, 2, kStatusStallPid, 0},  {true, 4, 3, kStatusStallPid, 0}, {true, 5, 1, kSuccess, 0},
        {true, 5, 3, kSuccess, 1},         {true, 5, 4, kSuccess, 0},        {true, 5, 5, kStatusStallPid, 0},
        {false, 9, 0, kStatusStallPid, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t answer[8];
        // The fill value makes an answered zero visible: without it, a first byte of 0 could be a
        // leftover the request did not write.
        std::memset(answer, 0xEE, sizeof answer);
        const Status s = Vendor(*control, c.in, c.request, 0, c.index, c.in ? answer : nullptr, c.in ? 8 : 0);
        EXPECT_EQ(s, c.status) << int(c.request) << "/" << c.index;
        // A stalled request delivers no data, so the answer is looked at after success alone.
        if (c.in && s == kSuccess) {
            EXPECT_EQ(answer[0], c.first) << int(c.request) << "/" << c.index;
        }
    }
    std::uint8_t answer[8];
    ASSERT_EQ(Vendor(*control, true, 5, 0, 3, answer, 8), kSuccess);
    EXPECT_EQ(answer[7], 8);
    // Request 8 succeeded in the table with value 0; value 1 is the one thing changed here.
    EXPECT_EQ(Vendor(*control, false, 8, 1, 0), kStatusStallPid);  // value 0 only
}

// On the real clock a thread of the sensor's own ends the measurement.
TEST_F(SimFixture, ReadingArrivesOnTheRealClock)
{
    // This test uses the plain fixture, so it opens the pipes itself and no test clock moves the
    // time on.
    OpenPipes();
    sensor->SetMeasurement(SimMeasurement::Steady(4e-3));
    Write(*out, "sens:pow:avg:aper 1e-4\r\nsens:aver:coun 1\r\ninit:imm\r\n");
    std::vector<std::uint8_t> buffer(16);
    Transfer t;
    t.Arm(buffer.data(), 16);
    ASSERT_EQ(in->SubmitRead(t), kErrorIoPending);
    // The measurement takes 0.1 ms; ten seconds is just the limit for a slow machine, as the wait
    // ends once the read completes.
    ASSERT_TRUE(t.Wait(10000));
    EXPECT_EQ(buffer[0], 'E');
}

}  // namespace
}  // namespace usbio
