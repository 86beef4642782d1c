/*
 * Answers requests to press keys, move the pointer and click by sending XTest events on the
 * calling thread's connection. A handler first reads its arguments to the end, then gets a display
 * through XTestRequestDisplay, and only then sends, so a request refused on either ground causes
 * no event. An ErrorTrap stands around the events, and Sent turns what it caught into the answer.
 */
#include "input_actions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <sstream>
#include <vector>

#include "display_connection.h"
#include "vorn/desktop/virtual_keys.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

namespace {

// More key events than any chord or text step: a request above it is none of the program's.
constexpr std::size_t kMostKeys = 1024;

// Whether the server of the calling thread's connection has XTest: asked once a connection, since
// each asking waits for the server's answer and a key chord is sent in two requests. A thread's
// connection lives as long as the helper.
bool HasXTest(Display* display) {
    thread_local Display* asked = nullptr;
    thread_local bool has = false;
    // The null start makes a thread's first call ask the server; later calls for the same display
    // return the kept answer, a no included.
    if (display != asked) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        has = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
        asked = display;
    }
    return has;
}

Display* XTestDisplay(Reply& refused) {
    return XTestRequestDisplay(refused, "the X server offers no XTest");
}

// Finish waits until the server has handled the events, so a refusal is known before the answer is
// made; the value is dropped then.
Reply Sent(ErrorTrap& trap, std::string value = {}) {
    return trap.Finish() == 0 ? Done(std::move(value)) : Failed("the X server refused the input");
}

struct KeyEvent {
    KeyCode code = 0;
    bool up = false;
};

}  // namespace

Display* XTestRequestDisplay(Reply& refused, const char* missing) {
    Display* display = RequestDisplay(refused);
    if (display == nullptr) {
        return nullptr;
    }
    if (!HasXTest(display)) {
        refused = Failed(missing);
        return nullptr;
    }
    return display;
}

Reply SendKeys(UserHelpers::FieldReader& fields) {
    std::vector<std::pair<std::uint64_t, bool>> keys;
    // Ends after 1025 pairs at the latest: one above the bound is enough for the check below to
    // refuse the request.
    while (!fields.AtEnd() && keys.size() <= kMostKeys) {
        const auto key = fields.Unsigned();
        const auto up = fields.Unsigned();
        if (!key || !up || *up > 1) {
            return BadArguments();
        }
        keys.emplace_back(*key, *up == 1);
    }
    if (fields.Failed() || keys.empty() || keys.size() > kMostKeys) {
        return BadArguments();
    }
    Reply refused;
    Display* display = XTestDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    std::vector<KeyEvent> events;
    // Each key gets its code before the first event goes out, so an unknown key cannot leave
    // earlier ones of the chord pressed.
    for (const auto& key : keys) {
        // A number above 32 bits counts as unknown; the cast alone would turn 0x100000041 into key
        // 0x41.
        const KeySym keysym =
            key.first <= 0xFFFFFFFFu ? KeysymForVirtualKey(static_cast<uint32_t>(key.first)) : 0;
        const KeyCode code = keysym ? XKeysymToKeycode(display, keysym) : 0;
        if (code == 0) {
            std::ostringstream why;
            why << "virtual key 0x" << std::hex << key.first
                << " has no key on this display; nothing sent";
            return Failed(why.str());
        }
        events.push_back({code, key.second});
    }
    ErrorTrap trap(display);
    for (const KeyEvent& event : events) {
        XTestFakeKeyEvent(display, event.code, event.up ? False : True, CurrentTime);
    }
    return Sent(trap, std::to_string(events.size()));
}

Reply MovePointer(UserHelpers::FieldReader& fields) {
    const auto x = fields.Signed();
    const auto y = fields.Signed();
    // ReadWhole stands first, since x and y may be dereferenced only once both were read; the
    // range check keeps the casts below from changing a value.
    if (!ReadWhole(fields) || *x < INT32_MIN || *x > INT32_MAX || *y < INT32_MIN ||
        *y > INT32_MAX) {
        return BadArguments();
    }
    Reply refused;
    Display* display = XTestDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    ErrorTrap trap(display);
    // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds, and
    // CurrentTime is 0: no wait.
    XTestFakeMotionEvent(display, -1, static_cast<int>(*x), static_cast<int>(*y), CurrentTime);
    return Sent(trap);
}

Reply ClickLeft(UserHelpers::FieldReader& fields) {
    if (!ReadWhole(fields)) {
        return BadArguments();
    }
    Reply refused;
    Display* display = XTestDisplay(refused);
    if (display == nullptr) {
        return refused;
    }
    ErrorTrap trap(display);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    return Sent(trap);
}

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
