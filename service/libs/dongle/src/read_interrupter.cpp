#include "libs/dongle/read_interrupter.h"

#include <signal.h>

namespace libs {
namespace dongle {

namespace {

void IgnoreWake(int) {}

// Sets the handler once for the process: with SA_RESTART unset, a blocking read() that the
// signal interrupts returns EINTR instead of being restarted.
void InstallWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = &IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(ReadInterrupter::WakeSignal(), &action, nullptr);
    });
}

}  // namespace

int ReadInterrupter::WakeSignal() {
    return SIGRTMAX - 2;
}

void ReadInterrupter::KeepProcessSignalsAway() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
        sigdelset(&blocked, fault);
    }
    sigdelset(&blocked, WakeSignal());
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void ReadInterrupter::Enter() {
    InstallWakeHandler();
    // The thread may have inherited a mask that blocks every real-time signal.
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    readers_.insert(pthread_self());
}

void ReadInterrupter::Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    readers_.erase(readers_.find(pthread_self()));
}

void ReadInterrupter::Interrupt() {
    // Under the lock, so that no listed thread can leave (and end) while it is signalled.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const pthread_t reader : readers_) {
        pthread_kill(reader, WakeSignal());
    }
}

}  // namespace dongle
}  // namespace libs
