#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Vorn {

class ThreadPoolImpl;

// A pool of worker threads created on demand: up to coreSize long-lived core workers, and, when
// more than the block size of tasks are waiting, expansion workers up to maxSize in all, which end
// again after an idle minute. Tasks are taken first in, first out.
//
// A task that throws is reported to the exception callback (std::exception and subclasses) and
// otherwise dropped; the worker goes on either way, so a running pool always has a worker for
// every task it accepts. A task may post to its own pool and may stop it.
class ThreadPool {
public:
    using Task = std::shared_ptr<std::function<void()>>;
    using ExceptionCallback = std::function<void(const std::exception&)>;

    // coreSize 0 allows expansion workers whatever expansion says; maxSize is raised to coreSize
    // when smaller.
    ThreadPool(unsigned int coreSize, bool expansion, unsigned int maxSize);
    // Stops the pool.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a task; after Stop the task is dropped. Throws std::system_error, with the task not
    // queued, when no worker exists and the system refuses to start one.
    void Post(const std::function<void()>& task);
    void Post(const Task& task);

    // Prefix of the worker names: prefix + "-ThreadPool-core" (or "-expansion"), or
    // "ThreadPool-core" without a prefix. Set before the first Post.
    void SetName(const std::string& prefix);
    // Queue length above which an expansion worker is started; 1 unless set.
    void SetBlockSize(unsigned int blockSize);
    void SetExceptionCallback(const ExceptionCallback& callback);
    // How long an idle expansion worker waits before it ends; one minute unless set.
    void SetIdleTimeout(std::chrono::nanoseconds timeout);

    // Ends every worker (each finishes the task it runs), drops the queued tasks and refuses
    // every later post.
    void Stop();
    // Ends every worker but keeps the queued tasks and stays open: the next Post starts workers
    // again, and they take the kept tasks too.
    void StopWorkers();

    // Workers that exist and serve the queue.
    std::size_t WorkerCount() const;
    std::size_t QueuedCount() const;

private:
    std::unique_ptr<ThreadPoolImpl> impl_;
};

}  // namespace Vorn
