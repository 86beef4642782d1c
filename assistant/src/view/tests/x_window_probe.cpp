/*
 * Looks at and drives an X display over a connection of its own, so that tests can find windows,
 * read their pixels and properties, and send input through XTest. Searches walk the tree of
 * viewable windows and keep the last match. FindWindow stores its match, and the methods about
 * "the window", from its picture to clicks relative to it, use that stored one, so it has to come
 * first. Usable must be true before the queries and input calls, which don't test the display for
 * null. Calls that send input or draw end with XSync, so the server has processed them on return.
 */
#include "x_window_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <vector>

#include "desktop_rig/window_manager.h"

namespace {

// Windows come and go while the probe walks them: a request about a window that has just gone
// fails, and must not end the test (Xlib's default handler exits the process).
int IgnoreError(Display*, XErrorEvent*) {
    // Xlib ignores the value; what matters is that the handler returns. The failed call still
    // tells its caller through a zero status or a null result.
    return 0;
}

// Every viewable window below `window`, parents before their children and, among siblings,
// bottom to top, as the server stacks them.
void WalkViewable(Display* display, Window window, const std::function<void(Window)>& visit) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return;
    }
    // Copied so that Xlib's list is freed before the recursion. With no children the pointer is
    // null and the count 0, which gives an empty vector.
    std::vector<Window> below(children, children + count);
    if (children != nullptr) {
        XFree(children);
    }
    for (const Window child : below) {
        XWindowAttributes attributes;
        // A window is viewable only if all its ancestors are mapped, so leaving out a child's
        // whole subtree loses no viewable window.
        if (XGetWindowAttributes(display, child, &attributes) &&
            attributes.map_state == IsViewable) {
            visit(child);
            WalkViewable(display, child, visit);
        }
    }
}

// The window's inner area in root coordinates, without its border; a null rectangle if the window
// is gone.
QRect ScreenRect(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        return QRect();
    }
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own (0, 0) is translated to the root instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

std::string TitleOf(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so up to 4096 bytes are read. A window without the property
    // still returns Success, but with null data, and its title stays empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return title;
}

QImage ToImage(XImage* image, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A true-colour pixel is 0xRRGGBB.
            line[x] = static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u;
        }
    }
    return picture;
}

}  // namespace

struct XWindowProbe::Impl {
    Display* display = nullptr;
    bool xtest = false;
    // 0 while no window has been found.
    Window window = 0;

    QImage Grab(const QRect& area) const {
        // XGetImage fails for an area reaching past the root window, so it is clipped first. On a
        // screen 1920 wide, an area at x 1800 and 300 wide yields a picture of 120 columns.
        const QRect inside =
            area.intersected(QRect(0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)));
        if (inside.isEmpty()) {
            return QImage();
        }
        // Read from the root window, so the picture includes whatever other windows cover the
        // area.
        XImage* image = XGetImage(display, DefaultRootWindow(display), inside.x(), inside.y(),
                                  static_cast<unsigned>(inside.width()),
                                  static_cast<unsigned>(inside.height()), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return QImage();
        }
        QImage picture = ToImage(image, inside.width(), inside.height());
        XDestroyImage(image);
        return picture;
    }

    // Goes through the whole tree without stopping at a match, so a higher sibling wins over a
    // lower one and a child over its parent: of a frame and a client of equal size, the client is
    // returned. `found` is written only on a match, so the caller's initial value stands for none.
    std::optional<QRect> LastWindow(const std::function<bool(Window, const QRect&)>& matches,
                                    Window* found = nullptr) const {
        std::optional<QRect> last;
        WalkViewable(display, DefaultRootWindow(display), [&](Window candidate) {
            const QRect rect = ScreenRect(display, candidate);
            if (matches(candidate, rect)) {
                last = rect;
                if (found != nullptr) {
                    *found = candidate;
                }
            }
        });
        return last;
    }
};

XWindowProbe::XWindowProbe(const std::string& display) : impl_(new Impl) {
    // The handler is set for the whole process, not just for this connection.
    XSetErrorHandler(IgnoreError);
    impl_->display = XOpenDisplay(display.c_str());
    if (impl_->display != nullptr) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        impl_->xtest = XTestQueryExtension(impl_->display, &event, &error, &major, &minor);
    }
}

XWindowProbe::~XWindowProbe() {
    if (impl_->display != nullptr) {
        // Closing the connection also destroys the windows ShowPlainWindow created on it.
        XCloseDisplay(impl_->display);
    }
    delete impl_;
}

bool XWindowProbe::Usable() const {
    return impl_->display != nullptr && impl_->xtest;
}

bool XWindowProbe::FindWindow(QSize size) {
    Window found = 0;
    impl_->LastWindow([&](Window, const QRect& rect) { return rect.size() == size; }, &found);
    // Stored even when nothing matched, so a failed search clears the window found earlier.
    impl_->window = found;
    return found != 0;
}

std::optional<QRect> XWindowProbe::WindowOfSize(QSize size) const {
    return impl_->LastWindow([&](Window, const QRect& rect) { return rect.size() == size; });
}

std::optional<QRect> XWindowProbe::WindowTitled(const std::string& title) const {
    // The title must match exactly. Windows without one read as empty, so an empty title would
    // match them.
    return impl_->LastWindow(
        [&](Window window, const QRect&) { return TitleOf(impl_->display, window) == title; });
}

