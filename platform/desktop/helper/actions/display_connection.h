#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace Vorn {
namespace Desktop {
namespace Helper {

// Sets Xlib's handlers for the whole helper, before any thread opens a display. An X error goes to
// the calling thread's ErrorTrap, else to the log. A server lost after a connection is open marks
// that connection lost (XConnection); one lost while XOpenDisplay still opens it ends the helper,
// after a log line: Xlib's own exit handler can be replaced only once a display is open, and the
// program replaces a helper that ended.
void InstallXHandlers();

// The name of the display the helper's environment names (DISPLAY), for the log.
std::string DisplayName();

// One connection to the user's display, opened as any of the user's programs opens it
// (XOpenDisplay(NULL): DISPLAY and XAUTHORITY of the helper's environment). A server that goes
// away leaves the connection lost, and the helper running.
class XConnection {
public:
    // Nothing when the display cannot be opened. A display that cannot be opened is logged once,
    // until one opens again.
    static std::unique_ptr<XConnection> Open();
    ~XConnection();

    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return display_; }
    // True once the server has gone away; every request on the connection is then lost.
    bool IsLost() const { return lost_; }
    // Looks at the socket, without a request, for a server that closed the connection (it went
    // away between two uses); such a connection is lost from then on.
    bool ServerHungUp();

private:
    explicit XConnection(Display* display);
    void MarkLost();
    static void OnLost(Display* display, void* connection);

    Display* display_;
    bool lost_ = false;
};

// The calling thread's connection, for the requests the thread answers: opened at its first use
// and again at a use after its server went away (which is logged once). Null when the display
// cannot be opened.
XConnection* ThreadConnection();

// Catches the X errors that the calling thread's requests on `display` cause between its
// construction and Finish, instead of logging them.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // What Finish gives when the server went away meanwhile; no X error code has this value.
    static constexpr int kConnectionLost = 256;

    // Waits until the server has handled every request sent so far; the X error code of the first
    // error caught (BadAccess, BadWindow, ...), kConnectionLost, or 0 for none.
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
