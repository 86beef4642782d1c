#pragma once

#include <gtest/gtest.h>

#include <string>

#include "first_run_rig/first_run_sandbox.h"

namespace vellix::testing {

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A test of the first run in a sandbox of its own; skipped where no private X server can run.
// Whatever the programs started in it left running is ended before the test's own processes go
// (a child left behind would keep their output open).
class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sandbox_.DisplayProblem().empty()) {
            GTEST_SKIP() << "no private X server: " << sandbox_.DisplayProblem();
        }
        ASSERT_EQ(sandbox_.Problem(), "");
    }
    void TearDown() override { sandbox_.EndLeftovers(); }

    FirstRunSandbox sandbox_;
};

}  // namespace vellix::testing
