#include "vorn/service_host/service_control_loop.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace Control = Vorn::Platform::ServiceControl;
using Vorn::Platform::ControlForSignal;

TEST(ServiceControlLoopTest, SignalsMapOntoControlRequests) {
    const struct {
        int signalNumber;
        std::uint32_t control;
    } cases[] = {{SIGTERM, Control::kStop},
                 {SIGINT, Control::kStop},
                 {SIGUSR1, Control::kPause},
                 {SIGUSR2, Control::kContinue},
                 {SIGHUP, Control::kParamChange},
                 {SIGPWR, Control::kShutdown},
                 {SIGRTMIN, 128},
                 {SIGRTMIN + 15, 143},
                 {SIGRTMIN + 16, 0},
                 {SIGCHLD, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ControlForSignal(c.signalNumber), c.control) << c.signalNumber;
    }
}

// Runs in a child process, which the signals may reach without disturbing the test program.
int SignalsArriveInOrderUntilFinish() {
    Vorn::Platform::ServiceControlLoop loop;
    if (!loop.Block()) {
        return 2;
    }
    // Each signal is sent once the one before has arrived: pending signals would otherwise be
    // taken in the order of their numbers.
    const std::vector<int> toSend{SIGUSR1, SIGRTMIN + 3, SIGUSR2, SIGTERM};
    std::vector<std::uint32_t> received;
    ::kill(::getpid(), toSend[0]);
    loop.Run([&](std::uint32_t control) {
        received.push_back(control);
        if (received.size() < toSend.size()) {
            ::kill(::getpid(), toSend[received.size()]);
        } else {
            loop.Finish();
        }
    });
    const std::vector<std::uint32_t> expected{Control::kPause, 131, Control::kContinue,
                                              Control::kStop};
    return received == expected ? 0 : 1;
}

TEST(ServiceControlLoopDeathTest, DeliversRequestsUntilFinished) {
    EXPECT_EXIT(std::exit(SignalsArriveInOrderUntilFinish()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
