#include "vorn/system/close_on_exec.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Vorn {
namespace {

bool ClosedOnExec(int fd) {
    return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

TEST(CloseOnExecTest, DescriptorsOpenedWhileItLivesAreMarkedAndStayOpen) {
    int earlier[2], reused[2], during[2];
    ASSERT_EQ(pipe(earlier), 0);
    ASSERT_EQ(pipe(reused), 0);
    {
        NewDescriptorsCloseOnExec guard;
        // Another thread closes its pipe, and the library's new one gets the same numbers.
        const int reusedRead = reused[0];
        close(reused[0]);
        close(reused[1]);
        ASSERT_EQ(pipe(reused), 0);
        ASSERT_EQ(reused[0], reusedRead);
        ASSERT_EQ(pipe(during), 0);  // as a library opens its own
        EXPECT_FALSE(ClosedOnExec(during[0]));
    }
    for (int fd : {during[0], during[1], reused[0], reused[1]}) {
        EXPECT_TRUE(ClosedOnExec(fd)) << fd;
    }
    EXPECT_EQ(write(during[1], "x", 1), 1);  // still open
    EXPECT_FALSE(ClosedOnExec(earlier[0]));  // not its business
    for (int fd : {earlier[0], earlier[1], reused[0], reused[1], during[0], during[1]}) {
        close(fd);
    }
}

}  // namespace
}  // namespace Vorn
