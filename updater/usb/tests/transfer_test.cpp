// The transfer layer: the buffer pool, the pipes, and the reader and writer threads on a simulated sensor.
#include "qpx_test/temp_folder.h"
#include "usb/transfer.h"

#include "platform/clock.h"
#include "usbio/sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace fenwold {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sensor device's side of the threads: records what they report.
class FakeHost final : public ITransferHost {
public:
    // Both flags are atomic because the test thread sets them while a worker thread may be reading
    // them through the const methods below.
    std::atomic<bool> repeat{false};
    std::atomic<bool> deliver{true};

    void OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes) override
    {
        {
            std::lock_guard lock(mutex_);
            // The bytes are copied during the call, since the reader submits its buffer again
            // afterwards. The size of each delivery is kept separately, so tests can check both
            // the stream and how it was split.
            received_.insert(received_.end(), data, data + bytes);
            deliveries_.push_back(bytes);
        }
        // Notifying after the lock is released lets the woken test thread take the mutex without
        // first blocking on it.
        changed_.notify_all();
    }
    void ReportError(Status status, const char* context) override
    {
        std::lock_guard lock(mutex_);
        errors_.push_back(status);
        contexts_.push_back(context ? context : "<none>");
    }
    void OnReaderExit() override { Exit(readerExits_); }
    void OnBufferWriterExit() override { Exit(bufferExits_); }
    void OnFileWriterExit() override { Exit(fileExits_); }
    bool RepeatTransmission() const override { return repeat.load(); }
    bool Deliver() const override { return deliver.load(); }
    std::string PipeName() const override { return "Pipe 0x81: "; }

    // Waits until the count of exits reaches n; no clock involved, the thread signals.
    void WaitExits(const int& counter, int n)
    {
        // The counter comes in by reference and is read again under the lock at each wake-up.
        // Counts add up over restarts, so a test waits for 1 after the first run and for 2 after
        // the second.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return counter >= n; });
    }
    void WaitReceived(std::size_t bytes)
    {
        std::unique_lock lock(mutex_);
        // More bytes than asked for may have arrived on return, so tests that need an exact amount
        // check the size themselves.
        changed_.wait(lock, [&] { return received_.size() >= bytes; });
    }

    // The getters return copies made under the lock, so a test can look at them while a worker is
    // still adding entries.
    Bytes Received() { std::lock_guard lock(mutex_); return received_; }
    std::vector<std::uint32_t> Deliveries() { std::lock_guard lock(mutex_); return deliveries_; }
    std::vector<Status> Errors() { std::lock_guard lock(mutex_); return errors_; }
    std::vector<std::string> Contexts() { std::lock_guard lock(mutex_); return contexts_; }
    int ReaderExits() { std::lock_guard lock(mutex_); return readerExits_; }
    int BufferExits() { std::lock_guard lock(mutex_); return bufferExits_; }
    int FileExits() { std::lock_guard lock(mutex_); return fileExits_; }

    // These are public so that a test can name the one it passes to WaitExits. To read a value,
    // use the locking getters, because a worker may be incrementing it.
    int readerExits_ = 0, bufferExits_ = 0, fileExits_ = 0;

