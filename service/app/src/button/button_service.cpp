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

namespace libs {
namespace button {

namespace {

constexpr int kHotKeyCount = 6;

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
    std::lock_guard<std::mutex> lock(mutex_);
    if (initialized_) {
        return;
    }
    if (!parts_.plugins->Scan()) {
        BUTTON_LOG(2) << "Plugin load failed. Sure relationship plugins are exist, please!";
    }
    parts_.magnifier->SetPluginManager(parts_.plugins);
    parts_.annotation->SetPluginManager(parts_.plugins);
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
    parts_.hotKeys->Start();
    initialized_ = true;
}

void ButtonService::ShortPress() {
    const int function = GetPressFunction(kShortPress);
    if (function == kSlideShow) {
        parts_.ppt->OnKeyReceived(HotKeyAction::ToggleSlideShow);
        VORN_HOOK_LOG("libs::button::ButtonService::TogglePPT", 0) << "TogglePPT";
    } else if (function == kApplication) {
        parts_.application->StartProcess(ApplicationPath(kShortPress));
    } else {
        BUTTON_LOG(1) << "QX1 shortpress no action";
    }
}

void ButtonService::LongPress() {
    const int function = GetPressFunction(kLongPress);
    if (function == kAnnotation) {
        parts_.annotation->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    } else if (function == kApplication) {
        parts_.application->StartProcess(ApplicationPath(kLongPress));
    } else {
        BUTTON_LOG(1) << "QX1 longpress no action";
    }
}

bool ButtonService::SetPressFunction(int pressKind, int functionId) {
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
    std::lock_guard<std::mutex> lock(mutex_);
    shortPressPath_ = shortPressPath;
    longPressPath_ = longPressPath;
}

bool ButtonService::SwitchFunction(int index) {
    if (index != kLaserCursor && index != kMagnifier) {
        BUTTON_LOG(2) << "no function-key function " << index << " to switch to";
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == kLaserCursor) {
        parts_.cursor->SetSelected(true);
        parts_.magnifier->SetSelected(false);
    } else {
        parts_.cursor->SetCyclePosition(parts_.magnifier->Mode() + kMagnifier);
        parts_.magnifier->SetSelected(true);
    }
    functionIndex_ = index;
    return true;
}

void ButtonService::SwitchOffFunctionKey() {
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

int ButtonService::GetFunctionIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return functionIndex_;
}

int ButtonService::GetPressFunction(int pressKind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = pressMap_.find(pressKind);
    return found == pressMap_.end() ? kNoFunction : found->second;
}

}  // namespace button
}  // namespace libs
