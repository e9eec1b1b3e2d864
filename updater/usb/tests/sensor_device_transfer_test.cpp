// The sensor device's commands on the wire, the records it queues, and its transfer threads' life and shutdown.

#include "sensor_device_fixture.h"

#include <atomic>

namespace fenwold::device_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Commands on the wire

TEST_F(SensorDevice, CommandsAndScriptLinesReachTheWireInOrder)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    struct Case {
        const char* line;
        bool result;
        const char* queued;
    };
    // While the sensor is open, an empty line, a comment, an indented line and "@TMO 2.5" succeed
    // without sending anything. "@EXIT" and an unknown "@" word return false and send nothing
    // either, so the result alone does not tell whether bytes went out. That is why the wire is
    // compared after the loop.
    const Case cases[] = {
        {"", true, ""},
        {"; a comment", true, ""},
        {" indented", true, ""},
        {"@TMO 2.5", true, ""},
        {"@EXIT", false, ""},
        {"@WHAT 1", false, ""},
        {"*IDN?", true, "*IDN?\n\r"},
        {"@OUT SYST:INIT", true, "@OUT SYST:INIT\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(device->SendCommand(c.line), c.result);
    }
    // Only the plain and "@OUT" lines were sent, each as its bytes, a line feed and a return.
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*IDN?\n\r@OUT SYST:INIT\n\r");

    // Several script lines queue up and leave together at the next SendPending.
    EXPECT_TRUE(device->ExecuteScriptLine("SENS:FREQ 2e9"));
    EXPECT_TRUE(device->ExecuteScriptLine("; skipped"));
    EXPECT_TRUE(device->ExecuteScriptLine("SENS:FREQ?"));
    // Each queued line already carries its own line feed and return here, so SendPending has no
    // separators to add. The comment line returned true but left no trace in the queue.
    EXPECT_EQ(device->GetPendingCommand(), "SENS:FREQ 2e9\n\rSENS:FREQ?\n\r");
    EXPECT_TRUE(device->SendPending());
    EXPECT_EQ(device->GetPendingCommand(), "");
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 4; }));
    const std::vector<std::string> expected = {"*IDN?", "@OUT SYST:INIT", "SENS:FREQ 2e9", "SENS:FREQ?"};
    EXPECT_EQ(sensor->ReceivedCommands(), expected);

    // One text of several lines joined by line feeds goes out as it is.
    EXPECT_TRUE(device->SendCommand("*RST\n*TRG"));
    // ReceivedCommands keeps everything since the start, so the count goes from 4 to 6. One
    // SendCommand adds two entries because the received bytes are split at the line feed inside
    // the text.
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 6; }));
    EXPECT_EQ(sensor->ReceivedCommands()[4], "*RST");
    EXPECT_EQ(sensor->ReceivedCommands()[5], "*TRG");
}

// A dialog may send from its records callback on the reader thread (the power viewer restarts
// its measurement there) while the user sends from the interface thread: neither command is lost.
TEST_F(SensorDevice, CommandsFromTwoThreadsAllReachTheWire)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    sensor->SetSilent(true);

    constexpr int kEach = 100;
    // Both threads may count a refusal at the same moment, so the counter is atomic. Checks on it
    // wait until the second thread has been joined.
    std::atomic<int> refused{0};
    auto send = [&](char tag) {
        for (int i = 0; i < kEach; ++i)
            if (!device->SendCommand(std::string(1, tag) + std::to_string(i)))
                ++refused;
    };
    std::thread other(send, 'B');
    send('A');
    other.join();
    EXPECT_EQ(refused.load(), 0);

    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2 * kEach; }));
    std::vector<std::string> a, b;
    // How the two threads interleave is left open, so the lines are sorted by their tag and only
    // the order within each thread is checked. A line that lost its first character would land in
    // b and upset the sizes.
    for (const std::string& line : sensor->ReceivedCommands())
        (line[0] == 'A' ? a : b).push_back(line);
    // The sizes must be right before the loop below, which indexes both vectors up to kEach - 1.
    ASSERT_EQ(a.size(), static_cast<std::size_t>(kEach));
    ASSERT_EQ(b.size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(a[i], "A" + std::to_string(i));
        EXPECT_EQ(b[i], "B" + std::to_string(i));
    }
}

