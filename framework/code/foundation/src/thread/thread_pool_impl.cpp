#include "thread/thread_pool_impl.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "thread/guarded_call.h"
#include "thread/thread_launcher.h"
#include "vorn/thread/event.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

// The pool whose worker runs on this thread, if any: a Stop from one of its own tasks must not
// wait for a stop that is joining it.
thread_local const ThreadPoolImpl::State* poolOfThisWorker = nullptr;

}  // namespace

struct ThreadPoolImpl::State {
    struct Worker {
        std::uint64_t id;
        bool core;
        bool ended;  // retired: no longer counted, its thread only has to be joined
        std::thread thread;
    };

    State(unsigned int core, bool expand, unsigned int max)
        : coreSize(core), maxSize(std::max(max, core)), expansion(expand || core == 0) {}

    const unsigned int coreSize;
    const unsigned int maxSize;
    const bool expansion;

    // Guards the queue, the worker list and the flags below it.
    mutable std::mutex queueLock;
    std::deque<Task> queue;
    std::vector<Worker> workers;
    std::size_t liveWorkers = 0;
    std::uint64_t nextWorkerId = 0;
    bool accepting = true;
    bool stopping = false;            // workers are being ended; posts only queue
    bool startWhenStopped = false;    // a post arrived meanwhile
    std::size_t sleeping = 0;         // workers waiting on the wake-up event
    std::size_t signalsOwed = 0;      // of those, how many a signal already wakes
    std::atomic<bool> running{true};  // workers loop while true
    // Each end of the workers starts a new generation; a worker of an older one (one that ended
    // its own pool from a task, and so was not joined) leaves as soon as its task returns.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<unsigned int> blockSize{1};

    // Serialises Stop and StopWorkers.
    std::mutex stopLock;

    Event wakeUp;
    std::string name;
    std::chrono::nanoseconds idleTimeout = std::chrono::minutes(1);
    Detail::GuardedCaller caller;

    // With the queue lock held: starts a worker or wakes one as the new queue length asks.
    // Returns true when a sleeping worker must be woken; the caller sets the event once it has
    // released the queue lock, so that the woken worker does not block on it at once.
    bool Dispatch(const std::shared_ptr<State>& self) {
        const std::size_t n = liveWorkers;
        if (n > 0 && n >= coreSize && (n >= maxSize || queue.size() <= blockSize.load())) {
            return ClaimSleeper();
        }
        if (n < coreSize) {
            return StartWorker(self, true);
        }
        if (expansion) {
            return StartWorker(self, false);
        }
        return ClaimSleeper();
    }

    // With the queue lock held. A worker that is awake looks at the queue before it sleeps, so
    // only a sleeping worker needs the signal, and only one that no earlier signal is meant for.
    bool ClaimSleeper() {
        if (sleeping > signalsOwed) {
            ++signalsOwed;
            return true;
        }
        return false;
    }

    bool StartWorker(const std::shared_ptr<State>& self, bool core) {
        JoinEndedWorkers();
        const std::uint64_t id = nextWorkerId++;
        try {
            std::thread thread = Detail::LaunchThread(
                [self, id, core, born = generation.load()] { self->Work(id, core, born); });
            workers.push_back(Worker{id, core, false, std::move(thread)});
            ++liveWorkers;
            return false;  // a new worker takes the task itself
        } catch (...) {
            if (liveWorkers > 0) {
                return ClaimSleeper();  // the workers there are take the task
            }
            throw;
        }
    }

    // With the queue lock held. An ended worker has left every lock behind, so this is quick.
    void JoinEndedWorkers() {
        auto ended = std::stable_partition(workers.begin(), workers.end(),
                                           [](const Worker& worker) { return !worker.ended; });
        for (auto it = ended; it != workers.end(); ++it) {
            Detail::JoinOrDetach(it->thread);
        }
        workers.erase(ended, workers.end());
    }

    // With the queue lock held: marks the worker retired when the queue is still empty.
    bool TryRetire(std::uint64_t id) {
        if (!queue.empty()) {
            return false;
        }
        for (auto& worker : workers) {
            if (worker.id == id && !worker.ended) {
                worker.ended = true;
                --liveWorkers;
                return true;
            }
        }
        return false;
    }

    void RunTask(const Task& task) {
        caller.Run([&] {
            if (!task) {
                throw std::bad_function_call();
            }
            (*task)();
        });
    }

    // With the queue lock held through `lock`: sleeps on the wake-up event without it. Returns
    // false when the idle time ran out.
    bool Sleep(std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds idle) {
        ++sleeping;
        lock.unlock();
        const bool woken = wakeUp.WaitFor(idle);
        lock.lock();
        --sleeping;
        if (woken && signalsOwed > 0) {
            --signalsOwed;
        }
        // A signal that found no sleeper stays pending in the event; the next sleeper takes it.
        signalsOwed = std::min(signalsOwed, sleeping);
        return woken;
    }

