#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace Vorn {

// An event descriptor that one thread raises and another waits on with poll: readable from
// Raise until Take.
class WakeSignal {
public:
    WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WakeSignal() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    int Descriptor() const { return fd_; }
    void Raise() const {
        const uint64_t one = 1;
        (void)!write(fd_, &one, sizeof one);
    }
    // Makes it unreadable again; true when it had been raised.
    bool Take() const {
        uint64_t count = 0;
        return read(fd_, &count, sizeof count) == sizeof count && count > 0;
    }

private:
    int fd_;
};

}  // namespace Vorn