// A callback on the block writer's own thread cannot wait for that writer to end: its command is
// refused at once, and the interface thread goes on sending.
class SendingOnWriteEnd final : public ITransferCallback {
public:
    CUsbSensorDevice* device = nullptr;
    std::atomic<int> ends{0};
    // Starts as true so that the test's check for false passes only if the callback really ran and
    // its SendCommand was refused.
    std::atomic<bool> sentFromWriter{true};
    void OnReadThreadTerminated() override {}
    void OnWriteThreadTerminated() override
    {
        // Only the first writer's end sends; the writer started for the later "*TST" ends here too
        // and must not try again. The count rises before the send, so a count of 1 does not yet
        // mean that sentFromWriter has been stored.
        if (ends++ == 0)
            sentFromWriter = device->SendCommand("*TRG");
    }
    void OnDataReceived(const std::uint8_t*, std::uint32_t) override {}
    void OnTransferError(const std::string&) override {}
    void OnLogText(const std::string&) override {}
};

TEST_F(SensorDevice, ACommandFromTheWritersOwnCallbackIsRefusedWithoutBlocking)
{
    auto sensor = Attach("100001");
    SendingOnWriteEnd callback;
    callback.device = device.get();
    device->SetTransferCallback(&callback);
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    ASSERT_TRUE(device->SendCommand("*RST"));
    ASSERT_TRUE(Eventually([&] { return callback.ends.load() >= 1; }));
    ASSERT_TRUE(device->SendCommand("*TST"));
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    // Read only now, after "*TST" has gone out: that command had to wait for the first writer to
    // end, and by then its callback had stored the result.
    EXPECT_FALSE(callback.sentFromWriter.load());
    EXPECT_EQ(sensor->ReceivedCommands(), (std::vector<std::string>{"*RST", "*TST"}));
    // The callback is a local object, while the device lives on after this function. Disconnecting
    // here ends the threads while the object they report to still exists.
    device->Disconnect(true);
}

TEST_F(SensorDevice, DelaySendsWhatIsQueuedThenWaitsOnTheClock)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    EXPECT_TRUE(device->ExecuteScriptLine("*TRG"));
    const std::uint64_t before = clock.NowMs();
    // The delay line flushes the queue by itself: "*TRG" goes out with no SendPending, and the
    // pending text is empty afterwards. "*TST" is queued only after the wait, so it needs its own
    // SendPending.
    EXPECT_TRUE(device->ExecuteScriptLine("@DEL 500"));
    EXPECT_GE(clock.NowMs() - before, 500u);
    EXPECT_EQ(device->GetPendingCommand(), "");
    EXPECT_TRUE(device->ExecuteScriptLine("*TST"));
    EXPECT_TRUE(device->SendPending());
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 2; }));
    EXPECT_EQ(Text(sensor->ReceivedBytes()), "*TRG\n\r*TST\n\r");
}

TEST_F(SensorDevice, ANewBlockWaitsForTheBlockStillGoingOut)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // The first block's writer is held after its first transfer until the clock moves on,
    // which happens only while the second block waits for it.
    const std::uint64_t start = clock.NowMs();
    HeldFirstWrite held(clock, *sensor, start + 3);

    // More than the writer's 64 buffers of 4096 bytes hold at once: 73 full transfers and 992.
    Bytes block(300000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>('a' + i % 26);
    // The return value is the number of bytes taken over, not the number sent; the writer is still
    // held when this call returns. SendCommand below therefore meets a busy writer and has to wait
    // for it.
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 300000u);
    EXPECT_TRUE(device->SendCommand("*RST"));
    // The block holds only letters and no line feed, so the first complete command appears only
    // once the "*RST" behind it has arrived. One entry therefore means that all of the block is
    // through.
    ASSERT_TRUE(Eventually([&] { return sensor->ReceivedCommands().size() >= 1; }));
    EXPECT_TRUE(Eventually([&] { return !device->IsWriting(); }));

    Bytes expected = block;
    for (char c : std::string("*RST\n\r"))
        expected.push_back(static_cast<std::uint8_t>(c));
    // The 26-letter pattern does not fit evenly into 4096 bytes: the first transfer starts with
    // 'a', the second with 'o'. A lost transfer or two swapped neighbours would therefore show up
    // here.
    EXPECT_EQ(sensor->ReceivedBytes(), expected);
    std::vector<std::uint32_t> sizes(73, 4096);
    sizes.push_back(992);
    sizes.push_back(6);
    // The last 6 is "*RST\n\r" in a transfer of its own: the command is not merged into the
    // block's 992-byte tail.
    EXPECT_EQ(sensor->WriteSizes(), sizes);
}

