#pragma once

// The desktop of the laser cursor's black-box tests: the hot-key chords as the user presses them,
// the pointer's image as the X server shows it, and a private X server with a cursor theme of the
// user's.
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_rig/rig_process.h"
#include "desktop_rig/window_manager.h"
#include "service_test_support.h"

// Xlib's display type, named here so that Xlib's macros stay out of the tests.
struct _XDisplay;

namespace vellix {
namespace testing {

// Ctrl+Alt+Shift with the digit, pressed and released as a user would, on the display.
void PressChord(const std::string& display, std::uint32_t digit);

// The service grabs the chords while it starts: the first on-key is repeated on the display until
// its push is heard (a second on-key only switches the laser cursor on again).
bool PressOnKeyUntilHeard(PushReader& pushes, const std::string& display);

// The pointer as the X server shows it.
struct ShownCursor {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<unsigned long> pixels;  // premultiplied ARGB, 32 bits in each
    bool operator==(const ShownCursor& other) const {
        return width == other.width && height == other.height && hotX == other.hotX &&
               hotY == other.hotY && pixels == other.pixels;
    }
    unsigned long Pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFFFul;
    }
    // The laser's red dot with the hot spot at its centre, `side` pixels wide.
    bool IsLaserDot(int side) const;
};

std::ostream& operator<<(std::ostream& out, const ShownCursor& shown);

// What the pointer shows now; nothing (0 x 0) when the server does not say.
ShownCursor CursorOf(_XDisplay* display);

// Waits up to 20 s until the pointer shows what `wanted` asks for; what it shows then.
ShownCursor AwaitCursor(_XDisplay* display, const std::function<bool(const ShownCursor&)>& wanted);

// The user's arrow on the laser desktop: its cursor theme draws "left_ptr" as a red square of 16
// pixels.
bool IsUsersArrow(const ShownCursor& shown);

// The laser at the size the laser desktop asks for.
bool IsLaser(const ShownCursor& shown);

// A desktop for the laser cursor: a private X server whose session asks for cursors of 48 pixels,
// a cursor theme of the user's (XCURSOR_PATH, for the service and the programs started here) with
// more cursor names than a desktop's theme has, and openbox when asked for.
class LaserDesktop {
public:
    static constexpr int kThemeNames = 1000;

    LaserDesktop(const std::string& folder, bool windowManager);
    ~LaserDesktop();

    // Empty when the desktop is up.
    const std::string& Problem() const { return problem_; }
    const std::string& Name() const { return server_.Display(); }
    const std::string& Theme() const { return theme_; }

    // A program whose window covers the screen and shows the theme's arrow, loaded when it starts.
    std::unique_ptr<DesktopRig::RigProcess> OpenProgram() const;

    // What the pointer shows now, where it is.
    ShownCursor ShownNow() const;
    // Waits up to 20 s until the pointer at the point shows what `wanted` asks for; what it shows.
    ShownCursor At(int x, int y, const std::function<bool(const ShownCursor&)>& wanted) const;

    // The user's arrow shows over the program's window and, once the program has ended, over
    // the background.
    void ExpectUsersArrowOverWindowThenBackground(DesktopRig::RigProcess& program) const;

    // The window by which the X server keeps the cursors of a service that has ended, named on the
    // root window; 0 without one.
    unsigned long CursorOwner() const;
    bool WindowExists(unsigned long window) const;

private:
    DesktopRig::XvfbServer server_;
    std::unique_ptr<DesktopRig::WindowManager> windowManager_;
    std::string theme_;
    std::string problem_;
    _XDisplay* display_ = nullptr;
};

}  // namespace testing
}  // namespace vellix