private:
    void Exit(int& counter)
    {
        {
            std::lock_guard lock(mutex_);
            ++counter;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    Bytes received_;
    std::vector<std::uint32_t> deliveries_;
    std::vector<Status> errors_;
    std::vector<std::string> contexts_;
};

// One simulated sensor, configured, with a pipe object bound per test.
class SimPipes : public ::testing::Test {
protected:
    // The order of the members matters. The scope is built on the backend and is destroyed before
    // it. Readers and writers are locals of the test body, so they are gone, and their threads
    // joined, before host and sensor are destroyed.
    usbio::SimBackend backend{{{"QPX-W83", "1", ""}}};
    usbio::ScopedBackend scoped{backend};
    std::shared_ptr<usbio::SimulatedSensor> sensor = backend.Sensor(0);
    CUsbDriverDevice control;
    FakeHost host;

    void SetUp() override
    {
        // The tests read back what went over the wire.
        sensor->SetRecordTraffic(true);
        // A fatal failure in SetUp keeps the test body from running, so no test starts on a device
        // that did not open or configure.
        ASSERT_EQ(control.OpenDriverDevice(0, nullptr, nullptr), 0u);
        usbio::SetConfigurationRecord config;
        config.numberOfInterfaces = 1;
        config.interfaces[0] = {0, 0, 4096};
        ASSERT_EQ(control.SetConfiguration(config), 0u);
    }

    void Bind(CUsbDriverPipe& pipe, std::uint8_t endpoint)
    {
        // The ASSERT macros return from this helper only. They mark the test as failed, but its
        // body goes on.
        ASSERT_EQ(pipe.BindPipe(0, endpoint, nullptr, nullptr), 0u);
        ASSERT_EQ(pipe.PipeFollowUp(), 0u);
    }

    // The number sits in bytes 4 to 7, where the reader tests find it again with GetU32. The other
    // bytes after the kind are zero.
    static usbio::SensorRecordBytes Numbered(std::uint32_t n)
    {
        usbio::SensorRecordBytes r{};
        r[0] = 'N';
        usbio::PutU32(&r[4], n);
        return r;
    }
};

TEST(BufferPool, CarvesOneBlockAndHandsBuffersOutLastInFirstOut)
{
    CUsbDriverBufferPool pool;
    ASSERT_TRUE(pool.AllocateBuffers(16, 4));
    EXPECT_EQ(pool.FreeCount(), 4u);
    EXPECT_FALSE(pool.AllocateBuffers(16, 4));  // free first

    std::vector<CUsbDriverBuffer*> taken;
    // Taking until null empties the pool. A buffer that was handed out is unlinked from the free
    // list, so its next pointer is null.
    while (CUsbDriverBuffer* b = pool.TakeBuffer()) {
        EXPECT_EQ(b->size, 16u);
        EXPECT_EQ(b->next, nullptr);
        taken.push_back(b);
    }
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(pool.FreeCount(), 0u);
    // Data areas lie 16 bytes apart in one block, buffer i at 1 + 16 i; the last pushed comes first.
    std::vector<std::uint8_t*> areas;
    for (auto* b : taken)
        areas.push_back(b->data);
    std::sort(areas.begin(), areas.end());
    for (std::size_t i = 1; i < areas.size(); ++i)
        EXPECT_EQ(areas[i] - areas[i - 1], 16);
    // The buffer with the highest address was pushed last and so comes out first.
    EXPECT_EQ(taken[0]->data, areas[3]);

    // Index 2 goes back before index 1, so the next two takes must return 1 and then 2.
    pool.ReturnBuffer(taken[2]);
    pool.ReturnBuffer(taken[1]);
    EXPECT_EQ(pool.TakeBuffer(), taken[1]);
    EXPECT_EQ(pool.TakeBuffer(), taken[2]);
    // All four buffers are out at this point, and freeing the pool still drops them. The pointers
    // in taken are stale from here on and are not used again. After that a block of another size
    // can be allocated.
    pool.FreeBuffers();
    EXPECT_EQ(pool.FreeCount(), 0u);
    EXPECT_EQ(pool.TakeBuffer(), nullptr);
    EXPECT_TRUE(pool.AllocateBuffers(8, 2));
}

TEST_F(SimPipes, ABlockGoesOutInBufferSizedTransfersInOrder)
{
    CBufferWriterThread writer(host);
    Bind(writer, usbio::kSimOutEndpoint);
    Bytes block(10000);
    // The values wrap after 255, so the block repeats every 256 bytes. Its order can still be
    // checked by comparing it whole.
    std::iota(block.begin(), block.end(), 0);
    ASSERT_TRUE(writer.SetWriteBuffer(block.data(), 10000));
    ASSERT_TRUE(writer.AllocateThreadBuffers(4096, 64));
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.bufferExits_, 1);
    // 10000 bytes in buffers of 4096 make two full transfers and a rest of 10000 - 8192 = 1808.
    EXPECT_EQ(sensor->WriteSizes(), (std::vector<std::uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(sensor->ReceivedBytes(), block);
    EXPECT_TRUE(host.Errors().empty());
    // The buffers are back in the pool by the time the exit hook runs, so the count can be checked
    // without joining first.
    EXPECT_EQ(writer.Pool().FreeCount(), 64u);
    // The writer ended by itself: shutting it down finds nothing to stop, and it can start again.
    EXPECT_TRUE(writer.ShutdownThread());
    EXPECT_EQ(host.BufferExits(), 1);
    // Setting a block again starts from its beginning with the new length. The buffers allocated
    // for the first run are still there and serve the second.
    ASSERT_TRUE(writer.SetWriteBuffer(block.data(), 100));
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.bufferExits_, 2);
    EXPECT_EQ(sensor->WriteSizes().back(), 100u);
}

// A writer whose exit hook stops and restarts itself, as a callback on the writer thread might.
class SelfStoppingWriter final : public CUsbDriverWriter {
public:
    std::atomic<int> exits{0};
    std::atomic<bool> restartRefused{false}, stopSucceeded{false};
    // The derived destructor has to join the worker. Once the base destructor runs, the overridden
    // hooks are gone, and a live worker would call into a destroyed object.
    ~SelfStoppingWriter() override { ShutdownThread(); }

protected:
    void PrepareBuffer(CUsbDriverBuffer& b) override
    {
        // No bytes together with the end mark lets the loop finish without a transfer, which is
        // why the test can run this writer without binding it to a pipe.
        b.bytesToTransfer = 0;
        b.endOfData = true;
    }
    void OnWorkerExit() override
    {
        // This call comes from the worker itself, which cannot join its own thread. It must return
        // true without waiting.
        stopSucceeded = ShutdownThread();
        // The worker still counts as running inside its exit hook, so a start is refused. A start
        // that succeeded here would run the hook again and raise exits above 1.
        restartRefused = !StartThread(3);
        ++exits;
    }
};

TEST(WorkerThread, HooksOnTheWorkerCannotJoinOrReplaceIt)
{
    SelfStoppingWriter writer;
    ASSERT_TRUE(writer.AllocateThreadBuffers(16, 1));
    ASSERT_TRUE(writer.StartThread(3));
    EXPECT_TRUE(writer.ShutdownThread());  // joins; the hooks ran on the worker before
    EXPECT_EQ(writer.exits.load(), 1);
    EXPECT_TRUE(writer.stopSucceeded.load());
    EXPECT_TRUE(writer.restartRefused.load());
}

TEST_F(SimPipes, AWriterWithNothingToSendEndsWithoutASubmit)
{
    CBufferWriterThread empty(host);
    Bind(empty, usbio::kSimOutEndpoint);
    // A null pointer is accepted together with a length of zero. The last check of this test shows
    // that it is refused with any bytes to send, here 10.
    ASSERT_TRUE(empty.SetWriteBuffer(nullptr, 0));
    ASSERT_TRUE(empty.AllocateThreadBuffers(4096, 4));
    ASSERT_TRUE(empty.StartThread(3));
    host.WaitExits(host.bufferExits_, 1);

    // No block set at all: the pool buffers are not sent with whatever they held.
    CBufferWriterThread unset(host);
    ASSERT_TRUE(unset.AllocateThreadBuffers(4096, 4));
    ASSERT_TRUE(unset.StartThread(3));
    host.WaitExits(host.bufferExits_, 2);

    // Buffers that hold nothing cannot carry the block forward: the writer ends instead of
    // sending empty transfers for ever. Its exit hook runs before the worker counts as ended,
    // so it is joined before its pool changes.
    empty.ShutdownThread();
    empty.FreeThreadBuffers();
    // With a size of 0 a buffer can hold no part of the 10-byte block, so the writer could not
    // make progress.
    ASSERT_TRUE(empty.AllocateThreadBuffers(0, 4));
    const Bytes block(10, 0x55);
    ASSERT_TRUE(empty.SetWriteBuffer(block.data(), 10));
    ASSERT_TRUE(empty.StartThread(3));
    bool ended = false;
    // The wait is bounded to 5000 rounds of about one millisecond, so a writer that does not end
    // fails the test and does not hang it. The third exit is expected because the two runs above
    // counted one each.
    for (int i = 0; i < 5000 && !ended; ++i) {
        ended = host.BufferExits() == 3;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The writer is stopped before the checks. If it did not end by itself, this also keeps it
    // from sending while they run.
    empty.ShutdownThread();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(sensor->WriteSizes().empty());
    EXPECT_TRUE(host.Errors().empty());

    // A length without data is refused.
    EXPECT_FALSE(empty.SetWriteBuffer(nullptr, 10));
}

TEST_F(SimPipes, ARepeatingWriterRunsUntilItIsShutDown)
{
    CBufferWriterThread writer(host);
    Bind(writer, usbio::kSimOutEndpoint);
    // The flag is set before the start. Otherwise the writer could reach the end of the block and
    // finish before it saw the flag.
    host.repeat = true;
    const Bytes block = {'a', 'b', 'c'};
    ASSERT_TRUE(writer.SetWriteBuffer(block.data(), 3));
    ASSERT_TRUE(writer.AllocateThreadBuffers(2, 4));
    ASSERT_TRUE(writer.StartThread(3));
    // Thirty bytes are ten passes over the three-byte block, enough to show that it starts again
    // from the front.
    while (sensor->ReceivedBytes().size() < 30)
        std::this_thread::yield();
    EXPECT_TRUE(writer.ShutdownThread());
    EXPECT_FALSE(writer.IsRunning());
    EXPECT_EQ(host.BufferExits(), 1);
    const Bytes received = sensor->ReceivedBytes();
    // The stream may stop in the middle of a block, since the shutdown can come at any moment.
    // Comparing with block[i % 3] works for any length and also covers the wrap with two-byte
    // buffers.
    for (std::size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i], block[i % 3]) << i;
}

TEST_F(SimPipes, TheReaderHandsEveryRecordOverInOrder)
{
    CReaderThread reader(host);
    Bind(reader, usbio::kSimInEndpoint);
    // A 64-byte buffer has room for four 16-byte records, and 64 buffers allow as many reads to be
    // pending. The order must hold across all of them.
    ASSERT_TRUE(reader.AllocateThreadBuffers(64, 64));
    ASSERT_TRUE(reader.StartThread(5));
    EXPECT_FALSE(reader.StartThread(5));  // already running

    constexpr std::uint32_t kCount = 3000;
    std::thread sensorSide([&] {
        for (std::uint32_t i = 0; i < kCount; ++i)
            sensor->QueueRecord(Numbered(i));
    });
    sensorSide.join();
    // The wait comes before the shutdown because stopping the reader cancels its pending reads.
    host.WaitReceived(kCount * 16);
    EXPECT_TRUE(reader.ShutdownThread());
    EXPECT_EQ(host.ReaderExits(), 1);

    const Bytes received = host.Received();
    ASSERT_EQ(received.size(), kCount * 16);
    for (std::uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(usbio::GetU32(&received[i * 16 + 4]), i);
    // Deliveries may differ in size, depending on how many records a read found, but none may
    // split a record.
    for (std::uint32_t bytes : host.Deliveries())
        EXPECT_EQ(bytes % 16, 0u);
}

TEST_F(SimPipes, AReadOfFortyBytesCarriesTwoWholeRecords)
{
    // The records are queued before the reader starts, so the first read finds all three waiting.
    for (int i = 0; i < 3; ++i)
        sensor->QueueRecord(Numbered(static_cast<std::uint32_t>(i)));
    CReaderThread reader(host);
    Bind(reader, usbio::kSimInEndpoint);
    // 40 bytes hold two records (32 bytes) with 8 to spare, and the spare part must not receive
    // half of the third. With a single buffer the third record has to wait for the next read,
    // which gives deliveries of 32 and 16.
    ASSERT_TRUE(reader.AllocateThreadBuffers(40, 1));
    ASSERT_TRUE(reader.StartThread(5));
    host.WaitReceived(48);
    reader.ShutdownThread();
    const auto deliveries = host.Deliveries();
    ASSERT_GE(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0], 32u);
    EXPECT_EQ(deliveries[1], 16u);
}

TEST_F(SimPipes, NothingIsDeliveredWhileTheDeliverFlagIsClear)
{
    host.deliver = false;
    CReaderThread reader(host);
    Bind(reader, usbio::kSimInEndpoint);
    ASSERT_TRUE(reader.AllocateThreadBuffers(16, 2));
    ASSERT_TRUE(reader.StartThread(5));
    sensor->QueueRecord(Numbered(1));
    // The pool has two buffers, so two pending reads mean that neither is still being handled.
    // Only then does an empty Received() prove that the record was dropped.
    while (sensor->PendingReads() != 2)  // the buffer came back and was submitted again
        std::this_thread::yield();
    reader.ShutdownThread();
    EXPECT_TRUE(host.Received().empty());
}

// Counts the hooks of a reader whose pipe is aborted.
class CountingReader final : public CUsbDriverReader {
public:
    std::mutex mutex;
    std::vector<std::pair<char, Status>> calls;
    ~CountingReader() override { ShutdownThread(); }

protected:
    // The letter and the status are logged in call order, which shows that the error hook runs
    // before the data hook for the same buffer.
    void OnBufferError(CUsbDriverBuffer& b) override
    {
        std::lock_guard lock(mutex);
        calls.push_back({'E', b.status});
    }
    void OnDataReady(CUsbDriverBuffer& b) override
    {
        std::lock_guard lock(mutex);
        calls.push_back({'D', b.status});
    }
};

TEST_F(SimPipes, AnAbortedReaderDrainsEveryPendingBufferThroughItsHooks)
{
    CountingReader reader;
    Bind(reader, usbio::kSimInEndpoint);
    ASSERT_TRUE(reader.AllocateThreadBuffers(16, 8));
    ASSERT_TRUE(reader.StartThread(5));
    // All eight reads must be pending before the shutdown, so that there are eight to cancel and
    // the number of calls is exact.
    while (sensor->PendingReads() != 8)
        std::this_thread::yield();
    EXPECT_TRUE(reader.ShutdownThread());
    EXPECT_FALSE(reader.IsRunning());
    // Eight buffers with two hook calls each make 16. The list is read without its mutex because
    // the shutdown has already joined the worker.
    ASSERT_EQ(reader.calls.size(), 16u);
    for (std::size_t i = 0; i < 16; i += 2) {
        EXPECT_EQ(reader.calls[i], std::make_pair('E', kStatusCancelled));
        EXPECT_EQ(reader.calls[i + 1], std::make_pair('D', kStatusCancelled));
    }
    // A cancelled buffer also goes back to the pool, so none is lost when a reader is aborted.
    EXPECT_EQ(reader.Pool().FreeCount(), 8u);
    EXPECT_EQ(sensor->PendingReads(), 0u);
}

TEST_F(SimPipes, RemovalEndsTheReaderByItsErrorCount)
{
    CReaderThread reader(host);
    Bind(reader, usbio::kSimInEndpoint);
    ASSERT_TRUE(reader.AllocateThreadBuffers(16, 4));
    // The argument of StartThread is the longest run of failures the loop tolerates: with 5, the
    // sixth in a row ends it. Reads still in flight then are reported as well, so the test below
    // asks for at least six errors and not for an exact number.
    ASSERT_TRUE(reader.StartThread(5));
    while (sensor->PendingReads() != 4)
        std::this_thread::yield();
    backend.Remove(sensor);
    host.WaitExits(host.readerExits_, 1);
    const auto errors = host.Errors();
    ASSERT_GE(errors.size(), 6u);  // more than five failures in a row
    for (Status s : errors)
        EXPECT_EQ(s, usbio::kStatusDeviceRemoved);
    EXPECT_EQ(host.Contexts()[0], "Pipe 0x81: ");
    // The reader has already ended by itself. Shutting it down still succeeds and does not run the
    // exit hook a second time.
    EXPECT_TRUE(reader.ShutdownThread());
    EXPECT_EQ(host.ReaderExits(), 1);
}

TEST_F(SimPipes, AStalledPipeEndsTheWriterAndIsReported)
{
    sensor->SetPipeStall(usbio::kSimOutEndpoint, true);
    CBufferWriterThread writer(host);
    Bind(writer, usbio::kSimOutEndpoint);
    // Repeating keeps data coming after the 100 bytes, so it is the failures that end the loop and
    // not the end of the block.
    host.repeat = true;
    const Bytes block(100, 7);
    ASSERT_TRUE(writer.SetWriteBuffer(block.data(), 100));
    ASSERT_TRUE(writer.AllocateThreadBuffers(64, 2));
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.bufferExits_, 1);
    // Four failures in a row end the loop; the one still in flight is reported as it drains.
    EXPECT_EQ(host.Errors(), (std::vector<Status>(5, usbio::kStatusStallPid)));
    EXPECT_TRUE(sensor->ReceivedBytes().empty());
}

