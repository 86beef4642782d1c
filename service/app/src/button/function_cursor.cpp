/*
 * Switches the laser cursor theme on and off and keeps this function's place in the three-step
 * cycle of the switch key. Clicks and the on and off keys count only while it is selected. Key
 * switches, SwitchOff and Close all go through Switch under switchMutex_. FunctionMagnifier
 * follows the same cycle with its own state.
 */
#include "button/function_cursor.h"

#include "button/button_log.h"
#include "button/function_settings.h"
#include "button/system_mouse_cursor_theme.h"
#include "vorn/desktop/input.h"

namespace libs {
namespace button {

namespace {

constexpr const char* kKeyIndex = "FUNCTION.KEY_INDEX";
constexpr int kCursorIndex = 0;

}  // namespace

FunctionCursor::FunctionCursor(std::shared_ptr<Vorn::Configuration> settings,
                               std::shared_ptr<system_mouse_cursor::SystemMouseCursorTheme> theme)
    : settings_(std::move(settings)), theme_(std::move(theme)) {
    const int saved = ReadSetting(settings_, kKeyIndex, 0);
    // Index 0 needs no call: the members' initial values already mean selected with no presses
    // counted.
    if (saved != 0) {
        SetCyclePosition(saved);
    }
}

void FunctionCursor::SetCyclePosition(int index) {
    // The magnifier (1) or spotlight (2) is that many presses past the laser cursor.
    presses_ = index;
    selected_ = index == kCursorIndex;
}

void FunctionCursor::Activate() {
    theme_->Replace();
    active_ = true;
}

void FunctionCursor::Deactivate() {
    theme_->Restore();
    active_ = false;
}

bool FunctionCursor::IsActive() {
    return active_;
}

void FunctionCursor::SetSelected(bool selected) {
    selected_ = selected;
    presses_ = 0;
}

void FunctionCursor::OnKeyReceived(HotKeyAction action) {
    switch (action) {
        case HotKeyAction::Click:
            if (selected_ && !Vorn::Desktop::ClickLeftAtPointer()) {
                BUTTON_LOG(2) << "the click at the pointer could not be sent";
            }
            break;
        case HotKeyAction::NextFunction:
            if (entryEnabled) {
                NextFunction();
            }
            break;
        case HotKeyAction::FunctionOn:
        case HotKeyAction::FunctionOff:
            if (selected_) {
                std::lock_guard<std::mutex> lock(switchMutex_);
                // closed_ is read under the lock, so an on key that waited while Close ran cannot
                // bring the laser back.
                if (!closed_ || action == HotKeyAction::FunctionOff) {
                    Switch(action == HotKeyAction::FunctionOn);
                }
            }
            break;
        default:
            break;
    }
}

void FunctionCursor::SwitchOff() {
    std::lock_guard<std::mutex> lock(switchMutex_);
    if (active_) {
        Switch(false);
    }
}

void FunctionCursor::Close() {
    std::lock_guard<std::mutex> lock(switchMutex_);
    closed_ = true;
    if (active_) {
        Switch(false);
    }
}

// The callbacks run with switchMutex_ held: one that called SwitchOff or Close on the same thread
// would lock up.
void FunctionCursor::Switch(bool on) {
    on ? Activate() : Deactivate();
    if (stateChangedCallback) {
        stateChangedCallback(kCursorIndex, on);
    }
    if (cursorShownCallback) {
        cursorShownCallback(on);
    }
}

void FunctionCursor::NextFunction() {
    // From selected, press 1 deselects, press 2 changes only the count, and press 3 selects again
    // and resets it. After a saved index of 2, the first press is already the third.
    const int32_t presses = ++presses_;
    if (selected_) {
        selected_ = false;  // the magnifier takes over
        return;
    }
    if (presses % 3 == 0) {
        selected_ = true;
        presses_ = 0;
        if (functionSwitchedCallback) {
            functionSwitchedCallback(kCursorIndex);
        }
        WriteSetting(settings_, kKeyIndex, kCursorIndex);
    }
}

}  // namespace button
}  // namespace libs
