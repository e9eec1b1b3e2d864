/*
 * Moves data through USB pipes with overlapped transfers and runs the worker threads that keep
 * them going. BufferLoop takes buffers from a pool, lets PrepareBuffer fill or clear them, submits
 * them, waits for the oldest and gives it back once the hooks have seen it. The reader passes what
 * arrives to its host, while the two writers draw on a copied memory block or an open file. Pool
 * buffers must be allocated before a start, because the loop returns at once on an empty pool. A
 * stop sets a flag and then joins the worker, so buffers and handles may be released only after
 * that.
 */
#include "usb/transfer.h"

#include <algorithm>
#include <cstring>

namespace fenwold {

namespace {
// Marks a transfer as still in flight. WaitForCompletion blocks only for a buffer with this
// status.
constexpr Status kPending = usbio::kErrorIoPending;
}

// ---------------------------------------------------------------------------------------------
// Buffers

CUsbDriverBuffer::CUsbDriverBuffer(std::uint32_t capacity)
    : data(new std::uint8_t[capacity]()), size(capacity), ownsMemory(true)
{
}

CUsbDriverBuffer::~CUsbDriverBuffer()
{
    // The capacity constructor allocates the array and sets this flag. Memory that belongs to a
    // pool block or to a caller must not be deleted here.
    if (ownsMemory)
        delete[] data;
}

// ---------------------------------------------------------------------------------------------
// Pipes

Status CUsbDriverPipe::BindPipe(std::int32_t number, std::uint8_t endpoint, const DeviceInfoList* list,
                                const usbio::Guid* guid)
{
    // A pipe that is already open keeps its handle, and number, list and guid are then ignored. If
    // the bind below fails, the handle stays open and closing it is up to the caller.
    if (!IsOpen()) {
        const Status status = OpenDriverDevice(number, list, guid);
        if (status != 0)
            return status;
    }
    return IoctlSync(usbio::kIoctlBindPipe, &endpoint, 1, nullptr, 0, nullptr);
}

Status CUsbDriverPipe::UnbindPipe()
{
    return IoctlSync(usbio::kIoctlUnbindPipe, nullptr, 0, nullptr, 0, nullptr);
}

Status CUsbDriverPipe::PipeFollowUp()
{
    return IoctlSync(usbio::kIoctlPipeFollowUp, nullptr, 0, nullptr, 0, nullptr);
}

Status CUsbDriverPipe::AbortPipe()
{
    return IoctlSync(usbio::kIoctlAbortPipe, nullptr, 0, nullptr, 0, nullptr);
}

// Starts one transfer and leaves the outcome in buffer.status. True covers both a transfer that
// finished at once and one that is pending.
bool CUsbDriverPipe::Submit(CUsbDriverBuffer& buffer, bool write)
{
    usbio::DeviceHandle* handle = Handle();
    if (handle == nullptr) {
        // The status is set here too, so a later WaitForCompletion returns this error instead of
        // waiting for a transfer that never began.
        buffer.status = kStatusDeviceNotOpen;
        return false;
    }
    // The overlapped gets its memory and length before the handle sees it, so bytesToTransfer must
    // be set before a submit.
    buffer.overlapped.Arm(buffer.data, buffer.bytesToTransfer);
    const Status status = write ? handle->SubmitWrite(buffer.overlapped) : handle->SubmitRead(buffer.overlapped);
    buffer.status = status;
    return status == 0 || status == kPending;
}

bool CUsbDriverPipe::SubmitRead(CUsbDriverBuffer& buffer)
{
    return Submit(buffer, false);
}

bool CUsbDriverPipe::SubmitWrite(CUsbDriverBuffer& buffer)
{
    return Submit(buffer, true);
}

// Returns the stored status without blocking unless the buffer is pending, so it can also follow a
// failed submit or be called twice. After a timeout the status stays pending: the transfer still
// uses the memory, and the caller has to wait again before releasing it.
Status CUsbDriverPipe::WaitForCompletion(CUsbDriverBuffer& buffer, std::uint32_t timeoutMs)
{
    if (buffer.status != kPending)
        return buffer.status;
    if (!buffer.overlapped.Wait(timeoutMs))
        return kStatusTimeout;
    buffer.bytesTransferred = buffer.overlapped.BytesTransferred();
    buffer.status = buffer.overlapped.CompletionStatus();
    return buffer.status;
}

void CUsbDriverPipe::CancelIo()
{
    if (usbio::DeviceHandle* handle = Handle())
        handle->CancelIo();
}

// Runs one transfer to its end on a buffer wrapped around the caller's memory. On entry length is
// the number of bytes wanted, on return the number recorded as transferred.
Status CUsbDriverPipe::TransferSync(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs, bool write)
{
    CUsbDriverBuffer buffer(data, length);
    buffer.bytesToTransfer = length;
    Submit(buffer, write);
    Status status = WaitForCompletion(buffer, timeoutMs);
    if (status == kStatusTimeout) {
        // The local buffer must not go out of scope while the driver still uses it, so the
        // transfer is cancelled and then awaited without limit. The result of that second wait is
        // dropped: the caller still gets kStatusTimeout, and length tells how much got through
        // before the cancel.
        CancelIo();
        WaitForCompletion(buffer, kInfinite);
    }
    length = buffer.bytesTransferred;
    return status;
}

Status CUsbDriverPipe::WriteSync(const void* data, std::uint32_t& length, std::uint32_t timeoutMs)
{
    return TransferSync(static_cast<std::uint8_t*>(const_cast<void*>(data)), length, timeoutMs, true);
}

Status CUsbDriverPipe::ReadSync(void* data, std::uint32_t& length, std::uint32_t timeoutMs)
{
    return TransferSync(static_cast<std::uint8_t*>(data), length, timeoutMs, false);
}

// ---------------------------------------------------------------------------------------------
// Pools

bool CUsbDriverBufferPool::AllocateBuffers(std::uint32_t size, std::uint32_t count)
{
    std::lock_guard lock(lock_);
    // An existing pool is never replaced, since buffers already handed out point into its block.
    // FreeBuffers has to come first.
    if (!buffers_.empty() || block_)
        return false;
    // One zeroed block serves all buffers, with the data starting at offset 1. Size 512 and count
    // 4 take 2049 bytes, and the buffers begin at 1, 513, 1025 and 1537. The product is formed in
    // size_t, so it is not cut to 32 bits where size_t is wider.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[std::size_t(size) * count + 1]());
    if (!block)
        return false;
    std::vector<std::unique_ptr<CUsbDriverBuffer>> buffers;
    buffers.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        buffers.push_back(std::make_unique<CUsbDriverBuffer>(block.get() + 1 + std::size_t(i) * size, size));
    // Each buffer is pushed in front of the one before, so the last becomes the head: of four
    // buffers, number 3 is taken first.
    for (auto& buffer : buffers) {
        buffer->next = head_;
        head_ = buffer.get();
    }
    // Moving the vector moves only the owning pointers. The buffer objects stay where they are, so
    // head_ and the next links remain valid.
    buffers_ = std::move(buffers);
    block_ = std::move(block);
    freeCount_.store(count);
    return true;
}

// Destroys the buffer objects together with their memory, so none may still be taken or in flight.
void CUsbDriverBufferPool::FreeBuffers()
{
    std::lock_guard lock(lock_);
    buffers_.clear();
    block_.reset();
    head_ = nullptr;
    freeCount_.store(0);
}

// Pops the head of the free list. Null means that all buffers are out, which is how BufferLoop
// knows that it has submitted as many as it can.
CUsbDriverBuffer* CUsbDriverBufferPool::TakeBuffer()
{
    std::lock_guard lock(lock_);
    CUsbDriverBuffer* buffer = head_;
    if (buffer == nullptr)
        return nullptr;
    head_ = buffer->next;
    buffer->next = nullptr;
    freeCount_.fetch_sub(1);
    return buffer;
}

// Pushes the buffer to the front, so it is the next one taken. It must come from this pool, must
// not be null and must not be on the list already, or the links would form a loop.
void CUsbDriverBufferPool::ReturnBuffer(CUsbDriverBuffer* buffer)
{
    std::lock_guard lock(lock_);
    buffer->next = head_;
    head_ = buffer;
    freeCount_.fetch_add(1);
}

// ---------------------------------------------------------------------------------------------
// Worker threads

CUsbDriverThread::~CUsbDriverThread()
{
    // The concrete classes stop their worker before their hooks go away; this only joins a
    // worker that a class without a destructor of its own left behind.
    std::lock_guard lock(threadLock_);
    // A worker that ended by itself is still joinable, and destroying a joinable std::thread ends
    // the whole program.
    if (worker_.joinable()) {
        terminate_.store(true);
        worker_.join();
    }
}

bool CUsbDriverThread::AllocateThreadBuffers(std::uint32_t size, std::uint32_t count)
{
    if (running_.load())
        return false;
    return pool_.AllocateBuffers(size, count);
}

void CUsbDriverThread::FreeThreadBuffers()
{
    if (running_.load())
        return;  // the worker still holds buffers of this pool
    pool_.FreeBuffers();
}

bool CUsbDriverThread::StartThread(std::uint32_t maxErrors)
{
    // A worker cannot replace itself: its exit hook still runs on it.
    if (workerId_.load() == std::this_thread::get_id())
        return false;
    std::lock_guard lock(threadLock_);
    if (running_.load())
        return false;
    if (worker_.joinable())
        worker_.join();  // ended by itself
    // Cleared before the new thread exists, so the stop request of the previous run cannot end
    // this one.
    terminate_.store(false);
    maxErrors_ = maxErrors;
    // Set before the thread is created. If it were set afterwards, a worker that ends quickly
    // could clear it first and the object would look busy for good.
    running_.store(true);
    worker_ = std::thread([this] { WorkerThreadEntry(); });
    return true;
}

// Stops and joins the worker. An idle thread is no error, and every path returns true.
bool CUsbDriverThread::ShutdownThread()
{
    if (workerId_.load() == std::this_thread::get_id()) {
        // Asked from the worker's own hooks: it is ending already; the next start or stop joins it.
        terminate_.store(true);
        return true;
    }
    // Held through the join, so a StartThread on another thread waits until the old worker is
    // gone. The worker itself must not get here, since it would wait for its own end.
    std::lock_guard lock(threadLock_);
    if (!worker_.joinable())
        return true;
    if (running_.load()) {
        // The flag comes before Terminate, so a loop that Terminate sets moving again finds the
        // stop request in place.
        terminate_.store(true);
        Terminate();
    }
    worker_.join();
    return true;
}

// The order of the steps matters. The id stays set during OnWorkerExit, so a start or stop called
// from that hook is recognised as the worker's own. running_ is cleared last, so the pool cannot
// be freed while a hook still runs.
void CUsbDriverThread::WorkerThreadEntry()
{
    workerId_.store(std::this_thread::get_id());
    ThreadBody();
    OnWorkerExit();
    workerId_.store(std::thread::id());
    running_.store(false);
}

void CUsbDriverThread::OnDataReady(CUsbDriverBuffer&) {}

// The default asks for a full buffer. Clearing it first means that a short read leaves zeros
// behind the received bytes, not old data.
void CUsbDriverThread::PrepareBuffer(CUsbDriverBuffer& buffer)
{
    std::memset(buffer.data, 0, buffer.size);
    buffer.bytesToTransfer = buffer.size;
    buffer.bytesTransferred = 0;
}

void CUsbDriverThread::OnBufferError(CUsbDriverBuffer&) {}

void CUsbDriverThread::OnWorkerExit() {}

// Keeps as many transfers in flight as the pool has buffers and completes them in the order of
// submission. maxErrors_ limits failures in a row: with a limit of 3, the fourth one ends the
// loop.
void CUsbDriverThread::BufferLoop(bool reader)
{
    if (pool_.FreeCount() == 0)
        return;
    std::deque<CUsbDriverBuffer*> pending;
    std::uint32_t errors = 0;

    // Reports a completed buffer; for the reader every completion reaches OnDataReady.
    auto complete = [&](CUsbDriverBuffer& buffer, Status status) {
        // The error hook runs first. A reader's OnDataReady then follows for a failed buffer as
        // well, so that hook has to check the status itself.
        if (status != 0)
            OnBufferError(buffer);
        if (reader)
            OnDataReady(buffer);
    };

    bool endOfData = false;
    while (!terminate_.load() && errors <= maxErrors_ && !endOfData) {
        // The first pass empties the pool. Later passes normally find just the one buffer that was
        // returned at the end of the previous round.
        while (CUsbDriverBuffer* buffer = pool_.TakeBuffer()) {
            buffer->endOfData = false;
            PrepareBuffer(*buffer);
            if (buffer->endOfData || (reader && buffer->bytesToTransfer == 0)) {
                pool_.ReturnBuffer(buffer);
                // Only a writer ends here. A reader that asks for zero bytes merely stops
                // refilling and goes on with what is pending.
                endOfData = !reader;
                break;
            }
            if (reader)
                SubmitRead(*buffer);
            else
                SubmitWrite(*buffer);
            // A buffer whose submit failed is queued too. WaitForCompletion hands back its error
            // at once, so it is counted and reported in its turn.
            pending.push_back(buffer);
        }
        if (endOfData || pending.empty())
            break;
        // A stop that came while buffers were being submitted may have missed the newest ones.
        if (terminate_.load())
            break;

        CUsbDriverBuffer* oldest = pending.front();
        const Status status = WaitForCompletion(*oldest, kInfinite);
        // A success resets the count, while a power-down cancel leaves it unchanged. Two failures,
        // a success and another failure therefore give 1, not 3.
        if (status == 0)
            errors = 0;
        else if (status != kStatusPowerDownCancelled)
            ++errors;
        complete(*oldest, status);
        pending.pop_front();
        pool_.ReturnBuffer(oldest);
    }

    // Every transfer still in flight completes before its buffer goes back. A stopped or failed
    // loop cancels them first; a writer at the end of its data lets them finish.
    if (!pending.empty() && (terminate_.load() || errors > maxErrors_))
        CancelIo();
    while (!pending.empty()) {
        CUsbDriverBuffer* oldest = pending.front();
        // Failures here are reported too: the last buffers of a block must not pass as sent.
        complete(*oldest, WaitForCompletion(*oldest, kInfinite));
        pending.pop_front();
        pool_.ReturnBuffer(oldest);
    }
}

// ---------------------------------------------------------------------------------------------
// The updater's threads

void CReaderThread::PrepareBuffer(CUsbDriverBuffer& buffer)
{
    std::memset(buffer.data, 0, buffer.size);
    buffer.bytesToTransfer = buffer.size;
    buffer.bytesTransferred = 0;
    buffer.endOfData = false;
}

void CReaderThread::OnDataReady(CUsbDriverBuffer& buffer)
{
    // Failed buffers have already been reported by OnBufferError, and the host can switch delivery
    // off while reading goes on.
    if (!host_.Deliver() || buffer.status != 0)
        return;
    std::this_thread::yield();
    // Runs on the reader thread. The memory is cleared and reused for a later read, so the host
    // must be done with it or have copied it when the call returns.
    host_.OnRecordsArrived(buffer.data, buffer.bytesTransferred);
    std::this_thread::yield();
}

void CReaderThread::OnBufferError(CUsbDriverBuffer& buffer)
{
    if (buffer.status != 0)
        host_.ReportError(buffer.status, host_.PipeName().c_str());
}

void CReaderThread::OnWorkerExit()
{
    AbortPipe();
    host_.OnReaderExit();
}

// Keeps its own copy, so the caller may release data after the call. A null pointer is accepted
// only with length 0.
bool CBufferWriterThread::SetWriteBuffer(const std::uint8_t* data, std::uint32_t length)
{
    if (IsRunning() || (data == nullptr && length != 0))
        return false;
    // At least one byte is allocated, so an empty block is still a block. PrepareBuffer recognises
    // it by its length and ends the transfer.
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(length, 1)]);
    if (!copy)
        return false;
    if (length != 0)
        std::memcpy(copy.get(), data, length);
    // The members change only once the copy is complete, so a failed allocation leaves the
    // previous block and position as they were.
    block_ = std::move(copy);
    hasBlock_ = true;
    length_ = length;
    position_ = 0;
    return true;
}