TEST_F(SensorDevice, ABlockWriterThatHangsIsStoppedAfterTheLimit)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    // The writer is held until the clock passes the limit; the next block then stops it.
    const std::uint64_t start = clock.NowMs();
    HeldFirstWrite held(clock, *sensor, start + CUsbSensorDevice::kWriteFinishLimitMs);

    Bytes block(100000, 'x');
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 100000u);
    EXPECT_TRUE(device->SendCommand("*TRG"));
    // SendCommand itself spent this time waiting for the held writer. It still returned true, so
    // stopping the old block does not count as a failure of the new command.
    EXPECT_GE(clock.NowMs() - start, CUsbSensorDevice::kWriteFinishLimitMs);
    ASSERT_TRUE(Eventually([&] { return !sensor->ReceivedCommands().empty(); }));
    // The command after the stopped block still went out, last.
    const std::string wire = Text(sensor->ReceivedBytes());
    // How much of the stopped block got out is not fixed, so only the last six bytes are compared.
    EXPECT_EQ(wire.substr(wire.size() - 6), "*TRG\n\r");
}

TEST_F(SensorDevice, LinesAreRefusedWhileNoSensorIsOpen)
{
    EXPECT_FALSE(device->ExecuteScriptLine("*RST"));
    // The same kind of line returns true on an open sensor although it sends nothing. Here the
    // closed device decides the result, whatever the line contains.
    EXPECT_FALSE(device->ExecuteScriptLine("; even a comment"));
    EXPECT_FALSE(device->SendCommand("*RST"));
    // A block without a bound pipe is refused with a message, not sent into nothing.
    const std::uint8_t byte = 0x55;
    EXPECT_EQ(device->StartWriteThread(&byte, 1), 0u);
    EXPECT_FALSE(device->IsWriting());
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(SensorDevice, ARecordBlockIsQueuedAndAnnouncedByItsCountOnly)
{
    device->SetOwnerWindow(owner.Handle());
    // A record is 16 bytes, so 40 bytes make two records and a rest of 8, which is not counted.
    // The second record starts at byte 16; its bytes 2 and 3 are the 11 and 3 that the decoded
    // text shows as "(11/ 3)".
    Bytes block(40, 0);
    block[0] = 'z';
    block[16] = 'R';
    block[18] = 11;
    block[19] = 3;
    device->OnRecordsArrived(block.data(), static_cast<std::uint32_t>(block.size()));
    EXPECT_EQ(device->QueuedRecordCount(), 2u);

    ui::DoEvents();
    const auto posted = owner.Of(WM_SENSOR_RECORDS);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, 2);

    std::string text;
    // Decoding takes the records out of the queue. A second call finds none, returns 0 and also
    // empties the text left from the first call.
    const std::size_t length = device->DecodeReceived(0, 0, text);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(text, "z;still alive\r\nR;Errcde:000 NO ERROR;Cmd:(11/ 3) *idn?;\r\n");
    EXPECT_EQ(device->QueuedRecordCount(), 0u);
    EXPECT_EQ(device->DecodeReceived(0, 0, text), 0u);
    EXPECT_EQ(text, "");
}

TEST_F(SensorDevice, ResponseTimeRunsFromTheHandOverToTheFirstAnswerThatIsNoKeepAlive)
{
    auto sensor = Attach("100001");
    sensor->SetSilent(true);
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    std::uint32_t ms = 0;
    EXPECT_FALSE(device->GetResponseTime(ms));

    EXPECT_TRUE(device->ExecuteScriptLine("*TRG"));
    clock.Advance(50);  // queued lines do not start it
    EXPECT_TRUE(device->SendPending());
    Bytes keepAlive(16, 0);
    keepAlive[0] = 'z';
    clock.Advance(100);
    device->OnRecordsArrived(keepAlive.data(), 16);
    EXPECT_FALSE(device->GetResponseTime(ms));

    // One block with a keep-alive first and an answer second: each record is judged by itself, so
    // the leading 'z' must not hide the 'R' behind it.
    Bytes answer(32, 0);
    answer[0] = 'z';
    answer[16] = 'R';
    clock.Advance(200);
    device->OnRecordsArrived(answer.data(), 32);
    ASSERT_TRUE(device->GetResponseTime(ms));
    // 100 ms before the keep-alive plus 200 ms after it. The 50 ms while the line was only queued
    // are left out, otherwise this would be 350.
    EXPECT_EQ(ms, 300u);
    // Later records leave the measurement as it was.
    clock.Advance(500);
    device->OnRecordsArrived(answer.data() + 16, 16);
    ASSERT_TRUE(device->GetResponseTime(ms));
    EXPECT_EQ(ms, 300u);

    // A raw block starts a new measurement.
    const std::uint8_t bytes[] = {0x41};
    EXPECT_EQ(device->StartWriteThread(bytes, 1), 1u);
    // The old 300 ms are dropped as soon as the new block is handed over, so no stale time can be
    // read while its answer is pending.
    EXPECT_FALSE(device->GetResponseTime(ms));
    clock.Advance(70);
    device->OnRecordsArrived(answer.data() + 16, 16);
    ASSERT_TRUE(device->GetResponseTime(ms));
    EXPECT_EQ(ms, 70u);
    device->ClearRecords();
}

