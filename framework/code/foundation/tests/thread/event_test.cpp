#include "vorn/thread/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(Event, SetDoesNotCountUp) {
    Vorn::Event event;
    event.Set();
    event.Set();
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(Event, CloseReleasesEveryWaitUntilReset) {
    Vorn::Event event;
    event.Close();
    event.Wait();
    event.Wait();
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_TRUE(event.WaitFor(std::chrono::minutes(1)));
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(Event, ResetDropsAPendingSet) {
    Vorn::Event event;
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0ms));
}

TEST(Event, NanosecondsBelowOneMillisecondOnlyTestTheFlags) {
    Vorn::Event event;
    EXPECT_FALSE(event.WaitFor(999999ns));
    event.Set();
    EXPECT_TRUE(event.WaitFor(999999ns));
}

TEST(Event, ZeroNegativeAndHugeDurations) {
    Vorn::Event event;
    EXPECT_FALSE(event.WaitFor(-5ms));
    EXPECT_FALSE(event.WaitFor(std::chrono::seconds(-1)));
    EXPECT_FALSE(event.WaitFor(std::chrono::nanoseconds::min()));
    event.Close();
    EXPECT_TRUE(event.WaitFor(std::chrono::minutes::max()));
    EXPECT_TRUE(event.WaitFor(std::chrono::seconds::max()));
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds::max()));
    EXPECT_TRUE(event.WaitFor(std::chrono::nanoseconds::max()));
}

TEST(Event, HugeTimedWaitIsReleasedBySet) {
    Vorn::Event event;
    std::atomic<bool> released{false};
    std::thread waiter([&] { released = event.WaitFor(std::chrono::seconds::max()); });
    event.Set();
    waiter.join();
    EXPECT_TRUE(released);
}

TEST(Event, EachSetReleasesOneWaiterAndCloseReleasesAll) {
    Vorn::Event event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++released;
        });
    }
    event.Set();
    while (released < 1) {
        std::this_thread::yield();
    }
    event.Close();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released, 4);
}

// A Set racing with a waiter's time-out must end up somewhere: either the waiter returned true,
// or the signal is still pending for the next wait.
TEST(Event, SetAtTheMomentOfTimeOutIsNotLost) {
    Vorn::Event event;
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> go{false};
        bool released = false;
        std::thread waiter([&] {
            go = true;
            released = event.WaitFor(1ms);
        });
        while (!go) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (round % 10) * 100));
        event.Set();
        waiter.join();
        const bool pending = event.WaitFor(0ms);
        ASSERT_TRUE(released || pending) << "round " << round;
        ASSERT_FALSE(released && pending) << "round " << round;
    }
}

// The thread that a Set or Close releases may destroy the event straight away (a timer's task
// ending with its owner, for example): the releasing call must be done with the event by then.
// A fault shows as a use after free under the sanitizer builds (scripts/check-sanitizers).
TEST(Event, ReleasedWaiterMayDestroyTheEventAtOnce) {
    const std::vector<std::pair<const char*, void (Vorn::Event::*)()>> releases = {
        {"Set", &Vorn::Event::Set}, {"Close", &Vorn::Event::Close}};
    for (const auto& [name, release] : releases) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 200; ++round) {
            auto* event = new Vorn::Event;
            std::atomic<bool> go{false};
            std::thread waiter([&] {
                go = true;
                event->Wait();
                delete event;
            });
            while (!go) {
                std::this_thread::yield();
            }
            (event->*release)();
            waiter.join();
        }
    }
}

}  // namespace
