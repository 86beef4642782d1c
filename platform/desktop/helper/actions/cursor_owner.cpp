#include "cursor_owner.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "display_connection.h"
#include "helper_events.h"
#include "x_properties.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// On the root window: the anchor window of the newest owner. On an anchor: the anchor itself, so
// that a window of another client that came to have the id of an anchor long freed is never taken
// for one.
constexpr const char* kOwnerProperty = "_VORN_CURSOR_OWNER";

struct CursorOwner {
    std::mutex mutex;
    std::unique_ptr<XConnection> connection;
    // The owner before, named on the root window when this one started; None once released.
    Window earlierAnchor = None;
};

// Lives as long as the helper: the connection is never closed before the end, which the server
// answers by keeping the owner.
CursorOwner& TheOwner() {
    static CursorOwner* owner = new CursorOwner;
    return *owner;
}

// The window that the property on `window` names; None without one.
Window AnchorNamedOn(Display* display, Window window) {
    const auto named = ReadCardinals(display, window, kOwnerProperty, XA_WINDOW);
    return named.size() == 1 ? static_cast<Window>(named.front()) : None;
}

// Whether the program that made the anchor has ended: a program that still runs on this machine
// still shows its cursors, and its owner stays. Any client may write the properties on the root
// window and on any window, so the program is the one the X server saw connect; where the server
// cannot tell, for a process this helper may not signal (another account's) and for the helper's
// own connections, the client stays.
//
// One case stays open: a client whose connecting process forked and ended, its connection kept by
// the child, reads as ended too, and a name forged on the root window and on one of its windows
// has it killed. Nothing tells it from an owner kept after its program's end: the X server reports
// the same process for both and shows no difference between a connection still open and one it
// keeps (RetainPermanent), and the start time of a process that has ended can no longer be read,
// so comparing it (with one written beside the name, which any client may forge as well) would
// not tell them apart either. Any X client can end any other (XKillClient) anyway, so the forged
// name gives nobody more than that.
bool AnchorsProgramEnded(Display* display, Window anchor) {
    const auto program = static_cast<pid_t>(PidFromServer(display, anchor));
    if (program <= 0 || program == getpid()) {
        return false;
    }
    if (kill(program, 0) != 0) {
        return errno == ESRCH;
    }
    // Ended, and not reaped yet: its parent (a program killed with it) went first.
    std::ifstream stat("/proc/" + std::to_string(program) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t nameEnd = text.rfind(')');
    return nameEnd != std::string::npos && text.compare(nameEnd, 3, ") Z") == 0;
}

// Makes the new connection the newest owner: an unmapped window of its own, named on the root
// window, and the close-down mode that keeps its cursors after the program. The owner before;
// None when there was none.
bool BecomeOwner(Display* display, Window* earlier) {
    const Window root = DefaultRootWindow(display);
    *earlier = AnchorNamedOn(display, root);
    ErrorTrap trap(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window anchor = XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    const Atom property = XInternAtom(display, kOwnerProperty, False);
    const unsigned long value = anchor;
    XChangeProperty(display, anchor, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    // The anchor names its program as windows do, for whoever looks it up by window; any client
    // may write this property, so AnchorsProgramEnded asks the X server instead.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, anchor, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(display, root, property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSetCloseDownMode(display, RetainPermanent);
    return trap.Finish() == 0;
}

// The owner's connection, opened when there is none yet; null when the display cannot be opened.
Display* OwnerConnection(CursorOwner& owner) {
    if (owner.connection) {
        return owner.connection->Get();
    }
    auto connection = XConnection::Open();
    Window earlier = None;
    if (!connection || !BecomeOwner(connection->Get(), &earlier)) {
        HELPER_LOG(Failure) << "no cursor owner on " << DisplayName()
                            << "; the cursors shown cannot be read back once the helper has ended";
        return nullptr;
    }
    owner.connection = std::move(connection);
    owner.earlierAnchor = earlier;
    return owner.connection->Get();
}

}  // namespace

OwnedCursors::OwnedCursors(Display* caller)
    : caller_(caller), lock_(TheOwner().mutex), owner_(OwnerConnection(TheOwner())) {
    if (!owner_) {
        owner_ = caller_;
    }
    ownerErrors_ = std::make_unique<ErrorTrap>(owner_);
}

OwnedCursors::~OwnedCursors() {
    XSync(caller_, False);  // every request that names one of them has been carried out
    for (const Cursor cursor : made_) {
        XFreeCursor(owner_, cursor);
    }
    ownerErrors_->Finish();
}

Cursor OwnedCursors::Make(const CursorMaker& make, const std::string& name) {
    const Cursor cursor = make(owner_);
    if (cursor == None) {
        return None;
    }
    if (!name.empty()) {
        XFixesSetCursorName(owner_, cursor, name.c_str());
    }
    made_.push_back(cursor);
    return cursor;
}

bool OwnedCursors::Ready() {
    return ownerErrors_->Finish() == 0;
}

void OwnedCursors::ReleaseEarlierOwners() {
    CursorOwner& owner = TheOwner();
    const Window earlier = owner.earlierAnchor;
    if (owner_ == caller_ || earlier == None) {
        return;
    }
    if (AnchorNamedOn(owner_, earlier) != earlier) {
        owner.earlierAnchor = None;  // freed already (and its id perhaps another client's now)
        return;
    }
    if (!AnchorsProgramEnded(owner_, earlier)) {
        return;  // looked at again after the next replacement
    }
    owner.earlierAnchor = None;
    XKillClient(owner_, earlier);
    if (ownerErrors_->Finish() == 0) {
        HELPER_LOG(Detail)
            << "the cursors an earlier helper left shown are replaced; the X server frees them";
    }
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
