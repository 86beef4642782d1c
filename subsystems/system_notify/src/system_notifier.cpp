/*
 * Passes device events on to registered callbacks and hands hot keys to a helper. The event source
 * calls Dispatch, which picks the insert or remove list by the event's action and runs the
 * callbacks with the event's paths. Device watching and hot keys are independent: chords can be
 * registered without Start or any source, while Stop ends both.
 */
#include "vorn/system_notify/system_notifier.h"

#include <exception>

#include "hot_key_helper.h"
#include "vorn/application/log_hook.h"

namespace Vorn {

namespace {

// Keeps a throwing callback from ending the source's event delivery or skipping the callbacks
// after it: the failure is logged and Dispatch goes on.
void RunCallback(const SystemNotify::DeviceCallback& callback,
                 const std::vector<std::string>& paths) {
    try {
        callback(paths);
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::SystemNotifier::Dispatch", LogError)
            << "device callback failed: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG("Vorn::SystemNotifier::Dispatch", LogError)
            << "device callback failed with an unknown exception";
    }
}

}  // namespace

SystemNotifier::SystemNotifier(std::unique_ptr<DeviceEventSource> source)
    : source_(std::move(source)) {}

SystemNotifier::~SystemNotifier() {
    Stop();
}

bool SystemNotifier::Start() {
    std::lock_guard<std::mutex> lock(runMutex_);
    if (running_) {
        return true;
    }
    if (!source_) {
        return false;
    }
    running_ = source_->Start([this](const DeviceEvent& event) { Dispatch(event); });
    return running_;
}

void SystemNotifier::Stop() {
    {
        // Dispatch takes mutex_ and not runMutex_, so an event being handed out can finish while
        // this lock is held.
        std::lock_guard<std::mutex> lock(runMutex_);
        if (running_) {
            source_->Stop();
            running_ = false;
        }
    }
    std::lock_guard<std::mutex> lock(hotKeyMutex_);
    hotKeys_.reset();
}

void SystemNotifier::AddDeviceInsertCallback(DeviceCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    insertCallbacks_.push_back(std::move(callback));
}

void SystemNotifier::AddDeviceRemoveCallback(DeviceCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    removeCallbacks_.push_back(std::move(callback));
}

bool SystemNotifier::AddHotKeyCallback(unsigned int modifiers, unsigned int key,
                                       std::function<void()>& callback) {
    std::lock_guard<std::mutex> lock(hotKeyMutex_);
    // Made at the first registration, and made anew if a chord is registered after Stop dropped
    // the helper.
    if (!hotKeys_) {
        hotKeys_ = std::make_unique<HotKeyHelper>();
    }
    return hotKeys_->Register(modifiers, key, callback);
}

void SystemNotifier::Dispatch(const DeviceEvent& event) {
    std::vector<DeviceCallback> callbacks;
    {
        // A copy, so that a callback may add callbacks without deadlocking.
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks = event.action == DeviceAction::Arrival ? insertCallbacks_ : removeCallbacks_;
    }
    for (const DeviceCallback& callback : callbacks) {
        // Calling an empty std::function would throw, so one that was registered is passed over.
        if (callback) {
            RunCallback(callback, event.paths);
        }
    }
}

}  // namespace Vorn
