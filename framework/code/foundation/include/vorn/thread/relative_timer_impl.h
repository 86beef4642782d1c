#pragma once

#include <cstdint>

#include "vorn/thread/timer_impl.h"

namespace Vorn {

// The timer engine on the steady clock. It sleeps until the earliest due time, in whole
// milliseconds, so a task may run up to one millisecond before its exact due time.
class RelativeTimerImpl : public TimerImpl {
public:
    RelativeTimerImpl() = default;
    ~RelativeTimerImpl() override;

protected:
    bool Wait(std::int64_t now, std::int64_t due) override;
};

}  // namespace Vorn
