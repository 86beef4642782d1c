#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorn {
namespace Desktop {

// Input synthesised on the desktop as if it came from the keyboard and mouse, by the desktop
// helper (desktop_helper.h, XTest). Every call fails cleanly (logged) when the helper cannot be
// asked, no desktop can be reached, or the desktop is no longer the calling thread's ForUser's.

struct KeyInput {
    uint32_t virtualKey = 0;  // see virtual_keys.h
    bool keyUp = false;
};

// Sends the key presses and releases in order, as one batch. The number sent: all of them, or 0
// when there is no desktop, XTest is missing or a key is unknown (then none is sent).
std::size_t SendKeys(const std::vector<KeyInput>& keys);

// Moves the pointer to a point of the screen.
bool MovePointer(int x, int y);

// Presses and releases the left button where the pointer is.
bool ClickLeftAtPointer();

}  // namespace Desktop
}  // namespace Vorn
