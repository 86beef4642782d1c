// The knock channel of an event: how an account that may not signal another account's event asks
// its holder to hear of it, without writing any of the event's state.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "event_handle.h"
#include "vorn/named_event/knock_listener.h"

namespace Vorn::Platform {
namespace {

// Only the event's account reads it; every account may knock.
constexpr mode_t kKnockMode = 0622;

}  // namespace

// A FIFO of the event's account that this process opens for reading and writing, so that it
// never sees an end when a knocker closes its end, and so that what knockers write stays in it
// until the listener starts. It replaces the channel of a holder that is gone (none has the
// event while this runs, under the namespace's lock), and when it cannot be made, such a
// channel is removed all the same.
void NamedEvent::Handle::MakeKnockChannel() {
    const std::string draft =
        space.PathOf(".draft-knock-" + std::to_string(::getpid()) + "-" + fileName);
    ::unlink(draft.c_str());
    if (::mkfifo(draft.c_str(), 0600) != 0) {
        ::unlink(KnockPath().c_str());
        return;
    }
    const int fifo = ::open(draft.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fifo < 0 || ::fchmod(fifo, kKnockMode) != 0 ||
        ::rename(draft.c_str(), KnockPath().c_str()) != 0) {
        ::unlink(draft.c_str());
        ::unlink(KnockPath().c_str());
        if (fifo >= 0) {
            ::close(fifo);
        }
        return;
    }
    knockFd = fifo;
}

// Only the channel this handle made, and only while it is still the one in place.
void NamedEvent::Handle::RemoveKnockChannel() const {
    struct stat made {};
    struct stat placed {};
    if (knockFd >= 0 && ::fstat(knockFd, &made) == 0 &&
        ::lstat(KnockPath().c_str(), &placed) == 0 && made.st_dev == placed.st_dev &&
        made.st_ino == placed.st_ino) {
        ::unlink(KnockPath().c_str());
    }
}

bool NamedEvent::Knock() const {
    // Without following a link or waiting for a reader; only a FIFO of the event's own account
    // is knocked on.
    const int fifo =
        ::open(handle_->KnockPath().c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fifo < 0) {
        return false;
    }
    struct stat info {};
    bool knocked =
        ::fstat(fifo, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == handle_->space.owner;
    const char knock = 'k';
    // A full FIFO holds knocks enough already.
    knocked = knocked && (::write(fifo, &knock, 1) == 1 || errno == EAGAIN);
    ::close(fifo);
    return knocked;
}

std::unique_ptr<KnockListener> NamedEvent::ListenForKnocks() const {
    if (handle_->knockFd < 0) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int fifo = wake < 0 ? -1 : ::fcntl(handle_->knockFd, F_DUPFD_CLOEXEC, 0);
    if (fifo < 0) {
        if (wake >= 0) {
            ::close(wake);
        }
        return nullptr;
    }
    return std::make_unique<KnockListener>(fifo, wake);
}

KnockListener::KnockListener(int fifo, int wake) : fifo_(fifo), wake_(wake) {}

KnockListener::~KnockListener() {
    ::close(fifo_);
    ::close(wake_);
}

bool KnockListener::Wait() {
    for (;;) {
        pollfd watched[] = {{wake_, POLLIN, 0}, {fifo_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (watched[0].revents != 0) {
            return false;  // left readable, so that it stays interrupted
        }
        if ((watched[1].revents & (POLLERR | POLLNVAL)) != 0) {
            return false;
        }
        if ((watched[1].revents & POLLIN) != 0 && DrainKnocks()) {
            return true;
        }
    }
}

// True when anything was there. Bounded, so that a knocker that never stops writing cannot keep
// the listener here: what is left counts at the next call.
bool KnockListener::DrainKnocks() {
    constexpr int kMostReads = 64;
    bool any = false;
    char bytes[256];
    for (int read = 0; read<kMostReads&& ::read(fifo_, bytes, sizeof bytes)> 0; ++read) {
        any = true;
    }
    return any;
}

void KnockListener::Interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

}  // namespace Vorn::Platform
