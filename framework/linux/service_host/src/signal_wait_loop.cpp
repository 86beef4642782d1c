/*
 * Receives signals as data through a signalfd and waits on it together with an eventfd that
 * carries the stop request. Block must succeed before Run, since it opens the signalfd and holds
 * back normal delivery. Finish may come earlier, because its write stays in the eventfd until Run
 * polls it.
 */
#include "vorn/service_host/signal_wait_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace Vorn::Platform {

namespace {

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

struct SignalWaitLoop::Impl {
    sigset_t watched;
    int signals = -1;
    int finish = -1;
};

SignalWaitLoop::SignalWaitLoop(const sigset_t& signals) : impl_(std::make_unique<Impl>()) {
    impl_->watched = signals;
    // Opened here rather than in Block, so that Finish works even before the loop is set up.
    impl_->finish = ::eventfd(0, EFD_CLOEXEC);
}

SignalWaitLoop::~SignalWaitLoop() {
    CloseIfOpen(impl_->signals);
    CloseIfOpen(impl_->finish);
}

bool SignalWaitLoop::Block(sigset_t* previousMask) {
    // A repeated call changes nothing and does not fill previousMask.
    if (impl_->signals >= 0) {
        return true;
    }
    impl_->signals = ::signalfd(-1, &impl_->watched, SFD_CLOEXEC);
    // The mask is changed last, once both descriptors are open, so a failure leaves it as it was
    // and Block can be tried again.
    if (impl_->signals < 0 || impl_->finish < 0 ||
        ::pthread_sigmask(SIG_BLOCK, &impl_->watched, previousMask) != 0) {
        CloseIfOpen(impl_->signals);
        return false;
    }
    return true;
}

void SignalWaitLoop::Run(const Handler& handler) {
    pollfd watched[2] = {{impl_->signals, POLLIN, 0}, {impl_->finish, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the signals, so those still pending after Finish are not handed over. The
        // counter is not read back, so a later Run ends at once too.
        if (watched[1].revents != 0) {
            return;
        }
        signalfd_siginfo received{};
        if (::read(impl_->signals, &received, sizeof(received)) ==
            static_cast<ssize_t>(sizeof(received))) {
            handler(static_cast<int>(received.ssi_signo));
        }
    }
}

void SignalWaitLoop::Finish() {
    const std::uint64_t one = 1;
    if (::write(impl_->finish, &one, sizeof(one)) != sizeof(one)) {
        // Only a full counter refuses a write, and one request never fills it.
    }
}

}  // namespace Vorn::Platform
