/*
 * Translates process signals into service control numbers on top of a SignalWaitLoop.
 * ControlSignals chooses the signals that the loop blocks and waits for, and ControlForSignal maps
 * each one received before Run passes it on. The two must cover the same signals: one missing from
 * the set does not reach the loop, and one missing from the mapping is dropped.
 */
#include "vorn/service_host/service_control_loop.h"

#include <signal.h>

namespace Vorn::Platform {

namespace {

constexpr int kCustomSignalCount = 16;

sigset_t ControlSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGPWR}) {
        sigaddset(&signals, number);
    }
    for (int n = 0; n < kCustomSignalCount && SIGRTMIN + n <= SIGRTMAX; ++n) {
        sigaddset(&signals, SIGRTMIN + n);
    }
    return signals;
}

}  // namespace

std::uint32_t ControlForSignal(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
        case SIGINT:
            return ServiceControl::kStop;
        case SIGUSR1:
            return ServiceControl::kPause;
        case SIGUSR2:
            return ServiceControl::kContinue;
        case SIGHUP:
            return ServiceControl::kParamChange;
        case SIGPWR:
            return ServiceControl::kShutdown;
        default:
            break;
    }
    // Real-time signals are tested outside the switch because SIGRTMIN is not a compile-time
    // constant in glibc. SIGRTMIN+3 gives 128 + 3 = 131; SIGRTMIN+15 gives 143, the highest.
    if (signalNumber >= SIGRTMIN && signalNumber < SIGRTMIN + kCustomSignalCount) {
        return ServiceControl::kFirstCustom + static_cast<std::uint32_t>(signalNumber - SIGRTMIN);
    }
    return 0;
}

ServiceControlLoop::ServiceControlLoop() : loop_(ControlSignals()) {}

ServiceControlLoop::~ServiceControlLoop() = default;

bool ServiceControlLoop::Block() {
    return loop_.Block();
}

void ServiceControlLoop::Run(const Handler& handler) {
    loop_.Run([&handler](int signalNumber) {
        if (const std::uint32_t control = ControlForSignal(signalNumber)) {
            handler(control);
        }
    });
}

void ServiceControlLoop::Finish() {
    loop_.Finish();
}

}  // namespace Vorn::Platform
