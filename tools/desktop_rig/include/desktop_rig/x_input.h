#pragma once

#include <string>
#include <vector>

// Xlib's display type, named here so that Xlib's macros stay out of the includers.
struct _XDisplay;

namespace DesktopRig {

// Input as the user makes it, from a test's own connection (XTest), for tests that press keys or
// move the pointer on a display themselves rather than through the program they test.

// Moves the pointer to a point of the screen; false when the server refused it.
bool MovePointer(_XDisplay* display, int x, int y);

// Presses the keys (keysym names: "Control_L", "3", "F5") in order, then releases them in the
// reverse order; false (nothing pressed) when a name is no key of the display's keyboard.
bool PressChord(_XDisplay* display, const std::vector<std::string>& keys);

// The same on the display of that name, through a connection of its own for the chord.
bool PressChord(const std::string& display, const std::vector<std::string>& keys);

}  // namespace DesktopRig
