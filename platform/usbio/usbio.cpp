/*
 * Builds the device paths and notification records of the driver interface, tracks the state of a
 * transfer and picks the backend in use. A transfer goes from armed to complete: Arm resets it,
 * Complete stores the result, and waiters and getters read it under the same mutex. CurrentBackend
 * returns the installed backend or, if there is none, a simulated one built from the environment
 * on first use.
 */
#include "usbio/usbio.h"

#include "platform/clock.h"
#include "usbio/records.h"
#include "usbio/sim.h"

#include <atomic>
#include <cstdio>

namespace usbio {

std::string NumberedDevicePath(std::int32_t number)
{
    char path[40];
    std::snprintf(path, sizeof path, "\\\\.\\USBIO_Device%d", static_cast<int>(number));
    return path;
}

std::string GuidText(const Guid& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2), static_cast<unsigned>(g.data3),
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

std::vector<std::uint8_t> DeviceInterfaceBroadcast(const Guid& guid, const std::string& devicePath)
{
    // The zero fill supplies the path's terminator and bytes 8 to 11, which nothing below writes.
    std::vector<std::uint8_t> record(kBroadcastNameOffset + devicePath.size() + 1, 0);
    PutU32(record.data(), static_cast<std::uint32_t>(record.size()));
    PutU32(record.data() + 4, kDeviceTypeInterface);
    PutU32(record.data() + 12, guid.data1);
    PutU16(record.data() + 16, guid.data2);
    PutU16(record.data() + 18, guid.data3);
    for (int i = 0; i < 8; ++i)
        record[20 + i] = guid.data4[i];
    for (std::size_t i = 0; i < devicePath.size(); ++i)
        record[kBroadcastNameOffset + i] = static_cast<std::uint8_t>(devicePath[i]);
    return record;
}

void Transfer::Arm(std::uint8_t* data, std::uint32_t length)
{
    std::lock_guard lock(mutex_);
    // Only the pointer is kept, so the caller's buffer must outlive the transfer.
    data_ = data;
    length_ = length;
    complete_ = false;
    status_ = kErrorIoPending;
    bytes_ = 0;
}

void Transfer::Complete(Status status, std::uint32_t bytes)
{
    // Notified under the lock: a waiter that sees the completion may free the transfer at once,
    // and must not do so while this thread still signals it.
    std::lock_guard lock(mutex_);
    complete_ = true;
    status_ = status;
    bytes_ = bytes;
    done_.notify_all();
}

bool Transfer::Wait(std::uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    if (timeoutMs == kInfinite) {
        // The predicate covers a completion that came before the wait, and spurious wakeups.
        done_.wait(lock, [this] { return complete_; });
        return true;
    }
    // A bounded wait measures its time on the project clock, so tests run it on virtual time.
    const std::uint64_t deadline = platform::CurrentClock().NowMs() + timeoutMs;
    while (!complete_) {
        if (platform::CurrentClock().NowMs() >= deadline)
            return false;
        // Complete needs this mutex, so it must be free during the sleep.
        lock.unlock();
        platform::Sleep(1);
        lock.lock();
    }
    return true;
}

bool Transfer::IsComplete() const
{
    std::lock_guard lock(mutex_);
    return complete_;
}

Status Transfer::CompletionStatus() const
{
    std::lock_guard lock(mutex_);
    return status_;
}

std::uint32_t Transfer::BytesTransferred() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

namespace {

// Null means that the default backend is used.
std::atomic<Backend*> g_backend{nullptr};

Backend& DefaultBackend()
{
    static SimBackend backend(SimListFromEnvironment());
    return backend;
}

}  // namespace

Backend& CurrentBackend()
{
    Backend* b = g_backend.load();
    return b ? *b : DefaultBackend();
}

void SetBackend(Backend* backend)
{
    // The pointer is not owned; the backend must outlive its time here.
    g_backend.store(backend);
}

ScopedBackend::ScopedBackend(Backend& backend) : previous_(g_backend.load())
{
    SetBackend(&backend);
}

ScopedBackend::~ScopedBackend()
{
    // Restoring the previous pointer lets scopes nest, provided they end in reverse order.
    SetBackend(previous_);
}

}  // namespace usbio
