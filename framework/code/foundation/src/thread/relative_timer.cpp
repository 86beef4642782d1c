#include "vorn/thread/relative_timer.h"

#include "vorn/thread/relative_timer_impl.h"

namespace Vorn {

RelativeTimer::RelativeTimer() : impl_(std::make_unique<RelativeTimerImpl>()) {}

RelativeTimer::~RelativeTimer() = default;

void RelativeTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             const std::chrono::nanoseconds& interval,
                             const std::chrono::nanoseconds& firstDelay, bool fixedRate) {
    impl_->AddRelativeTask(name, callback, interval, firstDelay, false, fixedRate);
}

void RelativeTimer::AddTimer(const std::string& name, const std::function<void()>& callback,
                             const std::chrono::nanoseconds& interval, bool once, bool fixedRate) {
    impl_->AddRelativeTask(name, callback, interval, once, fixedRate);
}

void RelativeTimer::ReplaceTimer(const std::string& name, const std::function<void()>& callback,
                                 const std::chrono::nanoseconds& interval, bool once,
                                 bool fixedRate) {
    RemoveTimer(name);
    AddTimer(name, callback, interval, once, fixedRate);
}

void RelativeTimer::RemoveTimer(const std::string& name) {
    impl_->Remove(name);
}

void RelativeTimer::SetName(const std::string& name) {
    impl_->SetName(name);
}

void RelativeTimer::SetExceptionCallback(const ExceptionCallback& callback) {
    impl_->SetExceptionCallback(callback);
}

void RelativeTimer::Stop() {
    impl_->Stop();
}

void RelativeTimer::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    impl_->SetIdleTimeout(timeout);
}

bool RelativeTimer::IsRunning() const {
    return impl_->IsRunning();
}

std::size_t RelativeTimer::QueuedCount() const {
    return impl_->QueuedCount();
}

}  // namespace Vorn
