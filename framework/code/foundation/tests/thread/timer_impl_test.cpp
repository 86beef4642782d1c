/*
 * Tests the timer engine in two ways. Due times and run order are checked on VirtualTimeEngine,
 * whose waits move a fake clock instead of sleeping, so the results are exact. Starting, idling,
 * stopping, destroying and failing are checked on RelativeTimerImpl with the real clock. One
 * worker makes the calls in turn, so a callback that blocks holds back the tasks behind it, and
 * journals or promises carry the results back to the test thread.
 */
#include "vorn/thread/timer_impl.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "concurrency_test_support.h"
#include "thread/thread_launcher.h"
#include "timer_test_support.h"
#include "vorn/thread/relative_timer_impl.h"
#include "vorn/thread/thread_name.h"

namespace {

using namespace TimerTesting;
using namespace ConcurrencyTesting;

std::string Ms(const FakeClock& clock) {
    // Nanoseconds to whole milliseconds: 450000000 becomes "450".
    return std::to_string(clock.now / 1000000);
}

TEST(TimerImpl, FixedRateKeepsTheGridAndFixedDelayCountsFromTheEnd) {
    struct Case {
        bool fixedRate;
        Entries expected;
    };
    // Interval 100 ms, first due at 100 ms; the first call takes 350 ms.
    const Case cases[] = {
        {true, {"100", "450", "500", "600"}},
        {false, {"100", "550", "650", "750"}},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        Journal journal;
        VirtualTimeEngine engine(clock);
        int calls = 0;
        engine.Add(
            "tick",
            [&] {
                journal.Add(Ms(clock));
                if (++calls == 1) {
                    clock.Advance(350ms);
                }
                if (calls == 4) {
                    // Ends the repetition; with waits that take no time the task would go on
                    // filling the journal.
                    engine.Remove("tick");
                }
            },
            100ms, 100ms, false, c.fixedRate);
        EXPECT_EQ(journal.WaitFor(4), c.expected) << "fixed rate " << c.fixedRate;
        // The fourth entry is written before its callback ends, and that callback still uses
        // calls, so the worker is stopped before calls goes out of scope.
        engine.Stop();
    }
}

TEST(TimerImpl, EqualDueTimesRunInTheOrderAdded) {
    FakeClock clock;
    Journal journal;
    Gate gate;
    VirtualTimeEngine engine(clock);
    // While the gate holds the worker, the clock stays at 0, so "a", "b" and "c" all get the same
    // due time of 50 ms. "earlier" is added last but is due at 40 ms and goes first.
    engine.Add("gate", gate.Hold(), 0ns, 0ns, true, false);
    gate.AwaitEntered(1);
    for (const char* name : {"a", "b", "c"}) {
        engine.Add(
            name, [&journal, name] { journal.Add(name); }, 0ns, 50ms, true, false);
    }
    engine.Add(
        "earlier", [&] { journal.Add("earlier"); }, 0ns, 40ms, true, false);
    gate.Open();
    EXPECT_EQ(journal.WaitFor(4), (Entries{"earlier", "a", "b", "c"}));
}

TEST(TimerImpl, FixedRateWithZeroIntervalRepeats) {
    FakeClock clock;
    Journal journal;
    VirtualTimeEngine engine(clock);
    int calls = 0;
    engine.Add(
        "spin",
        [&] {
            journal.Add("run");
            if (++calls == 5) {
                engine.Remove("spin");
            }
        },
        0ns, 0ns, false, true);
    EXPECT_EQ(journal.WaitFor(5).size(), 5u);
}

TEST(TimerImpl, RemoveCancelsEveryTaskOfTheNameButNotOfTheEmptyName) {
    Vorn::RelativeTimerImpl engine;
    // Adding does not replace: both "poll" tasks are queued and one Remove takes both. The
    // callbacks may be empty because nothing comes due during the test.
    engine.AddRelativeTask("poll", nullptr, std::chrono::hours(1), false, false);
    engine.AddRelativeTask("poll", nullptr, std::chrono::hours(2), true, false);
    engine.AddRelativeTask("", nullptr, std::chrono::hours(1), true, false);
    EXPECT_EQ(engine.QueuedCount(), 3u);
    engine.Remove("");
    EXPECT_EQ(engine.QueuedCount(), 3u);
    engine.Remove("unknown");
    engine.Remove("poll");
    EXPECT_EQ(engine.QueuedCount(), 1u);
}

TEST(TimerImpl, CallbacksMayReplaceAndRemoveTheirOwnName) {
    Journal journal;
    Vorn::RelativeTimerImpl engine;
    // A one-shot task is unqueued before its call, so the task it adds under its own name stays.
    engine.AddRelativeTask(
        "once",
        [&] {
            engine.AddRelativeTask("once", nullptr, 1h, true, false);
            journal.Add("once");
        },
        0ns, true, false);
    // A fixed-delay task that removes its own name is not rescheduled after the call.
    engine.AddRelativeTask(
        "self-removing",
        [&] {
            engine.Remove("self-removing");
            journal.Add("self-removing");
        },
        1ms, false, false);
    journal.WaitFor(2);
    // The same worker runs this one, so once it has run, the worker is done with the self-removing
    // task and would have queued it again by now.
    engine.AddRelativeTask(
        "last", [&] { journal.Add("last"); }, 0ns, true, false);
    EXPECT_EQ(journal.WaitFor(3), (Entries{"once", "self-removing", "last"}));
    // The one left is the hour-long "once" added from inside the callback.
    EXPECT_EQ(engine.QueuedCount(), 1u);
}

TEST(TimerImpl, ThrowingCallbacksNeverEndTheWorker) {
    for (bool withCallback : {false, true}) {
        Journal journal;
        Vorn::RelativeTimerImpl engine;
        if (withCallback) {
            engine.SetExceptionCallback(
                [&](const std::exception& error) { journal.Add(error.what()); });
        }
        engine.AddRelativeTask(
            "a", [] { throw std::runtime_error("broken"); }, 0ns, true, false);
        // An int is not a std::exception, so it is swallowed without a report, with or without the
        // callback.
        engine.AddRelativeTask(
            "b", [] { throw 7; }, 0ns, true, false);
        engine.AddRelativeTask(
            "c", [&] { journal.Add("after"); }, 0ns, true, false);
        const Entries expected = withCallback ? Entries{"broken", "after"} : Entries{"after"};
        EXPECT_EQ(journal.WaitFor(expected.size()), expected);
    }
}

TEST(TimerImpl, IdleWorkerEndsAndTheNextAddStartsAnotherWithTheSameName) {
    Journal journal;
    Vorn::RelativeTimerImpl engine;
    engine.SetName("Discovery");
    engine.SetIdleTimeout(1ms);
    // Records the name of the worker that runs the task; the engine keeps the name across workers,
    // so the second one gets it without another SetName.
    auto note = [&] { journal.Add(Vorn::CurrentThreadName()); };
    engine.AddRelativeTask("a", note, 0ns, true, false);
    journal.WaitFor(1);
    EXPECT_TRUE(Eventually([&] { return !engine.IsRunning(); }));
    engine.AddRelativeTask("b", note, 0ns, true, false);
    EXPECT_EQ(journal.WaitFor(2), (Entries{"Discovery-Timer", "Discovery-Timer"}));

    Vorn::RelativeTimerImpl unnamed;
    unnamed.AddRelativeTask("c", note, 0ns, true, false);
    EXPECT_EQ(journal.WaitFor(3).back(), "Timer");
}

// The worker ends whenever the queue is empty; every add must still find a worker.
TEST(TimerImpl, AddWhileTheWorkerEndsStillRuns) {
    Vorn::RelativeTimerImpl engine;
    // The worker may leave as soon as it finds the queue empty, so an add can arrive just as it
    // goes.
    engine.SetIdleTimeout(0ns);
    for (int round = 0; round < 300; ++round) {
        std::promise<void> ran;
        engine.AddRelativeTask(
            "once", [&] { ran.set_value(); }, 0ns, true, false);
        ASSERT_EQ(ran.get_future().wait_for(kSafetyNet), std::future_status::ready)
            << "round " << round;
    }
}

TEST(TimerImpl, StopWaitsForTheRunningCallbackAndDropsTheQueue) {
    Journal journal;
    Vorn::RelativeTimerImpl engine;
    engine.AddRelativeTask(
        "busy",
        [&] {
            journal.Add("busy started");
            // IsRunning turns false when Stop begins, while this callback still runs. Finishing
            // only afterwards shows that Stop waits for it.
            EXPECT_TRUE(Eventually([&] { return !engine.IsRunning(); }));  // Stop has begun
            journal.Add("busy finished");
        },
        0ns, true, false);
    engine.AddRelativeTask(
        "queued", [&] { journal.Add("queued"); }, 0ns, true, false);
    // "busy" must have started, or Stop would drop it along with "queued".
    journal.WaitFor(1);
    engine.Stop();
    EXPECT_EQ(journal.Entries_(), (Entries{"busy started", "busy finished"}));
    EXPECT_EQ(engine.QueuedCount(), 0u);
    // A stopped engine takes new tasks and starts a worker for them, unlike ThreadPool, which
    // refuses posts after Stop.
    engine.AddRelativeTask(
        "later", [&] { journal.Add("later"); }, 0ns, true, false);
    EXPECT_EQ(journal.WaitFor(3).back(), "later");
}

TEST(TimerImpl, AnAddDuringStopRunsAfterItUnlessTheStoppedWorkerMadeIt) {
    Vorn::RelativeTimerImpl engine;
    std::promise<void> addedFromOutside;
    std::thread adder;
    engine.AddRelativeTask(
        "busy",
        [&] {
            Eventually([&] { return !engine.IsRunning(); });  // Stop has begun
            // Comes from the worker being stopped, so it is dropped; otherwise a callback that
            // adds itself again could outlive the stop.
            engine.AddRelativeTask(
                "from the stopped worker", [] { ADD_FAILURE(); }, 0ns, true, false);
            // The same add from another thread counts as a new use of the engine and must run once
            // the stop is over.
            adder = std::thread([&] {
                engine.AddRelativeTask(
                    "from outside", [&] { addedFromOutside.set_value(); }, 0ns, true, false);
            });
        },
        0ns, true, false);
    // A one-shot task leaves the queue before its call, so an empty queue means that Stop can no
    // longer drop "busy".
    Eventually([&] { return engine.QueuedCount() == 0; });  // "busy" is running
    engine.Stop();
    // Stop has waited for the callback that assigned adder, so there is a thread to join here.
    adder.join();
    EXPECT_EQ(addedFromOutside.get_future().wait_for(kSafetyNet), std::future_status::ready);
}

TEST(TimerImpl, ACallbackMayDestroyItsEngine) {
    auto engine = std::make_shared<Vorn::RelativeTimerImpl>();
    std::promise<void> destroyed;
    engine->AddRelativeTask(
        "last",
        [&] {
            // Destroys the engine on its own worker, which therefore cannot wait for itself. The
            // callback has to stay alive until it returns, as the next line uses its captures.
            engine.reset();
            destroyed.set_value();
        },
        0ns, true, false);
    EXPECT_EQ(destroyed.get_future().wait_for(kSafetyNet), std::future_status::ready);
}

TEST(TimerImpl, AFailedWorkerStartQueuesNothingAndTheNextAddWorks) {
    Vorn::RelativeTimerImpl engine;
    Vorn::Detail::FailNextThreadLaunchesForTesting(1);
    // The exception reaches the caller and the task is not left behind, where a later worker would
    // run it unexpectedly.
    EXPECT_THROW(engine.AddRelativeTask("a", nullptr, 0ns, true, false), std::system_error);
    EXPECT_EQ(engine.QueuedCount(), 0u);
    EXPECT_FALSE(engine.IsRunning());
    std::promise<void> ran;
    engine.AddRelativeTask(
        "b", [&] { ran.set_value(); }, 0ns, true, false);
    EXPECT_EQ(ran.get_future().wait_for(kSafetyNet), std::future_status::ready);
}

TEST(TimerImpl, ExtremeDelaysAndIntervals) {
    Journal journal;
    Vorn::RelativeTimerImpl engine;
    // Here the first delay equals the interval. Added to the current time it would pass the 64-bit
    // range and could wrap to a time long past; held at the maximum, the task simply stays queued.
    engine.AddRelativeTask(
        "far", [&] { journal.Add("far"); }, std::chrono::nanoseconds::max(), false, true);
    // The first delay lies far in the past, so the task is due at once, and before "zero".
    engine.AddRelativeTask(
        "past", [&] { journal.Add("past"); }, 1h, std::chrono::nanoseconds::min(), true, false);
    engine.AddRelativeTask(
        "zero", [&] { journal.Add("zero"); }, 0ns, true, false);
    EXPECT_EQ(journal.WaitFor(2), (Entries{"past", "zero"}));
    EXPECT_EQ(engine.QueuedCount(), 1u);
}

}  // namespace