void CBufferWriterThread::PrepareBuffer(CUsbDriverBuffer& buffer)
{
    // Nothing to send ends the transfer; a buffer is never sent again with stale contents.
    buffer.bytesToTransfer = 0;
    buffer.endOfData = true;
    // A buffer without room would never move the position on.
    if (!hasBlock_ || length_ == 0 || buffer.size == 0)
        return;
    if (position_ >= length_) {
        if (!host_.RepeatTransmission())
            return;
        position_ = 0;
    }
    // A block of 1000 bytes with buffers of 512 goes out as 512 and then 488. The next call finds
    // position_ at 1000 and either ends the transfer or starts over at 0 if the host wants it
    // repeated.
    const std::uint32_t count = std::min(buffer.size, length_ - position_);
    std::memcpy(buffer.data, block_.get() + position_, count);
    position_ += count;
    buffer.bytesToTransfer = count;
    buffer.endOfData = false;
}

void CBufferWriterThread::OnBufferError(CUsbDriverBuffer& buffer)
{
    if (buffer.status != 0)
        host_.ReportError(buffer.status, host_.PipeName().c_str());
}

void CBufferWriterThread::OnWorkerExit()
{
    host_.OnBufferWriterExit();
}

CFileWriterThread::~CFileWriterThread()
{
    // The worker must end here, while this class's hooks and file still exist; the base destructor
    // would be too late. CloseFile then covers a file that was opened but never sent.
    ShutdownThread();
    CloseFile();
}

