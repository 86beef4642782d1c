#pragma once

#include <chrono>

namespace libs::common::utils {

// How long CloseForegroundWindow waits for the window to go.
constexpr std::chrono::milliseconds kCloseWait{1000};

// Asks the window in front to close, as its close button would, and waits up to `wait` for it to
// go. False when no window is in front, the window (or the top of its chain of owners) belongs to
// the desktop shell (the desktop, a panel: nothing is sent), the request cannot be made, or the
// window is still there when the wait ends.
bool CloseForegroundWindow(std::chrono::milliseconds wait = kCloseWait);

// Shows every minimised application window again. Always true.
bool RestoreMinimizedWindows();

// The key chord Windows key (0x5B) + M (0x4D), which desktops bind to minimising every window.
// False when the key press fails, else whether the release succeeded.
bool ShowDesktopByHotKey();

class DesktopWindowManager {
public:
    // Switches between the desktop and the windows through the window manager ("show the
    // desktop"); where no window manager offers that, logs "Toggle desktop shell dispatch failed."
    // and answers ShowDesktopByHotKey.
    static bool ToggleDesktop();
};

}  // namespace libs::common::utils
