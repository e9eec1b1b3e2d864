/*
 * Owns the reader and the two writer threads and lets the sensor device start, stop and await
 * them. StartThreads stops whatever runs, opens the device, binds its pipes and starts the reader;
 * for the output pipe it only binds and starts no writer. When a worker ends, its exit hook clears
 * the reading or writing flag, wakes waiters and informs the callback. These hooks run on the
 * worker itself, so the state they share with other threads is atomic or under a lock.
 */
#include "usb/transfer_threads.h"

#include "platform/clock.h"
#include "usb/sensor_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace fenwold {

namespace {

constexpr std::uint32_t kReaderStopWaitMs = 15;

}  // namespace

TransferThreads::TransferThreads(ITransferHost& host)
    : reader_(std::make_unique<CReaderThread>(host)),
      bufferWriter_(std::make_unique<CBufferWriterThread>(host)),
      fileWriter_(std::make_unique<CFileWriterThread>(host))
{
}

CUsbDriverThread& TransferThreads::OfRole(PipeRole role)
{
    switch (role) {
    case PipeRole::Read: return *reader_;
    case PipeRole::FileWrite: return *fileWriter_;
    case PipeRole::BufferedWrite: break;
    }
    // Reached for BufferedWrite and for a value outside the enumeration, so the function always
    // has a thread to refer to.
    return *bufferWriter_;
}

// The limit runs on the project clock; each step also gives the writer as much real time as
// the step, so a clock that only moves when slept on cannot run out before the writer had its
// chance.
template <typename Ended>
bool TransferThreads::WaitForWriter(Ended ended, std::uint64_t limitMs, std::uint32_t stepMs)
{
    const std::uint64_t start = platform::CurrentClock().NowMs();
    while (!ended()) {
        // Checked before each round, so a limit of 0 fails at once unless the writer has already
        // ended. On a clock that moves only when slept on, a limit of 100 with steps of 10 gives
        // ten rounds.
        if (platform::CurrentClock().NowMs() - start >= limitMs)
            return false;
        {
            std::unique_lock lock(writerWaitLock_);
            if (writerDone_.wait_for(lock, std::chrono::milliseconds(stepMs), ended))
                return true;
        }
        // Sleeps after the lock is released, so WriterEnded is not held up meanwhile.
        platform::Sleep(stepMs);
    }
    return true;
}

// Waits for the thread itself, not for the writing flag. The wake-up comes from the exit hook,
// when the thread still counts as running, so the end may be noticed only on a later step. The
// result is dropped: a return does not prove that the writer has ended.
void TransferThreads::WaitForBlockWriter()
{
    WaitForWriter([this] { return !bufferWriter_->IsRunning(); }, kWriteFinishLimitMs, kWriteWaitStepMs);
}

bool TransferThreads::WaitWhileWriting(std::uint32_t limitMs)
{
    return WaitForWriter([this] { return !Writing(); }, limitMs, 1);
}

void TransferThreads::WriterEnded()
{
    writing_.store(false);
    // Taken after the flag is cleared. A waiter that still saw the flag set under this lock is
    // already asleep when the lock is obtained here, so it cannot miss the notification.
    std::lock_guard lock(writerWaitLock_);
    writerDone_.notify_all();
}

// Returns a copy made under the lock, because worker threads ask for the name while reporting
// errors and StartRecThread may be replacing it.
std::string TransferThreads::PipeName() const
{
    std::lock_guard lock(pipeNameLock_);
    return pipeName_;
}

void TransferThreads::SetPipeName(std::string name)
{
    std::lock_guard lock(pipeNameLock_);
    pipeName_ = std::move(name);
}

void TransferThreads::ShutdownAll()
{
    reader_->ShutdownThread();
    bufferWriter_->ShutdownThread();
    fileWriter_->ShutdownThread();
}

// ---------------------------------------------------------------------------------------------
// The sensor device starts and stops its threads

bool CUsbSensorDevice::IsReading()
{
    std::this_thread::yield();
    return threads_.Reading();
}

bool CUsbSensorDevice::IsWriting()
{
    std::this_thread::yield();
    return threads_.Writing();
}

bool CUsbSensorDevice::WaitWhileWriting(std::uint32_t limitMs)
{
    return threads_.WaitWhileWriting(limitMs);
}

bool CUsbSensorDevice::StartThreads(std::int32_t number)
{
    // Makes every start a restart: old workers are joined and the device is closed before it is
    // opened again.
    StopThreads();
    if (!OpenAndConfigure(number))
        return false;
    if (hasInPipe_) {
        if (!BindPipes(PipeRole::Read))
            return false;
        if (threads_.Reading())
            AppendLog("Thread already running\r\n");
        else
            StartRecThread();
    }
    if (hasOutPipe_)
        return BindPipes(PipeRole::BufferedWrite);
    return true;
}