TEST_F(SimPipes, ASensorRemovedDuringABlockLeavesNoFailedWriteUnreported)
{
    CBufferWriterThread writer(host);
    Bind(writer, usbio::kSimOutEndpoint);
    // The hook's numbers start at 0, so the sensor disappears during the second write. That write
    // still arrives, which gives the two times 4096 bytes expected below.
    sensor->SetWriteHook([&](std::uint32_t number) {
        if (number == 1)
            backend.Remove(sensor);
    });
    const Bytes block(10 * 4096, 3);
    ASSERT_TRUE(writer.SetWriteBuffer(block.data(), static_cast<std::uint32_t>(block.size())));
    // There are more buffers than the ten writes the block needs, so the writer does not have to
    // wait for a free one.
    ASSERT_TRUE(writer.AllocateThreadBuffers(4096, 64));
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.bufferExits_, 1);
    EXPECT_EQ(sensor->ReceivedBytes().size(), 2u * 4096u);
    // Ten writes less the two that arrived leave eight failures. Four in a row already end the
    // loop at a limit of 3, so the other four reports come from writes handed out before it ended.
    EXPECT_EQ(host.Errors(), (std::vector<Status>(8, usbio::kStatusDeviceRemoved)));
    EXPECT_EQ(host.Contexts()[0], "Pipe 0x81: ");
}

