#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Vorn {

// Bounds how long a run takes to end once it has been asked to. Arm starts the count; when the
// run has not finished by then, the thread "StopDeadline" hands the step still running to the
// overdue action, which by default logs it and ends the process at once with
// kStopOverdueExitCode. A thread that waits for what never comes (a FIFO nobody opens for
// writing, a peer that fell silent) then cannot keep the process alive, and the status tells the
// service manager that the end was not clean.
class StopDeadline {
public:
    static constexpr int kStopOverdueExitCode = 71;
    using OverdueAction = std::function<void(const std::string& step)>;

    StopDeadline();
    explicit StopDeadline(OverdueAction overdue);
    // Disarms.
    ~StopDeadline();

    StopDeadline(const StopDeadline&) = delete;
    StopDeadline& operator=(const StopDeadline&) = delete;

    // From any thread; only the first call with a positive limit counts, and none after Disarm.
    // Never throws: when no thread can be started, the run is logged as unbounded.
    void Arm(std::chrono::milliseconds limit);
    // What the run is doing now: a phase, and within it the part under way (empty for none).
    void SetPhase(const std::string& phase);
    void SetPart(const std::string& part);
    // The run finished: the count stops and its thread is joined. Never from the overdue action.
    void Disarm();

private:
    void Watch(std::chrono::steady_clock::time_point deadline);
    std::string StepLocked() const;

    OverdueAction overdue_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::string phase_;
    std::string part_;
    bool armed_ = false;
    bool disarmed_ = false;
    std::thread thread_;
};

}  // namespace Vorn
