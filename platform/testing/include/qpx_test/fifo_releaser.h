#pragma once
// For tests of readers that must refuse a FIFO: once a bound has passed, lets every reader that
// waits in open(2) for the FIFO's writer go, again and again until the scope ends, so that a
// reader which waits fails its test instead of holding the test program.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qpx_test {

class FifoReleaser {
public:
    explicit FifoReleaser(std::string path, std::chrono::milliseconds bound = std::chrono::seconds(10))
        : path_(std::move(path)), bound_(bound), thread_([this] { Run(); })
    {
    }
    ~FifoReleaser()
    {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    FifoReleaser(const FifoReleaser&) = delete;
    FifoReleaser& operator=(const FifoReleaser&) = delete;

    // Whether some reader had to be let go.
    bool Released() const
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        return released_;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, bound_, [this] { return done_; }))
            return;
        while (!done_) {
            // Opening the writer end without waiting succeeds only while a reader waits; closing
            // it gives that reader an empty file.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                released_ = true;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return done_; });
        }
    }

    const std::string path_;
    const std::chrono::milliseconds bound_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace qpx_test
