/*
 * Drives a ThreadPoolSystem through Initialize, Stop and Uninitialize and checks which posted
 * tasks run, on which and how many workers, and what is logged when one throws. Tasks report back
 * through promises, or wait at a Gate where the number of busy workers matters. The tests wait for
 * such signals and do not sleep. Log records arrive through a process-wide hook into shared
 * variables, so a test that uses the hook clears the records first and removes the hook at the
 * end.
 */
#include "vorn/thread/thread_pool_system.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Shared with the foundation's thread tests.
#include "../../../foundation/tests/thread/concurrency_test_support.h"
#include "application/fake_application.h"
#include "vorn/application/global_application.h"
#include "vorn/application/log_hook.h"
#include "vorn/config/memory_configuration.h"
#include "vorn/thread/thread_name.h"

namespace {

using namespace std::chrono_literals;
using ConcurrencyTesting::Gate;
using ConcurrencyTesting::kSafetyNet;

// Drives the subsystem's protected life-cycle operations, as the manager does.
class TestedSystem : public Vorn::ThreadPoolSystem {
public:
    using Vorn::ThreadPoolSystem::Initialize;
    using Vorn::ThreadPoolSystem::Stop;
    using Vorn::ThreadPoolSystem::Uninitialize;
};

// Written by whichever thread logs and read by the test thread, so every access holds recordsLock.
std::vector<std::string> records;
std::mutex recordsLock;
std::condition_variable recorded;

// Keeps the file's base name, the level and the text, so that expectations do not depend on the
// build folder: "/src/a.cpp", 3 and "x" become "a.cpp 3 x". A path without a slash is kept whole,
// because npos + 1 wraps to 0.
void CaptureRecord(const char* file, int, const char* function, int level, const char* text) {
    std::lock_guard<std::mutex> lock(recordsLock);
    const std::string path = file;
    records.push_back(path.substr(path.find_last_of('/') + 1) + " " + std::to_string(level) + " " +
                      text);
    recorded.notify_all();
}

TEST(ThreadPoolSystem, RunsPostsOnNamedWorkersOnlyWhileActive) {
    Vorn::MemoryConfiguration configuration;
    auto system = std::make_shared<TestedSystem>();
    EXPECT_STREQ(system->Name(), "ThreadPoolSystem");
    // A post before Initialize must be dropped, not queued: a queued one would run once the
    // workers exist and fail the test.
    system->Post([] { ADD_FAILURE() << "ran before Initialize"; });

    ASSERT_TRUE(system->Initialize(configuration));
    std::promise<std::string> name;
    system->Post([&] { name.set_value(Vorn::CurrentThreadName()); });
    ASSERT_EQ(name.get_future().wait_for(kSafetyNet), std::future_status::ready);

    std::promise<void> viaTask;
    // The other form of Post takes a shared task object and must reach a worker in the same way.
    system->Post(std::make_shared<std::function<void()>>([&] { viaTask.set_value(); }));
    EXPECT_EQ(viaTask.get_future().wait_for(kSafetyNet), std::future_status::ready);

    system->Stop();
    system->Post([] { ADD_FAILURE() << "ran after Stop"; });
    system->Uninitialize();
    EXPECT_EQ(system->GetPool(), nullptr);
    // Uninitialize has already released the pool, so this post must cope with there being none.
    system->Post([] { ADD_FAILURE() << "ran after Uninitialize"; });
}

TEST(ThreadPoolSystem, WorkersAreNamedAfterTheSubsystem) {
    Vorn::MemoryConfiguration configuration;
    TestedSystem system;
    system.Initialize(configuration);
    std::promise<std::string> name;
    system.Post([&] { name.set_value(Vorn::CurrentThreadName()); });
    EXPECT_EQ(name.get_future().get(), "ThreadPoolSystem-ThreadPool-core");
}

TEST(ThreadPoolSystem, ReadsItsSizesFromTheConfiguration) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        int blockingPosts;
        std::size_t expectedWorkers;
    };
    // Every post blocks its worker, so the posts beyond the busy workers have to wait or bring in
    // a new worker. With block size 3 and four posts, one runs and three wait, which does not yet
    // add a second worker. With the default block size three posts are enough to reach two
    // workers.
    const Case cases[] = {
        {"defaults: one core worker, then expansion", {{"threadpool.maxsize", "4"}}, 3, 2},
        {"two core workers, no expansion",
         {{"threadpool.size", "2"}, {"threadpool.expansion", "false"}},
         4,
         2},
        {"block size 3 holds expansion back",
         {{"threadpool.maxsize", "4"}, {"threadpool.blocksize", "3"}},
         4,
         1},
        {"maximum raised to the core size",
         {{"threadpool.size", "2"}, {"threadpool.maxsize", "1"}},
         4,
         2},
        {"negative and unreadable counts use the defaults",
         {{"threadpool.size", "-3"}, {"threadpool.maxsize", "4"}, {"threadpool.blocksize", "many"}},
         3,
         2},
    };
    for (const auto& c : cases) {
        Vorn::MemoryConfiguration configuration;
        for (const auto& key : c.keys) {
            configuration.SetString(key.first, key.second);
        }
        Gate gate;
        TestedSystem system;
        system.Initialize(configuration);
        system.Post(gate.Hold());
        // The first task must occupy its worker before the others are posted. Otherwise it could
        // still be waiting itself, and the number of waiting tasks that decides on expansion would
        // vary from run to run.
        gate.AwaitEntered(1);
        for (int i = 1; i < c.blockingPosts; ++i) {
            system.Post(gate.Hold());
        }
        EXPECT_EQ(system.GetPool()->WorkerCount(), c.expectedWorkers) << c.what;
        // The held tasks can't return until the gate opens, so it opens before Stop.
        gate.Open();
        system.Stop();
    }
}