TEST_F(SensorDevice, RecordsMoveToTheStatusQueueInOrder)
{
    Bytes block(48, 0);
    for (int i = 0; i < 3; ++i) {
        block[16 * i] = 'N';
        // Byte 4 numbers the records 1 to 3. Word(4) gives the same number back because this byte
        // is the low one of the word and the others are zero.
        block[16 * i + 4] = static_cast<std::uint8_t>(i + 1);
    }
    device->OnRecordsArrived(block.data(), 48);
    EXPECT_EQ(device->MoveRecordsToStatus(), 3u);
    EXPECT_EQ(device->GetStatusCount(), 3u);
    SensorRecord record;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(device->PopRecord(record));
        EXPECT_EQ(record.Word(4), i);
    }
    EXPECT_FALSE(device->PopRecord(record));

    // Fills both queues before clearing: three records have moved to the status queue and two more
    // wait in the receive queue. ClearRecords has to empty both.
    device->OnRecordsArrived(block.data(), 48);
    device->MoveRecordsToStatus();
    device->OnRecordsArrived(block.data(), 32);
    device->ClearRecords();
    EXPECT_EQ(device->QueuedRecordCount(), 0u);
    EXPECT_FALSE(device->PopRecord(record));
}

TEST_F(SensorDevice, WithACallbackRecordsGoToItInsteadOfAMessage)
{
    FakeCallback callback;
    device->SetTransferCallback(&callback);
    device->SetOwnerWindow(owner.Handle());
    Bytes block(32, 'z');
    device->OnRecordsArrived(block.data(), 32);
    ui::DoEvents();
    EXPECT_TRUE(owner.Of(WM_SENSOR_RECORDS).empty());
    EXPECT_EQ(callback.Data(), block);
    // The callback gets a look at the raw bytes but does not consume them; the two records are
    // queued as they are without a callback.
    EXPECT_EQ(device->QueuedRecordCount(), 2u);
}

TEST_F(SensorDevice, AnswersFromTheSensorReachTheQueueLosslessly)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    Command("*IDN?", 2);  // two text records; a query is not acknowledged
    for (int i = 0; i < 50; ++i)
        sensor->SendKeepAlive();
    ASSERT_TRUE(Eventually([&] { return device->QueuedRecordCount() >= 52; }));

    std::string text;
    device->DecodeReceived(0, 0, text);
    EXPECT_EQ(text.substr(0, 33), "T;Idx:000;<QPX-W83,10>;Cmd:(11/ 3");
    EXPECT_EQ(text.find("R;"), std::string::npos);
    std::size_t alive = 0;
    for (std::size_t at = text.find("z;still alive\r\n"); at != std::string::npos;
         at = text.find("z;still alive\r\n", at + 1))
        ++alive;
    EXPECT_EQ(alive, 50u);

    // The owner was told of every record.
    ui::DoEvents();
    std::intptr_t announced = 0;
    // One message can announce several records, so the number of messages depends on how the data
    // arrived. Only the sum of their counts is fixed: 2 + 50.
    for (const Message& m : owner.Of(WM_SENSOR_RECORDS))
        announced += m.lParam;
    EXPECT_EQ(announced, 52);
}

// ---------------------------------------------------------------------------------------------
// Threads and shutdown

