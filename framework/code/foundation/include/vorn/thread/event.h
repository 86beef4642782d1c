#pragma once

#include <chrono>
#include <memory>

namespace Vorn {

// An in-process event for one or more waiting threads.
//   Set    releases one waiter and is consumed by it (auto-reset); with no waiter it stays pending.
//   Close  releases every waiter and stays in force until Reset.
//   Reset  clears both the pending signal and the closed state.
// A timed wait returns true when it was released by Set or Close, false when its time ran out.
// A Set that arrives as the time runs out is never lost: the waiter either returns true and
// consumes it, or returns false and leaves it pending for the next wait.
// Durations below zero count as zero; durations beyond about a century count as a century.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Close();
    void Reset();

    void Wait();
    bool WaitFor(std::chrono::minutes timeout);
    bool WaitFor(std::chrono::seconds timeout);
    bool WaitFor(std::chrono::milliseconds timeout);
    // Truncated toward zero to whole milliseconds.
    bool WaitFor(std::chrono::nanoseconds timeout);

private:
    bool WaitMilliseconds(long long milliseconds);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Vorn
