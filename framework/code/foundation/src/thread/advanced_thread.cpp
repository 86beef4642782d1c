#include "vorn/thread/advanced_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "thread/thread_launcher.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

using Task = std::function<void()>;

// What the worker shares with its handle. The worker holds its own reference, so a worker that
// outlives its handle (one that destroyed its owner from a task) never touches freed memory.
struct TaskQueue {
    std::mutex queueLock;
    std::condition_variable wakeUp;
    std::deque<Task> tasks;
    // What was queued when Stop was called: the stopped worker's last batch.
    std::deque<Task> lastBatch;
    // Each Start begins a new generation; a worker runs while its generation is current.
    std::uint64_t generation = 0;
    bool running = false;
};

void RunBatch(std::deque<Task>& batch) {
    for (auto& task : batch) {
        if (!task) {
            continue;
        }
        try {
            task();
        } catch (...) {
            // A failing task must not take the worker or the rest of its batch with it.
        }
    }
}

void RunWorker(const std::shared_ptr<TaskQueue>& queue, std::uint64_t generation,
               const std::string& name) {
    if (!name.empty()) {
        SetCurrentThreadName(name);
    }
    std::unique_lock<std::mutex> lock(queue->queueLock);
    // Whatever is queued when Stop is called still runs once, as the last batch; what that batch
    // posts is discarded below.
    bool stopping = false;
    while (!stopping) {
        queue->wakeUp.wait(
            lock, [&] { return queue->generation != generation || !queue->tasks.empty(); });
        stopping = queue->generation != generation;
        std::deque<Task> batch;
        batch.swap(stopping ? queue->lastBatch : queue->tasks);
        lock.unlock();
        RunBatch(batch);
        batch.clear();
        lock.lock();
    }
    if (!queue->running) {
        queue->tasks.clear();
    }
}

}  // namespace

class AdvancedThreadImpl {
public:
    ~AdvancedThreadImpl() { Stop(); }

    bool Start(const std::string& name) {
        std::lock_guard<std::recursive_mutex> state(stateLock_);
        std::uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(queue_->queueLock);
            if (queue_->running) {
                return false;
            }
            queue_->running = true;
            generation = ++queue_->generation;
        }
        try {
            worker_ = Detail::LaunchThread(
                [queue = queue_, generation, name] { RunWorker(queue, generation, name); });
        } catch (...) {
            std::lock_guard<std::mutex> lock(queue_->queueLock);
            queue_->running = false;
            ++queue_->generation;
            throw;
        }
        return true;
    }

    void Stop() {
        std::lock_guard<std::recursive_mutex> state(stateLock_);
        {
            std::lock_guard<std::mutex> lock(queue_->queueLock);
            if (queue_->running) {
                queue_->running = false;
                ++queue_->generation;
                queue_->lastBatch.swap(queue_->tasks);
            }
        }
        queue_->wakeUp.notify_all();
        Detail::JoinOrDetach(worker_);
    }

    void Post(const Task& task) {
        // Signalled under the lock: once this returns, the worker may run the task, and the task
        // may even destroy this handle, so nothing here may touch the queue after the unlock.
        std::lock_guard<std::mutex> lock(queue_->queueLock);
        queue_->tasks.push_back(task);
        queue_->wakeUp.notify_one();
    }

    bool IsStarted() const {
        std::lock_guard<std::mutex> lock(queue_->queueLock);
        return queue_->running;
    }

private:
    std::recursive_mutex stateLock_;
    std::shared_ptr<TaskQueue> queue_ = std::make_shared<TaskQueue>();
    std::thread worker_;
};

AdvancedThread::AdvancedThread() : impl_(std::make_unique<AdvancedThreadImpl>()) {}

AdvancedThread::~AdvancedThread() = default;

bool AdvancedThread::Start(const std::string& name) {
    return impl_->Start(name);
}

void AdvancedThread::Stop() {
    impl_->Stop();
}

void AdvancedThread::Post(const std::function<void()>& task) {
    impl_->Post(task);
}

bool AdvancedThread::IsStarted() const {
    return impl_->IsStarted();
}

}  // namespace Vorn
