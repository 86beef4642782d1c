#pragma once

#include <functional>
#include <string>
#include <thread>

namespace Vorn {

// A named thread that waits for one descriptor to become readable and calls a handler each time,
// until Stop wakes it through an event descriptor of its own and joins it. The handler runs on the
// thread; what it throws is logged and the watch goes on.
class FdWatchThread {
public:
    FdWatchThread() = default;
    ~FdWatchThread();

    FdWatchThread(const FdWatchThread&) = delete;
    FdWatchThread& operator=(const FdWatchThread&) = delete;

    // False when the wake-up descriptor or the thread cannot be made.
    bool Start(const std::string& name, int fd, std::function<void()> onReadable);
    // Never called from the handler.
    void Stop();

private:
    void Run(const std::string& name, int fd, const std::function<void()>& onReadable);

    std::thread thread_;
    int wakeFd_ = -1;
};

}  // namespace Vorn
