#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cursor_replacement.h"

namespace Vorn {
namespace Desktop {
namespace Helper {

class XConnection;

// Keeps an image shown in place of the named cursors and on the root window for as long as it
// lives. A replacement reaches the cursors that exist when it is made; a program loads its cursors
// anew for a window it opens later, and a window manager may set the root window's cursor again,
// and those would show the user's theme. A thread of its own ("CursorKeeper", with a connection
// of its own) follows the cursor the server shows (XFixes cursor notifications) and shows the
// image again in place of a named cursor of the list that appears, or on the root window when the
// pointer is over the background. The pointer is never grabbed and no window is covered, so
// clicks reach the programs as before. A cursor of the core font that a program without a cursor
// theme sets on its own window has no name and is left alone: what it was could never be put
// back.
class CursorKeeper {
public:
    // Follows from now on, until the display goes away.
    CursorKeeper(CursorImage image, std::vector<std::string> names);
    // Stops following; the cursors stay as they are.
    ~CursorKeeper();

    CursorKeeper(const CursorKeeper&) = delete;
    CursorKeeper& operator=(const CursorKeeper&) = delete;

private:
    void Run();
    void Follow(XConnection& connection);
    // Shows the image again when the pointer shows one of the user's cursors that it covers.
    void Keep(Display* display);

    const CursorImage image_;
    const std::set<std::string> names_;  // some hundreds: looked up at every cursor change
    // The cursors this keeper showed (their server serials), which need nothing more.
    std::set<unsigned long> shownByUs_;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace Helper
}  // namespace Desktop
}  // namespace Vorn
