#include "vorn/desktop/cursor_keeper.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "bounded_rounds.h"
#include "cursor_replacement.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/x_connection.h"
#include "vorn/system/wake_descriptor.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Desktop {

namespace {

constexpr const char* kLogName = "Vorn::Desktop::CursorKeeper";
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

// Whether the connection's session is still the desktop's; looked at when the display's cursor
// changes, which the keeper would answer there.
bool StillTheDesktop(const XConnection& connection) {
    const auto target = FindDisplayTarget();
    return target && SameSession(*target, connection.Target());
}

}  // namespace

CursorKeeper::CursorKeeper(CursorImage image, std::vector<std::string> names)
    : image_(std::move(image)), names_(names.begin(), names.end()) {
    wakeFd_ = OpenWakeDescriptor("the cursor keeper's thread");
    thread_ = std::thread([this] { Run(); });
}

CursorKeeper::~CursorKeeper() {
    stopping_ = true;
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
}

void CursorKeeper::Run() {
    SetCurrentThreadName("CursorKeeper");
    try {
        std::unique_ptr<XConnection> connection;
        if (const auto target = FindDisplayTarget()) {
            connection = XConnection::Open(*target);
        }
        if (!connection) {
            VORN_HOOK_LOG(kLogName, LogFailure)
                << "no desktop display; cursors loaded from now on show the user's theme";
            return;
        }
        Follow(*connection);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG(kLogName, LogError) << error.what();
    }
}

void CursorKeeper::Follow(XConnection& connection) {
    Display* display = connection.Get();
    BoundedRounds rounds(connection);
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        VORN_HOOK_LOG(kLogName, LogFailure) << "the X server offers no XFixes";
        return;
    }
    XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
    // What shows already may have been loaded between the replacement and the selection.
    Keep(display);
    while (!stopping_) {
        bool changed = false;
        while (!connection.ServerHungUp() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            changed = changed || event.type == eventBase + XFixesCursorNotify;
        }
        if (connection.IsBroken()) {
            return;  // the desktop went away, and its cursors with it
        }
        if (changed && !StillTheDesktop(connection)) {
            return;  // nothing of the last session's display is kept for the next one
        }
        if (changed) {
            // Its round trips read what the server sent meanwhile into Xlib's queue, where a poll
            // of the connection would not see it: read the queue again before sleeping.
            Keep(display);
            continue;
        }
        rounds.SleepUntilNextRound(wakeFd_, -1);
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

}  // namespace Desktop
}  // namespace Vorn
