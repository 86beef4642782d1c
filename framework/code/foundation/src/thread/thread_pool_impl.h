#pragma once

#include <memory>
#include <thread>

#include "vorn/thread/thread_pool.h"

namespace Vorn {

// The pool behind Vorn::ThreadPool. Its state lives in a record that each worker co-owns, so a
// worker that stops or destroys its own pool from a task never touches freed memory.
class ThreadPoolImpl {
public:
    using Task = ThreadPool::Task;

    ThreadPoolImpl(unsigned int coreSize, bool expansion, unsigned int maxSize);
    ~ThreadPoolImpl();

    void Post(const Task& task);
    void SetName(const std::string& prefix);
    void SetBlockSize(unsigned int blockSize);
    void SetExceptionCallback(const ThreadPool::ExceptionCallback& callback);
    void SetIdleTimeout(std::chrono::nanoseconds timeout);
    void Stop();
    void StopWorkers();
    std::size_t WorkerCount() const;
    std::size_t QueuedCount() const;

    // Makes the pool usable again after Stop or StopWorkers: it accepts posts, and when tasks are
    // queued and no worker exists, one worker starts on them (a core worker when the pool has
    // core workers). Throws std::system_error when that worker cannot be started. From a task of
    // this pool while a stop is joining its workers, it does nothing: the stop goes on.
    void Start();
    // Drops every queued task without running it; a running task goes on.
    void ClearTasks();
    // Whether one of the pool's worker threads has this id.
    bool IsWorkerThread(std::thread::id id) const;

    struct State;

private:
    // Ends the workers; closing also drops the queue and refuses later posts.
    void EndWorkers(bool close);

    std::shared_ptr<State> state_;
};

}  // namespace Vorn
