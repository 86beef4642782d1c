#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "vorn/system/win_handle.h"

namespace Vorn {

// An event descriptor that one thread raises and another waits on with poll: readable from
// Raise until Take.
class WakeSignal {
public:
    WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    int Descriptor() const { return fd_.Get(); }
    void Raise() const {
        const uint64_t one = 1;
        (void)!write(fd_.Get(), &one, sizeof one);
    }
    // Makes it unreadable again; true when it had been raised.
    bool Take() const {
        uint64_t count = 0;
        return read(fd_.Get(), &count, sizeof count) == sizeof count && count > 0;
    }

private:
    WinHandle fd_;
};

}  // namespace Vorn