TEST_F(SimPipes, ShutdownFromAnyStateJoinsCleanly)
{
    CReaderThread never(host);
    // Shutting down a worker that was never started counts as success.
    EXPECT_TRUE(never.ShutdownThread());
    {
        CReaderThread reader(host);
        Bind(reader, usbio::kSimInEndpoint);
        ASSERT_TRUE(reader.AllocateThreadBuffers(16, 4));
        ASSERT_TRUE(reader.StartThread(5));
        EXPECT_FALSE(reader.AllocateThreadBuffers(16, 4));  // the worker owns the pool now
        EXPECT_TRUE(reader.ShutdownThread());
        // A second shutdown in a row changes nothing and returns true. The exit count of 2 below
        // comes from the two starts.
        EXPECT_TRUE(reader.ShutdownThread());
        // The pool outlives a shutdown, so the restart needs no new allocation.
        ASSERT_TRUE(reader.StartThread(5));
        // Destroyed while running: the destructor stops and joins it.
    }
    EXPECT_EQ(host.ReaderExits(), 2);
    EXPECT_EQ(sensor->PendingReads(), 0u);
}

TEST_F(SimPipes, TheFileWriterSendsTheFileAfterTheSkippedBytes)
{
    const qpx_test::TempFolder folder("file_writer");
    const std::filesystem::path path = folder.File("image.bin");
    Bytes content(10000);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so data sent from a start other than
    // offset 100 would differ unless it were off by a multiple of 256.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the writer opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), 10000);

    CFileWriterThread writer(host);
    Bind(writer, usbio::kSimOutEndpoint);
    EXPECT_FALSE(writer.OpenFile((path.string() + ".missing"), 0));
    // The skip may not go beyond the file's end: 10001 is one more than its 10000 bytes.
    EXPECT_FALSE(writer.OpenFile(path.string(), 10001));
    ASSERT_TRUE(writer.OpenFile(path.string(), 100));
    EXPECT_EQ(writer.GetProgress(), 0u);
    ASSERT_TRUE(writer.AllocateThreadBuffers(4096, 64));
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.fileExits_, 1);
    // Skipping 100 bytes leaves 9900, which is two transfers of 4096 and one of 1708.
    EXPECT_EQ(sensor->WriteSizes(), (std::vector<std::uint32_t>{4096, 4096, 1708}));
    EXPECT_EQ(sensor->ReceivedBytes(), Bytes(content.begin() + 100, content.end()));
    // Progress is measured against the whole file, skipped bytes included, so it ends at 99 and
    // not at 100.
    EXPECT_EQ(writer.GetProgress(), 99u);  // 9900 of 10000 bytes

    // The file was closed at the end: a new start sends nothing.
    EXPECT_TRUE(writer.ShutdownThread());
    ASSERT_TRUE(writer.StartThread(3));
    host.WaitExits(host.fileExits_, 2);
    EXPECT_EQ(sensor->WriteSizes().size(), 3u);
}

