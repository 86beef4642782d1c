/*
 * Opens a Linux eventfd whose counter starts at zero, closed on exec and non-blocking on request,
 * and throws when that fails.
 */
#include "vorn/system/wake_descriptor.h"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstring>

#include "vorn/foundation/exception.h"

namespace Vorn {

NativeHandle OpenWakeDescriptor(const std::string& use, WakeWait wait) {
    const int flags = EFD_CLOEXEC | (wait == WakeWait::NonBlocking ? EFD_NONBLOCK : 0);
    const int descriptor = eventfd(0, flags);
    if (descriptor < 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        VORN_THROW(SystemException, "cannot make the wake descriptor of " + use,
                   std::strerror(error), error);
    }
    return descriptor;
}

}  // namespace Vorn
