/*
 * Runs the magnifier or the spotlight through a manager object and takes two of the three places
 * in the switch-key cycle. NextFunction sets selected_ and mode_; the on and off keys then reach
 * Switch, which has the manager start or end the plug-in for that mode and tells
 * stateChangedCallback. The manager reports back through OnMagnifierResult and
 * OnMagnifierWindowShown.
 */
#include "button/function_magnifier.h"

#include "button/button_log.h"
#include "button/function_settings.h"
#include "vorn/desktop/input.h"
#include "vorn/desktop/windows.h"
#include "vorn/user_helper/helper_text.h"

namespace libs {
namespace button {

namespace {

constexpr const char* kKeyIndex = "FUNCTION.KEY_INDEX";

}  // namespace

FunctionMagnifier::FunctionMagnifier(std::shared_ptr<Vorn::Configuration> settings,
                                     std::shared_ptr<SessionPrograms> programs)
    : settings_(std::move(settings)),
      manager_(std::make_unique<function::DesktopMagnifierManager>(*this, std::move(programs))) {
    const int saved = ReadSetting(settings_, kKeyIndex, 0);
    // Saved index 1 is mode 0 and 2 is mode 1; with another value this function starts unselected.
    if (saved == 1 || saved == 2) {
        selected_ = true;
        mode_ = static_cast<uint8_t>(saved - 1);
    }
}

FunctionMagnifier::~FunctionMagnifier() {
    // The manager ends the plug-in and its window monitor, both of which call back into this
    // object, before this object goes.
    manager_.reset();
}

void FunctionMagnifier::SetPluginManager(std::shared_ptr<plugin_manager::PluginManager> plugins) {
    manager_->SetPluginManager(std::move(plugins));
}

void FunctionMagnifier::Activate() {
    if (mode_ > 1) {
        return;
    }
    manager_->EnableDesktopMagnifier(true, mode_ == 1);
    active_ = true;
}

void FunctionMagnifier::Deactivate() {
    manager_->EnableDesktopMagnifier(false, false);
    active_ = false;
}

bool FunctionMagnifier::IsActive() {
    return active_;
}

// mode_ is left alone, so a function selected this way goes on in the mode it last had.
void FunctionMagnifier::SetSelected(bool selected) {
    selected_ = selected;
}

void FunctionMagnifier::OnKeyReceived(HotKeyAction action) {
    switch (action) {
        case HotKeyAction::NextFunction:
            NextFunction();
            break;
        case HotKeyAction::FunctionOn:
        case HotKeyAction::FunctionOff:
            if (selected_) {
                std::lock_guard<std::mutex> lock(switchMutex_);
                Switch(action == HotKeyAction::FunctionOn);
            }
            break;
        default:
            break;
    }
}

void FunctionMagnifier::SwitchOff() {
    std::lock_guard<std::mutex> lock(switchMutex_);
    if (active_) {
        Switch(false);
    }
}

// stateChangedCallback runs with switchMutex_ held, so it must not call SwitchOff on the same
// thread.
void FunctionMagnifier::Switch(bool on) {
    on ? Activate() : Deactivate();
    if (stateChangedCallback) {
        stateChangedCallback(Index(), on);
    }
}

void FunctionMagnifier::NextFunction() {
    if (!entryEnabled) {
        if (openNoticeCallback) {
            openNoticeCallback();
        }
        return;
    }
    // The presses lead from unselected to magnifier, to spotlight and back to unselected. On that
    // last step nothing is raised or saved here, because FunctionCursor selects itself on its
    // third press and writes index 0.
    if (selected_ && mode_ == 1) {
        selected_ = false;  // the laser cursor takes over
        return;
    }
    if (selected_) {
        mode_ = 1;
    } else {
        // The mode is set before selected_: after a full cycle it is still 1, and an on key from
        // another thread that saw the selection first would start the spotlight.
        mode_ = 0;
        selected_ = true;
    }
    if (functionSwitchedCallback) {
        functionSwitchedCallback(Index());
    }
    WriteSetting(settings_, kKeyIndex, Index());
}

// `stopped` only picks the log text of a success; on a failure `message` goes to the log and
// `toast` to the user.
void FunctionMagnifier::OnMagnifierResult(bool success, std::string_view message, std::string toast,
                                          bool stopped) {
    if (success) {
        BUTTON_LOG(1) << (stopped ? "kill magnifier process." : "Start magnifier process success");
        return;
    }
    BUTTON_LOG(2) << message;
    if (toastCallback) {
        toastCallback(toast);
    }
}

void FunctionMagnifier::OnMagnifierWindowShown(unsigned long window) {
    Vorn::Desktop::WindowInfo shown;
    for (const Vorn::Desktop::WindowInfo& info : Vorn::Desktop::ListWindows()) {
        if (info.id == window) {
            shown = info;
        }
    }
    // The class is the window's program's to name: logged as one escaped line.
    BUTTON_LOG(1) << "Magnifier window shown. id : " << window
                  << ", class name : " << Vorn::UserHelpers::HelperTextForLog(shown.className);
    // The window comes to the front first, so that the click does not land on one that covers it.
    Vorn::Desktop::ActivateWindow(window);
    // Half the size is an offset within the window: one of 800 by 600 at (100, 50) gives 400 and
    // 300, so the pointer goes to (500, 350). If the pointer cannot be moved, no click is sent, as
    // it would land wherever the pointer stood.
    const int x = shown.width / 2;
    const int y = shown.height / 2;
    BUTTON_LOG(1) << "x = " << x << ", y = " << y;
    // A whole click at the window's centre: a press alone would leave the button held for every
    // program of the desktop.
    if (!Vorn::Desktop::MovePointer(shown.x + x, shown.y + y) ||
        !Vorn::Desktop::ClickLeftAtPointer()) {
        BUTTON_LOG(2) << "the press on the magnifier window could not be sent";
    }
}

}  // namespace button
}  // namespace libs
