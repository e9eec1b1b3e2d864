// Bytes per second through the updater's block writer, file writer and reader threads against a
// simulated sensor that answers at once (no write delay, no traffic record), next to std::memcpy of
// the same bytes. The pools are the ones the updater uses: 64 x 4096 bytes for the writers, 64 x 64
// bytes (the IN pipe's packet size) for the reader. Wall time, since the work runs on the workers.
#include <benchmark/benchmark.h>

#include "usb/transfer.h"
#include "usbio/records.h"
#include "usbio/sim.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using fenwold::Status;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWriterBufferSize = 4096;
constexpr std::uint32_t kWriterBufferCount = 64;
constexpr std::uint32_t kReaderBufferSize = usbio::kSimMaxPacketSize;
constexpr std::uint32_t kReaderBufferCount = 64;
constexpr std::uint32_t kRecordSize = 16;
// The simulated sensor keeps at most 65536 records and drops the rest, so the reader is fed at
// most this much ahead of what it has handed over.
constexpr std::uint32_t kRecordWindow = 32768;

// Data as a firmware image might look, without line feeds: the simulated sensor takes a line
// feed as the end of a command line and would start answering commands.
Bytes Payload(std::size_t size)
{
    Bytes data(size);
    std::uint32_t x = 0x12345678;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
        if (b == '\n')
            b = 0x0B;
    }
    return data;
}

// The sensor device's side of the threads: counts what arrives and when a thread ends.
class CountingHost final : public fenwold::ITransferHost {
public:
    void OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes) override
    {
        benchmark::DoNotOptimize(data);
        const std::uint64_t total = received_.fetch_add(bytes) + bytes;
        if (total >= awaited_.load()) {
            { std::lock_guard lock(mutex_); }
            changed_.notify_all();
        }
    }
    // Stopping the reader cancels its pending reads; those are not failures of the transfer.
    void ReportError(Status status, const char*) override
    {
        if (status != usbio::kStatusCancelled)
            errors_.fetch_add(1);
    }
    void OnReaderExit() override { Exited(); }
    void OnBufferWriterExit() override { Exited(); }
    void OnFileWriterExit() override { Exited(); }
    bool RepeatTransmission() const override { return false; }
    bool Deliver() const override { return true; }
    std::string PipeName() const override { return "Pipe 0x81: "; }

    void WaitExits(int n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return exits_ >= n; });
    }
    // Sleeps until `bytes` have arrived in all, so that the waiting thread takes no time from
    // the reader.
    void WaitReceived(std::uint64_t bytes)
    {
        std::unique_lock lock(mutex_);
        awaited_.store(bytes);
        changed_.wait(lock, [&] { return received_.load() >= bytes; });
        awaited_.store(kNothingAwaited);
    }
    std::uint64_t Received() const { return received_.load(); }
    int Errors() const { return errors_.load(); }

