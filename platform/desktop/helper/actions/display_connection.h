#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "reply.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Sets Xlib's handlers for the whole helper, before any thread opens a display. An X error goes to
// the calling thread's ErrorTrap, else to the log. A server lost on any connection, while it opens
// or later, ends the helper after a log line: the program starts a new one when it needs one.
void InstallXHandlers();

// The name of the display the helper's environment names (DISPLAY), for the log.
std::string DisplayName();

// One connection to the user's display, opened as any of the user's programs opens it
// (XOpenDisplay(NULL): DISPLAY and XAUTHORITY of the helper's environment). It lives as long as
// its server: a server that goes away ends the helper (InstallXHandlers).
class XConnection {
public:
    // Nothing when the display cannot be opened. A display that cannot be opened is logged once,
    // until one opens again.
    static std::unique_ptr<XConnection> Open();
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return display_; }

private:
    explicit XConnection(Display* display) : display_(display) {}

    Display* display_;
};

// The calling thread's connection, for the requests the thread answers: opened at its first use,
// and at a later one while the display could not be opened. Null when it cannot be opened.
XConnection* ThreadConnection();

// The calling thread's display (ThreadConnection) for a request; null, with `refused` the answer,
// when it cannot be opened.
Display* RequestDisplay(Reply& refused);
// The same for a request that takes no arguments: refused too when it brings some.
Display* BareRequestDisplay(const UserHelpers::FieldReader& fields, Reply& refused);

// Catches the X errors that the calling thread's requests on `display` cause between its
// construction and Finish, instead of logging them.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far; the X error code of the first
    // error caught (BadAccess, BadWindow, ...), or 0 for none.
    int Finish();

private:
    Display* display_;
    int firstError_ = 0;
    ErrorTrap* outer_;
    friend struct ErrorTrapAccess;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
