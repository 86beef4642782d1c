#pragma once

#include <signal.h>

#include <functional>
#include <memory>

namespace Vorn::Platform {

// Waits for a set of signals on the thread that calls Run and hands each one to a handler, until
// Finish is called from another thread. The console handler and the service mode both stand on
// it. Block on the main thread before any other thread starts, so that the signals reach this
// loop alone.
class SignalWaitLoop {
public:
    using Handler = std::function<void(int signalNumber)>;

    explicit SignalWaitLoop(const sigset_t& signals);
    SignalWaitLoop(const SignalWaitLoop&) = delete;
    SignalWaitLoop& operator=(const SignalWaitLoop&) = delete;
    ~SignalWaitLoop();

    // Blocks the signals in the calling thread (and so in the threads it starts later) and opens
    // the loop's descriptors; false when that fails (nothing is blocked then). previousMask, when
    // given, receives the mask the thread had before, for a caller that has to undo the block.
    bool Block(sigset_t* previousMask = nullptr);
    // Calls handler for every signal received until Finish; handler must not throw.
    void Run(const Handler& handler);
    // Ends Run; safe from any thread, also before Run.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Vorn::Platform