TEST(ThreadPoolSystem, LogsWhatATaskThrowsAndGoesOn) {
    {
        // The lock is confined to this block: held any longer, it would block CaptureRecord on the
        // worker that logs the exception.
        std::lock_guard<std::mutex> lock(recordsLock);
        records.clear();
    }
    Vorn::SetLogHook(CaptureRecord);
    Vorn::MemoryConfiguration configuration;
    TestedSystem system;
    system.Initialize(configuration);
    system.Post([] { throw std::runtime_error("disk full"); });
    std::promise<void> after;
    // This second task completes only if the exception of the first one did not end the pool's
    // work.
    system.Post([&] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(kSafetyNet), std::future_status::ready);
    // Stopping the system before the hook is removed and the records are compared keeps the
    // workers from adding to them later.
    system.Stop();
    Vorn::SetLogHook(nullptr);
    std::lock_guard<std::mutex> lock(recordsLock);
    EXPECT_EQ(records, std::vector<std::string>{
                           "thread_pool_system.cpp 3 ThreadPoolSystem exception:disk full"});
}

// The task calls IsActive and Post from a worker while Stop is under way. IsActive takes the state
// lock, so a Stop that waited for the worker while holding that lock would hang here.
TEST(ThreadPoolSystem, ATaskPostingDuringStopNeitherRunsNorDeadlocks) {
    Vorn::MemoryConfiguration configuration;
    TestedSystem system;
    system.Initialize(configuration);
    std::promise<void> running;
    system.Post([&] {
        running.set_value();
        // Spinning until the flag drops makes certain that the nested post comes after Stop has
        // begun.
        while (system.IsActive()) {
            std::this_thread::yield();
        }
        system.Post([] { ADD_FAILURE() << "ran after Stop"; });
    });
    // Stop must not begin before the task runs, or the task might never get as far as its nested
    // post.
    running.get_future().wait();
    system.Stop();
    system.Uninitialize();
}

// Covers the three stages of the lookup: no application, an application without the subsystem, and
// one that holds it.
TEST(ThreadPoolSystem, GetThreadPoolFindsTheGlobalApplicationsSubsystem) {
    EXPECT_EQ(Vorn::GetThreadPool(), nullptr);
    VornTest::FakeApplication application;
    Vorn::SetGlobalApplication(&application);
    EXPECT_EQ(Vorn::GetThreadPool(), nullptr);
    auto system = std::make_shared<TestedSystem>();
    application.subsystems.push_back(system);
    EXPECT_EQ(Vorn::GetThreadPool(), static_cast<Vorn::Component::ThreadPool*>(system.get()));
    // The application is a local object, so the global pointer must be cleared before it goes out
    // of scope.
    Vorn::SetGlobalApplication(nullptr);
}

}  // namespace
