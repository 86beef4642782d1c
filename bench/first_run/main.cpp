// scripts/run run again with nothing changed, as a newcomer does after the first run: the time from
// the command to the line that says the service is ready, with the real build step (the package
// check and the build tool's look at run_programs), on a private X display and in private folders.
// Prints each run and the median.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "first_run_rig/first_run_sandbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using vellix::testing::FirstRunSandbox;

// Seconds from the start of scripts/run to its ready line; negative when none came.
double SecondsToReady(FirstRunSandbox& sandbox) {
    const auto started = Clock::now();
    auto script = sandbox.Start({"scripts/run"});
    const std::string ready = script->WaitForLine(
        [](const std::string& line) { return line.rfind("VellixService is ready", 0) == 0; },
        std::chrono::minutes(5));
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (ready.empty()) {
        for (const auto& line : script->Lines()) {
            std::fprintf(stderr, "  %s\n", line.c_str());
        }
    }
    script->Signal(SIGINT);
    sandbox.EndLeftovers();
    return ready.empty() ? -1 : seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[index + 1]));
        }
    }
    FirstRunSandbox sandbox(FirstRunSandbox::BuildStep::Real);
    if (!sandbox.DisplayProblem().empty() || !sandbox.Problem().empty()) {
        std::fprintf(stderr, "cannot set up: %s%s\n", sandbox.DisplayProblem().c_str(),
                     sandbox.Problem().c_str());
        return 1;
    }
    std::vector<double> seconds;
    for (int run = 1; run <= runs; ++run) {
        const double taken = SecondsToReady(sandbox);
        if (taken < 0) {
            std::fprintf(stderr, "run %d: no ready line\n", run);
            return 1;
        }
        std::printf("run %d: %.2f s to the ready line\n", run, taken);
        seconds.push_back(taken);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("scripts/run with nothing changed, to the ready line: median %.2f s of %d runs\n",
                seconds[seconds.size() / 2], runs);
    return 0;
}