private:
    void Exited()
    {
        {
            std::lock_guard lock(mutex_);
            ++exits_;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int exits_ = 0;
    static constexpr std::uint64_t kNothingAwaited = ~std::uint64_t{0};
    std::atomic<std::uint64_t> received_{0};
    std::atomic<std::uint64_t> awaited_{kNothingAwaited};
    std::atomic<int> errors_{0};
};

// One configured simulated sensor that keeps nothing of the traffic and never delays.
struct Bench {
    usbio::SimBackend backend{{{"QPX-W83", "1", ""}}};
    usbio::ScopedBackend scoped{backend};
    std::shared_ptr<usbio::SimulatedSensor> sensor = backend.Sensor(0);
    fenwold::CUsbDriverDevice control;
    CountingHost host;

    bool Ready(benchmark::State& state)
    {
        sensor->SetRecordTraffic(false);
        sensor->SetWriteDelay(0);
        usbio::SetConfigurationRecord config;
        config.numberOfInterfaces = 1;
        config.interfaces[0] = {0, 0, kWriterBufferSize};
        if (control.OpenDriverDevice(0, nullptr, nullptr) != 0 || control.SetConfiguration(config) != 0) {
            state.SkipWithError("the simulated sensor could not be configured");
            return false;
        }
        return true;
    }

    bool Bind(benchmark::State& state, fenwold::CUsbDriverPipe& pipe, std::uint8_t endpoint)
    {
        if (pipe.BindPipe(0, endpoint, nullptr, nullptr) != 0 || pipe.PipeFollowUp() != 0) {
            state.SkipWithError("the pipe could not be bound");
            return false;
        }
        return true;
    }

    void Check(benchmark::State& state)
    {
        if (host.Errors() != 0)
            state.SkipWithError("a transfer failed");
    }
};

void BM_Memcpy(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes source = Payload(size);
    Bytes target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_BufferWriter(benchmark::State& state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const Bytes block = Payload(size);
    Bench bench;
    if (!bench.Ready(state))
        return;
    fenwold::CBufferWriterThread writer(bench.host);
    if (!bench.Bind(state, writer, usbio::kSimOutEndpoint))
        return;
    if (!writer.AllocateThreadBuffers(kWriterBufferSize, kWriterBufferCount)) {
        state.SkipWithError("no buffers");
        return;
    }
    int runs = 0;
    for (auto _ : state) {
        // Taking the block is a copy the caller pays once per send; it is timed with the send.
        if (!writer.SetWriteBuffer(block.data(), size) || !writer.StartThread(3)) {
            state.SkipWithError("the writer did not start");
            break;
        }
        bench.host.WaitExits(++runs);
        writer.ShutdownThread();  // joins the worker that ended by itself, as a new send would
    }
    bench.Check(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void BM_FileWriter(benchmark::State& state)
{
    const auto size = static_cast<std::uint32_t>(state.range(0));
    const auto path = std::filesystem::temp_directory_path() /
                      ("qpx_usb_transfer_bench_" + std::to_string(::getpid()) + ".bin");
    {
        const Bytes content = Payload(size);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), size);
    }
    Bench bench;
    if (bench.Ready(state)) {
        fenwold::CFileWriterThread writer(bench.host);
        if (bench.Bind(state, writer, usbio::kSimOutEndpoint) &&
            writer.AllocateThreadBuffers(kWriterBufferSize, kWriterBufferCount)) {
            int runs = 0;
            for (auto _ : state) {
                if (!writer.OpenFile(path.string(), 0) || !writer.StartThread(3)) {
                    state.SkipWithError("the file writer did not start");
                    break;
                }
                bench.host.WaitExits(++runs);
                writer.ShutdownThread();
            }
            bench.Check(state);
        }
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

usbio::SensorRecordBytes Record(std::uint32_t n)
{
    usbio::SensorRecordBytes r{};
    r[0] = 'N';
    usbio::PutU32(&r[4], n);
    return r;
}

// The sensor's output buffer is full when the reader starts: the reader alone sets the pace.
void BM_ReaderDrain(benchmark::State& state)
{
    constexpr std::uint32_t kRecords = 65536;
    Bench bench;
    if (!bench.Ready(state))
        return;
    fenwold::CReaderThread reader(bench.host);
    if (!bench.Bind(state, reader, usbio::kSimInEndpoint))
        return;
    if (!reader.AllocateThreadBuffers(kReaderBufferSize, kReaderBufferCount)) {
        state.SkipWithError("no buffers");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (std::uint32_t i = 0; i < kRecords; ++i)
            bench.sensor->QueueRecord(Record(i));
        const std::uint64_t target = bench.host.Received() + std::uint64_t{kRecords} * kRecordSize;
        state.ResumeTiming();
        if (!reader.StartThread(5)) {
            state.SkipWithError("the reader did not start");
            break;
        }
        bench.host.WaitReceived(target);
        reader.ShutdownThread();
    }
    bench.Check(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords * kRecordSize);
}

// The sensor hands records over one at a time as they come, here as fast as this thread can queue
// them, never more than the output buffer holds ahead of the reader.
void BM_ReaderStreaming(benchmark::State& state)
{
    constexpr std::uint32_t kRecords = 65536;
    Bench bench;
    if (!bench.Ready(state))
        return;
    fenwold::CReaderThread reader(bench.host);
    if (!bench.Bind(state, reader, usbio::kSimInEndpoint))
        return;
    if (!reader.AllocateThreadBuffers(kReaderBufferSize, kReaderBufferCount) || !reader.StartThread(5)) {
        state.SkipWithError("the reader did not start");
        return;
    }
    std::uint64_t queued = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kRecords; ++i) {
            if (queued - bench.host.Received() / kRecordSize >= kRecordWindow)
                bench.host.WaitReceived((queued - kRecordWindow / 2) * kRecordSize);
            bench.sensor->QueueRecord(Record(i));
            ++queued;
        }
        bench.host.WaitReceived(queued * kRecordSize);
    }
    reader.ShutdownThread();
    bench.Check(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kRecords * kRecordSize);
}

constexpr std::int64_t kOneMiB = 1 << 20;
constexpr std::int64_t kSixteenMiB = 16 << 20;

BENCHMARK(BM_Memcpy)->Arg(kOneMiB)->Arg(kSixteenMiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BufferWriter)->Arg(kOneMiB)->Arg(kSixteenMiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileWriter)->Arg(kOneMiB)->Arg(kSixteenMiB)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderDrain)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderStreaming)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
