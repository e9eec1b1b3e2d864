#pragma once
// The sensor device's three transfer threads (the reader, the block writer, the file writer), and
// what the other threads must know of them while they run: whether one reads or writes, when the
// block writer ended, and the pipe name their errors carry.

#include "usb/transfer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace fenwold {

// The pipe a transfer thread is bound to, numbered as the dialogs have always passed it.
enum class PipeRole : int {
    Read = 0,
    FileWrite = 1,
    BufferedWrite = 2,
};

class TransferThreads {
public:
    // How long a new block waits for the block write before it to finish.
    static constexpr std::uint32_t kWriteFinishLimitMs = 5000;
    static constexpr std::uint32_t kWriteWaitStepMs = 10;

    explicit TransferThreads(ITransferHost& host);
    TransferThreads(const TransferThreads&) = delete;
    TransferThreads& operator=(const TransferThreads&) = delete;

    CReaderThread& Reader() { return *reader_; }
    CBufferWriterThread& BufferWriter() { return *bufferWriter_; }
    CFileWriterThread& FileWriter() { return *fileWriter_; }
    const CFileWriterThread& FileWriter() const { return *fileWriter_; }
    CUsbDriverThread& OfRole(PipeRole role);

    // Set before a thread starts (a thread that ends at once clears it again), cleared as it ends.
    void SetReading(bool on) { reading_.store(on); }
    void SetWriting(bool on) { writing_.store(on); }
    bool Reading() const { return reading_.load(); }
    bool Writing() const { return writing_.load(); }

    // A block still going out finishes first, so back-to-back commands are not cut off; a writer
    // that hangs is stopped by the caller after the limit.
    void WaitForBlockWriter();
    // Waits while a writer runs, up to limitMs on the project clock; false when it still runs.
    // Each clock millisecond also gives the writer a millisecond of real time: a virtual clock
    // moves on by itself when slept on and must not run out before the writer had its chance.
    bool WaitWhileWriting(std::uint32_t limitMs);
    // The block writer or the file writer ended.
    void WriterEnded();

    std::string PipeName() const;
    void SetPipeName(std::string name);

    // Stops and joins every thread; none runs a hook after this.
    void ShutdownAll();

private:
    // Waits until ended() holds, up to limitMs on the project clock, in steps of stepMs that
    // each also give the writers as much real time; false when it still does not hold.
    template <typename Ended>
    bool WaitForWriter(Ended ended, std::uint64_t limitMs, std::uint32_t stepMs);

    std::unique_ptr<CReaderThread> reader_;
    std::unique_ptr<CBufferWriterThread> bufferWriter_;
    std::unique_ptr<CFileWriterThread> fileWriter_;
    std::atomic<bool> reading_{false};
    std::atomic<bool> writing_{false};
    // Pairs with writerDone_ only: a waiter that wakes sees the end it waited for.
    std::mutex writerWaitLock_;
    std::condition_variable writerDone_;
    // The name is rewritten on the interface thread while the threads read it for their errors.
    mutable std::mutex pipeNameLock_;
    std::string pipeName_ = "pipe";
};

}  // namespace fenwold
