#pragma once

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vorn/desktop/cursors.h"

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace Vorn {
namespace Desktop {

class XConnection;

// Keeps an image shown in place of the named cursors and on the root window (ReplaceCursors) for
// as long as it lives. A replacement reaches the cursors that exist when it is made; a program
// loads its cursors anew for a window it opens later, and a window manager may set the root
// window's cursor again, and those would show the user's theme. A thread of its own follows the
// cursor the server shows (XFixes cursor notifications) and shows the image again in place of a
// named cursor of the list that appears, or on the root window when the pointer is over the
// background. The pointer is never grabbed and no window is covered, so clicks reach the programs
// as before. A cursor of the core font that a program without a cursor theme sets on its own window
// has no name and is left alone: what it was could never be put back.
class CursorKeeper {
public:
    // Follows from now on, on the desktop FindDisplayTarget names, until that is another
    // session's (another user's, say): the last session's display is left then.
    CursorKeeper(CursorImage image, std::vector<std::string> names);
    // Stops following; the cursors stay as they are.
    ~CursorKeeper();

    CursorKeeper(const CursorKeeper&) = delete;
    CursorKeeper& operator=(const CursorKeeper&) = delete;

private:
    void Run();
    void Follow(XConnection& connection);
    // Shows the image again when the pointer shows one of the user's cursors that it covers.
    void Keep(_XDisplay* display);

    const CursorImage image_;
    const std::set<std::string> names_;  // some hundreds: looked up at every cursor change
    // The cursors this keeper showed (their server serials), which need nothing more.
    std::set<unsigned long> shownByUs_;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace Desktop
}  // namespace Vorn
