#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "button/function_base.h"

namespace Vorn {
class Configuration;
}
namespace system_mouse_cursor {
class SystemMouseCursorTheme;
}

namespace libs {
namespace button {

// The laser pointer, index 0 of the QX2 pen's function key: switched on, every cursor role shows
// the laser cursor; switched off, the user's cursors come back; a click press clicks at the
// pointer. It shares the function key with the magnifier through FUNCTION.KEY_INDEX.
class FunctionCursor : public FunctionBase {
public:
    FunctionCursor(std::shared_ptr<Vorn::Configuration> settings,
                   std::shared_ptr<system_mouse_cursor::SystemMouseCursorTheme> theme);

    void Activate() override;
    void Deactivate() override;
    bool IsActive() override;
    void SetSelected(bool selected);
    // Puts the function at a function-key index's place in the switch-key cycle: selected for 0;
    // for 1 (magnifier) or 2 (spotlight) not selected, with that many presses already counted.
    void SetCyclePosition(int index);
    bool IsSelected() const { return selected_; }
    void OnKeyReceived(HotKeyAction action) override;
    // Switches the laser off as the off key does, whether this function is selected or not;
    // nothing when it is off. For a pen that went away.
    void SwitchOff();
    // Switches the laser off for good: the on key does nothing from then on. For the service's
    // stop, so that the user's cursors are back when it ends.
    void Close();

    std::atomic<bool> entryEnabled{false};
    std::function<void(int, bool)> stateChangedCallback;
    std::function<void(bool)> cursorShownCallback;
    std::function<void(int)> functionSwitchedCallback;

private:
    void NextFunction();
    // The on or off key's work, callbacks included; the caller holds switchMutex_.
    void Switch(bool on);

    std::shared_ptr<Vorn::Configuration> settings_;
    std::shared_ptr<system_mouse_cursor::SystemMouseCursorTheme> theme_;
    std::atomic<bool> selected_{true};
    std::atomic<int32_t> presses_{0};  // switch presses since this function was last selected
    // One switch at a time: the hot keys, a pen that went away and the service's stop come from
    // different threads.
    std::mutex switchMutex_;
    bool closed_ = false;
};

}  // namespace button
}  // namespace libs
