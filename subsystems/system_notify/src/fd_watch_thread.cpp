/*
 * Runs a handler on a separate thread whenever a descriptor is readable, with a second descriptor
 * in the same poll to end the wait. Start makes that wake descriptor before the thread, which
 * reads it without a lock; Stop writes to it, joins and only then closes it. The watched
 * descriptor is never closed here.
 */
#include "fd_watch_thread.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>

#include "vorn/application/log_hook.h"
#include "vorn/foundation/exception.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {

FdWatchThread::~FdWatchThread() {
    Stop();
}

bool FdWatchThread::Start(const std::string& name, int fd, std::function<void()> onReadable) {
    // Still joinable after Run has ended by itself, so a new Start needs a Stop first.
    if (thread_.joinable()) {
        return false;
    }
    try {
        wakeFd_ = OpenWakeDescriptor(name, WakeWait::Blocking);
    } catch (const SystemException& error) {
        VORN_HOOK_LOG("Vorn::FdWatchThread::Start", LogError) << error.Message();
        return false;
    }
    try {
        thread_ = std::thread([this, name, fd, onReadable] { Run(name, fd, onReadable); });
    } catch (const std::exception&) {
        close(wakeFd_);
        wakeFd_ = -1;
        return false;
    }
    return true;
}

void FdWatchThread::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    wakeFd_ = -1;
}

void FdWatchThread::Run(const std::string& name, int fd, const std::function<void()>& onReadable) {
    SetCurrentThreadName(name);
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Tested before the watched descriptor, so that a stop wins over input that is still
        // pending.
        if (ready < 0 || (watched[1].revents & POLLIN) != 0) {
            return;
        }
        // An error condition would make poll return at once again and again, so the watch ends
        // here.
        if ((watched[0].revents & (POLLERR | POLLNVAL)) != 0) {
            VORN_HOOK_LOG("Vorn::FdWatchThread::Run", LogError) << name << ": descriptor failed";
            return;
        }
        // A hang-up also reaches the handler, which can then read what is left. The handler must
        // consume the input, or poll reports it again immediately.
        if ((watched[0].revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        try {
            onReadable();
        } catch (const std::exception& error) {
            VORN_HOOK_LOG("Vorn::FdWatchThread::Run", LogError) << name << ": " << error.what();
        } catch (...) {
            VORN_HOOK_LOG("Vorn::FdWatchThread::Run", LogError) << name << ": unknown exception";
        }
    }
}

}  // namespace Vorn
