#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

// Makes a new cursor on the connection it is given each time it is called; None when it cannot.
using CursorMaker = std::function<Cursor(Display* owner)>;

// The cursors of one replacement, made on the connection of the program's cursor owner and shown
// through the caller's connection.
//
// A window keeps showing a cursor that replaced its own for as long as nobody replaces it again,
// the program that made it long gone. The X server draws such a cursor still, but lets programs
// read its image (XFixesGetCursorImage: screen recorders, screen sharing) only while the client
// that made it exists. So every replacement is made by one client per program and server, the
// cursor owner, whose connection the server keeps after the program has ended (close-down mode
// RetainPermanent). The root window names the newest owner (through a window of the owner's), so
// that the next program's owner lets the server free the one before once a replacement of every
// cursor has made the earlier owner's cursors unused.
class OwnedCursors {
public:
    // Takes the owner for the caller's X server (one replacement at a time, whatever the thread).
    // Where no owner can be had (the session's display is another), the caller's connection
    // makes the cursors, as owner for this replacement only.
    explicit OwnedCursors(Display* caller);
    // Frees the cursors made here once the caller's connection has used them: those shown stay
    // with the windows and grabs that show them.
    ~OwnedCursors();

    OwnedCursors(const OwnedCursors&) = delete;
    OwnedCursors& operator=(const OwnedCursors&) = delete;

    // A new cursor from `make` carrying `name` (none when empty); None when `make` gives none.
    Cursor Make(const CursorMaker& make, const std::string& name);
    // Waits until the server has made the cursors made so far, so that the caller's connection
    // may name them; false when one of them failed.
    bool Ready();

    // After a replacement of every named cursor and of the root window's: the cursors of the
    // owners before this one are shown nowhere any more, and the server may free the owner of a
    // program that has ended (one that still runs keeps its own). The program is the one the X
    // server saw make the owner's window, not one a property names: any client writes those.
    void ReleaseEarlierOwners();

private:
    Display* caller_;
    std::unique_lock<std::mutex> lock_;
    Display* owner_;
    // Bounds the owner's requests while the caller's use of its own connection lasts.
    std::unique_ptr<XRequestBound> ownerBound_;
    // Catches the owner's errors from the first cursor made to the last one freed.
    std::unique_ptr<XErrorTrap> ownerErrors_;
    std::vector<Cursor> made_;
};

}  // namespace Desktop
}  // namespace Vorn