// Opens a file for sending from offset skip. The previous file is closed and the progress reset
// before the new one is tried, so neither survives a failure.
bool CFileWriterThread::OpenFile(const std::string& path, std::uint32_t skip)
{
    if (IsRunning())
        return false;
    CloseFile();
    sent_.store(0);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    // The test for a negative length has to come first, since -1 cast to unsigned would pass as a
    // huge size. A skip equal to the length is accepted and leaves nothing to read.
    if (length < 0 || static_cast<std::uint64_t>(skip) > static_cast<std::uint64_t>(length) ||
        std::fseek(file, static_cast<long>(skip), SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::lock_guard lock(fileLock_);
    file_ = file;
    length_.store(static_cast<std::uint64_t>(length));
    return true;
}

void CFileWriterThread::CloseFile()
{
    std::lock_guard lock(fileLock_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// Percentage rounded down: 999 of 1000 bytes give 99. Bytes count as sent once they are read into
// a buffer, so the value can run ahead of the transfers. It stays readable after the file is
// closed.
std::uint32_t CFileWriterThread::GetProgress() const
{
    const std::uint64_t length = length_.load();
    if (length == 0)
        return 0;
    return static_cast<std::uint32_t>(sent_.load() * 100 / length);
}

void CFileWriterThread::PrepareBuffer(CUsbDriverBuffer& buffer)
{
    buffer.bytesToTransfer = 0;
    buffer.endOfData = true;
    // Held during the reads, so a CloseFile on another thread cannot close the file in the middle
    // of one.
    std::lock_guard lock(fileLock_);
    if (file_ == nullptr)
        return;
    std::size_t count = std::fread(buffer.data, 1, buffer.size, file_);
    // A count of zero normally means the end of the file. If the host wants a repeat, reading goes
    // on at byte 0; skip applies to the first pass only.
    if (count == 0 && host_.RepeatTransmission() && std::fseek(file_, 0, SEEK_SET) == 0)
        count = std::fread(buffer.data, 1, buffer.size, file_);
    if (count == 0)
        return;
    sent_.fetch_add(count);
    buffer.bytesToTransfer = static_cast<std::uint32_t>(count);
    buffer.endOfData = false;
}

void CFileWriterThread::OnBufferError(CUsbDriverBuffer& buffer)
{
    if (buffer.status != 0)
        host_.ReportError(buffer.status, nullptr);
}

void CFileWriterThread::OnWorkerExit()
{
    // Closed before the host is told, so the file is no longer held when the host reacts.
    CloseFile();
    host_.OnFileWriterExit();
}

}  // namespace fenwold
