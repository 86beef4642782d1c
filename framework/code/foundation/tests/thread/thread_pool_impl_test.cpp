/*
 * Tests the pool's inner class directly, for what happens to queued tasks and workers across
 * stopping, starting and clearing. A gate holds the single worker inside a task, so the test can
 * arrange the queue behind it, and a journal records what ran and in which order.
 */
#include "thread/thread_pool_impl.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "concurrency_test_support.h"

namespace {

using namespace ConcurrencyTesting;

Vorn::ThreadPoolImpl::Task MakeTask(const std::function<void()>& body) {
    return std::make_shared<std::function<void()>>(body);
}

TEST(ThreadPoolImpl, StartGivesTasksLeftBehindByAStopExactlyOneWorker) {
    Journal journal;
    Gate gate;
    Vorn::ThreadPoolImpl pool(1, false, 1);
    // The only worker stops its own pool while two tasks wait behind it, so they stay queued
    // with no worker left.
    pool.Post(MakeTask([&] {
        // Keeps the worker in this task until both later posts are queued; without that it could
        // stop the pool before they arrive.
        gate.Hold()();
        pool.StopWorkers();
        journal.Add("stopped");
    }));
    pool.Post(MakeTask(journal.Note("second")));
    pool.Post(MakeTask(journal.Note("third")));
    gate.Open();
    ASSERT_EQ(journal.WaitFor(1), Entries{"stopped"});
    // The journal entry is made inside the task, before the worker has ended, so the count is
    // polled.
    ASSERT_TRUE(Eventually([&] { return pool.WorkerCount() == 0; }));
    EXPECT_EQ(pool.QueuedCount(), 2u);

    pool.Start();
    EXPECT_EQ(pool.WorkerCount(), 1u);
    EXPECT_EQ(journal.WaitFor(3), (Entries{"stopped", "second", "third"}));
    // Still one: the restarted worker ran both tasks by itself, which also explains their fixed
    // order.
    EXPECT_EQ(pool.WorkerCount(), 1u);
}

TEST(ThreadPoolImpl, StartReopensAStoppedPoolWithoutStartingAWorker) {
    Journal journal;
    Vorn::ThreadPoolImpl pool(2, true, 4);
    pool.Post(MakeTask(journal.Note("before")));
    ASSERT_EQ(journal.WaitFor(1), Entries{"before"});
    pool.Stop();
    pool.Post(MakeTask(journal.Note("refused")));
    EXPECT_EQ(pool.QueuedCount(), 0u);

    pool.Start();
    // With an empty queue there is nothing to start a worker for; the next post does that.
    EXPECT_EQ(pool.WorkerCount(), 0u);
    pool.Post(MakeTask(journal.Note("after")));
    EXPECT_EQ(journal.WaitFor(2), (Entries{"before", "after"}));
}

TEST(ThreadPoolImpl, ClearTasksDropsQueuedTasksButNotTheRunningOne) {
    Journal journal;
    Gate gate;
    Vorn::ThreadPoolImpl pool(1, false, 1);
    pool.Post(MakeTask([&] {
        gate.Hold()();
        journal.Add("running");
    }));
    // The first task must have left the queue, or it would be counted and cleared with the others.
    gate.AwaitEntered(1);
    auto held = std::make_shared<int>(0);
    // Captured by value, so the queued task shares ownership of the number, and the use count
    // shows when that task is destroyed.
    pool.Post(MakeTask([&journal, held] { journal.Add("dropped"); }));
    pool.Post(MakeTask(journal.Note("dropped too")));
    ASSERT_EQ(pool.QueuedCount(), 2u);

    pool.ClearTasks();
    EXPECT_EQ(pool.QueuedCount(), 0u);
    EXPECT_EQ(held.use_count(), 1);  // the dropped task is gone with what it held
    gate.Open();
    pool.Post(MakeTask(journal.Note("later")));
    // One worker takes tasks in order: had a dropped task stayed, it would come before "later".
    EXPECT_EQ(journal.WaitFor(2), (Entries{"running", "later"}));
}

TEST(ThreadPoolImpl, IsWorkerThreadKnowsOnlyItsOwnWorkers) {
    Vorn::ThreadPoolImpl pool(1, true, 2);
    Vorn::ThreadPoolImpl other(1, true, 2);
    std::promise<bool> insideOwn;
    std::promise<bool> insideOther;
    pool.Post(
        MakeTask([&] { insideOwn.set_value(pool.IsWorkerThread(std::this_thread::get_id())); }));
    other.Post(
        MakeTask([&] { insideOther.set_value(pool.IsWorkerThread(std::this_thread::get_id())); }));
    EXPECT_TRUE(insideOwn.get_future().get());
    EXPECT_FALSE(insideOther.get_future().get());
    EXPECT_FALSE(pool.IsWorkerThread(std::this_thread::get_id()));
    // A default-made id stands for no thread and must not match a worker.
    EXPECT_FALSE(pool.IsWorkerThread(std::thread::id()));
}

}  // namespace
