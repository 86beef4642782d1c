#include "pool_throughput.h"

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "vorn/thread/thread_pool.h"

namespace Bench {

namespace {

using Clock = std::chrono::steady_clock;

// Counts finished tasks; the measurement ends when all of them have run.
struct Completion {
    std::atomic<int> done{0};
    void TaskDone() { done.fetch_add(1, std::memory_order_relaxed); }
    void AwaitAll(int tasks) const {
        while (done.load(std::memory_order_relaxed) < tasks) {
            std::this_thread::yield();
        }
    }
};

// Runs `producers` threads that each call post() tasks / producers times, and times the whole
// run until every task has finished.
double TimeOneRun(int producers, int tasks, Completion& completion,
                  const std::function<void()>& post) {
    const int perProducer = tasks / producers;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < perProducer; ++i) {
                post();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    completion.AwaitAll(perProducer * producers);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return perProducer * producers / elapsed.count();
}

class CountingRunnable : public Poco::Runnable {
public:
    explicit CountingRunnable(Completion& completion) : completion_(completion) {}
    void run() override { completion_.TaskDone(); }

private:
    Completion& completion_;
};

// POCO's queued pattern: a notification per task, taken from one queue by every pool thread; a
// notification of any other kind sends a thread home.
class TaskNotification : public Poco::Notification {};

class QueueWorker : public Poco::Runnable {
public:
    QueueWorker(Poco::NotificationQueue& queue, Completion& completion)
        : queue_(queue), completion_(completion) {}
    void run() override {
        for (;;) {
            Poco::AutoPtr<Poco::Notification> notification(queue_.waitDequeueNotification());
            if (dynamic_cast<TaskNotification*>(notification.get()) == nullptr) {
                return;
            }
            completion_.TaskDone();
        }
    }

private:
    Poco::NotificationQueue& queue_;
    Completion& completion_;
};

}  // namespace

double VornPoolTasksPerSecond(int producers, int workers, int tasks) {
    Completion completion;
    Vorn::ThreadPool pool(static_cast<unsigned>(workers), false, static_cast<unsigned>(workers));
    pool.SetName("Bench");
    return TimeOneRun(producers, tasks, completion,
                      [&] { pool.Post([&completion] { completion.TaskDone(); }); });
}

double PocoPoolTasksPerSecond(int producers, int workers, int tasks) {
    Completion completion;
    CountingRunnable runnable(completion);
    Poco::ThreadPool pool(workers, workers);
    // POCO's pool has no queue: a start without an idle thread is refused, and the producer
    // tries again.
    const double rate = TimeOneRun(producers, tasks, completion, [&] {
        for (;;) {
            try {
                pool.start(runnable);
                return;
            } catch (const Poco::NoThreadAvailableException&) {
                std::this_thread::yield();
            }
        }
    });
    pool.joinAll();
    return rate;
}

double PocoQueuedPoolTasksPerSecond(int producers, int workers, int tasks) {
    Completion completion;
    Poco::NotificationQueue queue;
    QueueWorker worker(queue, completion);
    Poco::ThreadPool pool(workers, workers);
    for (int w = 0; w < workers; ++w) {
        pool.start(worker);
    }
    const double rate = TimeOneRun(producers, tasks, completion,
                                   [&] { queue.enqueueNotification(new TaskNotification); });
    // A worker between two notifications would miss wakeUpAll: each gets one to go home by.
    for (int w = 0; w < workers; ++w) {
        queue.enqueueNotification(new Poco::Notification);
    }
    pool.joinAll();
    return rate;
}

}  // namespace Bench
