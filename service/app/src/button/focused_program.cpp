/*
 * Asks the desktop for the focused window, then looks its id up in the window list to learn which
 * process owns it.
 */
#include "button/focused_program.h"

#include "vorn/desktop/windows.h"

namespace libs {
namespace button {

pid_t FocusedProgram() {
    const auto focused = Vorn::Desktop::GetActiveWindow();
    if (!focused) {
        return 0;
    }
    for (const Vorn::Desktop::WindowInfo& window : Vorn::Desktop::ListWindows()) {
        if (window.id == *focused) {
            return static_cast<pid_t>(window.pid);
        }
    }
    return 0;
}

}  // namespace button
}  // namespace libs
