#include "vorn/application/console_control.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "vorn/application/global_application.h"
#include "vorn/system/win_handle.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

namespace {

sigset_t WatchedSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    return signals;
}

uint32_t ControlOf(uint32_t signalNumber) {
    return signalNumber == SIGINT ? ConsoleInterrupt : ConsoleClose;
}

}  // namespace

bool HandleConsoleControl(uint32_t control) {
    switch (control) {
        case ConsoleInterrupt:
        case ConsoleBreak:
        case ConsoleClose:
            ShutdownGlobalApplication();
            return true;
        default:
            return false;
    }
}

struct ConsoleSignalWatcher::Impl {
    WinHandle signals;
    WinHandle stopRequest;
    std::thread thread;

    void Run() {
        SetCurrentThreadName("ConsoleControl");
        pollfd watched[2] = {{signals.Get(), POLLIN, 0}, {stopRequest.Get(), POLLIN, 0}};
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
            if (::read(signals.Get(), &received, sizeof(received)) ==
                static_cast<ssize_t>(sizeof(received))) {
                HandleConsoleControl(ControlOf(received.ssi_signo));
            }
        }
    }
};

ConsoleSignalWatcher::ConsoleSignalWatcher() : impl_(std::make_unique<Impl>()) {}

ConsoleSignalWatcher::~ConsoleSignalWatcher() {
    Stop();
}

bool ConsoleSignalWatcher::Start() {
    if (impl_->thread.joinable()) {
        return true;
    }
    const sigset_t signals = WatchedSignals();
    impl_->signals = WinHandle(::signalfd(-1, &signals, SFD_CLOEXEC));
    impl_->stopRequest = WinHandle(::eventfd(0, EFD_CLOEXEC));
    sigset_t previous;
    if (impl_->signals.IsInvalid() || impl_->stopRequest.IsInvalid() ||
        ::pthread_sigmask(SIG_BLOCK, &signals, &previous) != 0) {
        impl_->signals.Close();
        impl_->stopRequest.Close();
        return false;
    }
    try {
        impl_->thread = std::thread([this] {
            try {
                impl_->Run();
            } catch (...) {
                // Nothing may leave a thread; a failed shutdown request has nowhere to go.
            }
        });
    } catch (const std::system_error&) {
        // Nobody would take the signals: give them back their default action.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        impl_->signals.Close();
        impl_->stopRequest.Close();
        return false;
    }
    return true;
}

void ConsoleSignalWatcher::Stop() {
    if (!impl_->thread.joinable()) {
        return;
    }
    const uint64_t one = 1;
    if (::write(impl_->stopRequest.Get(), &one, sizeof(one)) != sizeof(one)) {
        // An eventfd write fails only when the counter is full, which a stop request never fills.
    }
    impl_->thread.join();
    impl_->signals.Close();
    impl_->stopRequest.Close();
}

}  // namespace Vorn
