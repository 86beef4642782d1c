#pragma once

#include <unistd.h>

#include <cstdint>

#include "vorn/system/wake_descriptor.h"
#include "vorn/system/win_handle.h"

namespace Vorn {

// An event descriptor that one thread raises and another waits on with poll: readable from
// Raise until Take.
class WakeSignal {
public:
    // Throws SystemException when no descriptor can be made.
    WakeSignal() : fd_(OpenWakeDescriptor("a wake signal")) {}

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
