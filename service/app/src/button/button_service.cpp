/*
 * Builds the functions behind the pen buttons, connects them to the hot-key receiver and carries
 * out the QX1 pen's presses. A press goes through two steps: TakePress records the function, the
 * path and the desktop's user, and CarryOut later acts on that record instead of the current
 * settings. Initialize wires the plug-ins and hot keys once, while QX1 presses bypass the
 * receiver. The mutex guards the press map, the paths and the selected index, but not the parts.
 */
#include "button/button_service.h"

#include "button/button_log.h"
#include "button/function_annotation.h"
#include "button/function_application.h"
#include "button/function_cursor.h"
#include "button/function_magnifier.h"
#include "button/function_ppt.h"
#include "button/function_settings.h"
#include "button/hot_key_receiver_win.h"
#include "button/plugin_manager.h"
#include "button/session_programs.h"
#include "button/system_mouse_cursor_theme.h"
#include "vorn/desktop/for_user.h"

namespace libs {
namespace button {

namespace {

constexpr int kHotKeyCount = 6;

// The annotation, cursor and magnifier functions are given the same settings object, and the
// annotation, magnifier and application functions the same session programs.
ButtonService::Parts DesktopParts() {
    auto settings = DataFolderSettings();
    auto programs = std::make_shared<SessionPrograms>();
    ButtonService::Parts parts;
    parts.annotation = std::make_shared<FunctionAnnotation>(settings, programs);
    parts.cursor = std::make_shared<FunctionCursor>(
        settings, std::make_shared<system_mouse_cursor::SystemMouseCursorTheme>());
    parts.magnifier = std::make_shared<FunctionMagnifier>(settings, programs);
    parts.application = std::make_shared<FunctionApplication>(programs);
    parts.ppt = std::make_shared<FunctionPPT>();
    parts.plugins = std::make_shared<plugin_manager::PluginManager>();
    parts.hotKeys = std::make_shared<HotKeyReceiverWin>();
    return parts;
}

}  // namespace

ButtonService::ButtonService() : ButtonService(DesktopParts()) {}

ButtonService::ButtonService(Parts parts) : parts_(std::move(parts)) {}

ButtonService::~ButtonService() = default;

void ButtonService::Initialize() {
    // Held for the whole set-up, so a second thread that calls meanwhile waits and then finds
    // initialized_ set.
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) {
        return;
    }
    // A failed scan is only logged; the hot keys are set up all the same.
    if (!parts_.plugins->Scan()) {
        BUTTON_LOG(2) << "Plugin load failed. Sure relationship plugins are exist, please!";
    }
    parts_.magnifier->SetPluginManager(parts_.plugins);
    parts_.annotation->SetPluginManager(parts_.plugins);
    // Key n gets type n, and the next loop gives type n action n + 1: key 0 has type 0 and so
    // action 1, key 5 has type 5 and action 6. The numeric order of the three enumerations
    // therefore matters.
    for (int key = 0; key < kHotKeyCount; ++key) {
        parts_.hotKeys->SetHotKeyType(static_cast<HotKeyName>(key), static_cast<HotKeyType>(key));
    }
    for (int type = 0; type < kHotKeyCount; ++type) {
        parts_.hotKeys->SetHotKeyAction(static_cast<HotKeyType>(type),
                                        static_cast<HotKeyAction>(type + 1));
    }
    functionIndex_ = kLaserCursor;
    parts_.hotKeys->AddFunction(parts_.annotation);
    parts_.hotKeys->AddFunction(parts_.cursor);
    parts_.hotKeys->AddFunction(parts_.magnifier);
    // Started last, once the tables are filled and the functions have their plug-in manager, so
    // that no hot key meets a half-built set-up.
    parts_.hotKeys->Start();
    initialized_ = true;
}

// The getters lock mutex_ themselves and std::mutex is not recursive, so this must not be called
// with it held.
ButtonService::TakenPress ButtonService::TakePress(int pressKind) const {
    TakenPress press;
    press.kind = pressKind;
    press.function = GetPressFunction(pressKind);
    press.path = ApplicationPath(pressKind);
    press.user = DesktopUser();
    return press;
}

void ButtonService::CarryOut(const TakenPress& press) {
    // Two empty users compare equal, so a press taken while nobody was logged on still runs if
    // that has not changed. One taken for uid 1000 is dropped when the desktop is now uid 1001's
    // or nobody's.
    if (const auto user = DesktopUser(); user != press.user) {
        BUTTON_LOG(2) << "a QX1 press taken for uid "
                      << (press.user ? std::to_string(*press.user) : std::string("(none)"))
                      << " is dropped: the desktop is "
                      << (user ? "uid " + std::to_string(*user) + "'s" : std::string("nobody's"))
                      << " by now";
        return;
    }
    // The desktop may change hands while the press is carried out: what it asks of the desktop
    // is refused then, rather than done on the next user's.
    std::optional<Vorn::Desktop::ForUser> forUser;
    // The optional lives to the end of the method, so the restriction covers whichever branch runs
    // below; without a user there is none to set.
    if (press.user) {
        forUser.emplace(*press.user);
    }
    const bool shortPress = press.kind == kShortPress;
    // The slide show answers only the short press and annotation only the long one, while an
    // application answers both. Other pairs, such as a long press with function 7, end in the "no
    // action" record.
    if (shortPress && press.function == kSlideShow) {
        parts_.ppt->OnKeyReceived(HotKeyAction::ToggleSlideShow);
        VORN_HOOK_LOG("libs::button::ButtonService::TogglePPT", 0) << "TogglePPT";
    } else if (!shortPress && press.function == kAnnotation) {
        parts_.annotation->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    } else if (press.function == kApplication) {
        parts_.application->StartProcess(press.path);
    } else {
        BUTTON_LOG(1) << "QX1 " << (shortPress ? "shortpress" : "longpress") << " no action";
    }
}

void ButtonService::ShortPress() {
    CarryOut(TakePress(kShortPress));
}

void ButtonService::LongPress() {
    CarryOut(TakePress(kLongPress));
}

bool ButtonService::SetPressFunction(int pressKind, int functionId) {
    // Press 1, for example, is refused, so the map only ever holds the keys 0 and 2.
    const bool knownPress = pressKind == kShortPress || pressKind == kLongPress;
    const bool knownFunction = functionId == kNoFunction || functionId == kAnnotation ||
                               functionId == kSlideShow || functionId == kApplication;
    if (!knownPress || !knownFunction) {
        BUTTON_LOG(2) << "press " << pressKind << " cannot run function " << functionId;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pressMap_[pressKind] = functionId;
    return true;
}

void ButtonService::SetApplicationPath(const std::string& shortPressPath,
                                       const std::string& longPressPath) {
    // Both paths are replaced together, so a caller changing one must pass the other again.
    // Neither is checked here.
    std::lock_guard<std::mutex> lock(mutex_);
    shortPressPath_ = shortPressPath;
    longPressPath_ = longPressPath;
}

bool ButtonService::SwitchFunction(int index) {
    if (index != kLaserCursor && index != kMagnifier) {
        BUTTON_LOG(2) << "no function-key function " << index << " to switch to";
        return false;
    }
    // Kept across the calls on the parts, so two switches cannot mix and functionIndex_ matches
    // the last one. Those calls must not come back into a method that locks mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == kLaserCursor) {
        parts_.cursor->SetSelected(true);
        parts_.magnifier->SetSelected(false);
    } else {
        // Mode 0 gives position 1 (kMagnifier) and mode 1 gives position 2 (kSpotlight).
        parts_.cursor->SetCyclePosition(parts_.magnifier->Mode() + kMagnifier);
        parts_.magnifier->SetSelected(true);
    }
    functionIndex_ = index;
    return true;
}

void ButtonService::SwitchOffFunctionKey() {
    // No lock is needed, as parts_ is not reassigned after construction.
    parts_.cursor->SwitchOff();
    parts_.magnifier->SwitchOff();
}

void ButtonService::Close() {
    parts_.cursor->Close();
}

std::string ButtonService::ApplicationPath(int pressKind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pressKind == kShortPress ? shortPressPath_ : longPressPath_;
}

std::optional<uid_t> ButtonService::DesktopUser() const {
    // Without an application part the user is empty at both steps, so CarryOut does not drop the
    // press.
    return parts_.application ? parts_.application->DesktopUser() : std::nullopt;
}

int ButtonService::GetFunctionIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return functionIndex_;
}

int ButtonService::GetPressFunction(int pressKind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pressMap_.find(pressKind);
    // Looked up with find, because operator[] would insert an entry for a kind never set.
    return found == pressMap_.end() ? kNoFunction : found->second;
}

}  // namespace button
}  // namespace libs