std::optional<QRect> XWindowProbe::WindowInside(QRect area) const {
    return impl_->LastWindow([&](Window, const QRect& rect) { return area.contains(rect); });
}

bool XWindowProbe::WindowManagerRunning() const {
    return DesktopRig::WindowManagerAnnounced(impl_->display);
}

bool XWindowProbe::CompositingManagerRunning() const {
    // A compositing manager owns a selection named after its screen, such as _NET_WM_CM_S0 for
    // screen 0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(impl_->display));
    return XGetSelectionOwner(impl_->display, XInternAtom(impl_->display, name.c_str(), False)) !=
           None;
}

QImage XWindowProbe::Picture() const {
    if (impl_->window == 0) {
        return QImage();
    }
    const QRect rect = ScreenRect(impl_->display, impl_->window);
    return rect.isEmpty() ? QImage() : impl_->Grab(rect);
}

QImage XWindowProbe::ScreenPicture() const {
    return impl_->Grab(
        QRect(0, 0, DisplayWidth(impl_->display, 0), DisplayHeight(impl_->display, 0)));
}

QPoint XWindowProbe::WindowOrigin() const {
    // Without a window the rectangle is null and its corner (0, 0), so Click would then take its
    // point as screen coordinates.
    return ScreenRect(impl_->display, impl_->window).topLeft();
}

bool XWindowProbe::WindowViewable() const {
    XWindowAttributes attributes;
    return impl_->window != 0 && XGetWindowAttributes(impl_->display, impl_->window, &attributes) &&
           attributes.map_state == IsViewable;
}

std::string XWindowProbe::WindowManagerState() const {
    const Atom wmState = XInternAtom(impl_->display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(impl_->display, impl_->window, wmState, 0, 2, False, wmState, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return "";
    }
    // The first of its two 32-bit fields (handed over as longs) is the state.
    const long state = count >= 1 && format == 32 ? reinterpret_cast<long*>(data)[0] : -1;
    XFree(data);
    // A property without items or of another format has become -1, which matches no state and ends
    // in the empty string.
    switch (state) {
        case NormalState:
            return "normal";
        case IconicState:
            return "iconic";
        case WithdrawnState:
            return "withdrawn";
        default:
            return "";
    }
}

bool XWindowProbe::WindowActive() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(impl_->display, DefaultRootWindow(impl_->display),
                           XInternAtom(impl_->display, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    // Xlib hands over 32-bit items as longs, the size of Window, hence the cast.
    const bool active = count == 1 && reinterpret_cast<Window*>(data)[0] == impl_->window;
    XFree(data);
    // The test for 0 is needed because a property of 0, meaning no active window, would equal an
    // unset window.
    return impl_->window != 0 && active;
}

void XWindowProbe::Iconify() const {
    // This only sends a request to the window manager. XSync waits for the server, not for the
    // manager, so the state may change some time after the return.
    XIconifyWindow(impl_->display, impl_->window, DefaultScreen(impl_->display));
    XSync(impl_->display, False);
}

void XWindowProbe::Click(QPoint point) const {
    ClickOnScreen(WindowOrigin() + point);
}

void XWindowProbe::ClickOnScreen(QPoint point) const {
    // The pointer goes first, since a faked button event acts wherever the pointer is.
    MovePointer(point);
    XTestFakeButtonEvent(impl_->display, 1, True, CurrentTime);
    XTestFakeButtonEvent(impl_->display, 1, False, CurrentTime);
    XSync(impl_->display, False);
}

void XWindowProbe::MovePointer(QPoint point) const {
    // Screen -1 means the one the pointer is already on.
    XTestFakeMotionEvent(impl_->display, -1, point.x(), point.y(), CurrentTime);
    XSync(impl_->display, False);
}

void XWindowProbe::PressKey(const std::string& keysymName) const {
    PressChord({keysymName});
}

void XWindowProbe::PressChord(const std::vector<std::string>& keysymNames) const {
    std::vector<KeyCode> codes;
    for (const std::string& name : keysymNames) {
        // Only the key is looked up, not the modifiers its symbol needs: "A" and "a" give the same
        // code, so a capital needs a Shift key named in the chord.
        codes.push_back(XKeysymToKeycode(impl_->display, XStringToKeysym(name.c_str())));
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(impl_->display, code, True, CurrentTime);
    }
    // Released in reverse, so modifiers stay down around the key: Control_L and c go Control down,
    // c down, c up, Control up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
        XTestFakeKeyEvent(impl_->display, *code, False, CurrentTime);
    }
    XSync(impl_->display, False);
}

void XWindowProbe::ShowPlainWindow(QRect area, QRgb colour) const {
    Display* display = impl_->display;
    // The mask drops the alpha byte, leaving the 0xRRGGBB pixel: 0xFF112233 becomes 0x112233. The
    // window's id isn't kept, so the window stays until the connection closes.
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), area.x(), area.y(),
                            static_cast<unsigned>(area.width()),
                            static_cast<unsigned>(area.height()), 0, 0, colour & 0xFFFFFFu);
    XMapWindow(display, window);
    XSync(display, False);
}

void XWindowProbe::PaintDesktop(QRgb colour) const {
    Display* display = impl_->display;
    XSetWindowBackground(display, DefaultRootWindow(display), colour & 0xFFFFFFu);
    // A new background alone repaints nothing; clearing the window makes it show.
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);
}
