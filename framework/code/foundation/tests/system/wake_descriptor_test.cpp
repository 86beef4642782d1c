#include "vorn/system/wake_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "vorn/foundation/exception.h"
#include "vorn/test_support/no_new_descriptors.h"

namespace {

using Vorn::WakeWait;

struct Case {
    const char* what;
    WakeWait wait;
    bool descriptorsLeft;
};

// What OpenWakeDescriptor made, or the text and code of what it threw.
struct Made {
    int descriptor = -1;
    std::optional<std::string> failure;
    int code = 0;
};

// The undefined-behaviour sanitizer checks the type of each object a member is reached through,
// and the first time it meets a type it reads the object's type information through a pipe of
// its own: with no descriptor left it cannot, and takes the object for one of no known type. The
// exception's type is therefore met once before the limit is lowered (as in a program that threw
// one before), and what was thrown is looked at once the limit is back.
Made Make(const Case& c) {
    Made made;
    std::exception_ptr thrown;
    {
        const Vorn::SystemException known(__FILE__, __LINE__, "met before", EMFILE);
        std::optional<Vorn::Testing::NoNewDescriptors> limit;
        if (!c.descriptorsLeft) {
            limit.emplace();
            if (!limit->Lowered()) {
                ADD_FAILURE() << "cannot lower the descriptor limit";
            }
        }
        try {
            made.descriptor = Vorn::OpenWakeDescriptor("the test's worker", c.wait);
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    try {
        if (thrown) {
            std::rethrow_exception(thrown);
        }
    } catch (const Vorn::SystemException& error) {
        made.failure = error.what();
        made.code = error.Code();
    }
    return made;
}

TEST(WakeDescriptorTest, MakesAWakeableDescriptorOrSaysWhyNot) {
    const Case cases[] = {
        {"non-blocking", WakeWait::NonBlocking, true},
        {"blocking", WakeWait::Blocking, true},
        {"descriptor limit reached", WakeWait::NonBlocking, false},
    };
    for (const Case& c : cases) {
        const Made made = Make(c);
        if (!c.descriptorsLeft) {
            EXPECT_EQ(made.descriptor, -1) << c.what;
            ASSERT_TRUE(made.failure.has_value()) << c.what << ": nothing thrown";
            EXPECT_EQ(made.code, EMFILE) << c.what;
            EXPECT_NE(made.failure->find("the test's worker"), std::string::npos) << *made.failure;
            EXPECT_NE(made.failure->find(std::strerror(EMFILE)), std::string::npos)
                << *made.failure;
            continue;
        }
        ASSERT_FALSE(made.failure.has_value()) << c.what << ": " << *made.failure;
        ASSERT_GE(made.descriptor, 0) << c.what;
        const int status = fcntl(made.descriptor, F_GETFL);
        EXPECT_EQ((status & O_NONBLOCK) != 0, c.wait == WakeWait::NonBlocking) << c.what;
        EXPECT_NE(fcntl(made.descriptor, F_GETFD) & FD_CLOEXEC, 0) << c.what;
        // Raised, it reads back what was written; that is what wakes a poller.
        const std::uint64_t one = 1;
        std::uint64_t read = 0;
        EXPECT_EQ(write(made.descriptor, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        EXPECT_EQ(::read(made.descriptor, &read, sizeof read), static_cast<ssize_t>(sizeof read));
        EXPECT_EQ(read, one) << c.what;
        close(made.descriptor);
    }
}

}  // namespace
