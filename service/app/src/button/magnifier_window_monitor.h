#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace Vorn {
class RelativeTimer;
}

namespace libs {
namespace button {
namespace function {

// Waits for the magnifier plug-in's window: polls the desktop's top-level windows (first after
// 500 ms, then every 2 s) until one of the plug-in's process is shown, and reports it once. It
// stops by itself when the plug-in process is gone.
class MagnifierWindowMonitor {
public:
    class Callback {
    public:
        virtual void OnWindowFound(bool found, unsigned long window) = 0;
        virtual ~Callback() = default;
    };

    // Whether the process still runs (the plug-in may exit at once).
    using ProcessAlive = std::function<bool(pid_t)>;

    MagnifierWindowMonitor(Callback& callback, ProcessAlive alive);
    ~MagnifierWindowMonitor();

    void Start(pid_t pid);
    void Stop();
    bool IsWatching() const { return watching_; }
    // For tests: shorter polls than the default 500 ms and 2 s.
    void SetIntervals(std::chrono::milliseconds first, std::chrono::milliseconds every);

    // One poll (on the monitor's timer thread).
    void Work();

private:
    Callback& callback_;
    ProcessAlive alive_;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> watching_{false};
    std::chrono::milliseconds first_{500};
    std::chrono::milliseconds every_{2000};
    std::unique_ptr<Vorn::RelativeTimer> timer_;
};

}  // namespace function
}  // namespace button
}  // namespace libs
