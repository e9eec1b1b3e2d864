#pragma once
// Pipes bound to one endpoint, transfer buffers and their pools, and the worker threads that keep
// every pool buffer in flight: the reader that hands received records to the sensor device, the
// writer of a block held in memory and the writer of a file. Only bulk pipes are served.

#include "usb/driver_device.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fenwold {

inline constexpr std::uint32_t kInfinite = usbio::kInfinite;

class CUsbDriverBuffer {
public:
    CUsbDriverBuffer() = default;
    CUsbDriverBuffer(std::uint8_t* memory, std::uint32_t capacity) : data(memory), size(capacity) {}
    explicit CUsbDriverBuffer(std::uint32_t capacity);
    ~CUsbDriverBuffer();
    CUsbDriverBuffer(const CUsbDriverBuffer&) = delete;
    CUsbDriverBuffer& operator=(const CUsbDriverBuffer&) = delete;

    std::uint32_t bytesToTransfer = 0;
    std::uint32_t bytesTransferred = 0;
    Status status = 0;  // 997 while the transfer is pending
    CUsbDriverBuffer* next = nullptr;
    bool endOfData = false;
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    usbio::Transfer overlapped;
    bool ownsMemory = false;
};

class CUsbDriverPipe : public CUsbDriverDevice {
public:
    // Opens the device first when no handle is open, then binds this handle to the endpoint.
    Status BindPipe(std::int32_t number, std::uint8_t endpoint, const DeviceInfoList* list, const usbio::Guid* guid);
    Status UnbindPipe();
    Status PipeFollowUp();
    Status AbortPipe();

    // True when the transfer was queued (status 997) or done; false with the failure in status.
    bool SubmitRead(CUsbDriverBuffer& buffer);
    bool SubmitWrite(CUsbDriverBuffer& buffer);
    // The buffer's status once it is no longer pending; 0xE000100C after the time-out, with the
    // transfer still pending.
    Status WaitForCompletion(CUsbDriverBuffer& buffer, std::uint32_t timeoutMs);
    void CancelIo();

    Status WriteSync(const void* data, std::uint32_t& length, std::uint32_t timeoutMs);
    Status ReadSync(void* data, std::uint32_t& length, std::uint32_t timeoutMs);

private:
    bool Submit(CUsbDriverBuffer& buffer, bool write);
    Status TransferSync(std::uint8_t* data, std::uint32_t& length, std::uint32_t timeoutMs, bool write);
};

class CUsbDriverBufferPool {
public:
    CUsbDriverBufferPool() = default;
    ~CUsbDriverBufferPool() { FreeBuffers(); }
    CUsbDriverBufferPool(const CUsbDriverBufferPool&) = delete;
    CUsbDriverBufferPool& operator=(const CUsbDriverBufferPool&) = delete;

    // `count` buffers of `size` bytes, all data areas in one block. Refused while buffers are held.
    bool AllocateBuffers(std::uint32_t size, std::uint32_t count);
    void FreeBuffers();
    CUsbDriverBuffer* TakeBuffer();  // nullptr when none is free
    void ReturnBuffer(CUsbDriverBuffer* buffer);
    std::uint32_t FreeCount() const { return freeCount_.load(); }

private:
    mutable std::mutex lock_;
    CUsbDriverBuffer* head_ = nullptr;  // last in, first out
    std::atomic<std::uint32_t> freeCount_{0};
    std::vector<std::unique_ptr<CUsbDriverBuffer>> buffers_;
    std::unique_ptr<std::uint8_t[]> block_;
};

// A pipe with a worker thread that keeps all pool buffers in flight. Every class that overrides
// the hooks calls ShutdownThread in its own destructor, so no hook runs on a half-destroyed object.
class CUsbDriverThread : public CUsbDriverPipe {
public:
    static constexpr std::uint32_t kDefaultMaxErrors = 3;

    CUsbDriverThread() = default;
    ~CUsbDriverThread() override;

    // Refused while the worker runs or the pool is in use by it.
    bool AllocateThreadBuffers(std::uint32_t size, std::uint32_t count);
    void FreeThreadBuffers();
    CUsbDriverBufferPool& Pool() { return pool_; }

