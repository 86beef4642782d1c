#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

#include "vorn/service_host/signal_wait_loop.h"

namespace Vorn::Platform {

// Control requests a service receives, numbered as its control handler knows them.
namespace ServiceControl {
constexpr std::uint32_t kStop = 1;
constexpr std::uint32_t kPause = 2;
constexpr std::uint32_t kContinue = 3;
constexpr std::uint32_t kInterrogate = 4;
constexpr std::uint32_t kShutdown = 5;
constexpr std::uint32_t kParamChange = 6;
constexpr std::uint32_t kHardwareProfileChange = 11;
constexpr std::uint32_t kSessionChange = 14;
constexpr std::uint32_t kPreShutdown = 15;
constexpr std::uint32_t kFirstCustom = 128;
}  // namespace ServiceControl

// The service manager sends its requests as signals:
//   SIGTERM, SIGINT  stop              SIGUSR1  pause        SIGUSR2  continue
//   SIGHUP           parameter change  SIGPWR   shutdown     SIGRTMIN+n  custom control 128+n
// Returns 0 for a signal that carries no request.
std::uint32_t ControlForSignal(int signalNumber);

// Receives the control requests on the thread that calls Run, until Finish is called from
// another thread (a SignalWaitLoop over the control signals). Block on the main thread before any
// other thread starts, so that the signals reach this loop alone.
class ServiceControlLoop {
public:
    using Handler = std::function<void(std::uint32_t control)>;

    ServiceControlLoop();
    ServiceControlLoop(const ServiceControlLoop&) = delete;
    ServiceControlLoop& operator=(const ServiceControlLoop&) = delete;
    ~ServiceControlLoop();

    // Blocks the control signals in the calling thread (and so in the threads it starts later)
    // and opens the loop's descriptors; false when that fails (nothing is blocked then).
    bool Block();
    // Calls handler for every control request until Finish; handler must not throw.
    void Run(const Handler& handler);
    // Ends Run; safe from any thread, also before Run.
    void Finish();

private:
    SignalWaitLoop loop_;
};

}  // namespace Vorn::Platform
