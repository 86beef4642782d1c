/*
 * Works out the socket name of a local display and uses inotify to notice a file of that name
 * appearing in the sockets' folder. Without a name or a working watch the descriptor stays -1, and
 * TakeAppeared then returns false at once. Each call to TakeAppeared empties the queue, so one
 * appearance is reported once.
 */
#include "display_socket_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace Vorn {
namespace Desktop {
namespace Helper {

DisplaySocketWatch::DisplaySocketWatch(const std::string& display, const std::string& socketFolder)
    : socketName_(LocalSocketOf(display)) {
    if (socketName_.empty()) {
        return;
    }
    // Non-blocking, since TakeAppeared reads until nothing is left and would otherwise hang there.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, socketFolder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

DisplaySocketWatch::~DisplaySocketWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool DisplaySocketWatch::TakeAppeared() {
    bool appeared = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = fd_ < 0 ? -1 : read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            return appeared;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is padded with null bytes up to len, so it is compared as a C string.
            appeared = appeared || (event->len > 0 && socketName_ == event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::string LocalSocketOf(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) {
        return {};
    }
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") {
        return {};
    }
    std::size_t end = colon + 1;
    while (end < display.size() && std::isdigit(static_cast<unsigned char>(display[end]))) {
        ++end;
    }
    // At least one digit, then the end or a screen: ":0.1" gives "X0", while ":" and ":0x" give
    // nothing.
    if (end == colon + 1 || (end < display.size() && display[end] != '.')) {
        return {};
    }
    return "X" + display.substr(colon + 1, end - colon - 1);
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
