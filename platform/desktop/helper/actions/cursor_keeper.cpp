#include "cursor_keeper.h"

#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>

#include "cursor_owner.h"
#include "display_connection.h"
#include "helper_events.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// Far more than a session's cursor changes while one image is kept; past it only the image
// comparison tells the keeper's own cursors.
constexpr std::size_t kMaxRememberedSerials = 4096;

bool ShowsImage(const XFixesCursorImage& shown, const CursorImage& image) {
    if (shown.width != image.width || shown.height != image.height || shown.xhot != image.hotX ||
        shown.yhot != image.hotY) {
        return false;
    }
    // Xlib hands each 32-bit pixel in a long.
    return std::equal(
        image.argb.begin(), image.argb.end(), shown.pixels,
        [](uint32_t mine, unsigned long theirs) { return mine == static_cast<uint32_t>(theirs); });
}

}  // namespace

CursorKeeper::CursorKeeper(CursorImage image, std::vector<std::string> names)
    : image_(std::move(image)), names_(names.begin(), names.end()) {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        throw std::system_error(errno, std::generic_category(), "no wake for the cursor keeper");
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        close(wake_);
        throw;
    }
}

CursorKeeper::~CursorKeeper() {
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    thread_.join();
    close(wake_);
}

void CursorKeeper::Run() {
    pthread_setname_np(pthread_self(), "CursorKeeper");
    try {
        const auto connection = XConnection::Open();
        if (!connection) {
            HELPER_LOG(Failure) << "the cursors loaded from now on show the user's theme: "
                                << "the display cannot be opened";
            return;
        }
        Follow(*connection);
    } catch (const std::exception& error) {
        HELPER_LOG(Failure) << "the cursor keeper ended: " << error.what();
    }
}

void CursorKeeper::Follow(XConnection& connection) {
    Display* display = connection.Get();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        HELPER_LOG(Failure) << "the X server offers no XFixes; no cursor is kept";
        return;
    }
    XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
    // What shows already may have been loaded between the replacement and the selection.
    Keep(display);
    while (!stopping_) {
        bool changed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            changed = changed || event.type == eventBase + XFixesCursorNotify;
        }
        if (changed) {
            // Its round trips read what the server sent meanwhile into Xlib's queue, where a poll
            // of the connection would not see it: read the queue again before sleeping.
            Keep(display);
            continue;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_, POLLIN, 0}};
        poll(fds, 2, -1);
    }
}

void CursorKeeper::Keep(Display* display) {
    XFixesCursorImage* shown = XFixesGetCursorImage(display);
    if (!shown) {
        return;
    }
    const unsigned long serial = shown->cursor_serial;
    const std::string name = shown->name ? shown->name : "";
    const bool ours = shownByUs_.count(serial) > 0 || ShowsImage(*shown, image_);
    XFree(shown);
    if (ours) {
        return;
    }
    const XcursorPixels pixels = ToXcursorPixels(image_);
    if (!pixels) {
        return;
    }
    const CursorMaker make = [&pixels](Display* owner) {
        return XcursorImageLoadCursor(owner, pixels.get());
    };
    const bool named = names_.count(name) > 0;
    if (!named && !PointerOverRoot(display)) {
        return;
    }
    OwnedCursors cursors(display);
    const bool shownAgain = named ? ShowInPlaceOf(display, cursors, make, {name})
                                  : ShowOnRoot(display, cursors, make, "");
    if (!shownAgain) {
        return;
    }
    // Remembered, so that its own notification is not taken for a cursor of the user's: a server
    // without cursors in colour shows the image changed.
    if (XFixesCursorImage* now = XFixesGetCursorImage(display)) {
        if (shownByUs_.size() >= kMaxRememberedSerials) {
            shownByUs_.clear();
        }
        shownByUs_.insert(now->cursor_serial);
        XFree(now);
    }
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