TEST_F(SensorDevice, CallbacksTellWhenThreadsEnd)
{
    FakeCallback callback;
    device->SetTransferCallback(&callback);
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);

    const std::uint8_t bytes[] = {'B', 'A', 'D', '?', '\n'};  // refused with an 'R'
    EXPECT_EQ(device->StartWriteThread(bytes, sizeof bytes), 5u);
    ASSERT_TRUE(Eventually([&] { return callback.WriteEnds() == 1; }));
    EXPECT_FALSE(device->IsWriting());
    ASSERT_TRUE(Eventually([&] { return callback.Data().size() >= 16; }));
    EXPECT_EQ(callback.Data()[0], 'R');

    device->Disconnect(true);
    // No waiting is needed here: Disconnect(true) returns only after the read thread has ended and
    // reported it.
    EXPECT_EQ(callback.ReadEnds(), 1);
    EXPECT_FALSE(device->IsReading());
    // Both lines are looked for in the last logged text, so the write thread's earlier line must
    // still be in it when the read thread adds its own.
    const std::string logged = callback.Logs().back();
    EXPECT_NE(logged.find("Write thread terminated\r\n"), std::string::npos);
    EXPECT_NE(logged.find("\r\nRead thread terminated\r\n"), std::string::npos);
    // Shutting down cancelled the reads without an error report.
    EXPECT_TRUE(callback.Errors().empty());
}

TEST_F(SensorDevice, AFileGoesOutThroughTheFileWriter)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    ASSERT_TRUE(device->BindPipes(PipeRole::FileWrite));

    // The process id keeps test runs that share a temporary directory from writing to each other's
    // file.
    const std::string path = ::testing::TempDir() + "sensor_device_file_" + std::to_string(::getpid()) + ".bin";
    Bytes content(9000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    EXPECT_TRUE(device->StartFileWriteThread(path, 100));
    ASSERT_TRUE(Eventually([&] { return !device->IsWriting(); }));
    EXPECT_EQ(sensor->ReceivedBytes(), Bytes(content.begin() + 100, content.end()));
    // The skipped 100 bytes do not count as progress, so a finished transfer stays below 100: 8900
    // * 100 / 9000 is 98.9, cut to 98.
    EXPECT_EQ(device->GetFileProgress(), 98u);  // 8900 of 9000 bytes counted

    // Discards the text logged so far, so that the exact comparison below sees only the message
    // about the file that cannot be opened.
    Log();
    EXPECT_FALSE(device->StartFileWriteThread(path + ".missing", 0));
    EXPECT_EQ(Log(), "Unable to open file '" + path + ".missing'\r\n");
    std::remove(path.c_str());
}

TEST_F(SensorDevice, StoppingWorksFromEveryState)
{
    // Never connected, connected and idle, reading and writing, and after removal.
    device->Disconnect(false);
    device->StopThreads();

    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // StopThreads also closes the handles, as the count of 0 below shows, yet the same device
    // object can connect again afterwards.
    device->StopThreads();
    EXPECT_FALSE(device->IsReading());
    EXPECT_EQ(backend.OpenHandleCount(), 0u);

    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    // Slows each write so that the large block is still going out when Disconnect is called; both
    // threads must be gone when it returns.
    sensor->SetWriteDelay(20);
    Bytes block(300000, 'b');
    EXPECT_EQ(device->StartWriteThread(block.data(), static_cast<std::uint32_t>(block.size())), 300000u);
    device->Disconnect(false);
    EXPECT_FALSE(device->IsWriting());
    EXPECT_FALSE(device->IsReading());
    EXPECT_EQ(backend.OpenHandleCount(), 0u);

    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    backend.Remove(sensor);
    // Nobody asks the reader to stop here: it ends by itself once the sensor is gone, at a moment
    // of its own, hence the wait.
    EXPECT_TRUE(Eventually([&] { return !device->IsReading(); }));
    // The destructor joins whatever is left.
    device.reset();
    EXPECT_EQ(backend.OpenHandleCount(), 0u);
}

TEST_F(SensorDevice, RestartWithTheSensorGoneFindsNothing)
{
    auto sensor = Attach("100001");
    ASSERT_EQ(device->Connect(owner.Handle(), true), 1);
    backend.Remove(sensor);
    // Restart drops the old connection and searches again. With nothing attached, the device ends
    // up closed with no reader running, and the log tells the user why.
    device->Restart(true);
    EXPECT_FALSE(device->IsOpened());
    EXPECT_FALSE(device->IsReading());
    EXPECT_NE(Log().find("There are no USB devices attached to the driver.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace fenwold::device_test
