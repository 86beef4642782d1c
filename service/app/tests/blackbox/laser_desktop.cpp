/*
 * Sets up a private X display with a cursor theme of known shape and reads the pointer's image
 * back for the tests to judge. The constructor writes the theme and the session's settings before
 * it starts a window manager, and the destructor closes the clients again. Each look at the
 * pointer goes through CursorOf; AwaitCursor repeats it until a predicate such as IsLaser or
 * IsUsersArrow holds. Check Problem() first, since without a server no display is opened.
 */
#include "laser_desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "desktop_rig/x_input.h"

// Last: Xlib's macros (None, Status, ...) clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vellix {
namespace testing {

// `digit` is a character code, not a number: '3' presses the key "3".
void PressChord(const std::string& display, std::uint32_t digit) {
    DesktopRig::PressChord(
        display, {"Control_L", "Alt_L", "Shift_L", std::string(1, static_cast<char>(digit))});
}

bool PressOnKeyUntilHeard(PushReader& pushes, const std::string& display) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        PressChord(display, '3');
        if (pushes.Await("/functionKey/state", R"({"index":0,"state":true})",
                         std::chrono::seconds(1))) {
            return true;
        }
    }
    return false;
}

bool ShownCursor::IsLaserDot(int side) const {
    // Also keeps Pixel off an empty image, whose width of 0 differs from the side. For a side of
    // 48 the hot spot must be 24,24.
    if (width != side || height != side || hotX != side / 2 || hotY != side / 2) {
        return false;
    }
    const unsigned long centre = Pixel(hotX, hotY);
    const unsigned long red = (centre >> 16) & 0xFF;
    // Opaque, strongly red centre and fully transparent corner: 0xFFE02020 passes, as red 224
    // exceeds both 192 and twice the blue of 32. Green is not looked at.
    return centre >> 24 == 0xFF && red > 0xC0 && red > 2 * (centre & 0xFF) && Pixel(0, 0) == 0;
}

std::ostream& operator<<(std::ostream& out, const ShownCursor& shown) {
    return out << shown.width << "x" << shown.height << " hot " << shown.hotX << "," << shown.hotY;
}

ShownCursor CursorOf(Display* display) {
    ShownCursor shown;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        // The pixels are copied because they go with the image at XFree.
        shown = {image->width, image->height, image->xhot, image->yhot,
                 std::vector<unsigned long>(image->pixels,
                                            image->pixels + image->width * image->height)};
        XFree(image);
    }
    return shown;
}

ShownCursor AwaitCursor(Display* display, const std::function<bool(const ShownCursor&)>& wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ShownCursor shown = CursorOf(display);
    // An image that already matches returns without a sleep. After a timeout the last image comes
    // back unmatched, so callers test the result again.
    while (!wanted(shown) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = CursorOf(display);
    }
    return shown;
}

bool IsUsersArrow(const ShownCursor& shown) {
    return shown.width == 16 && shown.height == 16 && shown.Pixel(0, 0) == 0xFFFF0000ul;
}

bool IsLaser(const ShownCursor& shown) {
    // The same 48 as the Xcursor.size the constructor sets; change both together.
    return shown.IsLaserDot(48);
}

LaserDesktop::LaserDesktop(const std::string& folder, bool windowManager)
    : theme_(folder + "/icons") {
    if (!server_.Running()) {
        problem_ = "no private X server: " + server_.Problem();
        return;
    }
    std::filesystem::create_directories(theme_ + "/default/cursors");
    XcursorImage* arrow = XcursorImageCreate(16, 16);
    arrow->xhot = 0;
    arrow->yhot = 0;
    std::fill(arrow->pixels, arrow->pixels + 16 * 16, 0xFFFF0000u);
    XcursorImages* images = XcursorImagesCreate(1);
    images->images[0] = arrow;
    // XcursorImagesCreate only makes room and leaves the count at 0, so it is set by hand.
    images->nimage = 1;
    XcursorFilenameSaveImages((theme_ + "/default/cursors/left_ptr").c_str(), images);
    // Frees the arrow too, which the set now owns.
    XcursorImagesDestroy(images);
    // More names than a desktop's theme has, links all of them: each is replaced and put back, the
    // way back taking its time.
    for (int name = 0; name < kThemeNames; ++name) {
        // The target is relative to the link's own directory. An existing link makes this throw,
        // so each desktop needs a fresh folder.
        std::filesystem::create_symlink("left_ptr",
                                        theme_ + "/default/cursors/shape_" + std::to_string(name));
    }
    setenv("XCURSOR_PATH", theme_.c_str(), 1);  // for the window manager
    display_ = XOpenDisplay(server_.Display().c_str());
    const std::string resources = "Xcursor.size:\t48\n";
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                    static_cast<int>(resources.size()));
    // Has the server take the property before the window manager, on a connection of its own, can
    // look for it.
    XSync(display_, False);
    if (windowManager) {
        windowManager_ =
            std::make_unique<DesktopRig::WindowManager>(server_.Display(), folder + "/wm");
        if (!windowManager_->Running()) {
            problem_ = windowManager_->Problem();
        }
    }
}

LaserDesktop::~LaserDesktop() {
    if (display_) {
        XCloseDisplay(display_);
    }
    // Ends before server_, which as a member outlives this body.
    windowManager_.reset();
    unsetenv("XCURSOR_PATH");
}

std::unique_ptr<DesktopRig::RigProcess> LaserDesktop::OpenProgram() const {
    auto program = std::make_unique<DesktopRig::RigProcess>(
        std::vector<std::string>{DesktopRig::RigProgram("vorn_x_recorder")},
        std::vector<std::string>{"DISPLAY=" + server_.Display(), "XCURSOR_PATH=" + theme_});
    EXPECT_FALSE(program->TakeLine("focus ").empty()) << "the program did not start";
    return program;
}

ShownCursor LaserDesktop::ShownNow() const {
    return CursorOf(display_);
}

ShownCursor LaserDesktop::At(int x, int y,
                             const std::function<bool(const ShownCursor&)>& wanted) const {
    // The server reports the cursor for where the pointer is, so the move comes first.
    DesktopRig::MovePointer(display_, x, y);
    return AwaitCursor(display_, wanted);
}

void LaserDesktop::ExpectUsersArrowOverWindowThenBackground(DesktopRig::RigProcess& program) const {
    const ShownCursor overWindow = At(320, 240, IsUsersArrow);
    EXPECT_TRUE(IsUsersArrow(overWindow)) << "over the window: " << overWindow;
    program.WriteLine("quit");
    // The window must be gone before the next look, or its arrow could pass for the background's.
    program.WaitForExit();
    const ShownCursor overBackground = At(600, 440, IsUsersArrow);
    EXPECT_TRUE(IsUsersArrow(overBackground)) << "over the background: " << overBackground;
}

unsigned long LaserDesktop::CursorOwner() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_),
                       XInternAtom(display_, "_VORN_CURSOR_OWNER", False), 0, 1, False, XA_WINDOW,
                       &type, &format, &count, &remaining, &data);
    // Xlib hands back 32-bit items as longs, which is the size of Window. A missing property or
    // one of another type gives a count of 0, hence None.
    const Window owner = count == 1 ? *reinterpret_cast<Window*>(data) : None;
    XFree(data);
    return owner;
}

bool LaserDesktop::WindowExists(unsigned long window) const {
    return DesktopRig::WindowExists(display_, window);
}

}  // namespace testing
}  // namespace vellix
