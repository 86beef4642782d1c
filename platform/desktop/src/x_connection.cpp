#include "vorn/desktop/x_connection.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "display_authority.h"
#include "display_opening.h"
#include "display_socket.h"
#include "display_user.h"
#include "display_watchdog.h"
#include "server_greeting.h"
#include "vorn/application/log_hook.h"
#include "xlib_authorization.h"

// For the display's connection flags: the only way to tell Xlib that its server is gone. Last,
// since it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace Vorn {
namespace Desktop {

// The trap of the calling thread; each thread has its own connection, so an error arrives on the
// thread whose request caused it.
thread_local XErrorTrap* activeTrap = nullptr;
// The calling thread's connection whose server went away, until it is closed. Xlib reports the loss
// once; every trap on that connection must still see it.
thread_local Display* lostDisplay = nullptr;

struct ErrorTrapAccess {
    // Into the innermost trap of the connection the error came on: a thread may hold traps on two
    // connections at once (a cursor owner's and its own). False when none of them is.
    static bool Record(Display* display, int code) {
        for (XErrorTrap* trap = activeTrap; trap; trap = trap->outer_) {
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
    VORN_HOOK_LOG("Vorn::Desktop::XConnection", LogFailure)
        << "X request " << static_cast<int>(error->request_code) << "."
        << static_cast<int>(error->minor_code) << " failed: " << text;
    return 0;
}

// Called first when a server goes away; the per-connection exit handler then marks it broken. A
// display lost while XOpenDisplay opens it has no exit handler of ours yet: the opening is left.
int OnXConnectionError(Display* display) {
    LeaveOpeningOnLoss(display);
    return 0;
}

void InstallHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(OnXError);
        XSetIOErrorHandler(OnXConnectionError);
        // A request written to a server that has just gone away must fail, not end the program.
        IgnoreBrokenPipes();
    });
}

std::atomic<bool> unavailableLogged{false};

// The display's resources (its RESOURCE_MANAGER property, which any client of the display sets:
// the desktop's user with xrdb) without the lines of directives. Xlib reads the resources at the
// first XGetDefault (the cursor library's size and theme) and opens each file an "#include" line
// names with this program's rights, root's for the service: a FIFO the user names would hold it
// for good, a device would be opened. Xlib takes a line whose first character after blanks is '#'
// for a directive; dropping every such line also drops what Xlib would skip as a comment.
std::string ResourcesWithoutDirectives(const std::string& resources) {
    std::string kept;
    std::size_t start = 0;
    while (start < resources.size()) {
        const std::size_t end = std::min(resources.find('\n', start), resources.size());
        const std::size_t first = resources.find_first_not_of(" \t\f\v\r", start);
        if (first >= end || resources[first] != '#') {
            kept.append(resources, start, end - start).push_back('\n');
        }
        start = end + 1;
    }
    return kept;
}

// Gives the connection its resources before Xlib reads them itself. Without the property Xlib
// reads the files of this program's own account (~/.Xdefaults), which are left to it.
void UseResourcesWithoutDirectives(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (!resources) {
        return;
    }
    XrmInitialize();
    XrmSetDatabase(display, XrmGetStringDatabase(ResourcesWithoutDirectives(resources).c_str()));
    // As for the resources Xlib reads itself: the connection's close destroys them.
    display->flags |= XlibDisplayDfltRMDB;
}

// Awaits the server's first answer (AwaitServerGreeting) and chooses the cookie for the server
// that answered; false, logged when silent, when it did not answer.
bool AwaitServer(const DisplayTarget& target, SocketDeadline deadline, std::string* server,
                 std::optional<DisplayCookie>* cookie) {
    WinHandle answered;
    const ServerWait greeting =
        AwaitServerGreeting(target.display, target.user, deadline, server, &answered);
    if (greeting != ServerWait::Ready) {
        if (greeting == ServerWait::Silent) {
            VORN_HOOK_LOG("Vorn::Desktop::XConnection", LogFailure)
                << "the display " << target.display << " did not answer within "
                << kDisplayAnswerLimit.count() << " s";
        }
        return false;
    }
    if (const auto name = ParseDisplayName(target.display)) {
        *cookie = FindDisplayCookie(target, answered.Get(), name->number);
    }
    return true;
}

}  // namespace

