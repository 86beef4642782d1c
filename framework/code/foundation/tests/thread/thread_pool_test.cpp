/*
 * Covers the public pool: when core and expansion workers start and retire, in which order tasks
 * run, and what stopping, throwing and failed thread starts do to the queue. Gates hold workers
 * inside tasks so that the number of waiting tasks is known at each post, and journals show what
 * ran, in which order and on which kind of worker. Races are provoked either by many short rounds
 * or by tasks that wait until a stop has visibly begun.
 */
#include "vorn/thread/thread_pool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "concurrency_test_support.h"
#include "thread/thread_launcher.h"
#include "vorn/thread/thread_name.h"

namespace {

using namespace std::chrono_literals;
using namespace ConcurrencyTesting;
TEST(ThreadPool, CoreWorkersFirstThenAnExpansionWorkerWhenTheQueueGrows) {
    Gate gate;
    Journal journal;
    Vorn::ThreadPool pool(2, true, 4);
    pool.SetName("Shared");
    pool.Post(gate.Hold());
    EXPECT_EQ(pool.WorkerCount(), 1u);
    pool.Post(gate.Hold());
    EXPECT_EQ(pool.WorkerCount(), 2u);
    // Both holding tasks must be off the queue first, since waiting tasks decide whether an
    // expansion worker starts.
    gate.AwaitEntered(2);
    pool.Post(journal.NoteThreadName());  // one waiting task is not above the block size
    EXPECT_EQ(pool.WorkerCount(), 2u);
    pool.Post(journal.Note("fourth"));  // two waiting: an expansion worker takes the older one
    EXPECT_EQ(pool.WorkerCount(), 3u);
    // The gate still holds both core workers, so the expansion worker runs these two tasks one
    // after the other.
    EXPECT_EQ(journal.WaitFor(2), (Entries{"Shared-ThreadPool-expansion", "fourth"}));
    gate.Open();
}

TEST(ThreadPool, BlockSizeAndMaximumLimitExpansion) {
    Gate gate;
    Vorn::ThreadPool pool(1, true, 2);
    pool.SetBlockSize(2);
    pool.Post(gate.Hold());
    gate.AwaitEntered(1);
    pool.Post(gate.Hold());
    pool.Post(gate.Hold());
    EXPECT_EQ(pool.WorkerCount(), 1u);  // two waiting is not above a block size of 2
    // Now three tasks wait, which is above 2, so the second worker starts. The two posts after it
    // exceed the block size again but meet the maximum.
    pool.Post(gate.Hold());
    EXPECT_EQ(pool.WorkerCount(), 2u);
    pool.Post(gate.Hold());
    pool.Post(gate.Hold());
    EXPECT_EQ(pool.WorkerCount(), 2u);  // the maximum
    gate.Open();
}

TEST(ThreadPool, WithoutCoreWorkersExpansionIsForcedOn) {
    Journal journal;
    // Taken literally, these arguments would allow no worker at all and the post would wait
    // forever.
    Vorn::ThreadPool pool(0, false, 0);
    pool.Post(journal.NoteThreadName());
    EXPECT_EQ(pool.WorkerCount(), 1u);
    EXPECT_EQ(journal.WaitFor(1), (Entries{"ThreadPool-expansion"}));
}

TEST(ThreadPool, TasksAreTakenFirstInFirstOut) {
    Gate gate;
    Journal journal;
    Vorn::ThreadPool pool(1, false, 1);
    // Holds the only worker until all four tasks are queued.
    pool.Post(gate.Hold());
    for (const char* name : {"a", "b", "c", "d"}) {
        pool.Post(journal.Note(name));
    }
    gate.Open();
    EXPECT_EQ(journal.WaitFor(4), (Entries{"a", "b", "c", "d"}));
}

TEST(ThreadPool, IdleExpansionWorkersRetireAndCoreWorkersStay) {
    Gate gate;
    Journal journal;
    Vorn::ThreadPool pool(1, true, 4);
    pool.SetIdleTimeout(1ms);
    pool.Post(gate.Hold());
    gate.AwaitEntered(1);
    pool.Post(journal.Note("a"));
    pool.Post(journal.Note("b"));
    EXPECT_EQ(pool.WorkerCount(), 2u);
    // The core worker is still held, so both entries come from the expansion worker, which then
    // has nothing left to do.
    journal.WaitFor(2);
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return pool.WorkerCount() == 1u; }));
    std::this_thread::sleep_for(20ms);  // many idle periods of the core worker
    EXPECT_EQ(pool.WorkerCount(), 1u);
    pool.Post(journal.Note("c"));
    EXPECT_EQ(journal.WaitFor(3).back(), "c");
}

// Workers retire the moment they find the queue empty; a post must never count on one that left.
TEST(ThreadPool, PostsAlwaysRunWhileWorkersRetire) {
    Vorn::ThreadPool pool(0, true, 1);
    // The worker may leave as soon as the queue is empty, so the next round's post can meet it on
    // its way out. The rounds repeat to hit that moment.
    pool.SetIdleTimeout(0ns);
    for (int round = 0; round < 300; ++round) {
        std::promise<void> ran;
        pool.Post([&] { ran.set_value(); });
        ASSERT_EQ(ran.get_future().wait_for(kSafetyNet), std::future_status::ready)
            << "round " << round;
    }
}

