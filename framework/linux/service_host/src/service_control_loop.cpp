#include "vorn/platform/service_control_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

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

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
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
    if (signalNumber >= SIGRTMIN && signalNumber < SIGRTMIN + kCustomSignalCount) {
        return ServiceControl::kFirstCustom + static_cast<std::uint32_t>(signalNumber - SIGRTMIN);
    }
    return 0;
}

struct ServiceControlLoop::Impl {
    int signals = -1;
    int finish = -1;
};

ServiceControlLoop::ServiceControlLoop() : impl_(std::make_unique<Impl>()) {
    impl_->finish = ::eventfd(0, EFD_CLOEXEC);
}

ServiceControlLoop::~ServiceControlLoop() {
    CloseIfOpen(impl_->signals);
    CloseIfOpen(impl_->finish);
}

bool ServiceControlLoop::Block() {
    if (impl_->signals >= 0) {
        return true;
    }
    const sigset_t signals = ControlSignals();
    impl_->signals = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (impl_->signals < 0 || impl_->finish < 0 ||
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        CloseIfOpen(impl_->signals);
        return false;
    }
    return true;
}

void ServiceControlLoop::Run(const Handler& handler) {
    pollfd watched[2] = {{impl_->signals, POLLIN, 0}, {impl_->finish, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (watched[1].revents != 0) {
            return;
        }
        signalfd_siginfo received{};
        if (::read(impl_->signals, &received, sizeof(received)) ==
            static_cast<ssize_t>(sizeof(received))) {
            if (const std::uint32_t control =
                    ControlForSignal(static_cast<int>(received.ssi_signo))) {
                handler(control);
            }
        }
    }
}

void ServiceControlLoop::Finish() {
    const std::uint64_t one = 1;
    if (::write(impl_->finish, &one, sizeof(one)) != sizeof(one)) {
        // Only a full counter refuses a write, and one request never fills it.
    }
}

}  // namespace Vorn::Platform
