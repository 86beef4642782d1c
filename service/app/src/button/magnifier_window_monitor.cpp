/*
 * Polls the desktop's windows from a named timer until a visible one belongs to the watched
 * process, then reports its id through the callback. Start, Stop and Work share the pid and the
 * watching flag, which are atomic because Work runs on the timer's thread. If the process ends
 * first, the polling stops without a report.
 */
#include "button/magnifier_window_monitor.h"

#include "button/button_log.h"
#include "vorn/desktop/windows.h"
#include "vorn/thread/relative_timer.h"

namespace libs {
namespace button {
namespace function {

namespace {

constexpr const char* kTaskName = "MaginifierWindowMointor";

}  // namespace

MagnifierWindowMonitor::MagnifierWindowMonitor(Callback& callback, ProcessAlive alive)
    : callback_(callback),
      alive_(std::move(alive)),
      timer_(std::make_unique<Vorn::RelativeTimer>()) {
    timer_->SetName(kTaskName);
}

MagnifierWindowMonitor::~MagnifierWindowMonitor() {
    timer_->Stop();
}

void MagnifierWindowMonitor::SetIntervals(std::chrono::milliseconds first,
                                          std::chrono::milliseconds every) {
    // New intervals count from the next Start, which hands them to the timer.
    first_ = first;
    every_ = every;
}

void MagnifierWindowMonitor::Start(pid_t pid) {
    pid_ = pid;
    watching_ = true;
    // A poll left from an earlier Start is removed first, so a restart replaces it.
    timer_->RemoveTimer(kTaskName);
    timer_->AddTimer(
        kTaskName, [this] { Work(); }, every_, first_, false);
}

void MagnifierWindowMonitor::Stop() {
    watching_ = false;
    timer_->RemoveTimer(kTaskName);
}

void MagnifierWindowMonitor::Work() {
    BUTTON_LOG(1) << "Find magnifier window.";
    const pid_t pid = pid_;
    for (const Vorn::Desktop::WindowInfo& window : Vorn::Desktop::ListWindows()) {
        // Only a shown window of the plug-in's own process; another program's window never counts.
        if (window.pid == static_cast<uint32_t>(pid) && window.visible) {
            // Stopping before the report means IsWatching is already false inside the callback,
            // and a Start made there is not undone afterwards.
            Stop();
            callback_.OnWindowFound(true, window.id);
            return;
        }
    }
    if (!alive_(pid)) {
        BUTTON_LOG(2) << "the magnifier (" << pid << ") ended before its window appeared";
        Stop();
    }
}

}  // namespace function
}  // namespace button
}  // namespace libs
