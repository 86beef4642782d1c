#include "vorn/desktop/input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "vorn/application/log_hook.h"
#include "vorn/desktop/virtual_keys.h"
#include "vorn/desktop/x_connection.h"

namespace Vorn {
namespace Desktop {

namespace {

// Whether the connection's server has XTest; logged when it has not.
bool HasXTest(const ThreadDisplay& connection, const char* caller) {
    if (!connection) {
        return false;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(connection->Get(), &eventBase, &errorBase, &major, &minor)) {
        VORN_HOOK_LOG(caller, LogFailure) << "the X server offers no XTest; no input is sent";
        return false;
    }
    return true;
}

}  // namespace

std::size_t SendKeys(const std::vector<KeyInput>& keys) {
    const ThreadDisplay connection = ThreadConnection();
    if (!HasXTest(connection, "Vorn::Desktop::SendKeys") || keys.empty()) {
        return 0;
    }
    Display* display = connection->Get();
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
    const ThreadDisplay connection = ThreadConnection();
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
    const ThreadDisplay connection = ThreadConnection();
    if (!HasXTest(connection, "Vorn::Desktop::MovePointer")) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    return trap.Finish() == 0;
}

bool ClickLeftAtPointer() {
    const ThreadDisplay connection = ThreadConnection();
    if (!HasXTest(connection, "Vorn::Desktop::ClickLeftAtPointer")) {
        return false;
    }
    Display* display = connection->Get();
    XErrorTrap trap(display);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    return trap.Finish() == 0;
}

}  // namespace Desktop
}  // namespace Vorn
