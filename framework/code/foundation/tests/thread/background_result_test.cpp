#include "vorn/thread/background_result.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string SystemNameOfThisThread() {
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
}

// Where and under what name the work ran.
struct Ran {
    std::thread::id thread;
    std::string name;
};

Ran WhereItRuns() {
    return {std::this_thread::get_id(), SystemNameOfThisThread()};
}

TEST(BackgroundResult, WorksOnANamedThreadAndGivesTheSameValueEveryTime) {
    Vorn::BackgroundResult<Ran> result("ResultTest", &WhereItRuns);
    Ran& first = result.Take();
    EXPECT_NE(first.thread, std::this_thread::get_id());
    EXPECT_EQ(first.name, "ResultTest");
    EXPECT_EQ(&result.Take(), &first);

    Vorn::BackgroundResult<int> ready(5);
    EXPECT_EQ(ready.Take(), 5);
}

TEST(BackgroundResult, AFailureOfTheWorkComesOutOfEveryTake) {
    int runs = 0;
    Vorn::BackgroundResult<int> result("ResultTest", [&runs]() -> int {
        ++runs;
        throw std::runtime_error("no value");
    });
    for (int i = 0; i < 2; ++i) {
        try {
            result.Take();
            ADD_FAILURE() << "Take " << i << " gave a value";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "no value");
        }
    }
    EXPECT_EQ(runs, 1);
}

// The owner waits for its thread, and what the work made goes with the owner even when nobody
// took it (a display connection is closed, say).
TEST(BackgroundResult, TheOwnerWaitsForItsThreadAndReleasesAValueNeverTaken) {
    auto released = std::make_shared<std::atomic<int>>(0);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    struct Counted {
        explicit Counted(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {}
        ~Counted() { ++*count_; }
        std::shared_ptr<std::atomic<int>> count_;
    };
    {
        Vorn::BackgroundResult<std::unique_ptr<Counted>> result("ResultTest", [=] {
            std::this_thread::sleep_for(50ms);
            finished->store(true);
            return std::make_unique<Counted>(released);
        });
    }
    EXPECT_TRUE(finished->load());
    EXPECT_EQ(released->load(), 1);
}

// With no thread to be had (a child process of an account allowed no more processes), the work
// runs on the thread that takes the value.
TEST(BackgroundResult, WithoutAThreadTheWorkRunsWhereTheValueIsTaken) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root is not held to the process limit: the child becomes an account that is.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(10);
        }
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) {
            _exit(11);
        }
        try {
            std::thread([] {}).join();
            _exit(12);  // a thread could still be made: the case cannot be shown here
        } catch (const std::system_error&) {
        }
        const auto self = std::this_thread::get_id();
        Vorn::BackgroundResult<Ran> result("ResultTest", &WhereItRuns);
        _exit(result.Take().thread == self ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