TEST_F(SimPipes, ABoundedWaitTimesOutOnTheClockAndLeavesTheReadPending)
{
    // Time-outs in this test are measured on the virtual clock, so they need not pass in real
    // time.
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock(clock);
    CUsbDriverPipe pipe;
    Bind(pipe, usbio::kSimInEndpoint);
    CUsbDriverBuffer buffer(16);
    buffer.bytesToTransfer = 16;
    ASSERT_TRUE(pipe.SubmitRead(buffer));
    EXPECT_EQ(buffer.status, usbio::kErrorIoPending);
    // A time-out ends the wait but not the transfer. The buffer stays with the pipe and must live
    // on until the read completes.
    EXPECT_EQ(pipe.WaitForCompletion(buffer, 100), kStatusTimeout);
    EXPECT_EQ(buffer.status, usbio::kErrorIoPending);
    sensor->SendKeepAlive();
    // The keep-alive record completes the read submitted above, so no second submit is needed.
    EXPECT_EQ(pipe.WaitForCompletion(buffer, 100), 0u);
    EXPECT_EQ(buffer.bytesTransferred, 16u);
    EXPECT_EQ(buffer.data[0], 'z');

    // The synchronous read gives up after its time-out and cancels the transfer.
    std::uint8_t data[16];
    // The length goes in as the room in data and comes back as the bytes read, which is zero after
    // a time-out. The read must be cancelled by then, because data is a local array that a late
    // completion would write into.
    std::uint32_t length = 16;
    EXPECT_EQ(pipe.ReadSync(data, length, 50), kStatusTimeout);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(sensor->PendingReads(), 0u);
    std::uint32_t written = 5;
    CUsbDriverPipe out;
    Bind(out, usbio::kSimOutEndpoint);
    EXPECT_EQ(out.WriteSync("*trg\n", written, 50), 0u);
    EXPECT_EQ(written, 5u);
}

