#pragma once

#include <cstdint>
#include <memory>

namespace Vorn {

// Console events, numbered as the console reports them to a control handler.
enum ConsoleControl : uint32_t {
    ConsoleInterrupt = 0,  // Ctrl+C
    ConsoleBreak = 1,      // Ctrl+Break
    ConsoleClose = 2,      // the console is closed
    ConsoleLogoff = 5,
    ConsoleShutdown = 6,
};

// Turns an interrupt, a break or the closing of the console into a shutdown request of the global
// application and returns true; returns false for every other event, which is then left to
// whoever handles it next.
bool HandleConsoleControl(uint32_t control);

// Delivers the process's termination signals to HandleConsoleControl from a thread of its own,
// named "ConsoleControl": SIGINT as an interrupt, SIGHUP and SIGTERM as the closing of the console.
// Start blocks those signals in the calling thread, and so in every thread it starts afterwards;
// call it from the main thread before other threads start.
class ConsoleSignalWatcher {
public:
    ConsoleSignalWatcher();
    ConsoleSignalWatcher(const ConsoleSignalWatcher&) = delete;
    ConsoleSignalWatcher& operator=(const ConsoleSignalWatcher&) = delete;
    ~ConsoleSignalWatcher();

    // False when the signals cannot be watched (then nothing is blocked).
    bool Start();
    // Ends and joins the thread; the signals stay blocked.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Vorn
