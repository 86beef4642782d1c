#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vorn/desktop/display_target.h"

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace Vorn {
namespace Desktop {

struct DisplayCookie;

// How long a display's server may take to answer: a connection (the first answer, and then the
// whole of XOpenDisplay), and the requests of one use of a connection (XRequestBound).
constexpr std::chrono::seconds kDisplayAnswerLimit{5};

// One connection to the desktop's X server. Xlib's default handlers would end the whole program
// on an X error or when the server goes away; a connection opened here reports the first through
// XErrorTrap (or a log record) and the second through IsBroken, and the program carries on.
//
// Xlib waits for a server without bound; every wait on a connection of this kind is bounded
// instead (DisplayWatchdog): when the server has not answered by the limit, the connection's
// socket is shut down under the waiting thread, which then finds the connection broken.
class XConnection {
public:
    // Nothing when the display cannot be opened, or when its server does not answer within
    // kDisplayAnswerLimit: its first answer is awaited on a socket of this program's own before
    // XOpenDisplay is asked, and XOpenDisplay, which would wait without end holding a lock of
    // the whole X library, has its sockets shut down once the limit has passed; a server lost
    // while XOpenDisplay makes its own requests fails the opening, not the program. The
    // connection brings the cookie of the target's authority file for that server, chosen and
    // handed to the library for this connection alone (XlibAuthorization), or none.
    static std::unique_ptr<XConnection> Open(const DisplayTarget& target);
    // Closes without waiting for a server that does not answer within kDisplayAnswerLimit.
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* Get() const { return display_; }
    // The desktop session the connection was opened for: its display, authority and user.
    const DisplayTarget& Target() const { return target_; }
    // True once the server has gone away; every request on the connection is then lost.
    bool IsBroken() const { return broken_; }
    // Looks at the socket, without a request, for a server that has closed the connection; such a
    // connection is then broken. Catches a server that went away between two uses of a connection.
    bool ServerHungUp();
    // Ends the connection without a word to the server, as when the desktop becomes another
    // user's: every later request on it fails at once, and the close does not wait.
    void Abandon();

private:
    XConnection(_XDisplay* display, DisplayTarget target);
    // XOpenDisplay with the cookie chosen for `server` (none: no authorisation), its sockets to
    // `server` shut down at `deadline`; for Open, in its turn.
    static std::unique_ptr<XConnection> OpenWithin(const DisplayTarget& target,
                                                   const std::string& server,
                                                   const std::optional<DisplayCookie>& cookie,
                                                   std::chrono::steady_clock::time_point deadline);
    static void OnConnectionLost(_XDisplay* display, void* connection);

    _XDisplay* display_;
    const DisplayTarget target_;
    bool broken_ = false;
};

// Bounds the requests made on a connection while it lives: when the server has not answered all
// of them by `limit` from its construction, the connection is ended under the waiting thread
// (which then finds it broken), so that a server that stalls holds no thread for long.
class XRequestBound {
public:
    explicit XRequestBound(const XConnection& connection,
                           std::chrono::milliseconds limit = kDisplayAnswerLimit);
    ~XRequestBound();

    XRequestBound(const XRequestBound&) = delete;
    XRequestBound& operator=(const XRequestBound&) = delete;

private:
    uint64_t id_;
};

// Whether two targets are the same desktop session's: the same display, authority and user.
bool SameSession(const DisplayTarget& one, const DisplayTarget& other);

// One use of the calling thread's connection (ThreadConnection), whose requests are bounded
// (XRequestBound) while it lives; tests false when there is no connection.
class ThreadDisplay {
public:
    ThreadDisplay() = default;
    explicit ThreadDisplay(XConnection* connection);
    ~ThreadDisplay();

    ThreadDisplay(const ThreadDisplay&) = delete;
    ThreadDisplay& operator=(const ThreadDisplay&) = delete;

    explicit operator bool() const { return connection_ != nullptr; }
    XConnection* operator->() const { return connection_; }
    XConnection* get() const { return connection_; }

private:
    XConnection* connection_ = nullptr;
    std::unique_ptr<XRequestBound> bound_;
};

// The calling thread's connection to the session's display (FindDisplayTarget), for one use:
// opened on first use, and again once the server went away or the desktop became another
// session's (another user's, another display or authority), whose connection is abandoned then,
// so that nothing of the last user's display serves the next (not while an earlier use on the
// thread still lasts: that one's connection stays). Empty when no desktop can be reached; that is
// logged once, until a connection succeeds again.
ThreadDisplay ThreadConnection();

// Closes the calling thread's connection of ThreadConnection now rather than when the thread
// ends, for a thread whose owner must be able to tell that its end waits on a server: closing
// syncs with the server.
void ReleaseThreadConnection();

// Catches the X errors that the calling thread's requests on the connection cause between its
// construction and Finish, instead of logging them.
class XErrorTrap {
public:
    explicit XErrorTrap(_XDisplay* display);
    ~XErrorTrap();

    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // What Finish gives when the server went away meanwhile; no X error code has this value.
    static constexpr int kConnectionLost = 256;

    // Waits until the server has handled every request sent so far; the X error code of the
    // first error caught (BadAccess, BadWindow, ...), kConnectionLost, or 0 for none.
    int Finish();

private:
    _XDisplay* display_;
    int firstError_ = 0;
    XErrorTrap* outer_;
    friend struct ErrorTrapAccess;
};

}  // namespace Desktop
}  // namespace Vorn
