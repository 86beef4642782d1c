/*
 * Types slide-show keys into the focused window, and tracks the show only by its own flag and the
 * process that had the focus at the start.
 */
#include "button/function_ppt.h"

#include "button/button_log.h"
#include "button/focused_program.h"
#include "vorn/desktop/input.h"

namespace libs {
namespace button {

namespace {

constexpr uint32_t kShift = 0x10;
constexpr uint32_t kF5 = 0x74;
constexpr uint32_t kEscape = 0x1B;

}  // namespace

void FunctionPPT::Activate() {
    // Read before the keys go out, because the focus may move once they are typed.
    showProgram_ = FocusedProgram();
    if (Vorn::Desktop::SendKeys({{kShift, false}, {kF5, false}, {kF5, true}, {kShift, true}}) !=
        4) {
        BUTTON_LOG(2) << "Shift+F5 could not be typed";
    }
    showing_ = true;
}

void FunctionPPT::Deactivate() {
    const pid_t front = FocusedProgram();
    // A program that could not be told (0) gives nothing to compare, so Escape is then typed
    // whatever is in front.
    if (showProgram_ != 0 && front != showProgram_) {
        BUTTON_LOG(1) << "the slide show's program (" << showProgram_
                      << ") is no longer in front; no Escape sent";
    } else if (Vorn::Desktop::SendKeys({{kEscape, false}, {kEscape, true}}) != 2) {
        BUTTON_LOG(2) << "Escape could not be typed";
    }
    showing_ = false;
}

bool FunctionPPT::IsActive() {
    return showing_;
}

void FunctionPPT::OnKeyReceived(HotKeyAction action) {
    if (action != HotKeyAction::ToggleSlideShow) {
        return;
    }
    if (showing_) {
        Deactivate();
    } else {
        Activate();
    }
}

}  // namespace button
}  // namespace libs
