#include "vorn/thread/absolute_timer.h"

#include "vorn/thread/absolute_timer_impl.h"

namespace Vorn {

AbsoluteTimer::AbsoluteTimer() : impl_(std::make_unique<AbsoluteTimerImpl>()) {}

AbsoluteTimer::~AbsoluteTimer() = default;

bool AbsoluteTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             std::tm calendarTime) {
    return impl_->AddAbsoluteTask(name, callback, calendarTime);
}

bool AbsoluteTimer::ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                                 std::tm calendarTime) {
    RemoveTimer(name);
    return AddTimer(name, callback, calendarTime);
}

void AbsoluteTimer::RemoveTimer(const std::string& name) {
    impl_->Remove(name);
}

void AbsoluteTimer::SetName(const std::string& name) {
    impl_->SetName(name);
}

void AbsoluteTimer::SetExceptionCallback(const ExceptionCallback& callback) {
    impl_->SetExceptionCallback(callback);
}

void AbsoluteTimer::Stop() {
    impl_->Stop();
}

void AbsoluteTimer::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    impl_->SetIdleTimeout(timeout);
}

bool AbsoluteTimer::IsRunning() const {
    return impl_->IsRunning();
}

std::size_t AbsoluteTimer::QueuedCount() const {
    return impl_->QueuedCount();
}

}  // namespace Vorn
