/*
 * Checks a named worker thread that runs posted tasks in batches, in the order they were posted.
 * Tasks may be posted before Start, while running or after Stop, and the thread can be started
 * again. The tests record what ran in a Journal and use Drain to wait until the worker has caught
 * up.
 */
#include "vorn/thread/advanced_thread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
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

using namespace ConcurrencyTesting;

// Blocks the caller until everything posted before it has run.
void Drain(Vorn::AdvancedThread& thread) {
    // The wait has no time limit, so the thread must be started, and a task must not call this on
    // its own worker: it would wait for a task queued behind itself.
    std::promise<void> done;
    thread.Post([&] { done.set_value(); });
    done.get_future().wait();
}

TEST(AdvancedThread, RunsTasksPostedBeforeStartInOrderOnTheNamedThread) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Post(journal.Note("a"));
    thread.Post(journal.Note("b"));
    thread.Post([&] { journal.Add(Vorn::CurrentThreadName()); });
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.Start("BleReceiver"));
    // A second Start is refused and leaves the name alone, as the journal shows below.
    EXPECT_FALSE(thread.Start("Other"));
    EXPECT_TRUE(thread.IsStarted());
    Drain(thread);
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(journal.Entries_(), (Entries{"a", "b", "BleReceiver"}));
}

TEST(AdvancedThread, ATaskPostedByATaskRunsAfterTheCurrentBatch) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Post([&] {
        journal.Add("first");
        thread.Post(journal.Note("posted by first"));
    });
    thread.Post(journal.Note("second"));
    thread.Start("worker");
    Drain(thread);
    // The first Drain's marker may sit ahead of the task that "first" posts. By the time it
    // returns that task is queued, so a second marker is sure to land behind it.
    Drain(thread);
    EXPECT_EQ(journal.Entries_(), (Entries{"first", "second", "posted by first"}));
}

TEST(AdvancedThread, FailingAndEmptyTasksDoNotStopTheWorker) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Post([] { throw std::runtime_error("broken"); });
    thread.Post(std::function<void()>());
    // An int is not a std::exception, so the worker has to survive arbitrary thrown types.
    thread.Post([] { throw 42; });
    thread.Post(journal.Note("same batch"));
    thread.Start("worker");
    Drain(thread);
    thread.Post(journal.Note("later batch"));
    Drain(thread);
    EXPECT_EQ(journal.Entries_(), (Entries{"same batch", "later batch"}));
}

TEST(AdvancedThread, StopRunsTheWaitingBatchAndDiscardsWhatItPosts) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Start("worker");
    Drain(thread);  // the worker now waits
    thread.Post([&] {
        journal.Add("queued before stop");
        // Spinning until IsStarted turns false guarantees that the inner Post happens during Stop.
        // It also requires Stop to clear that state before it waits for the worker, or both would
        // wait forever.
        while (thread.IsStarted()) {
            std::this_thread::yield();
        }
        thread.Post(journal.Note("posted during the last batch"));
    });
    thread.Stop();
    EXPECT_EQ(journal.Entries_(), (Entries{"queued before stop"}));
    // Restarting shows that the late task was dropped and not merely left in the queue.
    thread.Start("worker");
    Drain(thread);
    EXPECT_EQ(journal.Entries_(), (Entries{"queued before stop"}));
}

TEST(AdvancedThread, RestartsWithAnotherNameAndKeepsTasksPostedWhileStopped) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Stop();  // never started: returns at once
    thread.Start("first");
    thread.Post([&] { journal.Add(Vorn::CurrentThreadName()); });
    Drain(thread);
    thread.Stop();
    // Unlike a task posted while Stop is finishing the last batch, one posted after Stop has
    // returned is kept for the next Start.
    thread.Post([&] { journal.Add(Vorn::CurrentThreadName()); });
    EXPECT_TRUE(thread.Start("second"));
    Drain(thread);
    EXPECT_EQ(journal.Entries_(), (Entries{"first", "second"}));
}

TEST(AdvancedThread, DestroyingARunningThreadStopsIt) {
    // The journal is declared outside the block because the task refers to it and it must outlive
    // the thread.
    Journal journal;
    {
        Vorn::AdvancedThread thread;
        thread.Start("worker");
        thread.Post(journal.Note("ran"));
        Drain(thread);
    }
    EXPECT_EQ(journal.Entries_(), (Entries{"ran"}));
}

TEST(AdvancedThread, ATaskMayDestroyItsOwnThread) {
    auto thread = std::make_shared<Vorn::AdvancedThread>();
    std::promise<void> destroyed;
    thread->Start("worker");
    // The lambda captures the pointer by reference, so it adds no owner and reset destroys the
    // thread object on its own worker. The destructor therefore cannot join, and the running
    // lambda must stay alive for the set_value that follows.
    thread->Post([&] {
        thread.reset();
        destroyed.set_value();
    });
    destroyed.get_future().wait();
    EXPECT_EQ(thread, nullptr);
}

TEST(AdvancedThread, AFailedStartLeavesTheThreadStartable) {
    Vorn::AdvancedThread thread;
    Journal journal;
    thread.Post(journal.Note("ran"));
    // Makes just the next launch fail. Start must then throw, yet keep the queued task and allow
    // another attempt.
    Vorn::Detail::FailNextThreadLaunchesForTesting(1);
    EXPECT_THROW(thread.Start("worker"), std::system_error);
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.Start("worker"));
    Drain(thread);
    EXPECT_EQ(journal.Entries_(), (Entries{"ran"}));
}

}  // namespace
