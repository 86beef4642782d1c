/*
 * Keeps one state and one listener under a mutex; SetState calls a copy of the listener after
 * unlocking, so the listener can call GetState without deadlock.
 */
#include "libs/upgrade/upgrade_state_manager.h"

namespace libs::upgrade {

void UpgradeStateManager::SetState(int state) {
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        callback = callback_;
    }
    if (callback) {
        callback(state);
    }
}

int UpgradeStateManager::GetState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void UpgradeStateManager::SetCallback(Callback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
}

}  // namespace libs::upgrade
