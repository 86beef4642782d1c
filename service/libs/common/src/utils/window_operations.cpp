/*
 * Closes, restores and hides desktop windows by way of Vorn::Desktop. Closing is a request
 * followed by polling until the window is gone or the wait runs out. Showing the desktop first
 * asks the shell and falls back to a key chord when that fails.
 */
#include "libs/common/utils/window_operations.h"

#include <thread>

#include "libs/common/utils/key_input.h"
#include "vorn/application/log_hook.h"
#include "vorn/desktop/window_actions.h"
#include "vorn/desktop/windows.h"

namespace libs::common::utils {

namespace {

constexpr uint16_t kWindowsKey = 0x5B;
constexpr uint16_t kMKey = 0x4D;
// How often the closing window is looked for while CloseForegroundWindow waits.
constexpr std::chrono::milliseconds kClosePoll{20};

}  // namespace

bool CloseForegroundWindow(std::chrono::milliseconds wait) {
    const auto window = Vorn::Desktop::GetActiveWindow();
    if (!window || Vorn::Desktop::IsShellWindow(*window)) {
        return false;
    }
    if (!Vorn::Desktop::RequestClose(*window)) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Existence is tested before the deadline, so a window that is already gone counts as closed
    // even with a wait of zero. A false result after the deadline does not withdraw the close
    // request.
    while (Vorn::Desktop::WindowExists(*window)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kClosePoll);
    }
    return true;
}

bool RestoreMinimizedWindows() {
    for (const unsigned long window : Vorn::Desktop::MinimizedWindows()) {
        Vorn::Desktop::RestoreWindow(window);
    }
    return true;
}

bool ShowDesktopByHotKey() {
    return PressKeyChord({kWindowsKey, kMKey});
}

bool DesktopWindowManager::ToggleDesktop() {
    if (Vorn::Desktop::ToggleShowingDesktop()) {
        return true;
    }
    VORN_HOOK_LOG("libs::common::utils::DesktopWindowManager::ToggleDesktop", 2)
        << "Toggle desktop shell dispatch failed.";
    return ShowDesktopByHotKey();
}

}  // namespace libs::common::utils
