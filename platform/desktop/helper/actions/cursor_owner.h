#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display_connection.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

// Makes a new cursor on the connection it is given each time it is called; None when it cannot.
using CursorMaker = std::function<Cursor(Display* owner)>;

// The cursors of one replacement, made on the connection of the helper's cursor owner and shown
// through the caller's connection.
//
// A window keeps showing a cursor that replaced its own for as long as nobody replaces it again,
// the program that made it long gone. The X server draws such a cursor still, but lets programs
// read its image (XFixesGetCursorImage: screen recorders, screen sharing) only while the client
// that made it exists. So every replacement is made by one client per helper, the cursor owner,
// whose connection the server keeps after the helper has ended (close-down mode RetainPermanent).
// The root window names the newest owner (through a window of the owner's), so that the next
// helper's owner lets the server free the one before once a replacement of every cursor has made
// the earlier owner's cursors unused.
class OwnedCursors {
public:
    // Takes the owner (one replacement at a time, whatever the thread), opening its connection
    // when there is none yet or its server went away. Where no owner can be had, the caller's
    // connection makes the cursors, as owner for this replacement only.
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
    // helper that has ended (one that still runs keeps its own). The helper is the process the X
    // server saw make the owner's window, not one a property names: any client writes those.
    void ReleaseEarlierOwners();

private:
    Display* caller_;
    std::unique_lock<std::mutex> lock_;
    Display* owner_;
    // Catches the owner's errors from the first cursor made to the last one freed.
    std::unique_ptr<ErrorTrap> ownerErrors_;
    std::vector<Cursor> made_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