TEST(ThreadPool, ThrowingTasksNeverEndTheirWorker) {
    for (bool withCallback : {false, true}) {
        Journal journal;
        Vorn::ThreadPool pool(1, false, 1);
        if (withCallback) {
            pool.SetExceptionCallback([&](const std::exception& error) {
                // The text of a bad_function_call depends on the standard library, so it is
                // recorded under a fixed word.
                journal.Add(dynamic_cast<const std::bad_function_call*>(&error) ? "empty"
                                                                                : error.what());
            });
        }
        pool.Post([] { throw std::runtime_error("broken"); });
        // Not a std::exception, so the callback is not told of it; that is why the expected list
        // goes from "broken" straight to "empty".
        pool.Post([] { throw 7; });
        pool.Post(std::function<void()>());
        pool.Post(Vorn::ThreadPool::Task());
        pool.Post(journal.Note("after"));
        const Entries expected =
            withCallback ? Entries{"broken", "empty", "empty", "after"} : Entries{"after"};
        EXPECT_EQ(journal.WaitFor(expected.size()), expected);
        EXPECT_EQ(pool.WorkerCount(), 1u);
    }
}

TEST(ThreadPool, StopWaitsForRunningTasksAndDropsTheRestWithoutDeadlock) {
    Journal journal;
    Vorn::ThreadPool pool(1, false, 1);
    std::promise<void> queuedPosted;
    pool.Post([&] {
        journal.Add("running");
        // Until "queued" is posted the queue is empty anyway, and the check below would succeed
        // before Stop had begun.
        queuedPosted.get_future().wait();
        // The queue empties only when Stop drops it; then post from inside the stop.
        Eventually([&] { return pool.QueuedCount() == 0; });
        pool.Post(journal.Note("posted during stop"));
        journal.Add("finished");
    });
    pool.Post(journal.Note("queued"));
    queuedPosted.set_value();
    // The first task must be running before Stop, or it would be dropped as well.
    journal.WaitFor(1);
    pool.Stop();
    EXPECT_EQ(journal.Entries_(), (Entries{"running", "finished"}));
    pool.Post(journal.Note("after stop"));
    EXPECT_EQ(pool.QueuedCount(), 0u);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    pool.Stop();
}

TEST(ThreadPool, StopWorkersKeepsTheQueueForTheNextPost) {
    Gate gate;
    Journal journal;
    Vorn::ThreadPool pool(1, false, 1);
    pool.Post(gate.Hold());
    pool.Post(journal.Note("a"));
    pool.Post(journal.Note("b"));
    gate.AwaitEntered(1);
    // Runs on its own thread because the only worker is held by the gate. The count drops to 0
    // while that worker is still inside its task; opening the gate only then keeps it from going
    // on to "a".
    std::thread stopper([&] { pool.StopWorkers(); });
    EXPECT_TRUE(Eventually([&] { return pool.WorkerCount() == 0u; }));
    gate.Open();
    stopper.join();
    EXPECT_EQ(pool.QueuedCount(), 2u);
    // One post is enough to revive the pool: the new core worker runs the two older tasks before
    // this one.
    pool.Post(journal.NoteThreadName());
    EXPECT_EQ(journal.WaitFor(3), (Entries{"a", "b", "ThreadPool-core"}));
}

TEST(ThreadPool, APostMadeWhileWorkersEndStartsAWorkerAfterwards) {
    Journal journal;
    Vorn::ThreadPool pool(1, false, 1);
    pool.Post([&] {
        Eventually([&] { return pool.WorkerCount() == 0u; });  // StopWorkers has begun
        pool.Post(journal.Note("posted while ending"));
    });
    std::thread stopper([&] {
        // An empty queue means the worker has taken the task, so the stop meets it while it runs.
        Eventually([&] { return pool.QueuedCount() == 0u; });
        pool.StopWorkers();
    });
    stopper.join();
    // No later post follows, so the entry can appear only if a worker is started for the task once
    // the old one ends.
    EXPECT_EQ(journal.WaitFor(1), (Entries{"posted while ending"}));
}

TEST(ThreadPool, ATaskMayStopOrDestroyItsOwnPool) {
    auto pool = std::make_shared<Vorn::ThreadPool>(1, false, 1);
    std::promise<void> stopped;
    pool->Post([&] {
        // The caller is the worker itself, so Stop must not wait for this thread to end.
        pool->Stop();
        stopped.set_value();
    });
    ASSERT_EQ(stopped.get_future().wait_for(kSafetyNet), std::future_status::ready);
    pool->Post([] { ADD_FAILURE(); });

    auto other = std::make_shared<Vorn::ThreadPool>(1, false, 1);
    std::promise<void> destroyed;
    other->Post([&] {
        // This drops the last owner, so the pool is destroyed on its own worker. The running task
        // must outlive the pool, because the next line still uses its captures.
        other.reset();
        destroyed.set_value();
    });
    EXPECT_EQ(destroyed.get_future().wait_for(kSafetyNet), std::future_status::ready);
}

TEST(ThreadPool, AFailedWorkerStartRefusesThePostVisibly) {
    Vorn::ThreadPool pool(1, false, 1);
    Vorn::Detail::FailNextThreadLaunchesForTesting(1);
    // The failed start takes the task back out of the queue, so the caller learns that it will not
    // run. Only one failure was ordered, so the later post gets its worker.
    EXPECT_THROW(pool.Post([] {}), std::system_error);
    EXPECT_EQ(pool.QueuedCount(), 0u);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    std::promise<void> ran;
    pool.Post([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(kSafetyNet), std::future_status::ready);
}

}  // namespace