std::unique_ptr<XConnection> XConnection::Open(const DisplayTarget& target) {
    InstallHandlersOnce();
    const auto deadline = std::chrono::steady_clock::now() + kDisplayAnswerLimit;
    std::string server;
    std::optional<DisplayCookie> cookie;
    if (!AwaitServer(target, deadline, &server, &cookie)) {
        return nullptr;
    }
    std::unique_ptr<XConnection> connection = OpenWithin(target, server, cookie, deadline);
    if (!connection) {
        return nullptr;
    }
    const XRequestBound resources(*connection);
    UseResourcesWithoutDirectives(connection->Get());
    return connection;
}

std::unique_ptr<XConnection> XConnection::OpenWithin(
    const DisplayTarget& target, const std::string& server,
    const std::optional<DisplayCookie>& cookie, std::chrono::steady_clock::time_point deadline) {
    // A server that answered the greeting may stall XOpenDisplay's own connection, or the
    // requests XOpenDisplay makes once connected (or stop for good right then): at the deadline
    // the sockets the library made to it are shut down under it, and XOpenDisplay fails (a loss
    // after the connection setup leaves it through OpenDisplayUnlessLost). Its descriptors are
    // known only to it; the sockets to that server from before the opening, and the connections
    // of this program's own, are left alone.
    DisplayWatchdog& watchdog = DisplayWatchdog::Instance();
    std::unique_ptr<XConnection> connection;
    bool lost = false;
    {
        // One XOpenDisplay at a time across the program, each within its own deadline: the cookie
        // set here is the one it sends, whatever other threads open, and the sockets to the server
        // that appear while it lasts, and that no connection owns, are this opening's own, which
        // its bound may shut down without cutting another one's.
        const XlibAuthorization authorization(cookie, deadline);
        if (!authorization.Held()) {
            VORN_HOOK_LOG("Vorn::Desktop::XConnection", LogFailure)
                << "the display " << target.display
                << " was not opened: another display's opening lasted until the deadline";
            return nullptr;
        }
        const auto before = watchdog.SocketsTo(server);
        const uint64_t bound = watchdog.Arm(
            deadline, [server, before, &watchdog] { watchdog.ShutStraySockets(server, before); });
        Display* display = nullptr;
        // Its socket is connected as the session's user, like the greeting's.
        AsDisplayUser(target.user, [&] { display = OpenDisplayUnlessLost(target.display, &lost); });
        if (display) {
            connection.reset(new XConnection(display, target));  // owns its socket from here on
        }
        watchdog.Disarm(bound);
    }
    if (!connection || connection->ServerHungUp()) {
        if (connection || lost) {
            VORN_HOOK_LOG("Vorn::Desktop::XConnection", LogFailure)
                << "the display " << target.display << " stalled while it was being opened";
        }
        return nullptr;
    }
    return connection;
}

XConnection::XConnection(Display* display, DisplayTarget target)
    : display_(display), target_(std::move(target)) {
    XSetIOErrorExitHandler(display_, &XConnection::OnConnectionLost, this);
    DisplayWatchdog::Instance().Own(ConnectionNumber(display_));
}

XConnection::~XConnection() {
    // Closing syncs with the server; one that went away since the last call (the thread ends
    // after its desktop was stopped) must be marked first, or that sync takes Xlib's lost-server
    // path, which unlocks the display's mutex twice. What is still to be sent goes out within the
    // bound; after that the close has nothing more to say to the server.
    if (!ServerHungUp()) {
        const XRequestBound bound(*this);
        XSync(display_, False);
    }
    ServerHungUp();
    DisplayWatchdog::Instance().Disown(ConnectionNumber(display_));
    display_->flags |= XlibDisplayIOError;
    if (lostDisplay == display_) {
        lostDisplay = nullptr;
    }
    XCloseDisplay(display_);
}

