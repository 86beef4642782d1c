#include "display_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// The trap of the calling thread; each thread has its own connection, so an error arrives on the
// thread whose request caused it.
thread_local ErrorTrap* activeTrap = nullptr;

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

// Called when a server goes away, on whichever connection of the helper's, while it opens or
// later. The helper ends: what it served on that display (the clipboard, the cursors) went with
// the display, and the program starts a new helper when it is needed. Xlib's own way on from a
// lost server (an exit handler that returns) leaves a connection that only Xlib's insides can
// close safely, and its default ends the process with atexit handlers that other threads may be
// using.
int OnXConnectionLost(Display*) {
    HELPER_LOG(Failure) << "the display " << DisplayName() << " went away; the helper ends";
    _exit(1);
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
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        NoteCannotOpen();
        return nullptr;
    }
    NoteOpened();
    return std::unique_ptr<XConnection>(new XConnection(display));
}

XConnection::~XConnection() {
    XCloseDisplay(display_);
}

XConnection* ThreadConnection() {
    thread_local std::unique_ptr<XConnection> connection;
    if (!connection) {
        connection = XConnection::Open();
    }
    return connection.get();
}

Display* RequestDisplay(Reply& refused) {
    XConnection* connection = ThreadConnection();
    if (connection == nullptr) {
        refused = NoDisplay();
        return nullptr;
    }
    return connection->Get();
}

Display* BareRequestDisplay(const UserHelpers::FieldReader& fields, Reply& refused) {
    if (!ReadWhole(fields)) {
        refused = BadArguments();
        return nullptr;
    }
    return RequestDisplay(refused);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    activeTrap = this;
}

ErrorTrap::~ErrorTrap() {
    activeTrap = outer_;
}

int ErrorTrap::Finish() {
    XSync(display_, False);
    return firstError_;
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
