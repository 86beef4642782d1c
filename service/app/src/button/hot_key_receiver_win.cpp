/*
 * Turns a press of one of six Ctrl+Alt+Shift chords into an action for a list of functions. Two
 * tables, name to type and type to action, are filled first; Start then registers a callback for
 * each chord, and a press goes through both tables and offers the action to each function in the
 * list. The tables are read without a lock and so must be complete before Start, while the list
 * has a mutex and may change later. The callbacks refer to the shared state weakly, so they do not
 * keep it alive.
 */
#include "button/hot_key_receiver_win.h"

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "button/button_log.h"
#include "common/http_component.h"
#include "vorn/component/system_notify.h"

namespace libs {
namespace button {

namespace {

// The hot-key modifier bits Alt 1, Control 2 and Shift 4.
constexpr unsigned int kCtrlAltShift = 7;
// The virtual key of the digit '1'; the six chords use '1' to '6'.
constexpr unsigned int kDigitOne = 0x31;

Vorn::SystemNotify* FindNotifyInApplication() {
    Vorn::Component::SystemNotify* component = app::common::GetSystemNotify();
    return component ? component->GetNotify() : nullptr;
}

}  // namespace

// Shared with the callbacks the component holds, which may outlive the receiver: a press after the
// receiver is gone finds nothing to do.
class HotKeyReceiverWin::Impl : public std::enable_shared_from_this<Impl> {
public:
    explicit Impl(NotifyLookup lookup) : lookup_(std::move(lookup)) {}

    // The callback carries the name and not the type, which NotifyFunction looks up at the press.
    // weak_from_this needs an owning shared_ptr, so calling this from Impl's constructor would
    // give a callback that does nothing.
    void SetType(HotKeyName name, HotKeyType type) {
        types_[name] = type;
        callbacks_[name] = [weak = weak_from_this(), name] {
            if (const auto impl = weak.lock()) {
                impl->NotifyFunction(name);
            }
        };
    }

    void SetAction(HotKeyType type, HotKeyAction action) { actions_[type] = action; }

    bool Start() {
        bool all = true;
        for (int index = 0; index < 6; ++index) {
            // Register stands to the left of && so that it runs even after an earlier chord
            // failed. The other way round, a failure of Key1 would leave the other five
            // unregistered.
            all = Register(static_cast<HotKeyName>(index)) && all;
        }
        return all;
    }

    void Add(std::shared_ptr<FunctionBase> function) {
        std::lock_guard<std::mutex> lock(mutex_);
        functions_.push_back(std::move(function));
    }

    void Remove(const std::shared_ptr<FunctionBase>& function) {
        std::lock_guard<std::mutex> lock(mutex_);
        functions_.remove(function);
    }

private:
    bool Register(HotKeyName name) {
        const int digit = static_cast<int>(name) + 1;
        const auto callback = callbacks_.find(name);
        if (callback == callbacks_.end()) {
            BUTTON_LOG(2) << "hot key Ctrl+Alt+Shift+" << digit << " has no type; not registered";
            return false;
        }
        Vorn::SystemNotify* notify = lookup_ ? lookup_() : nullptr;
        if (!notify) {
            BUTTON_LOG(3) << "SystemNotifySystem is not loaded; hot key Ctrl+Alt+Shift+" << digit
                          << " not registered";
            return false;
        }
        // The enum value is the offset from '1': Key3 has the value 2, which gives 0x31 + 2 =
        // 0x33, the digit '3'.
        const bool registered = notify->AddHotKeyCallback(
            kCtrlAltShift, kDigitOne + static_cast<unsigned int>(name), callback->second);
        if (!registered) {
            BUTTON_LOG(2) << "hot key Ctrl+Alt+Shift+" << digit << " could not be registered";
        }
        return registered;
    }

    // Runs on the notification component's thread for every press of the chord.
    void NotifyFunction(HotKeyName name) {
        const auto type = types_.find(name);
        const HotKeyType hotKeyType = type == types_.end() ? HotKeyType::Type1 : type->second;
        std::vector<std::shared_ptr<FunctionBase>> functions;
        {
            // The list is copied so that the functions run without the mutex held and may add or
            // remove functions themselves. A function removed during the delivery is kept alive by
            // the copy and still gets this action.
            std::lock_guard<std::mutex> lock(mutex_);
            functions.assign(functions_.begin(), functions_.end());
        }
        if (functions.empty()) {
            BUTTON_LOG(2) << "no function";
            return;
        }
        const auto action = actions_.find(hotKeyType);
        // A type without an entry has nothing to deliver either: None is never delivered.
        if (action == actions_.end() || action->second == HotKeyAction::None) {
            BUTTON_LOG(2) << "no action";
            return;
        }
        for (const auto& function : functions) {
            try {
                function->OnKeyReceived(action->second);
            } catch (const std::exception& error) {
                // The other functions still see the action.
                BUTTON_LOG(3) << "a function failed on action " << static_cast<int>(action->second)
                              << ": " << error.what();
            }
        }
    }

    NotifyLookup lookup_;
    std::map<HotKeyName, HotKeyType> types_;
    // Filled by SetType alone, so a chord without an entry here has no type and Register refuses
    // it.
    std::map<HotKeyName, std::function<void()>> callbacks_;
    std::map<HotKeyType, HotKeyAction> actions_;
    // Guards functions_ and nothing else.
    std::mutex mutex_;
    std::list<std::shared_ptr<FunctionBase>> functions_;
};

HotKeyReceiverWin::HotKeyReceiverWin() : HotKeyReceiverWin(FindNotifyInApplication) {}

HotKeyReceiverWin::HotKeyReceiverWin(NotifyLookup lookup)
    : impl_(std::make_shared<Impl>(std::move(lookup))) {}

// Once impl_ is released the registered callbacks find an expired pointer. A press already being
// delivered holds its own reference and finishes first.
HotKeyReceiverWin::~HotKeyReceiverWin() = default;

void HotKeyReceiverWin::SetHotKeyType(HotKeyName name, HotKeyType type) {
    impl_->SetType(name, type);
}

void HotKeyReceiverWin::SetHotKeyAction(HotKeyType type, HotKeyAction action) {
    impl_->SetAction(type, action);
}

bool HotKeyReceiverWin::Start() {
    return impl_->Start();
}

// Presses are still delivered after this call while the receiver exists; taking a function out of
// the list ends its share.
void HotKeyReceiverWin::Stop() {}

void HotKeyReceiverWin::AddFunction(std::shared_ptr<FunctionBase> function) {
    impl_->Add(std::move(function));
}

void HotKeyReceiverWin::RemoveFunction(std::shared_ptr<FunctionBase> function) {
    impl_->Remove(function);
}

}  // namespace button
}  // namespace libs
