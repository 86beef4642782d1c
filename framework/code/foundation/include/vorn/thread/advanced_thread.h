#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Vorn {

class AdvancedThreadImpl;

// A single, named, restartable worker thread with a queue of tasks. The worker takes every
// pending task at once and runs them in posting order, outside the queue lock, so a task may post
// to its own thread (the new task runs in a later batch).
//
// On Stop every task queued before the call still runs once, as a last batch; tasks posted while it
// runs are discarded. Tasks posted while the thread is stopped wait for the next Start. A task that
// throws is skipped and the next one runs. Destroying a running thread stops it first.
class AdvancedThread {
public:
    AdvancedThread();
    ~AdvancedThread();
    AdvancedThread(const AdvancedThread&) = delete;
    AdvancedThread& operator=(const AdvancedThread&) = delete;

    // True when this call started the worker, false when it was already running. An empty name
    // leaves the thread unnamed. Throws std::system_error when the system refuses the thread; the
    // handle then stays stopped and may be started again.
    bool Start(const std::string& name);
    // Stops the worker and waits for it; returns at once when not started.
    void Stop();
    void Post(const std::function<void()>& task);
    bool IsStarted() const;

private:
    std::unique_ptr<AdvancedThreadImpl> impl_;
};

}  // namespace Vorn
