#include "display_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "helper_events.h"

// For the display's connection flags: the only way to tell Xlib that its server is gone. Last,
// since it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// The trap of the calling thread; each thread has its own connection, so an error arrives on the
// thread whose request caused it.
thread_local ErrorTrap* activeTrap = nullptr;
// The calling thread's connection whose server went away, until it is closed: Xlib reports the
// loss once, and every trap on that connection must still see it.
thread_local Display* lostDisplay = nullptr;
// Whether the calling thread is inside XOpenDisplay.
thread_local bool opening = false;

// Whether the display's failure to open (or its loss) has been logged, until one opens again.
std::atomic<bool> outageLogged{false};

}  // namespace

struct ErrorTrapAccess {
    // Into the innermost trap of the connection the error came on: a thread may hold traps on two
    // connections at once (the cursor owner's and its own). False when none of them is.
    static bool Record(Display* display, int code) {
        for (ErrorTrap* trap = activeTrap; trap; trap = trap->outer_) {
            if (trap->display_ == display) {
                if (trap->firstError_ == 0) {
                    trap->firstError_ = code;
                }
                return true;
            }
        }
        return false;
    }
};

namespace {

int OnXError(Display* display, XErrorEvent* error) {
    if (ErrorTrapAccess::Record(display, error->error_code)) {
        return 0;
    }
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    HELPER_LOG(Detail) << "X request " << static_cast<int>(error->request_code) << "."
                       << static_cast<int>(error->minor_code) << " failed: " << text;
    return 0;
}

// Called first when a server goes away. On an open connection of ours its exit handler then marks
// it lost; while XOpenDisplay opens one, Xlib's own exit handler would end the helper anyway.
int OnXConnectionLost(Display*) {
    if (opening) {
        HELPER_LOG(Failure) << "the display " << DisplayName()
                            << " went away while it was being opened; the helper ends";
        _exit(1);
    }
    return 0;
}

void NoteCannotOpen() {
    if (outageLogged.exchange(true)) {
        return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        HELPER_LOG(Failure) << "no display is named (DISPLAY is not set); desktop requests fail";
    } else {
        HELPER_LOG(Failure) << "the display " << DisplayName()
                            << " cannot be opened; desktop requests fail until it opens";
    }
}

void NoteOpened() {
    if (outageLogged.exchange(false)) {
        HELPER_LOG(Info) << "the display " << DisplayName() << " opens again";
    }
}

}  // namespace

void InstallXHandlers() {
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
}

std::string DisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

std::unique_ptr<XConnection> XConnection::Open() {
    opening = true;
    Display* display = XOpenDisplay(nullptr);
    opening = false;
    if (display == nullptr) {
        NoteCannotOpen();
        return nullptr;
    }
    NoteOpened();
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::XConnection(Display* display) : display_(display) {
    XSetIOErrorExitHandler(display_, &XConnection::OnLost, this);
}

XConnection::~XConnection() {
    // Closing syncs with the server; one that went away since the last use must be marked first,
    // or that sync takes Xlib's lost-server path, which unlocks the display's mutex twice.
    ServerHungUp();
    if (lostDisplay == display_) {
        lostDisplay = nullptr;
    }
    XCloseDisplay(display_);
}

void XConnection::OnLost(Display* display, void* connection) {
    // Returning (instead of Xlib's exit) leaves the connection dead but the helper running.
    static_cast<XConnection*>(connection)->lost_ = true;
    lostDisplay = display;
}

void XConnection::MarkLost() {
    // Every later request, the closing sync included, returns at once without the socket.
    display_->flags |= XlibDisplayIOError;
    lost_ = true;
    lostDisplay = display_;
}

bool XConnection::ServerHungUp() {
    if (lost_) {
        display_->flags |= XlibDisplayIOError;
        return true;
    }
    pollfd socket{ConnectionNumber(display_), POLLIN | POLLRDHUP, 0};
    if (poll(&socket, 1, 0) != 1) {
        return false;
    }
    bool hungUp = (socket.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
    if (!hungUp && (socket.revents & POLLIN)) {
        char byte;
        hungUp = recv(socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    if (hungUp) {
        MarkLost();
    }
    return hungUp;
}

XConnection* ThreadConnection() {
    thread_local std::unique_ptr<XConnection> connection;
    if (connection && connection->ServerHungUp()) {
        if (!outageLogged.exchange(true)) {
            HELPER_LOG(Failure) << "the display " << DisplayName() << " went away";
        }
        connection.reset();
    }
    if (!connection) {
        connection = XConnection::Open();
    }
    return connection.get();
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    activeTrap = this;
}

ErrorTrap::~ErrorTrap() {
    activeTrap = outer_;
}

int ErrorTrap::Finish() {
    XSync(display_, False);
    return lostDisplay == display_ ? kConnectionLost : firstError_;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