TEST_F(SimPipes, SubmittingOnAnUnboundOrClosedPipeFailsAtOnce)
{
    CUsbDriverPipe pipe;
    CUsbDriverBuffer buffer(16);
    buffer.bytesToTransfer = 16;
    EXPECT_FALSE(pipe.SubmitRead(buffer));
    EXPECT_EQ(buffer.status, kStatusDeviceNotOpen);
    // Nothing was submitted, so the wait has to return the buffer's stored status at once. An
    // infinite wait on it would otherwise hang.
    EXPECT_EQ(pipe.WaitForCompletion(buffer, kInfinite), kStatusDeviceNotOpen);
    // Opening the device without binding a pipe changes the reason from not open to not bound.
    ASSERT_EQ(pipe.OpenDriverDevice(0, nullptr, nullptr), 0u);
    EXPECT_FALSE(pipe.SubmitWrite(buffer));
    EXPECT_EQ(buffer.status, usbio::kStatusNotBound);
}

// A pipe whose transfers complete with a scripted status each, then with a failure.
class ScriptedBackend final : public usbio::Backend {
public:
    std::mutex mutex;
    std::vector<Status> script;
    std::size_t next = 0;

    class Handle final : public usbio::DeviceHandle {
    public:
        // The handle keeps a reference to the backend, so the backend must outlive any handle it
        // gave out.
        explicit Handle(ScriptedBackend& b) : b_(b) {}
        Status Ioctl(std::uint32_t code, const std::uint8_t*, std::uint32_t, std::uint8_t* out, std::uint32_t,
                     std::uint32_t* returned) override
        {
            // Only this request gets data written to out. Other requests also succeed, and the
            // returned count is zero for all of them.
            if (code == usbio::kIoctlGetDriverInfo)
                usbio::DriverInfo{{}, 0x141, 0, 0, 0}.Write(out);
            if (returned)
                *returned = 0;
            return 0;
        }
        Status SubmitRead(usbio::Transfer& t) override { return Complete(t); }
        Status SubmitWrite(usbio::Transfer& t) override { return Complete(t); }
        Status CancelIo() override { return 0; }