bool CUsbSensorDevice::StopThreads()
{
    // The workers go first, since they use their pipes until they have been joined.
    ShutdownThreads();
    CloseDevice(true);
    return true;
}

void CUsbSensorDevice::ShutdownThreads()
{
    // Every thread that runs is stopped and joined, also when the pipe roles read since then
    // no longer name its pipe.
    CReaderThread& reader = threads_.Reader();
    CBufferWriterThread& bufferWriter = threads_.BufferWriter();
    CFileWriterThread& fileWriter = threads_.FileWriter();
    if (hasInPipe_ || reader.IsOpen() || reader.IsRunning()) {
        // Stopping makes pending transfers end as cancelled. That status is ignored until the
        // worker is joined, so an ordinary stop is not reported as an error.
        SetIgnoredStatus(kStatusCancelled);
        if (reader.IsOpen())
            platform::Sleep(kReaderStopWaitMs);
        reader.ShutdownThread();
        // Only after the join, because the reader's exit hook still sends an abort through this
        // handle.
        reader.CloseDriverHandle();
        RestoreIgnoredStatus();
    }
    // One writer in use is enough to go through both. ShutdownThread returns at once for a thread
    // that was never started.
    if (hasOutPipe_ || bufferWriter.IsOpen() || bufferWriter.IsRunning() || fileWriter.IsOpen() ||
        fileWriter.IsRunning()) {
        SetIgnoredStatus(kStatusCancelled);
        bufferWriter.ShutdownThread();
        bufferWriter.CloseDriverHandle();
        fileWriter.ShutdownThread();
        fileWriter.CloseDriverHandle();
        RestoreIgnoredStatus();
    }
}

// Sets up the reader for the input endpoint and starts it. There is no result: a failure is only
// reported or logged, and the reading flag stays false.
void CUsbSensorDevice::StartRecThread()
{
    if (!opened_)
        return;
    const Status status = control_.GetConfigurationInfo(configInfo_);
    if (status != 0) {
        ReportError(status, "getting configuration");
        return;
    }
    bool found = false;
    for (std::uint32_t i = 0; i < configInfo_.PipeCount(); ++i) {
        if (configInfo_.pipes[i].endpointAddress == inEndpoint_) {
            inPipeInfo_ = configInfo_.pipes[i];
            found = true;
            break;
        }
    }
    if (!found) {
        AppendLog("Error in getting pipe info\r\n");
        return;
    }
    char name[24];
    // Endpoint 0x81 gives "Pipe 0x81: ", the text put in front of the reader's error reports.
    std::snprintf(name, sizeof name, "Pipe 0x%02X: ", inEndpoint_);
    threads_.SetPipeName(name);
    CReaderThread& reader = threads_.Reader();
    // The pool refuses a second allocation, so the buffers of an earlier run have to go first.
    reader.FreeThreadBuffers();
    // Whole records only: a read never ends inside one.
    const std::uint32_t size = std::max<std::uint32_t>(readBufferSize_ / SensorRecord::kSize, 1) * SensorRecord::kSize;
    // The size is rounded down to whole records but never below one. If a record had 64 bytes,
    // 1000 would become 960 and 10 would become 64.
    if (!reader.AllocateThreadBuffers(size, kPoolBuffers)) {
        AppendLog("Cannot allocate buffers.\r\n");
        return;
    }
    threads_.SetReading(true);  // before the start: a reader that ends at once clears it again
    if (!reader.StartThread(kReaderMaxErrors)) {
        threads_.SetReading(false);
        AppendLog("Cannot start receive thread.\r\n");
        return;
    }
    AppendLog("Read thread started\r\n");
}

// Runs on the reader thread. The flag is cleared first, so a callback that asks IsReading gets
// false. It cannot restart the reader from here, since StartThread refuses calls from its own
// worker.
void CUsbSensorDevice::OnReaderExit()
{
    threads_.SetReading(false);
    if (ITransferCallback* callback = log_.ActiveCallback())
        callback->OnReadThreadTerminated();
    AppendLog("\r\nRead thread terminated\r\n");
}

void CUsbSensorDevice::OnBufferWriterExit()
{
    // Releases waiters before the callback runs, so WaitWhileWriting may return before the
    // callback and the log line.
    threads_.WriterEnded();
    if (ITransferCallback* callback = log_.ActiveCallback())
        callback->OnWriteThreadTerminated();
    AppendLog("Write thread terminated\r\n");
}

// Both writers share the writing flag and the callback, so the callback cannot tell which of them
// ended.
void CUsbSensorDevice::OnFileWriterExit()
{
    OnBufferWriterExit();
}

}  // namespace fenwold
