#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "vorn/thread/timer_task.h"

namespace Vorn {

// The timer engine: runs named timer tasks on one worker thread of its own, in due-time order
// (equal due times in the order they were added). The first add starts the worker; an idle worker
// ends by itself after the idle time-out (one minute) and the next add starts a new one.
//
// Every operation may be called from any thread, also from a task's callback on the engine's own
// worker; no engine lock is held while a callback runs.
//
// A callback that throws is reported to the exception callback (std::exception and subclasses)
// and otherwise dropped; the worker goes on either way.
//
// Stop ends the worker (after a callback in progress) and drops every queued task. An add from
// another thread while Stop runs waits for it and then runs on a new worker; an add made by a
// callback of the worker being stopped is dropped with the rest of the queue. A stopped engine
// starts again with the next add.
class TimerImpl {
public:
    using ExceptionCallback = std::function<void(const std::exception&)>;

    virtual ~TimerImpl();
    TimerImpl(const TimerImpl&) = delete;
    TimerImpl& operator=(const TimerImpl&) = delete;

    // Queues the task beside any others of the same name and makes sure a worker runs. Throws
    // std::system_error, with nothing queued, when the system refuses the worker thread.
    void AddTask(const std::shared_ptr<TimerTask>& task);
    void AddRelativeTask(const std::string& name, const std::function<void()>& callback,
                         const std::chrono::nanoseconds& interval,
                         const std::chrono::nanoseconds& firstDelay, bool once, bool fixedRate);
    void AddRelativeTask(const std::string& name, const std::function<void()>& callback,
                         const std::chrono::nanoseconds& interval, bool once, bool fixedRate);
    // Cancels and unqueues every task of that name; an empty name does nothing. A callback of that
    // name that is running finishes and is not rescheduled.
    void Remove(const std::string& name);
    void Stop();

    // Stem of the worker's thread name (stem + "-Timer", or "Timer" when empty); takes effect
    // when a worker next starts.
    void SetName(const std::string& name);
    void SetExceptionCallback(const ExceptionCallback& callback);
    // How long an idle worker waits before it ends; one minute unless changed.
    void SetIdleTimeout(std::chrono::nanoseconds timeout);

    // True while a worker thread serves the engine.
    bool IsRunning() const;
    std::size_t QueuedCount() const;

protected:
    TimerImpl();

    // Waits, on the worker, for the due time of the earliest task: true when the due time has
    // come, false when the wait ended early (a new task, a stop, or a clock to read again).
    virtual bool Wait(std::int64_t now, std::int64_t due) = 0;

    // For Wait: sleeps on the worker's wake-up event; true when the time ran out, false when the
    // event was set.
    bool SleepUnlessWoken(std::chrono::nanoseconds timeout);

private:
    struct Shared;
    class Worker;
    std::shared_ptr<Shared> shared_;
};

}  // namespace Vorn
