/*
 * Starts threads whose exceptions end at their entry, and joins or detaches them; an atomic
 * counter shared by all callers can make launches fail on demand.
 */
#include "thread/thread_launcher.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace Vorn {
namespace Detail {

namespace {

std::atomic<int> launchesToFail{0};

bool ConsumeInjectedFailure() {
    int left = launchesToFail.load();
    while (left > 0) {
        // A failed exchange reloads left, so racing launches each take one failure and the count
        // never drops below zero.
        if (launchesToFail.compare_exchange_weak(left, left - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::thread LaunchThread(std::function<void()> body) {
    if (ConsumeInjectedFailure()) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread launch refused");
    }
    return std::thread([body = std::move(body)] {
        try {
            body();
        } catch (...) {
            // Nobody is left to report to: the thread simply ends.
        }
    });
}

void FailNextThreadLaunchesForTesting(int count) {
    launchesToFail = count;
}

void JoinOrDetach(std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    // A thread cannot join itself, so a worker stopping its own owner is detached and finishes
    // alone.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace Detail
}  // namespace Vorn
