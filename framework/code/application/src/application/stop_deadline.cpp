#include "stop_deadline.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "application_log.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

// The log and standard error (the service manager's journal) both hear why; then the process
// ends without running any more code, which may be what is stuck: the exit system call itself,
// since a sanitizer's _exit hook would still report (and take seconds to symbolise) the threads
// left behind on purpose.
void EndOverdueRun(const std::string& step) {
    const std::string text = "the program did not end in time after it was asked to stop; " + step +
                             " had not finished; ending it now";
    VORN_APPLICATION_LOG("Vorn::StopDeadline", LogError) << text;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    syscall(SYS_exit_group, StopDeadline::kStopOverdueExitCode);
}

}  // namespace

StopDeadline::StopDeadline() : StopDeadline(&EndOverdueRun) {}

StopDeadline::StopDeadline(OverdueAction overdue) : overdue_(std::move(overdue)) {}

StopDeadline::~StopDeadline() {
    Disarm();
}

void StopDeadline::Arm(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (armed_ || disarmed_ || limit.count() <= 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    try {
        thread_ = std::thread([this, deadline] { Watch(deadline); });
    } catch (const std::system_error& error) {
        // The stop goes on without a bound rather than not at all; a later call may try again.
        VORN_APPLICATION_LOG("Vorn::StopDeadline", LogError)
            << "cannot start the thread that bounds the stop (" << error.what()
            << "); the stop has no time limit";
        return;
    }
    armed_ = true;
}

void StopDeadline::SetPhase(const std::string& phase) {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = phase;
    part_.clear();
}

void StopDeadline::SetPart(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    part_ = part;
}

void StopDeadline::Disarm() {
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disarmed_ = true;
        watcher = std::move(thread_);
    }
    finished_.notify_all();
    if (watcher.joinable()) {
        watcher.join();
    }
}

std::string StopDeadline::StepLocked() const {
    const std::string phase = phase_.empty() ? "the run" : "\"" + phase_ + "\"";
    return part_.empty() ? phase : phase + " (" + part_ + ")";
}

void StopDeadline::Watch(std::chrono::steady_clock::time_point deadline) {
    SetCurrentThreadName("StopDeadline");
    try {
        std::string step;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (finished_.wait_until(lock, deadline, [this] { return disarmed_; })) {
                return;
            }
            step = StepLocked();
        }
        overdue_(step);
    } catch (...) {
        // Nothing may leave a thread; the run goes on to its own end.
    }
}

}  // namespace Vorn
