/*
 * Opens an xcb connection whose waits another thread can cut short. Open reaches the display's
 * socket, stores it through Keep, hands xcb a duplicate for the setup in SetUp, and publishes the
 * connection once RootOf has found the screen's root window. Both descriptors name one socket, so
 * Abort can shut it down without touching xcb's state. The mutex covers the abort flag, the stored
 * socket and the publishing of the connection, but not the waits themselves, or Abort would block
 * behind them.
 */
#include "vorn/desktop/abortable_x_connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "display_authority.h"
#include "display_socket.h"
#include "display_user.h"
#include "display_watchdog.h"
#include "vorn/system/wake_descriptor.h"

namespace Vorn {
namespace Desktop {

AbortableXConnection::AbortableXConnection(DisplayTarget target)
    : target_(std::move(target)), cancel_(OpenWakeDescriptor("a display connection's abort")) {}

AbortableXConnection::~AbortableXConnection() {
    Close();
}

AbortableXConnection::Outcome AbortableXConnection::Open(
    std::chrono::steady_clock::time_point deadline) {
    const auto name = ParseDisplayName(target_.display);
    if (!name) {
        return Outcome::Refused;
    }
    // xcb writes the connection's setup after Abort may have shut the socket down.
    IgnoreBrokenPipes();
    DisplaySocket reached;
    if (!AsDisplayUser(target_.user, [&] {  // the user's display: reached as the user
            reached = ConnectDisplaySocket(*name, deadline, cancel_.Get());
        })) {
        return Outcome::Refused;
    }
    if (reached.socket.Get() < 0) {
        return reached.failure == ServerWait::Silent ? Outcome::Silent : Outcome::Refused;
    }
    const int forXcb = Keep(std::move(reached.socket));
    if (forXcb < 0) {
        return Outcome::Refused;
    }
    xcb_connection_t* connection = SetUp(forXcb, name->number);
    if (!connection) {
        return Outcome::Refused;
    }
    const auto root = RootOf(connection, name->screen);
    if (!root) {
        xcb_disconnect(connection);
        return Outcome::Refused;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    connection_ = connection;
    root_ = *root;
    return Outcome::Open;
}

// The flag check and the store share one lock: an Abort either came earlier and is seen here, or
// comes later and finds the socket to shut down. The duplicate returned is xcb's to close, while
// socket_ stays this object's.
int AbortableXConnection::Keep(WinHandle socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) {
        return -1;
    }
    socket_ = std::move(socket);
    DisplayWatchdog::Instance().Own(socket_.Get());  // not one of XOpenDisplay's
    return fcntl(socket_.Get(), F_DUPFD_CLOEXEC, 0);
}

xcb_connection_t* AbortableXConnection::SetUp(int forXcb, unsigned long display) {
    const auto cookie = FindDisplayCookie(target_, socket_.Get(), display);
    // xcb's authority struct holds bare pointers to writable chars, so these copies have to live
    // until xcb_connect_to_fd returns.
    std::vector<char> cookieName, cookieData;
    xcb_auth_info_t authority{};
    if (cookie) {
        cookieName.assign(cookie->name.begin(), cookie->name.end());
        cookieData.assign(cookie->data.begin(), cookie->data.end());
        authority = {static_cast<int>(cookieName.size()), cookieName.data(),
                     static_cast<int>(cookieData.size()), cookieData.data()};
    }
    // Waits for the server's answer on the duplicate: Abort shuts the socket under it.
    xcb_connection_t* connection = xcb_connect_to_fd(forXcb, cookie ? &authority : nullptr);
    // xcb returns an object even when the setup failed, and that one must be released with
    // xcb_disconnect too.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

std::optional<uint32_t> AbortableXConnection::RootOf(xcb_connection_t* connection,
                                                     unsigned long screen) {
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With two screens, number 1 takes one step and yields the second root; number 2 uses up the
    // list, leaving rem at 0 and no root.
    for (unsigned long skip = screen; skip > 0 && screens.rem > 0; --skip) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        return std::nullopt;
    }
    return screens.data->root;
}

void AbortableXConnection::Abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    const uint64_t one = 1;
    (void)!write(cancel_.Get(), &one, sizeof one);
    if (!socket_.IsInvalid()) {
        shutdown(socket_.Get(), SHUT_RDWR);
    }
}

void AbortableXConnection::Close() {
    xcb_connection_t* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = connection_;
        connection_ = nullptr;
    }
    if (connection) {
        xcb_disconnect(connection);  // closes its duplicate; no wait for the server
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!socket_.IsInvalid()) {
        // Taken off the watchdog before the close, after which the system may give the same number
        // to another descriptor.
        DisplayWatchdog::Instance().Disown(socket_.Get());
    }
    socket_.Close();
}

int AbortableXConnection::Descriptor() const {
    return connection_ ? xcb_get_file_descriptor(connection_) : -1;
}

bool AbortableXConnection::IsBroken() const {
    return connection_ == nullptr || xcb_connection_has_error(connection_) != 0;
}

}  // namespace Desktop
}  // namespace Vorn
