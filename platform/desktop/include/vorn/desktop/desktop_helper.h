#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "vorn/user_helper/user_helper.h"

namespace Vorn {
namespace Desktop {

// The desktop work of a program that runs as root for the desktop's user (key chords and text,
// the pointer, the windows, the picture of the screen with the clipboard that offers it, the
// cursors) is done by the desktop helper, a program of ours (kDesktopHelperName, beside this one)
// running as that user: its X libraries find the user's display and cookie as the user's own
// programs do, and this program loads no X library and makes no connection to a display. It
// follows the desktop (UserHelpers::UserHelper): once Follow is called (at the program's start),
// one runs for the desktop's user whenever there is one, ended when the desktop is another
// account's ("DesktopWatch" looks every second) and at Close; an ended helper is given
// kEndGrace to put back the cursors it replaced. The requests are in desktop_protocol.h; the
// functions of input.h, text_input.h, windows.h, window_actions.h, screen_capture.h and cursors.h
// ask the shared helper, within kDesktopRequestWait (a screen's picture kCaptureRequestWait).
class DesktopHelper : public UserHelpers::UserHelper {
public:
    static constexpr std::chrono::seconds kDesktopUserWatchInterval{1};
    static constexpr std::chrono::seconds kEndGrace{2};

    // The process's helper, the program kDesktopHelperName beside this one.
    static DesktopHelper& Shared();

    // A helper running `argv` (argv[0] by its full path) for the desktop's user that
    // `desktopOwner` and `sessionUser` find (by default Processes::CurrentDesktopOwner and
    // Processes::CurrentSessionUser).
    explicit DesktopHelper(std::vector<std::string> argv, OwnerLookup desktopOwner = {},
                           Processes::SessionUserLookup sessionUser = {},
                           std::chrono::milliseconds watchInterval = kDesktopUserWatchInterval);
};

}  // namespace Desktop
}  // namespace Vorn
