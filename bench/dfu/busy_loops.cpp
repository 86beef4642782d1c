/*
 * Loads the machine with forked children that count without end, then kills and reaps them when
 * the object is destroyed.
 */
#include "busy_loops.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace dfu_bench {

namespace {

[[noreturn]] void Spin() {
    // Ends with the benchmark even when it dies without cleaning up.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::atomic<unsigned long> counter{0};
    for (;;) {
        counter.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

BusyLoops::BusyLoops(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // Spin never returns, so a child cannot carry on with this loop and fork children of
            // its own.
            Spin();
        }
        // A failed fork is skipped, so Count() gives the children really started.
        if (child > 0) {
            children_.push_back(child);
        }
    }
}

BusyLoops::~BusyLoops() {
    for (const pid_t child : children_) {
        kill(child, SIGKILL);
    }
    for (const pid_t child : children_) {
        waitpid(child, nullptr, 0);
    }
}

}  // namespace dfu_bench
