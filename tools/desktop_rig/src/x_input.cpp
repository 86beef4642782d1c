/*
 * Plays pointer moves and key chords into an X display through the XTest extension; the overload
 * taking a display name opens a connection for just one chord.
 */
#include "desktop_rig/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace DesktopRig {

bool MovePointer(Display* display, int x, int y) {
    if (!XTestFakeMotionEvent(display, -1, x, y, CurrentTime)) {
        return false;
    }
    XSync(display, False);
    return true;
}

bool PressChord(Display* display, const std::vector<std::string>& keys) {
    // All names are resolved before the first press, so an unknown one returns false with no key
    // left down.
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) {
        const KeySym keysym = XStringToKeysym(key.c_str());
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            return false;
        }
        codes.push_back(code);
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    }
    // Released in reverse, so for Control_L and c the c goes up while Control_L is still held.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    }
    XSync(display, False);
    return true;
}

bool PressChord(const std::string& name, const std::vector<std::string>& keys) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return false;
    }
    const bool pressed = PressChord(display, keys);
    XCloseDisplay(display);
    return pressed;
}

}  // namespace DesktopRig