    // False while a worker runs. A worker that ended by itself is joined first.
    bool StartThread(std::uint32_t maxErrors);
    // Stops the worker (terminate flag, Terminate, join); true at once when none runs.
    bool ShutdownThread();
    bool IsRunning() const { return running_.load(); }
    // Whether the caller runs on this object's worker (in one of its hooks).
    bool IsWorkerThread() const { return workerId_.load() == std::this_thread::get_id(); }

protected:
    virtual void OnDataReady(CUsbDriverBuffer& buffer);
    virtual void PrepareBuffer(CUsbDriverBuffer& buffer);
    virtual void OnBufferError(CUsbDriverBuffer& buffer);
    virtual void OnWorkerExit();
    virtual void ThreadBody() = 0;
    virtual void Terminate() = 0;

    // The two buffer loops; `reader` selects reading.
    void BufferLoop(bool reader);
    bool TerminateRequested() const { return terminate_.load(); }

private:
    void WorkerThreadEntry();

    CUsbDriverBufferPool pool_;
    std::mutex threadLock_;  // guards worker_ between the starting and the stopping thread
    std::thread worker_;
    std::atomic<std::thread::id> workerId_{};
    std::atomic<bool> running_{false};
    std::atomic<bool> terminate_{false};
    std::uint32_t maxErrors_ = kDefaultMaxErrors;
};

class CUsbDriverWriter : public CUsbDriverThread {
protected:
    void ThreadBody() override { BufferLoop(false); }
    void Terminate() override { AbortPipe(); }
};

class CUsbDriverReader : public CUsbDriverThread {
protected:
    void ThreadBody() override { BufferLoop(true); }
    void Terminate() override { AbortPipe(); }
};

// What the transfer threads need of the sensor device that owns them. Called on the threads.
class ITransferHost {
public:
    virtual void OnRecordsArrived(const std::uint8_t* data, std::uint32_t bytes) = 0;
    virtual void ReportError(Status status, const char* context) = 0;
    virtual void OnReaderExit() = 0;
    virtual void OnBufferWriterExit() = 0;
    virtual void OnFileWriterExit() = 0;
    virtual bool RepeatTransmission() const = 0;  // writers start their data again at its end
    virtual bool Deliver() const = 0;             // the reader passes data on only while set
    virtual std::string PipeName() const = 0;     // error context of the threads

protected:
    ~ITransferHost() = default;
};

class CReaderThread final : public CUsbDriverReader {
public:
    explicit CReaderThread(ITransferHost& host) : host_(host) {}
    ~CReaderThread() override { ShutdownThread(); }

protected:
    void PrepareBuffer(CUsbDriverBuffer& buffer) override;
    void OnDataReady(CUsbDriverBuffer& buffer) override;
    void OnBufferError(CUsbDriverBuffer& buffer) override;
    void OnWorkerExit() override;

private:
    ITransferHost& host_;
};

class CBufferWriterThread final : public CUsbDriverWriter {
public:
    explicit CBufferWriterThread(ITransferHost& host) : host_(host) {}
    ~CBufferWriterThread() override { ShutdownThread(); }

    // Keeps its own copy of the block; refused while the thread runs and for a length without data.
    bool SetWriteBuffer(const std::uint8_t* data, std::uint32_t length);

protected:
    void PrepareBuffer(CUsbDriverBuffer& buffer) override;
    void OnBufferError(CUsbDriverBuffer& buffer) override;
    void OnWorkerExit() override;

private:
    ITransferHost& host_;
    std::unique_ptr<std::uint8_t[]> block_;
    bool hasBlock_ = false;
    std::uint32_t length_ = 0;
    std::uint32_t position_ = 0;
};

class CFileWriterThread final : public CUsbDriverWriter {
public:
    explicit CFileWriterThread(ITransferHost& host) : host_(host) {}
    ~CFileWriterThread() override;

    // Opens the file, skips `skip` bytes and takes the whole file length. Refused while a send runs.
    bool OpenFile(const std::string& path, std::uint32_t skip);
    void CloseFile();
    // The bytes sent as a whole percentage of the file length.
    std::uint32_t GetProgress() const;

protected:
    void PrepareBuffer(CUsbDriverBuffer& buffer) override;
    void OnBufferError(CUsbDriverBuffer& buffer) override;
    void OnWorkerExit() override;

private:
    ITransferHost& host_;
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> length_{0};
    std::mutex fileLock_;
    std::FILE* file_ = nullptr;
};

}  // namespace fenwold