void XConnection::OnConnectionLost(Display* display, void* connection) {
    // Returning (instead of Xlib's exit) leaves the connection dead but the program running.
    static_cast<XConnection*>(connection)->broken_ = true;
    lostDisplay = display;
}

void XConnection::Abandon() {
    if (broken_) {
        return;
    }
    shutdown(ConnectionNumber(display_), SHUT_RDWR);
    display_->flags |= XlibDisplayIOError;
    broken_ = true;
    lostDisplay = display_;
}

XRequestBound::XRequestBound(const XConnection& connection, std::chrono::milliseconds limit) {
    const int socket = ConnectionNumber(connection.Get());
    // The connection outlives the bound, so the descriptor is still its socket at the expiry.
    id_ = DisplayWatchdog::Instance().Arm(std::chrono::steady_clock::now() + limit,
                                          [socket] { shutdown(socket, SHUT_RDWR); });
}

XRequestBound::~XRequestBound() {
    DisplayWatchdog::Instance().Disarm(id_);
}

bool SameSession(const DisplayTarget& one, const DisplayTarget& other) {
    return one.display == other.display && one.xauthority == other.xauthority &&
           one.user == other.user;
}

bool XConnection::ServerHungUp() {
    if (broken_) {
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
        // Xlib would find out at the next request, but its path for a lost server (taken when the
        // exit handler returns) unlocks the display's mutex twice. Marked here, every later
        // request, the closing sync included, returns at once without touching the socket.
        display_->flags |= XlibDisplayIOError;
        broken_ = true;
        lostDisplay = display_;
    }
    return hungUp;
}

namespace {

// The calling thread's connection of ThreadConnection, and how many uses of it last now.
thread_local std::unique_ptr<XConnection> threadConnection;
thread_local int threadConnectionUses = 0;

}  // namespace

ThreadDisplay::ThreadDisplay(XConnection* connection)
    : connection_(connection), bound_(std::make_unique<XRequestBound>(*connection)) {
    ++threadConnectionUses;
}

ThreadDisplay::~ThreadDisplay() {
    if (connection_) {
        --threadConnectionUses;
    }
}

ThreadDisplay ThreadConnection() {
    std::unique_ptr<XConnection>& connection = threadConnection;
    if (connection && threadConnectionUses > 0) {
        return ThreadDisplay(connection.get());  // the caller's outer use still holds it
    }
    const auto target = FindDisplayTarget();
    if (connection && connection->ServerHungUp()) {
        VORN_HOOK_LOG("Vorn::Desktop::ThreadConnection", LogFailure)
            << "the desktop's X server went away";
        connection.reset();
    }
    if (connection && (!target || !SameSession(*target, connection->Target()))) {
        // The desktop is another session's now: the last one's display serves nothing more,
        // however it answers.
        connection->Abandon();
        connection.reset();
    }
    if (!connection) {
        if (target) {
            connection = XConnection::Open(*target);
        }
        if (!connection) {
            if (!unavailableLogged.exchange(true)) {
                VORN_HOOK_LOG("Vorn::Desktop::ThreadConnection", LogFailure)
                    << "no desktop display can be reached ("
                    << (target ? "cannot open " + target->display
                               : std::string("no graphical session"))
                    << "); desktop actions fail until one can";
            }
            return {};
        }
        unavailableLogged = false;
    }
    return ThreadDisplay(connection.get());
}

void ReleaseThreadConnection() {
    threadConnection.reset();
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(activeTrap) {
    activeTrap = this;
}

XErrorTrap::~XErrorTrap() {
    activeTrap = outer_;
}

int XErrorTrap::Finish() {
    XSync(display_, False);
    return lostDisplay == display_ ? kConnectionLost : firstError_;
}

}  // namespace Desktop
}  // namespace Vorn
