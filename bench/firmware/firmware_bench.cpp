// The image checksum byte by byte (as the file format defines it) and in blocks, next to zlib's
// crc32 on the same 1 MiB and 64 MiB buffers; and a 1 MiB image through the updater's file
// writer into the simulated boot loader whose OUT pipe runs at a set bandwidth, reported as the
// share of that bandwidth reached ("of_bandwidth", goal at least 0.9). Wall time on the real clock.
#include <benchmark/benchmark.h>

#include "formats/crc32.h"
#include "usb/transfer.h"
#include "usbio/records.h"
#include "usbio/sim.h"

#include <zlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed start value gives the same bytes on every run, so the three checksum benchmarks and the
// image all work on repeatable data. The multiplier and the increment are both odd, so the lowest
// bit of x merely alternates; taking the top eight bits avoids such short cycles.
Bytes Payload(std::size_t size)
{
    Bytes data(size);
    std::uint32_t x = 0x12345678;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

void BM_Crc32ByteByByte(benchmark::State& state)
{
    const Bytes data = Payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A new object for each pass restarts the checksum, so every iteration does the same work
        // on the same buffer.
        updater::CCrc32 crc;
        for (const std::uint8_t b : data)
            crc.Update(b);
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32Blocks(benchmark::State& state)
{
    const Bytes data = Payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        updater::CCrc32 crc;
        crc.Update(data.data(), data.size());
        benchmark::DoNotOptimize(crc.Value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const Bytes data = Payload(static_cast<std::size_t>(state.range(0)));
    // The length goes to zlib as a uInt; the largest buffer here, 64 MiB or 67,108,864 bytes,
    // fits. The result goes straight to DoNotOptimize, without which the compiler could drop the
    // call.
    for (auto _ : state)
        benchmark::DoNotOptimize(::crc32(0L, data.data(), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The device object's side of the writer thread: only its end matters here.
class WriterHost final : public fenwold::ITransferHost {
public:
    void OnRecordsArrived(const std::uint8_t*, std::uint32_t) override {}
    // Failures are only counted here. The benchmark looks at the count after its loop and then
    // marks the whole run as failed, so a speed reached with failed transfers is not reported as a
    // result.
    void ReportError(fenwold::Status, const char*) override { ++errors; }
    void OnReaderExit() override {}
    void OnBufferWriterExit() override {}
    // Exits are counted rather than flagged, so one that comes before the benchmark starts to wait
    // is not lost. The lock is released before the notification, so the woken thread need not wait
    // for it.
    void OnFileWriterExit() override
    {
        {
            std::lock_guard lock(mutex);
            ++exits;
        }
        changed.notify_all();
    }
    bool RepeatTransmission() const override { return false; }
    bool Deliver() const override { return true; }
    std::string PipeName() const override { return "Pipe 0x01: "; }

    // Waits until n exits in total have been counted since the host was made, not n further ones.
    // It returns at once if they have already happened, and there is no timeout.
    void WaitExits(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return exits >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int exits = 0;
    int errors = 0;
};

// Sends a request with no data stage: the buffer is null and the length zero, so everything it
// says is in request, value and index. Callers take a status of 0 as success.
fenwold::Status VendorOut(fenwold::CUsbDriverDevice& control, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index)
{
    usbio::VendorRequestRecord record;
    record.flags = usbio::VendorRequestRecord::kFlagOut;
    record.request = request;
    record.value = value;
    record.index = index;
    std::uint32_t length = 0;
    return control.ClassOrVendorOutRequest(nullptr, length, record);
}

void BM_ImageIntoBootLoader(benchmark::State& state)
{
    constexpr std::uint32_t kImageSize = 1 << 20;
    const auto bandwidth = static_cast<std::uint32_t>(state.range(0));
    // The process id in the name keeps two benchmark processes running at once from writing the
    // same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qpx_firmware_bench_" + std::to_string(::getpid()) + ".bin");
    {
        const Bytes image = Payload(kImageSize);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the writer opens it by name.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), kImageSize);
    }
    usbio::SimBackend backend{{{"QPX-W83", "1", ""}}};
    usbio::ScopedBackend scoped{backend};
    auto sensor = backend.Sensor(0);
    sensor->SetRecordTraffic(false);
    WriterHost host;
    {
        // This device lives only in the inner block, so it is destroyed before control opens the
        // same index 0 below.
        fenwold::CUsbDriverDevice starter;
        if (starter.OpenDriverDevice(0, nullptr, nullptr) != 0 || VendorOut(starter, 0, 0, 1) != 0) {
            state.SkipWithError("the boot loader did not start");
            return;
        }
    }
    // The limit is set only after the start request, and before the first download.
    sensor->SetBandwidth(bandwidth);
    fenwold::CUsbDriverDevice control;
    usbio::SetConfigurationRecord config;
    config.numberOfInterfaces = 1;
    config.interfaces[0] = {0, 0, 4096};
    fenwold::CFileWriterThread writer(host);
    // The chain stops at the first failure, so the order matters: the device is opened, then
    // configured, then the pipe is bound, and only then are the thread's buffers allocated.
    if (control.OpenDriverDevice(0, nullptr, nullptr) != 0 || control.SetConfiguration(config) != 0 ||
        writer.BindPipe(0, usbio::kSimOutEndpoint, nullptr, nullptr) != 0 ||
        !writer.AllocateThreadBuffers(4096, 64)) {
        state.SkipWithError("the boot loader could not be configured");
        return;
    }
    int runs = 0;
    for (auto _ : state) {
        VendorOut(control, 3, 0, 64);  // a new download each time, so the image never piles up
        if (!writer.OpenFile(path.string(), 0) || !writer.StartThread(3)) {
            state.SkipWithError("the file writer did not start");
            break;
        }
        // The exit count is never reset, so the target grows with the runs: the third iteration
        // waits for a total of three exits. Opening the file, sending it and shutting the thread
        // down are all inside the timed loop.
        host.WaitExits(++runs);
        writer.ShutdownThread();
    }
    if (host.errors != 0)
        state.SkipWithError("a transfer failed");
    std::filesystem::remove(path);
    const double bytes = static_cast<double>(state.iterations()) * kImageSize;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // Bytes over bandwidth is the ideal time in seconds, and kIsRate divides it by the measured
    // time, which leaves the share reached. One image at 1,216,000 B/s needs 0.862 s; if it took
    // 0.9 s, the counter would show about 0.96.
    state.counters["of_bandwidth"] = benchmark::Counter(bytes / bandwidth, benchmark::Counter::kIsRate);
}

constexpr std::int64_t kOneMiB = 1 << 20;
constexpr std::int64_t kSixtyFourMiB = 64 << 20;
constexpr std::int64_t kFullSpeedBulk = 1216000;    // B/s: 19 packets of 64 bytes per 1 ms frame
constexpr std::int64_t kHighSpeedBulk = 53248000;   // B/s: 13 packets of 512 bytes per 125 us microframe

BENCHMARK(BM_Crc32ByteByByte)->Arg(kOneMiB)->Arg(kSixtyFourMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32Blocks)->Arg(kOneMiB)->Arg(kSixtyFourMiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibCrc32)->Arg(kOneMiB)->Arg(kSixtyFourMiB)->Unit(benchmark::kMicrosecond);
// UseRealTime makes the rates use wall time. CPU time would leave out the waiting for the paced
// pipe and make the share far too high. One image takes at least about 862 ms at the first rate
// and 20 ms at the second.
BENCHMARK(BM_ImageIntoBootLoader)->Arg(kFullSpeedBulk)->Arg(kHighSpeedBulk)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
