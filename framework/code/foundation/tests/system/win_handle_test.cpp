/*
 * WinHandle is tested as the owner of a real file descriptor: when it closes it, how a move passes
 * it on, and when it leaves it alone. The tests ask the kernel through IsOpen whether the
 * descriptor is still there. ScopeGuard is checked at the end.
 */
#include "vorn/system/win_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

#include "vorn/system/scope_guard.h"

namespace {

// F_GETFD changes nothing and fails on a closed descriptor. The answer holds only until another
// open reuses the number.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

int OpenSomething() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(WinHandleTest, CloseOfNoHandleLeavesTheValueAsItWas) {
    // Both negative values count as no handle; -7 shows that Close does not reset them to -1.
    for (const int value : {-1, -7}) {
        Vorn::WinHandle handle(value);
        EXPECT_TRUE(handle.IsInvalid());
        handle.Close();
        EXPECT_EQ(handle.Get(), value);
    }
}

TEST(WinHandleTest, CloseOfARealHandleClosesItAndEmptiesTheObject) {
    const int fd = OpenSomething();
    ASSERT_GE(fd, 0);
    Vorn::WinHandle handle(fd);
    EXPECT_FALSE(handle.IsInvalid());
    handle.Close();
    EXPECT_TRUE(handle.IsInvalid());
    EXPECT_FALSE(IsOpen(fd));
}

TEST(WinHandleTest, MoveTakesTheHandleAndOnlyTheLastOwnerClosesIt) {
    const int fd = OpenSomething();
    {
        Vorn::WinHandle first(fd);
        Vorn::WinHandle second(std::move(first));
        // A moved-from handle must be empty, or its destructor would close the descriptor a second
        // time.
        EXPECT_TRUE(first.IsInvalid());
        EXPECT_EQ(second.Get(), fd);
        Vorn::WinHandle third;
        third = std::move(second);
        EXPECT_TRUE(second.IsInvalid());
        EXPECT_TRUE(IsOpen(fd));
    }
    EXPECT_FALSE(IsOpen(fd));
}

TEST(WinHandleTest, SetDoesNotCloseThePreviousHandle) {
    const int first = OpenSomething();
    const int second = OpenSomething();
    Vorn::WinHandle handle(first);
    handle.Set(second);
    // Set just replaces the value, so closing the first descriptor is left to the test.
    EXPECT_TRUE(IsOpen(first));
    ::close(first);
}

// Calling an empty std::function throws, so the guard must not call one.
TEST(ScopeGuardTest, RunsItsFunctionOnceAtScopeEndAndAcceptsAnEmptyOne) {
    int calls = 0;
    {
        Vorn::ScopeGuard guard([&calls] { ++calls; });
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    { Vorn::ScopeGuard empty{std::function<void()>()}; }
}

}  // namespace
