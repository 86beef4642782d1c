#pragma once

#include <functional>
#include <mutex>

namespace libs::upgrade {

// The one upgrade state that the local interface reports, and who hears of its changes.
class UpgradeStateManager {
public:
    enum AppUpgradeState : int {
        kNone = 0,         // no upgrade result yet
        kSetUp = 1,        // the new version was set up
        kFailed = 5,       // the upgrade failed
        kFailedKind2 = 6,  // failed with the update tool's error kind 2
        kFailedKind3 = 7,  // failed with the update tool's error kind 3
    };
    using Callback = std::function<void(int state)>;

    // Takes an upgrade's result and tells the callback, also when it equals the last one: every
    // upgrade that ends is reported.
    void SetState(int state);
    int GetState() const;
    void SetCallback(Callback callback);

private:
    mutable std::mutex mutex_;
    int state_ = kNone;
    Callback callback_;
};

}  // namespace libs::upgrade
