#include "vorn/thread/timer_impl.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "thread/guarded_call.h"
#include "thread/thread_launcher.h"
#include "vorn/thread/event.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

using TaskPtr = std::shared_ptr<TimerTask>;

// The wake-up event of the worker running on this thread, for TimerImpl::SleepUnlessWoken.
thread_local Event* workerWakeUp = nullptr;

template <typename Map, typename Key>
bool EraseEntry(Map& map, const Key& key, const TaskPtr& task) {
    auto range = map.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == task) {
            map.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

// Everything the worker shares with the engine. The worker holds its own reference, so it never
// touches freed memory even when a callback destroys the engine.
struct TimerImpl::Shared {
    // State: who runs, who stops. Never held while a callback runs or while a worker is joined.
    std::mutex stateLock;
    std::condition_variable stopFinished;
    bool running = false;
    bool stopping = false;
    std::thread::id stoppingWorker;
    // The worker runs while the generation it was started with is current.
    std::atomic<std::uint64_t> generation{0};
    std::thread worker;
    std::thread retired;  // a worker that ended after an idle time-out, joined later
    std::shared_ptr<Event> wakeUp;
    std::string name;
    std::chrono::nanoseconds idleTimeout = std::chrono::minutes(1);

    Detail::GuardedCaller caller;

    // The queue: every queued task is in both maps. A new entry goes after equal due times.
    mutable std::mutex tasksLock;
    std::multimap<std::string, TaskPtr> byName;
    std::multimap<std::int64_t, TaskPtr> byDue;

    void Insert(const TaskPtr& task) {
        std::lock_guard<std::mutex> lock(tasksLock);
        byDue.emplace(task->GetDueTime(), task);
        byName.emplace(task->GetName(), task);
    }

    void RemoveTask(const TaskPtr& task) {
        std::lock_guard<std::mutex> lock(tasksLock);
        EraseEntry(byDue, task->GetDueTime(), task);
        EraseEntry(byName, task->GetName(), task);
    }

    // A task that was removed meanwhile (by its own callback, say) is not queued again.
    void Reschedule(const TaskPtr& task) {
        std::lock_guard<std::mutex> lock(tasksLock);
        if (EraseEntry(byDue, task->GetDueTime(), task)) {
            byDue.emplace(task->NextDueTime(), task);
        }
    }

    TaskPtr PeekEarliest() const {
        std::lock_guard<std::mutex> lock(tasksLock);
        return byDue.empty() ? nullptr : byDue.begin()->second;
    }

    std::vector<TaskPtr> TasksNamed(const std::string& taskName) const {
        std::lock_guard<std::mutex> lock(tasksLock);
        std::vector<TaskPtr> named;
        auto range = byName.equal_range(taskName);
        for (auto it = range.first; it != range.second; ++it) {
            named.push_back(it->second);
        }
        return named;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(tasksLock);
        byDue.clear();
        byName.clear();
    }

    void Fire(const TaskPtr& task) {
        if (!task->IsActive()) {
            return;
        }
        if (!task->IsRepeating()) {
            RemoveTask(task);
            caller.Run([&] { task->Run(); });
        } else if (task->IsFixedRate()) {
            Reschedule(task);
            caller.Run([&] { task->Run(); });
        } else {
            caller.Run([&] { task->Run(); });
            Reschedule(task);
        }
    }

    // Called by an idle worker: true when it is to end.
    bool TryIdleExit(std::uint64_t workerGeneration) {
        std::lock_guard<std::mutex> state(stateLock);
        if (generation != workerGeneration) {
            return true;
        }
        std::lock_guard<std::mutex> lock(tasksLock);
        if (!byDue.empty()) {
            return false;
        }
        running = false;
        ++generation;
        wakeUp.reset();
        retired = std::move(worker);
        return true;
    }

    // With the state lock held: waits out a Stop of another thread. False when the caller is the
    // worker being stopped.
    bool AwaitNoStop(std::unique_lock<std::mutex>& state) {
        while (stopping) {
            if (std::this_thread::get_id() == stoppingWorker) {
                return false;
            }
            stopFinished.wait(state);
        }
        return true;
    }
};

class TimerImpl::Worker {
public:
    static void Run(TimerImpl* engine, const std::shared_ptr<Shared>& shared,
                    std::uint64_t generation, const std::shared_ptr<Event>& wakeUp,
                    const std::string& name, std::chrono::nanoseconds idleTimeout) {
        SetCurrentThreadName(name.empty() ? "Timer" : name + "-Timer");
        workerWakeUp = wakeUp.get();
        // The engine is only used while this worker's generation is current: a stop (the
        // engine's destructor included) changes it before the engine goes away.
        while (shared->generation == generation) {
            TaskPtr task = shared->PeekEarliest();
            if (!task) {
                if (!wakeUp->WaitFor(idleTimeout) && shared->TryIdleExit(generation)) {
                    break;
                }
                continue;
            }
            const std::int64_t now = task->Now();
            const std::int64_t due = task->GetDueTime();
            if (now >= due || engine->Wait(now, due)) {
                if (shared->generation != generation) {
                    break;  // stopped while waiting: the queue is being dropped
                }
                shared->Fire(task);
            }
        }
        workerWakeUp = nullptr;
    }
};

TimerImpl::TimerImpl() : shared_(std::make_shared<Shared>()) {}

TimerImpl::~TimerImpl() {
    Stop();
}

void TimerImpl::AddTask(const std::shared_ptr<TimerTask>& task) {
    Shared& shared = *shared_;
    std::unique_lock<std::mutex> state(shared.stateLock);
    if (!shared.AwaitNoStop(state)) {
        return;  // a callback of the worker being stopped: dropped with the rest of the queue
    }
    shared.Insert(task);
    if (shared.running) {
        shared.wakeUp->Set();  // a worker waiting for a later task looks again
        return;
    }
    Detail::JoinOrDetach(shared.retired);
    auto wakeUp = std::make_shared<Event>();
    const std::uint64_t generation = ++shared.generation;
    try {
        shared.worker = Detail::LaunchThread([this, shared = shared_, generation, wakeUp,
                                              name = shared.name, idle = shared.idleTimeout] {
            Worker::Run(this, shared, generation, wakeUp, name, idle);
        });
    } catch (...) {
        ++shared.generation;
        shared.RemoveTask(task);
        throw;
    }
    shared.running = true;
    shared.wakeUp = wakeUp;
}

void TimerImpl::AddRelativeTask(const std::string& name, const std::function<void()>& callback,
                                const std::chrono::nanoseconds& interval,
                                const std::chrono::nanoseconds& firstDelay, bool once,
                                bool fixedRate) {
    AddTask(
        std::make_shared<RelativeTimerTask>(name, callback, interval, firstDelay, once, fixedRate));
}

void TimerImpl::AddRelativeTask(const std::string& name, const std::function<void()>& callback,
                                const std::chrono::nanoseconds& interval, bool once,
                                bool fixedRate) {
    AddTask(std::make_shared<RelativeTimerTask>(name, callback, interval, once, fixedRate));
}

void TimerImpl::Remove(const std::string& name) {
    if (name.empty()) {
        return;
    }
    for (const auto& task : shared_->TasksNamed(name)) {
        task->Cancel();
        shared_->RemoveTask(task);
    }
}

void TimerImpl::Stop() {
    Shared& shared = *shared_;
    std::unique_lock<std::mutex> state(shared.stateLock);
    if (!shared.AwaitNoStop(state)) {
        return;  // the worker being stopped asks again: the stop under way covers it
    }
    shared.stopping = true;
    std::thread worker = std::move(shared.worker);
    std::thread retired = std::move(shared.retired);
    shared.stoppingWorker = worker.get_id();
    ++shared.generation;
    shared.running = false;
    std::shared_ptr<Event> wakeUp = std::move(shared.wakeUp);
    state.unlock();

    if (wakeUp) {
        wakeUp->Close();
    }
    Detail::JoinOrDetach(worker);
    Detail::JoinOrDetach(retired);

    state.lock();
    shared.Clear();
    shared.stopping = false;
    shared.stoppingWorker = std::thread::id();
    shared.stopFinished.notify_all();
}

void TimerImpl::SetName(const std::string& name) {
    std::lock_guard<std::mutex> state(shared_->stateLock);
    shared_->name = name;
}

void TimerImpl::SetExceptionCallback(const ExceptionCallback& callback) {
    shared_->caller.SetExceptionCallback(callback);
}

void TimerImpl::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    std::lock_guard<std::mutex> state(shared_->stateLock);
    shared_->idleTimeout = timeout;
}

bool TimerImpl::IsRunning() const {
    std::lock_guard<std::mutex> state(shared_->stateLock);
    return shared_->running;
}

std::size_t TimerImpl::QueuedCount() const {
    std::lock_guard<std::mutex> lock(shared_->tasksLock);
    return shared_->byDue.size();
}

bool TimerImpl::SleepUnlessWoken(std::chrono::nanoseconds timeout) {
    if (workerWakeUp == nullptr) {
        return true;
    }
    return !workerWakeUp->WaitFor(timeout);
}

}  // namespace Vorn