    private:
        Status Complete(usbio::Transfer& t)
        {
            Status s;
            {
                std::lock_guard lock(b_.mutex);
                // Once the script is used up, a transfer fails with the same code as F in the test
                // below, so a loop under test comes to an end.
                s = b_.next < b_.script.size() ? b_.script[b_.next] : 0xE0000005;
                ++b_.next;
            }
            // The lock is released before the completion is signalled, so other code does not run
            // under it. A success reports the full length and a failure no bytes.
            t.Complete(s, s == 0 ? t.Length() : 0);
            // The submit answers pending even though the transfer is already complete, so the
            // result reaches the writer by way of the completion.
            return usbio::kErrorIoPending;
        }
        ScriptedBackend& b_;
    };

    Status EnumerateInterfaces(const usbio::Guid&, std::vector<std::string>&) override { return 0; }
    Status Open(const std::string&, std::unique_ptr<usbio::DeviceHandle>& h) override
    {
        h = std::make_unique<Handle>(*this);
        return 0;
    }
    std::uint32_t RegisterNotification(const usbio::Guid&, usbio::DeviceChangeSink*) override { return 1; }
    void UnregisterNotification(std::uint32_t) override {}
};

TEST(ErrorCount, TheLoopEndsOnlyWhenConsecutiveFailuresExceedTheMaximum)
{
    constexpr Status F = 0xE0000005, P = kStatusPowerDownCancelled;
    struct Case {
        const char* name;
        std::vector<Status> script;  // then failures for ever
        std::size_t reported;        // failures reported before the loop ends
    };
    // The limit is 3, so the fourth counted failure ends the loop. In mixed, F P F counts two, the
    // success resets to zero, F F P F counts three, and the first failure after the script is the
    // fourth. Seven failures from the script and that one make 8 reports. A power-down status is
    // reported but neither raises nor resets the count.
    const Case cases[] = {
        {"fourFailuresEndIt", {}, 4},
        {"aSuccessResetsTheCount", {F, F, F, 0}, 7},
        {"powerDownNeverCounts", {P, P, P, P, P}, 9},
        {"mixed", {F, P, F, 0, F, F, P, F}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBackend backend;
        backend.script = c.script;
        usbio::ScopedBackend scoped(backend);
        FakeHost host;
        host.repeat = true;
        CBufferWriterThread writer(host);
        ASSERT_EQ(writer.BindPipe(0, 1, nullptr, nullptr), 0u);
        const Bytes block(10, 1);
        ASSERT_TRUE(writer.SetWriteBuffer(block.data(), 10));
        // A single buffer means one transfer at a time. Results arrive in script order, and
        // nothing is left in flight to add reports, so the count is exact.
        ASSERT_TRUE(writer.AllocateThreadBuffers(16, 1));
        ASSERT_TRUE(writer.StartThread(3));
        host.WaitExits(host.bufferExits_, 1);
        EXPECT_EQ(host.Errors().size(), c.reported);
    }
}

}  // namespace
}  // namespace fenwold
