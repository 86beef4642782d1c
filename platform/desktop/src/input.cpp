#include "vorn/desktop/input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

// The calling thread's display when it has XTest; null (and logged) otherwise.
Display* InputDisplay(const char* caller) {
    XConnection* connection = ThreadConnection();
    if (!connection) {
        return nullptr;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection->Get(), &eventBase, &errorBase, &major, &minor)) {
        VORN_HOOK_LOG(caller, LogFailure) << "the X server offers no XTest; no input is sent";
        return nullptr;
    }
    return connection->Get();
}

}  // namespace

std::size_t SendKeys(const std::vector<KeyInput>& keys) {
    Display* display = InputDisplay("Vorn::Desktop::SendKeys");
    if (!display || keys.empty()) {
        return 0;
    }
    std::vector<KeyCode> codes;
    for (const KeyInput& key : keys) {
        const KeySym keysym = KeysymForVirtualKey(key.virtualKey);
        const KeyCode code = keysym ? XKeysymToKeycode(display, keysym) : 0;
        if (code == 0) {
            VORN_HOOK_LOG("Vorn::Desktop::SendKeys", LogFailure)
                << "virtual key 0x" << std::hex << key.virtualKey
                << " has no key on this desktop; nothing sent";
            return 0;
        }
        codes.push_back(code);
    }
    XErrorTrap trap(display);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        XTestFakeKeyEvent(display, codes[i], keys[i].keyUp ? False : True, CurrentTime);
    }
    return trap.Finish() == 0 ? keys.size() : 0;
}

std::optional<PointerPosition> GetPointerPosition() {
    XConnection* connection = ThreadConnection();
    if (!connection) {
        return std::nullopt;
    }
    Display* display = connection->Get();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &buttons)) {
        return std::nullopt;
    }
    return PointerPosition{rootX, rootY};
}

bool MovePointer(int x, int y) {
    Display* display = InputDisplay("Vorn::Desktop::MovePointer");
    if (!display) {
        return false;
    }
    XErrorTrap trap(display);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    return trap.Finish() == 0;
}

bool ClickLeftAtPointer() {
    Display* display = InputDisplay("Vorn::Desktop::ClickLeftAtPointer");
    if (!display) {
        return false;
    }
    XErrorTrap trap(display);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    return trap.Finish() == 0;
}

}  // namespace Desktop
}  // namespace Vorn
