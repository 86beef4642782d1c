#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "vorn/desktop/display_target.h"
#include "vorn/system/win_handle.h"

// xcb's connection type, named here so that xcb's header stays out of the includers.
struct xcb_connection_t;

namespace Vorn {
namespace Desktop {

// A connection to a display's X server, over xcb on a socket of this program's own, whose waits
// for the server another thread can end at any time (Abort). For a program that must not be held
// by a display it does not trust to answer (the desktop user's, from a service): the X library
// can neither bound its waits nor end them, and its XOpenDisplay waits for the server's answer
// holding a lock of the whole library, so that a server that stalls there would hold every later
// connection of the program, to any display.
class AbortableXConnection {
public:
    enum class Outcome {
        Open,
        Refused,  // nothing there, the server turned the connection down, or it was aborted
        Silent,   // the server's socket was not reached by the deadline
    };

    explicit AbortableXConnection(DisplayTarget target);
    // Closes the connection without waiting for the server.
    ~AbortableXConnection();

    AbortableXConnection(const AbortableXConnection&) = delete;
    AbortableXConnection& operator=(const AbortableXConnection&) = delete;

    // Reaches the server's socket (by `deadline`) and sets the connection up with the target's
    // authority, waiting for the server's answer until it comes or Abort. Once.
    Outcome Open(std::chrono::steady_clock::time_point deadline);
    // From any thread, at any time, before Open too: every wait for the server, now or later, ends
    // at once, the connection broken.
    void Abort();
    // Closes the connection now (the server releases what it held for it); Get is null from then.
    // Not while another thread uses the connection.
    void Close();

    // The open connection; null before Open succeeds and after Close.
    xcb_connection_t* Get() const { return connection_; }
    // The root window of the screen the display's name chose.
    uint32_t Root() const { return root_; }
    // The socket the connection reads, to wait on with poll.
    int Descriptor() const;
    // True once the connection failed (the server went away, or Abort).
    bool IsBroken() const;

private:
    // Keeps the reached socket as the connection's (unless aborted meanwhile): a duplicate for
    // xcb, -1 for none.
    int Keep(WinHandle socket);
    // Sets the connection up on `forXcb` with the target's cookie for the display's number; null
    // when the server turned it down.
    xcb_connection_t* SetUp(int forXcb, unsigned long display);
    // The root window of the numbered screen; nothing when the server has no such screen.
    static std::optional<uint32_t> RootOf(xcb_connection_t* connection, unsigned long screen);

    const DisplayTarget target_;
    mutable std::mutex mutex_;
    WinHandle socket_;  // ours: xcb reads a duplicate, so Abort never meets a reused number
    WinHandle cancel_;  // an eventfd that Abort raises, for the wait for the socket
    bool aborted_ = false;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

}  // namespace Desktop
}  // namespace Vorn
