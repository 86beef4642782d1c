/*
 * Checks that a run that exceeds its bound is reported with the step it is in, and that a run
 * disarmed in time is not. The reports go to a record instead of ending the process. They arrive
 * while the test is polling that record, so a mutex guards the list.
 */
#include "application/stop_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/test_support/eventually.h"

namespace Vorn {
namespace {

using std::chrono::milliseconds;

// Records the steps it was told were overdue, instead of ending the process.
struct OverdueRecord {
    // The action keeps a pointer to this record, which therefore has to stay in place and outlive
    // the deadline using it.
    StopDeadline::OverdueAction Action() {
        return [this](const std::string& step) {
            std::lock_guard<std::mutex> lock(mutex);
            steps.push_back(step);
        };
    }
    std::vector<std::string> Steps() {
        std::lock_guard<std::mutex> lock(mutex);
        return steps;
    }
    std::mutex mutex;
    std::vector<std::string> steps;
};

TEST(StopDeadlineTest, AnOverdueRunIsToldWithTheStepStillRunning) {
    OverdueRecord record;
    StopDeadline deadline(record.Action());
    deadline.SetPhase("Application Stop");
    deadline.SetPart("[Voice] Stop");
    deadline.Arm(milliseconds(20));
    deadline.Arm(milliseconds(1));  // the first bound holds
    ASSERT_TRUE(Testing::Eventually([&] { return !record.Steps().empty(); }));
    deadline.Disarm();
    // The phase is quoted and the part follows in parentheses. One entry means that the second Arm
    // added no report.
    EXPECT_EQ(record.Steps(), std::vector<std::string>{"\"Application Stop\" ([Voice] Stop)"});
}

TEST(StopDeadlineTest, ARunThatFinishesInTimeIsLeftAlone) {
    struct Case {
        const char* what;
        milliseconds limit;
        bool disarmFirst;
    };
    // The second case disarms first: a later Arm must then have no effect, even with 1 ms. A limit
    // of 0 sets no bound.
    for (const Case& c : {Case{"disarmed before the bound", milliseconds(300), false},
                          Case{"armed after the run finished", milliseconds(1), true},
                          Case{"no bound", milliseconds(0), false}}) {
        OverdueRecord record;
        {
            StopDeadline deadline(record.Action());
            deadline.SetPhase("Application UnInit");
            if (c.disarmFirst) {
                deadline.Disarm();
            }
            deadline.Arm(c.limit);
            deadline.Disarm();
        }
        EXPECT_TRUE(record.Steps().empty()) << c.what;
    }
    // A bound nobody disarms still fires, so the cases above could tell.
    OverdueRecord fired;
    StopDeadline deadline(fired.Action());
    // No phase was set, so the step is reported as "the run".
    deadline.Arm(milliseconds(1));
    EXPECT_TRUE(
        Testing::Eventually([&] { return fired.Steps() == std::vector<std::string>{"the run"}; }));
}

}  // namespace
}  // namespace Vorn