    void Work(std::uint64_t id, bool core, std::uint64_t born) {
        const char* kind = core ? "core" : "expansion";
        std::unique_lock<std::mutex> lock(queueLock);
        const std::string prefix = name;
        const std::chrono::nanoseconds idle = idleTimeout;
        lock.unlock();
        SetCurrentThreadName(prefix.empty() ? std::string("ThreadPool-") + kind
                                            : prefix + "-ThreadPool-" + kind);
        poolOfThisWorker = this;
        lock.lock();
        while (running && generation == born) {
            if (!queue.empty()) {
                Task task = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                RunTask(task);
                task.reset();  // what the task holds goes before the lock is taken again
                lock.lock();
            } else if (!Sleep(lock, idle) && !core && running && generation == born &&
                       TryRetire(id)) {
                return;
            }
        }
    }
};

ThreadPoolImpl::ThreadPoolImpl(unsigned int coreSize, bool expansion, unsigned int maxSize)
    : state_(std::make_shared<State>(coreSize, expansion, maxSize)) {}

ThreadPoolImpl::~ThreadPoolImpl() {
    Stop();
}

void ThreadPoolImpl::Post(const Task& task) {
    std::unique_lock<std::mutex> lock(state_->queueLock);
    if (!state_->accepting) {
        return;
    }
    state_->queue.push_back(task);
    if (state_->stopping) {
        state_->startWhenStopped = true;
        return;
    }
    bool wake = false;
    try {
        wake = state_->Dispatch(state_);
    } catch (...) {
        state_->queue.pop_back();  // no worker will come for it: refused, not left behind
        throw;
    }
    lock.unlock();
    if (wake) {
        state_->wakeUp.Set();
    }
}

void ThreadPoolImpl::SetName(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(state_->queueLock);
    state_->name = prefix;
}

void ThreadPoolImpl::SetBlockSize(unsigned int blockSize) {
    state_->blockSize.exchange(blockSize);
}

void ThreadPoolImpl::SetExceptionCallback(const ThreadPool::ExceptionCallback& callback) {
    state_->caller.SetExceptionCallback(callback);
}

void ThreadPoolImpl::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    std::lock_guard<std::mutex> lock(state_->queueLock);
    state_->idleTimeout = timeout;
}

void ThreadPoolImpl::Stop() {
    EndWorkers(true);
}

void ThreadPoolImpl::StopWorkers() {
    EndWorkers(false);
}

void ThreadPoolImpl::EndWorkers(bool close) {
    State& state = *state_;
    std::unique_lock<std::mutex> stopGuard(state.stopLock, std::defer_lock);
    if (poolOfThisWorker == &state) {
        // A task of this pool: a stop already under way is joining this very worker.
        if (!stopGuard.try_lock()) {
            return;
        }
    } else {
        stopGuard.lock();
    }

    std::vector<State::Worker> workers;
    {
        std::lock_guard<std::mutex> lock(state.queueLock);
        if (close) {
            state.accepting = false;
            state.queue.clear();
        }
        state.running = false;
        ++state.generation;
        state.stopping = true;
        state.wakeUp.Close();
        workers.swap(state.workers);
        state.liveWorkers = 0;
    }
    // Joined without the queue lock, so that their tasks may still post.
    for (auto& worker : workers) {
        Detail::JoinOrDetach(worker.thread);
    }

    std::lock_guard<std::mutex> lock(state.queueLock);
    state.wakeUp.Reset();
    state.stopping = false;
    if (close) {
        state.queue.clear();  // what tasks posted while they were ended
        return;
    }
    state.running = true;
    const bool start = state.startWhenStopped && !state.queue.empty();
    state.startWhenStopped = false;
    if (start) {
        try {
            if (state.Dispatch(state_)) {
                state.wakeUp.Set();
            }
        } catch (const std::system_error&) {
            // No worker now: the tasks stay queued for the next Post, as after any StopWorkers.
        }
    }
}

void ThreadPoolImpl::Start() {
    State& state = *state_;
    std::unique_lock<std::mutex> stopGuard(state.stopLock, std::defer_lock);
    std::unique_lock<std::mutex> queueGuard(state.queueLock, std::defer_lock);
    if (poolOfThisWorker == &state) {
        // As in EndWorkers: a stop under way is joining this very worker.
        if (!stopGuard.try_lock()) {
            return;
        }
        queueGuard.lock();
    } else {
        std::lock(stopGuard, queueGuard);
    }
    state.accepting = true;
    state.running = true;
    state.wakeUp.Reset();
    if (state.queue.empty()) {
        return;
    }
    if (state.liveWorkers == 0) {
        state.StartWorker(state_, state.coreSize != 0);
    } else {
        state.wakeUp.Set();  // the reset may have swallowed a post's wake-up
    }
}

void ThreadPoolImpl::ClearTasks() {
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(state_->queueLock);
        dropped.swap(state_->queue);
    }
    // Destroyed without the lock: what a task holds may post to this pool as it goes.
}

bool ThreadPoolImpl::IsWorkerThread(std::thread::id id) const {
    std::lock_guard<std::mutex> lock(state_->queueLock);
    return std::any_of(state_->workers.begin(), state_->workers.end(),
                       [&](const State::Worker& worker) { return worker.thread.get_id() == id; });
}

std::size_t ThreadPoolImpl::WorkerCount() const {
    std::lock_guard<std::mutex> lock(state_->queueLock);
    return state_->liveWorkers;
}

std::size_t ThreadPoolImpl::QueuedCount() const {
    std::lock_guard<std::mutex> lock(state_->queueLock);
    return state_->queue.size();
}

}  // namespace Vorn
