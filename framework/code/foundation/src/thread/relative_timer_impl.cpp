#include "vorn/thread/relative_timer_impl.h"

#include "thread/saturating.h"

namespace Vorn {

RelativeTimerImpl::~RelativeTimerImpl() {
    // Stopped here, before this part of the object goes, so the worker never calls a Wait that is
    // no longer there.
    Stop();
}

bool RelativeTimerImpl::Wait(std::int64_t now, std::int64_t due) {
    return SleepUnlessWoken(std::chrono::nanoseconds(Detail::SaturatingSubtract(due, now)));
}

}  // namespace Vorn
