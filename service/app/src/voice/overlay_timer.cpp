/*
 * Runs the overlay's named tasks on a Vorn::RelativeTimer, passing start and stop straight through
 * to it.
 */
#include "voice/overlay_timer.h"

#include <utility>

#include "vorn/thread/relative_timer.h"

namespace app {
namespace voice {

OverlayTimer::~OverlayTimer() = default;

RelativeOverlayTimer::RelativeOverlayTimer() : timer_(std::make_unique<Vorn::RelativeTimer>()) {
    timer_->SetName("Voice");
}

// Defined here because the header only forward-declares Vorn::RelativeTimer, and the unique_ptr
// needs the complete type to delete it.
RelativeOverlayTimer::~RelativeOverlayTimer() = default;

void RelativeOverlayTimer::Start(const std::string& name, std::chrono::milliseconds delay,
                                 std::function<void()> action) {
    timer_->AddTimer(name, std::move(action), delay, true, false);
}

void RelativeOverlayTimer::Stop(const std::string& name) {
    timer_->RemoveTimer(name);
}

}  // namespace voice
}  // namespace app
