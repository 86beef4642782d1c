#include "display_opening.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

#include <csetjmp>

namespace Vorn {
namespace Desktop {

namespace {

// Where LeaveOpeningOnLoss jumps to while the calling thread is in XOpenDisplay, and the display
// that was lost there. Only XOpenDisplay's own display has requests on the thread meanwhile.
thread_local std::jmp_buf* openingReturn = nullptr;
thread_local Display* lostWhileOpening = nullptr;

// Closes a display that was lost in XOpenDisplay without a request: marked as closing, it gets
// no closing sync and no XFreeGC (which would make a request on a display whose requests can no
// longer be made); its connection is ended and the structure freed. The screens' default GCs
// made so far are freed here; the one XCreateGC was making when the first request failed is lost
// with the jump. Xlib freed the display's internal lock before it called the handler; the
// user-level lock it took then is this thread's, and the close takes no lock of the display.
void FreeLostDisplay(Display* display) {
    for (int screen = 0; display->screens != nullptr && screen < display->nscreens; ++screen) {
        XFree(display->screens[screen].default_gc);
        display->screens[screen].default_gc = nullptr;
    }
    display->flags |= XlibDisplayIOError | XlibDisplayClosing;
    XCloseDisplay(display);
}

}  // namespace

Display* OpenDisplayUnlessLost(const std::string& name, bool* lost) {
    std::jmp_buf back;
    *lost = false;
    if (setjmp(back) != 0) {
        openingReturn = nullptr;
        Display* const display = lostWhileOpening;
        lostWhileOpening = nullptr;
        FreeLostDisplay(display);
        *lost = true;
        return nullptr;
    }
    openingReturn = &back;
    Display* const display = XOpenDisplay(name.c_str());
    openingReturn = nullptr;
    return display;
}

void LeaveOpeningOnLoss(Display* display) {
    if (openingReturn == nullptr || display == nullptr) {
        return;
    }
    lostWhileOpening = display;
    std::longjmp(*openingReturn, 1);
}

}  // namespace Desktop
}  // namespace Vorn
