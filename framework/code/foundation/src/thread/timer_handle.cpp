/*
 * Passes each call to the TimerImpl that the handle takes over when it is built; the queue and the
 * worker thread live there. The engine is used without a null check, so it must exist.
 */
#include "vorn/thread/timer_handle.h"

#include "vorn/thread/timer_impl.h"

namespace Vorn {

TimerHandle::TimerHandle(std::unique_ptr<TimerImpl> engine) : engine_(std::move(engine)) {}

// Destroying the engine stops it and drops its queued tasks.
TimerHandle::~TimerHandle() = default;

void TimerHandle::RemoveTimer(const std::string& name) {
    engine_->Remove(name);
}

void TimerHandle::SetName(const std::string& name) {
    engine_->SetName(name);
}

void TimerHandle::SetExceptionCallback(const ExceptionCallback& callback) {
    engine_->SetExceptionCallback(callback);
}

void TimerHandle::Stop() {
    engine_->Stop();
}

void TimerHandle::SetIdleTimeout(std::chrono::nanoseconds timeout) {
    engine_->SetIdleTimeout(timeout);
}

bool TimerHandle::IsRunning() const {
    return engine_->IsRunning();
}

std::size_t TimerHandle::QueuedCount() const {
    return engine_->QueuedCount();
}

}  // namespace Vorn
