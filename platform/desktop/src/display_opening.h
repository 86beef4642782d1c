#pragma once

#include <string>

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace Vorn {
namespace Desktop {

// XOpenDisplay for a display whose server may go away, or have its socket shut down by the
// watchdog, while the library makes the requests of its own that follow the connection setup
// (the big-requests query, the screens' default GCs, the resources, the keyboard extension).
// Xlib takes such a loss for fatal: the display's exit handler, replaceable only once the display
// is open, ends the program; and an exit handler that returned would leave XOpenDisplay to go on
// with requests that dereference a null pointer. So the program's I/O error handler, which Xlib
// calls before the exit handler, leaves XOpenDisplay by a long jump (LeaveOpeningOnLoss) when the
// display is being opened here, as the library's documentation allows a handler that must not
// return; the half-made display is then freed without another word to its server.
//
// Null when the display cannot be opened, and also (with `lost` set) when it was lost meanwhile.
// No C++ object lives between the jump's start and its end.
_XDisplay* OpenDisplayUnlessLost(const std::string& name, bool* lost);

// For the program's I/O error handler: nothing unless the calling thread is in
// OpenDisplayUnlessLost, whose XOpenDisplay it then leaves, not returning.
void LeaveOpeningOnLoss(_XDisplay* display);

}  // namespace Desktop
}  // namespace Vorn
