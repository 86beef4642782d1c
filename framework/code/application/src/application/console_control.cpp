/*
 * Turns termination signals into an orderly shutdown of the global application. A watcher thread
 * waits for the signals, maps each to a console control code and passes it to
 * HandleConsoleControl, which requests the shutdown. Start blocks the signals before it creates
 * the thread, and Stop ends the wait, joins the thread and drops the loop.
 */
#include "vorn/application/console_control.h"

#include <signal.h>

#include <system_error>
#include <thread>

#include "vorn/application/global_application.h"
#include "vorn/service_host/signal_wait_loop.h"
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

// Of the watched signals only SIGINT counts as an interrupt; SIGHUP and SIGTERM both become a
// close.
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
    // A fresh loop for every Start: a finished loop stays finished.
    std::unique_ptr<Platform::SignalWaitLoop> loop;
    std::thread thread;
};

ConsoleSignalWatcher::ConsoleSignalWatcher() : impl_(std::make_unique<Impl>()) {}

ConsoleSignalWatcher::~ConsoleSignalWatcher() {
    Stop();
}

bool ConsoleSignalWatcher::Start() {
    // A joinable thread marks a running watcher, so a second Start changes nothing.
    if (impl_->thread.joinable()) {
        return true;
    }
    auto loop = std::make_unique<Platform::SignalWaitLoop>(WatchedSignals());
    sigset_t previous;
    // Comes before the thread is created, because a new thread inherits its creator's signal mask.
    if (!loop->Block(&previous)) {
        return false;
    }
    try {
        impl_->thread = std::thread([watched = loop.get()] {
            SetCurrentThreadName("ConsoleControl");
            try {
                watched->Run([](int signalNumber) {
                    HandleConsoleControl(ControlOf(static_cast<uint32_t>(signalNumber)));
                });
            } catch (...) {
                // Nothing may leave a thread; a failed shutdown request has nowhere to go.
            }
        });
    } catch (const std::system_error&) {
        // Nobody would take the signals: give them back their default action.
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    // Moving the unique_ptr leaves the loop object where it is, so the raw pointer held by the
    // thread stays valid.
    impl_->loop = std::move(loop);
    return true;
}

void ConsoleSignalWatcher::Stop() {
    if (!impl_->thread.joinable()) {
        return;
    }
    // The loop must outlive the thread that runs it: finish, join, and only then destroy.
    impl_->loop->Finish();
    impl_->thread.join();
    impl_->loop.reset();
}

}  // namespace Vorn
