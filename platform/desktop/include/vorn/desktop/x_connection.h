#pragma once

#include <memory>

#include "vorn/desktop/display_target.h"

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace Vorn {
namespace Desktop {

// One connection to the desktop's X server. Xlib's default handlers would end the whole program
// on an X error or when the server goes away; a connection opened here reports the first through
// XErrorTrap (or a log record) and the second through IsBroken, and the program carries on.
class XConnection {
public:
    // Nothing when the display cannot be opened, or when its server does not answer a connection
    // within a few seconds: XOpenDisplay is asked only once it has, since it would wait for that
    // answer without end, holding a lock of the whole X library meanwhile.
    static std::unique_ptr<XConnection> Open(const DisplayTarget& target);
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* Get() const { return display_; }
    // True once the server has gone away; every request on the connection is then lost.
    bool IsBroken() const { return broken_; }
    // Looks at the socket, without a request, for a server that has closed the connection; such a
    // connection is then broken. Catches a server that went away between two uses of a connection.
    bool ServerHungUp();

private:
    explicit XConnection(_XDisplay* display);
    static void OnConnectionLost(_XDisplay* display, void* connection);

    _XDisplay* display_;
    bool broken_ = false;
};

// Makes XAUTHORITY, where the environment lacks it, name the file Xlib reads without it
// ($HOME/.Xauthority); without HOME it stays unset. For a program's main while the process has
// one thread: a connection to a new session's display points the variable at that session's file
// later, from any thread, and that write then replaces a value instead of adding a name, which
// would move the variable list and free the old one under threads reading it (Xlib, libcurl).
void ReserveAuthorityVariable();

// The calling thread's connection to the session's display (FindDisplayTarget): opened on first
// use and again once the server went away, so that a new login is found. Null when no desktop can
// be reached; that is logged once, until a connection succeeds again.
XConnection* ThreadConnection();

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
