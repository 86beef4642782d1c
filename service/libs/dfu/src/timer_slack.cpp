#include "timer_slack.h"

#include <sys/prctl.h>

namespace libs {
namespace dfu {

ScopedTimerSlack::ScopedTimerSlack(std::chrono::nanoseconds slack)
    : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    // A slack of 0 would mean "the default" to the kernel, not "none".
    if (previous_ >= 0 && slack.count() > 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack.count()), 0, 0, 0);
    }
}

ScopedTimerSlack::~ScopedTimerSlack() {
    if (previous_ > 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
    }
}

}  // namespace dfu
}  // namespace libs
