/*
 * Sends commands, raw blocks and files to the sensor through two worker threads, and passes
 * arriving records on. Public senders first refuse calls from the block writer's own thread, then
 * take commandLock_ and hand over to methods ending in Locked or to StartBlockWriter, which expect
 * the lock to be held. Script lines collect in pendingCommand_ until they are sent as one block.
 * Arriving records are queued, then announced to a callback or, without one, to the owner window.
 */
#include "usb/sensor_device.h"

#include "platform/clock.h"
#include "text/output_buffer.h"
#include "ui/loop.h"

namespace fenwold {

// ---------------------------------------------------------------------------------------------
// Blocks and files to the sensor

std::uint32_t CUsbSensorDevice::StartWriteThread(const std::uint8_t* data, std::uint32_t length)
{
    if (!MaySendFromThisThread())
        return 0;
    std::lock_guard lock(commandLock_);
    // The length comes back once the writer has started, which doesn't mean that the bytes have
    // left. A result of 0 means it did not start, or that length was 0.
    return StartBlockWriter(data, length) ? length : 0;
}

bool CUsbSensorDevice::MaySendFromThisThread()
{
    // Starting a block waits for the block writer and shuts it down, and that thread can't wait
    // for its own end. The test comes before the lock is taken, so a refused call never blocks.
    if (!threads_.BufferWriter().IsWorkerThread())
        return true;
    AppendLog("Cannot start write thread\r\n");
    return false;
}

// Expects commandLock_ to be held. The previous block must finish before its thread is shut down
// and its buffers are replaced, so blocks go out one after another and this call may wait for the
// one before.
bool CUsbSensorDevice::StartBlockWriter(const std::uint8_t* data, std::uint32_t length)
{
    CBufferWriterThread& bufferWriter = threads_.BufferWriter();
    threads_.WaitForBlockWriter();
    bufferWriter.ShutdownThread();
    if (!bufferWriter.IsOpen()) {
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    if (!bufferWriter.SetWriteBuffer(data, length)) {
        AppendLog("Cannot set write buffer\r\n");
        return false;
    }
    bufferWriter.FreeThreadBuffers();
    if (!bufferWriter.AllocateThreadBuffers(kWriteBufferSize, kPoolBuffers)) {
        AppendLog("Cannot allocate Buffers\r\n");
        return false;
    }
    // The bytes leave now, after any block before them.
    responseClock_.HandOver();
    // Set before the thread starts, so there is no moment when the writer runs but isn't marked as
    // writing. A failed start takes it back.
    threads_.SetWriting(true);
    if (!bufferWriter.StartThread(kWriterMaxErrors)) {
        threads_.SetWriting(false);
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    return true;
}

bool CUsbSensorDevice::StartFileWriteThread(const std::string& path, std::uint32_t skip)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    return StartFileWriterLocked(path, skip);
}

// Follows the same order as a block: it waits for the block writer and ends its thread before the
// file's thread starts, so the two don't mix their bytes.
bool CUsbSensorDevice::StartFileWriterLocked(const std::string& path, std::uint32_t skip)
{
    CFileWriterThread& fileWriter = threads_.FileWriter();
    threads_.WaitForBlockWriter();
    threads_.BufferWriter().ShutdownThread();
    if (!fileWriter.OpenFile(path, skip)) {
        AppendLog("Unable to open file '%s'\r\n", path.c_str());
        return false;
    }
    fileWriter.FreeThreadBuffers();
    SetIgnoredStatus(kStatusTimeout);
    if (!fileWriter.AllocateThreadBuffers(kWriteBufferSize, kPoolBuffers)) {
        // From here on the file is open, so each failure has to close it before returning.
        fileWriter.CloseFile();
        AppendLog("Cannot allocate Buffers\r\n");
        return false;
    }
    threads_.SetWriting(true);
    if (!fileWriter.StartThread(kWriterMaxErrors)) {
        threads_.SetWriting(false);
        fileWriter.CloseFile();
        AppendLog("Cannot start write thread\r\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Commands and script lines

bool CUsbSensorDevice::SendCommand(const std::string& text)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    // Lines queued earlier by ExecuteScriptLine and not yet sent are discarded, so only this
    // command goes out.
    pendingCommand_.clear();
    if (!ExecuteScriptLineLocked(text))
        return false;
    // The line was carried out here or was a comment, so there is nothing to send and that counts
    // as success.
    if (pendingCommand_.empty())
        return true;
    return SendPendingLocked();
}

bool CUsbSensorDevice::ExecuteScriptLine(const std::string& line)
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    // Text for the sensor is only queued here. It leaves with SendPending or when a later "@DEL"
    // line runs.
    return ExecuteScriptLineLocked(line);
}

bool CUsbSensorDevice::ExecuteScriptLineLocked(const std::string& line)
{
    if (!opened_)
        return false;
    // Empty lines, comments and lines that begin with a blank succeed without effect.
    if (line.empty() || line[0] == ';' || line[0] == ' ')
        return true;
    if (line[0] == '@') {
        // Used only to match keywords and split tokens; it has no panel and is never flushed.
        updater::COutputBuffer scanner;
        scanner.SetText(line);
        static const char kDelimiters[] = " ,=\t";
        if (scanner.MatchKeyword("@DEL", kDelimiters, ';')) {
            // What is queued goes out before the pause.
            if (!pendingCommand_.empty())
                SendPendingLocked();
            const std::int32_t ms = scanner.GetTokenInt(0);
            // A missing or unreadable number reads as 0 and causes no pause. The lock is held
            // during the sleep, so other threads that want to send wait as well.
            if (ms > 0)
                platform::Sleep(static_cast<std::uint32_t>(ms));
            return true;
        }
        if (scanner.MatchKeyword("@TMO", kDelimiters, ';'))
            return SetTimeout(scanner.GetTokenDouble(0));
        // Reports false like a failed line, so the caller can't tell the end of a script from an
        // error by the result alone.
        if (scanner.MatchKeyword("@EXIT", kDelimiters, ';'))
            return false;
        // An "@OUT" line goes on to be queued like plain text, keyword included, while other
        // unknown "@" words are refused.
        if (!scanner.MatchKeyword("@OUT", kDelimiters, ';'))
            return false;
    }
    // Lines add up, so several of them can leave as a single block.
    pendingCommand_ += line;
    pendingCommand_ += "\n\r";
    return true;
}

bool CUsbSensorDevice::SendPending()
{
    if (!MaySendFromThisThread())
        return false;
    std::lock_guard lock(commandLock_);
    return SendPendingLocked();
}

bool CUsbSensorDevice::SendPendingLocked()
{
    const std::string command = std::move(pendingCommand_);
    // A string that was moved from may hold anything, so it is cleared to make the queue surely
    // empty for the next line.
    pendingCommand_.clear();
    const bool started = StartBlockWriter(reinterpret_cast<const std::uint8_t*>(command.data()),
                                          static_cast<std::uint32_t>(command.size()));
    responseClock_.Sent();
    return started;
}

// ---------------------------------------------------------------------------------------------
// Records from the sensor

void CUsbSensorDevice::OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes)
{
    // The division counts whole records only; the bytes of an incomplete one at the end don't add
    // to the count.
    responseClock_.Arrived(data, bytes / SensorRecord::kSize);
    const std::uint32_t count = records_.Arrive(data, bytes);
    // An active callback gets the raw bytes in place of the window message. The records have been
    // handed to the queue by then in either case.
    if (ITransferCallback* callback = log_.ActiveCallback()) {
        callback->OnDataReceived(data, bytes);
        return;
    }
    // The message carries the count only; the receiver takes the records from the queue.
    const WindowHandle owner = ownerWindow_.load();
    if (owner != 0)
        ui::PostMessage(owner, WM_SENSOR_RECORDS, 0, static_cast<std::intptr_t>(count));
}

std::size_t CUsbSensorDevice::DecodeReceived(std::uintptr_t, std::intptr_t, std::string& text)
{
    // The message parameters are ignored, since the text is made from the queued records.
    return records_.Decode(text);
}

bool CUsbSensorDevice::GetIdleTime(std::uint32_t& ms)
{
    ms = responseClock_.IdleMs();
    return true;
}

bool CUsbSensorDevice::GetResponseTime(std::uint32_t& ms)
{
    return responseClock_.ResponseMs(ms);
}

}  // namespace fenwold
